// Genotype codes of a line of integer genotypes: the recodings of the codes 3
// and 4 ("QMSim", "missingAIPL") and the check that only 0, 1, 2 and the
// missing code remain, for 32-bit and 8-bit codes.
#include <algorithm>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

template <class T>
void recode_34(std::span<T> codes, T to) {
    for (T& c : codes)
        if (c == 3 || c == 4) c = to;
}

// The missing code as the codes hold it (its low 8 bits for 8-bit codes).
template <class T>
constexpr T missing_as = static_cast<T>(missing_code);

template <class T>
std::int32_t count_valid(std::span<const T> codes) {
    std::int32_t valid = 0;
    for (T c : codes) valid += (c >= 0 && c <= 2) || c == missing_as<T>;
    return valid;
}

template <class T>
void check_codes(std::span<const T> codes, std::int32_t* n_missing) {
    if (static_cast<std::size_t>(count_valid(codes)) != codes.size()) {
        print(" Genotypes should only contain 0, 1, 2 and 5");
        stop();
    }
    if (n_missing) *n_missing = static_cast<std::int32_t>(std::count(codes.begin(), codes.end(), missing_as<T>));
}

}  // namespace

std::int32_t count_valid_genotype_codes(std::span<const std::int32_t> codes) { return count_valid(codes); }
void check_genotype_codes(std::span<const std::int32_t> codes) { check_codes(codes, nullptr); }
void check_genotype_codes_count_missing(std::span<const std::int32_t> codes, std::int32_t* n_missing) {
    check_codes(codes, n_missing);
}
void check_genotype_codes_i1(std::span<const std::int8_t> codes, std::int32_t* n_missing) {
    check_codes(codes, n_missing);
}

void codes34_to_missing(std::span<std::int32_t> codes) { recode_34(codes, missing_as<std::int32_t>); }
void codes34_to_missing_i1(std::span<std::int8_t> codes) { recode_34(codes, missing_as<std::int8_t>); }
void codes34_to_heterozygous(std::span<std::int32_t> codes) { recode_34<std::int32_t>(codes, 1); }

}  // namespace tallix::genomic
