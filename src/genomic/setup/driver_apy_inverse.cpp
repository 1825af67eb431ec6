// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

void obtain_apy_inverse_and_gima22i(genomic_driver_run&) {  }

}  // namespace tallix::genomic
