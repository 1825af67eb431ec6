// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

void set_up_t_mode_or_apy(genomic_driver_run&) {  }

}  // namespace tallix::genomic
