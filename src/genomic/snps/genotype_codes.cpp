// Genotype codes of a line of integer genotypes: the recodings of the codes 3
// and 4 ("QMSim", "missingAIPL") and the check that only 0, 1, 2 and the
// missing code remain.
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

std::int32_t count_valid_genotype_codes(std::span<const std::int32_t> codes) {
    std::int32_t valid = 0;
    for (std::int32_t c : codes) valid += (c >= 0 && c <= 2) || c == missing_code;
    return valid;
}

void check_genotype_codes(std::span<const std::int32_t> codes) {
    if (static_cast<std::size_t>(count_valid_genotype_codes(codes)) == codes.size()) return;
    print(" Genotypes should only contain 0, 1, 2 and 5");
    stop();
}

void codes34_to_missing(std::span<std::int32_t> codes) { recode_34(codes, missing_code); }
void codes34_to_heterozygous(std::span<std::int32_t> codes) { recode_34(codes, 1); }

}  // namespace tallix::genomic
