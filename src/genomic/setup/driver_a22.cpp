// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

void obtain_a22(genomic_driver_run&) {  }

}  // namespace tallix::genomic
