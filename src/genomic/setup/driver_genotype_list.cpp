// STUB: stage being built.
#include "genomic/setup/driver_run.h"

namespace tallix::genomic {

bool read_pedigree_and_genotype_list(genomic_driver_run&) { return false; }

}  // namespace tallix::genomic
