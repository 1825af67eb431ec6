// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

void start_driver_run(genomic_driver_run&) {  }

}  // namespace tallix::genomic
