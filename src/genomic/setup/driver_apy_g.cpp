// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

void adjust_apy_g_blocks(genomic_driver_run&) {  }

}  // namespace tallix::genomic
