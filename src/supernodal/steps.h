// The steps of the supernodal solver as its dispatcher runs them, each on
// the solver state (solver_state.h) and answering an info code
// (info_codes.h). Matrices come as compressed rows of one or both
// triangles of a symmetric matrix: row starts ia(1..n+1) with ia(1) = 1,
// column numbers ja, all 1-based. Steps print only at |verbose| >= 3.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clocks.h"

namespace tallix::kivrapak {

// The wall seconds of a step: seconds between two counts of the 32-bit
// counting clock, allowing one wrap of the counter (64-bit difference).
inline double kivra_elapsed_time(std::int32_t t0, std::int32_t t1) {
    return static_cast<double>(elapsed_counts(t0, t1)) / static_cast<double>(count_clock_rate);
}

// Ordering step: status at most 10 (else info 3), n >= 1 (else info 4). A
// fill-reducing permutation of the pattern by `method` (0 METIS, 1 AMD,
// 2 QAMD, 3 AMF, 4 MMD, 5 AMDPRE, 8 natural, 9 the caller's perm or the
// identity, 11 AMDpre0), post-ordered along its elimination tree when
// IPAR(23) > 0 (not for 8 and 9), checked, and left in the state's perm
// and iperm and in perm and iperm when given (n entries; an empty span is
// an absent argument, a shorter one info 4). Sets IPAR(41), IPAR(42),
// IPAR(48), IPAR(56), the timings RPAR(51..52) and status 10. Other
// answers: 1 memory, 6 unknown method or no permutation, 91 malformed
// input, 92 graph too large; perm and iperm are then absent from the state.
// kivra_order8 takes 8-byte row starts and the methods 1, 2, 3, 8, 9.
void kivra_order(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                 std::int32_t method, std::int32_t& info, std::span<std::int32_t> perm = {},
                 std::span<std::int32_t> iperm = {}, std::int32_t verbose = 0);
void kivra_order8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                  std::int32_t method, std::int32_t& info, std::span<std::int32_t> perm = {},
                  std::span<std::int32_t> iperm = {}, std::int32_t verbose = 0);

// Symbolic factorisation step: status at least 10 (else info 3), n and
// ia(n+1) - 1 those of the ordering (else info 4). Builds the supernodal
// structure of the factor of the permuted matrix and allocates its
// storage: snode, snode_parent, sol2snode, EXTLNZ, XBSUB, BSUB, EXIDIAG,
// iszero (clear) and ELNZ (zero), replacing any earlier ones; sets
// IPAR(43..47), IPAR(54), the detected panel size IPAR(10) when IPAR(3) is
// set, the timings RPAR(53..54) and status 20. Other answers: 1 memory,
// 90 a size beyond the storage's tables, 91 malformed input; after a
// failure the state holds what it held before.
void kivra_symfac(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                  std::int32_t& info, std::int32_t verbose = 0);
void kivra_symfac8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                   std::int32_t& info, std::int32_t verbose = 0);

// Numeric factorisation step: status at least 20 (else info 3), n and
// ia(n+1) - 1 those of the ordering (else info 4). Unless IPAR(22) > 0 it
// loads the values a into the factor storage (an entry given twice keeps the
// last; an equation marked by the caller's constraints, IPAR(2) > 0, becomes
// an identity row and column; a malformed structure or an entry outside the
// storage: info 91), then factorises: Cholesky, or LDL' when IPAR(19) = 2;
// with the Kachman rule (numeric.h) when IPAR(15) > 0 and no constraints are
// set, the dropped equations marked in iszero; otherwise a pivot that is not
// positive gives info 8. On success rank receives the rank, the state holds
// the factor with status 30, IPAR(49) maxMEM, IPAR(51) the rank, IPAR(53)
// the marked equations, RPAR(55..56) the timings and, when IPAR(14) > 0,
// RPAR(41) and logdet (when given) the log-determinant. A failure after the
// start of the loading leaves status 20 at most.
void KIVRA_FAC_SNLL(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                    std::span<const double> a, std::int32_t& rank, std::int32_t& info, double* logdet = nullptr,
                    std::int32_t verbose = 0);
void KIVRA_FAC_SNLL8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                     std::span<const double> a, std::int32_t& rank, std::int32_t& info, double* logdet = nullptr,
                     std::int32_t verbose = 0);

// The log-determinant from the diagonal of the factor (status exactly 30,
// else info 3 and L untouched): supernodes in order, each from its last
// column to its first; log g for an LDL' pivot g > 0, 2 log g for a
// Cholesky diagonal g > 0; other values add nothing.
void kivra_logdet(double& L, std::int32_t& info);

}  // namespace tallix::kivrapak
