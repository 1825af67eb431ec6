// The inbreeding memo of the recursive relationships of the genomic
// pedigree.
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_products.h"

namespace tallix::genomic {

void init_inbreeding_memo(double value) {
    genomic_pedigree& ped = genomic_ped();
    ped.F.assign(static_cast<std::size_t>(ped.nanim) + 1, value);
    ped.F[0] = 0.0;
}

}  // namespace tallix::genomic
