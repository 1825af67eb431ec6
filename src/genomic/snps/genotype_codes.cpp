// Genotype codes of a line of integer genotypes: the recodings of the codes 3
// and 4 ("QMSim", "missingAIPL") and the check that only 0, 1, 2 and the
// missing code remain.
#include <algorithm>

#include "genomic/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {
void recode_34(std::span<std::int32_t> codes, std::int32_t to) {
    for (std::int32_t& c : codes)
        if (c == 3 || c == 4) c = to;
}
}  // namespace

void check_genotype_codes(std::span<const std::int32_t> codes) {
    const bool valid = std::all_of(codes.begin(), codes.end(),
                                   [](std::int32_t c) { return (c >= 0 && c <= 2) || c == missing_code; });
    if (valid) return;
    print(" Genotypes should only contain 0, 1, 2 and 5");
    stop();
}

void codes34_to_missing(std::span<std::int32_t> codes) { recode_34(codes, missing_code); }
void codes34_to_heterozygous(std::span<std::int32_t> codes) { recode_34(codes, 1); }

}  // namespace tallix::genomic
