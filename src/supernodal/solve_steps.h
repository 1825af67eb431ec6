// The steps of the supernodal solver that use a numeric factor: solutions
// with one and several right-hand sides, products of a vector or a matrix
// with the symmetric factor K (P A P' = K K': K = L for LL', L D^1/2 for
// LDL') and its inverse, and the selected inversion. Each needs status 30
// (a factor in the state; else info 3) and answers an info code
// (info_codes.h). Vectors and matrices are in the caller's numbering
// unless a permutation switch is off; perm(i) is the caller's equation at
// position i of the factor's order. Equations dropped by the factorisation
// or marked by the caller's constraints (iszero), and equations whose pivot
// is not positive, get 0 in every solution and product. Solutions record
// their processor and wall-clock seconds in RPAR(57), RPAR(58), the
// inversion in RPAR(59), RPAR(60), only on success.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/matrix_view.h"

namespace tallix::kivrapak {

// A x = b, b and x of neq values (else info 4), possibly the same array.
// With constraints set (IPAR(2) > 0) the marked equations' right-hand sides
// are taken as 0. Other answers: 1 no work memory, 13 neq < 1 (x zero).
void kivra_solve(std::span<const double> b, std::span<double> x, std::int32_t& info);

// A X = B in place on X: rhs-major (trans false, neq x nrhs) or
// equation-major (trans true, nrhs x neq), column-major, in the first
// rows x cols values of X (fewer: info 4; values beyond are left alone).
// preperm gathers X into the factor's order first, postperm scatters the
// solutions back. Answers 1 (work memory) and 13 (neq < 1, or nrhs < 1
// equation-major; rhs-major nrhs < 1 solves nothing and answers 0).
// |verbose| >= 3 prints the header and a line per pass. An equation-major
// gather without constraints prints the free-format line "nrhs neq neq" at
// any verbosity.
void kivra_msolve(bool trans, std::int32_t nrhs, std::span<double> X, std::int32_t& info, bool preperm = true,
                  bool postperm = true, std::int32_t verbose = 0);

// A X = B from B into X (separate arrays of the same shape, at least neq by
// nrhs in the chosen layout, else info 5), panel-packed supernodes solved by
// level-3 BLAS; X is 0 outside the first neq x nrhs. Answers 1, 13 (X zero).
void kivra_msolve_blocked(bool trans, std::int32_t nrhs, matrix_view<const double> B, matrix_view<double> X,
                          std::int32_t& info, std::int32_t verbose = 0);

// y = P' op P x with op = inv(K) (inverse, not trans), inv(K)' (inverse,
// trans) or K (not inverse); x and y of neq values (else info 4), possibly
// the same array; preperm / postperm as for kivra_msolve. startj is the
// first column of the inv(K) product in the factor's order (below 1 or
// above neq: 1; reset to 1 by preperm). |verbose| >= 2 prints the step
// lines, >= 3 the start column. Answers 1, 13 (neq < 1: y zero). Writes no
// RPAR entry.
void mult_sx2_vector(std::span<const double> x, std::span<double> y, std::int32_t& info, bool inverse = false,
                     bool trans = false, bool preperm = true, bool postperm = true, std::int32_t startj = 1,
                     std::int32_t verbose = 0);

// X = P' inv(K) P X in place for nrhs right-hand sides held equation-major
// (nrhs x neq, exactly that many values, else info 4). Only inverse true
// with trans false exists: any other request prints "Not implemented yet."
// and stops. Answers 1, 13 (nrhs < 1 or neq < 1).
void mult_sx2_matrix(std::int32_t nrhs, std::span<double> X, std::int32_t& info, bool inverse = false,
                     bool trans = false, bool preperm = true, bool postperm = true, std::int32_t verbose = 0);

// The selected inversion (tasks 60 and 61): the factor must be LDL' (else
// info 11) of the caller's n and nnz (else 4). The caller's pattern (one or
// both triangles in compressed rows, 1-based) is checked first (info 91) and
// every entry located in the factor's structure (info 5) before anything is
// changed; then ELNZ becomes the selected inverse (status 40) and a receives
// the entries of inv(A) at the pattern. A work array refused leaves the
// factor and status 30 (info 8). Sets IPAR(50) = maxTMP and RPAR(59..60).
// |verbose| >= 3 prints the error lines and the work-size report.
void kivra_spinv(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                 std::span<double> a, std::int32_t& info, std::int32_t verbose = 0);
void kivra_spinv8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                  std::span<double> a, std::int32_t& info, std::int32_t verbose = 0);

}  // namespace tallix::kivrapak
