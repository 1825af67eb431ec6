// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

bool read_genotypes_and_check(genomic_driver_run&, bool&) { return false; }

}  // namespace tallix::genomic
