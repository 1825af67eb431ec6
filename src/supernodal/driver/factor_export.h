// The factor of the solver state, or the selected inverse that replaced
// it, handed out as compressed rows (the sparse factorisation interface's
// export): row j holds column j of L in the permuted numbering, diagonal
// first (utils/factor_copies.h gives the order). Callers size ja and a by
// the entry count of L, IPAR(54) (task 3, code 54).
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/utils/factor_copies.h"

namespace tallix::kivrapak {

// Below status 20 nothing is touched. At status 30 or more with zero_dep
// (the default) the entries in rows of L marked in iszero are written as
// 0.0; otherwise the stored values are copied as they are (at status 20 they
// are zero: only the structure means something). Initialises the solver on
// its first use. Arrays too short for the factor are left untouched.
void export_sx2_factor(std::span<std::int32_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                       bool zero_dep = true);
void export_sx2_factor8(std::span<std::int64_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                        bool zero_dep = true);

// The copies on explicit arrays, as the export's kernels are named.
inline void export_sx2_csr(const sx2_factor& L, std::span<std::int32_t> ia, std::span<std::int32_t> ja,
                           std::span<double> a) {
    copy_sx2_to_csr(L, ia, ja, a);
}
inline void export_sx2_csr8(const sx2_factor& L, std::span<std::int64_t> ia, std::span<std::int32_t> ja,
                            std::span<double> a) {
    copy_sx2_to_csr8(L, ia, ja, a);
}
inline void export_sx2_csr_zero_dep(const sx2_factor& L, std::span<const logical4> iszero,
                                    std::span<std::int32_t> ia, std::span<std::int32_t> ja, std::span<double> a) {
    copy_sx2_to_csr_zero_dep(L, iszero, ia, ja, a);
}
inline void export_sx2_csr8_zero_dep(const sx2_factor& L, std::span<const logical4> iszero,
                                     std::span<std::int64_t> ia, std::span<std::int32_t> ja, std::span<double> a) {
    copy_sx2_to_csr8_zero_dep(L, iszero, ia, ja, a);
}

}  // namespace tallix::kivrapak
