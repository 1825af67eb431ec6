// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

void obtain_g(genomic_driver_run&) {  }

}  // namespace tallix::genomic
