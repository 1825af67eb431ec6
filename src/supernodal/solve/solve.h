// Kernels of the solutions and of the products with the supernodal factor:
// the substitution passes for one right-hand side, for several held
// equation-major, for a two-dimensional array of any strides and the blocked
// passes with level-3 BLAS on panel-packed supernodes; the products with the
// symmetric factor K (P A P' = K K', K = L or L D^1/2) and with its inverse;
// the gathers and scatters of right-hand sides by a permutation.
//
// Every kernel works in the factor's (permuted) numbering on the storage
// view L (sx2_storage.h; L.neq is the order, L.d the panel size), the first
// ns supernodes and the equations marked in iszero; it keeps no state and
// prints nothing. Kernels answer info 0, or 1 when the order (or the count of
// right-hand sides) is below 1, and then touch nothing. Dead equations (marked
// in iszero, or a stored diagonal entry that is 0, negative or NaN) get 0 and
// reach no other equation. unit is true for an LDL' factor (L has a unit
// diagonal, D on the diagonal positions), isLDL likewise; pivots are divided
// by with a true division. The passes differ, where stated, in whether they
// pass over a column whose entry is 0 and in where they read the diagonal.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/matrix_view.h"
#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// ---- One right-hand side in a vector (solution task) ----------------------------------------

// L y = v in place, supernodes and columns in increasing order; passes over
// a column whose entry is exactly 0 (a NaN is processed). Diagonals of
// panel-packed blocks from EXIDIAG.
void solve_sx2_lower(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> v, bool unit,
                     std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);
// D z = y in place (LDL' factor): v(c) / D(c) for a live c, else 0.
void solve_sx2_diagonal(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> v,
                        std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);
// L' x = z in place, supernodes and columns in decreasing order; the terms
// are subtracted one at a time, rows inside the supernode ascending, then
// the off-diagonal rows in their order.
void solve_sx2_upper(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> v, bool unit,
                     std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);

// ---- Several right-hand sides, equation-major (nrhs x neq, contiguous) -----------------------
// No column is passed over for a zero entry. info 1 also when nrhs < 1;
// the diagonal kernel answers 0 at once for a Cholesky factor (unit false).

void solve_sx2_lower_mrhs(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                          std::span<double> X, bool unit, std::int32_t ns, std::span<const logical4> iszero,
                          std::int32_t& info);
void solve_sx2_diagonal_mrhs(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                             std::span<double> X, bool unit, std::int32_t ns, std::span<const logical4> iszero,
                             std::int32_t& info);
void solve_sx2_upper_mrhs(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                          std::span<double> X, bool unit, std::int32_t ns, std::span<const logical4> iszero,
                          std::int32_t& info);

// ---- Products with K, inv(K) and inv(K)' (one vector; nrhs must be 1) ----------------------
// K(c, c) = p(c), K(r, c) = q(c) L(r, c): p = L(c, c), q = 1 for LL';
// p = q = sqrt(D(c)) for LDL'. u and y are separate vectors of neq values.

// y = inv(K)' u: backward sweep; diagonals from the layout.
void mult_sx2_inv_LT(const sx2_factor& L, std::int32_t nrhs, std::span<const double> u, std::span<double> y, bool isLDL,
                     std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);
// y = inv(K) u from column startj on (below 1 or above neq: 1); columns
// before it keep u's values and add nothing. Passes over a zero entry;
// every diagonal from EXIDIAG.
void mult_sx2_inv_L(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                    std::span<const double> u, std::span<double> y, bool isLDL, std::int32_t ns,
                    std::span<const logical4> iszero, std::int32_t& info, std::int32_t startj = 1);
// y = K u: forward sweep; a dead row discards what earlier columns added.
void mult_sx2_fact(const sx2_factor& L, std::int32_t nrhs, std::span<const double> u, std::span<double> y, bool isLDL,
                   std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);

// X = inv(K) X for nrhs right-hand sides equation-major (nrhs x neq), the
// LDL' division as a multiplication by 1/sqrt(D); a zero entry skips its
// right-hand side only. info 1 when neq < 1 or nrhs < 1.
void mult_sx2_inv_L_matrix(const sx2_factor& L, std::int32_t nrhs, std::span<double> X, bool isLDL, std::int32_t ns,
                           std::span<const logical4> iszero, std::int32_t& info);

// ---- Gathers and scatters of right-hand sides -----------------------------------------------

// T in the factor's order from X (rows x cols, column-major): equation-major
// (trans) first prints the free-format line "rows cols neq", then
// T(:, i) = X(:, perm(i)); rhs-major T(i, k) = X(perm(i), k).
void gather_sx2_rhs(bool trans, std::int32_t neq, std::int32_t rows, std::int32_t cols,
                    std::span<const std::int32_t> perm, std::span<const double> X, std::span<double> T);
// The same with the equations marked in iszero set to 0 (nothing printed);
// without iszero (empty span) it is gather_sx2_rhs.
void gather_sx2_rhs_iszero(bool trans, std::int32_t neq, std::int32_t rows, std::int32_t cols,
                           std::span<const std::int32_t> perm, std::span<const double> X, std::span<double> T,
                           std::span<const logical4> iszero = {});
// W(k, j) = X(k, perm(j)), both nrhs x neq.
void gather_sx2_matrix_rhs(std::int32_t neq, std::int32_t nrhs, std::span<const std::int32_t> perm,
                           std::span<const double> X, std::span<double> W);
// W_i = the values of equation perm(i) of B, or 0 when a mask is given and
// marks i; rhs-major (trans false: W(i, k) = B(perm(i), k)) or
// equation-major (W(k, i) = B(k, perm(i))).
void gather_sx2_rhs_2d(bool trans, std::int32_t neq, std::int32_t nrhs, std::span<const std::int32_t> perm,
                       matrix_view<const double> B, matrix_view<double> W, std::span<const logical4> mask = {});

// Permutations of matrices (column-major): rows B(j, i) = A(idx(j), i) with A
// of leading dimension lda and B of m; columns B(:, i) = A(:, idx(i)) of m
// values each (ld is not read). Nothing when a count is below 1.
void gather_rows_r8(std::int32_t lda, std::int32_t m, std::span<const std::int32_t> idx, std::int32_t ncol,
                    std::span<const double> A, std::span<double> B);
void scatter_rows_r8(std::int32_t lda, std::int32_t m, std::span<const std::int32_t> idx, std::int32_t ncol,
                     std::span<double> A, std::span<const double> B);
void gather_columns_r8(std::int32_t ld, std::int32_t ncol, std::span<const std::int32_t> idx, std::int32_t m,
                       std::span<const double> A, std::span<double> B);
void scatter_columns_r8(std::int32_t ld, std::int32_t ncol, std::span<const std::int32_t> idx, std::int32_t m,
                        std::span<double> A, std::span<const double> B);

// ---- Blocked passes: panel-packed supernodes by DTRSM and DGEMM ------------------------------
// W column-major with leading dimension ldw: equation j of right-hand side k
// at W(j, k) (trans false) or W(k, j) (trans true). The panel route tests no
// pivot (a dropped pivot is 1); the other supernodes go column by column with
// the zero rule. The lower pass zeroes the marked equations at its end.

void solve_sx2_lower_blocked(const sx2_factor& L, bool trans, std::int32_t nrhs, std::span<double> W, std::int64_t ldw,
                             bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& flag);
void solve_sx2_diagonal_blocked(const sx2_factor& L, bool trans, std::int32_t nrhs, matrix_view<double> W, bool isLDL,
                                std::int32_t ns, std::span<const logical4> iszero, std::int32_t& flag);
void solve_sx2_upper_blocked(const sx2_factor& L, bool trans, std::int32_t nrhs, std::span<double> W, std::int64_t ldw,
                             bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& flag);

// DTRSM (the reference algorithm and order of each of its eight cases, its
// argument checks reported to xerbla as "DTRSM ") where an unknown marked in
// mask (m of them for side 'L', n for 'R') is set to 0 instead of computed.
void dtrsm_masked(char side, char uplo, char transa, char diag, std::int32_t m, std::int32_t n, double alpha,
                  const double* A, std::int32_t lda, double* B, std::int32_t ldb, const logical4* mask);

// ---- The kernel set on plain vectors and two-dimensional arrays ------------------------------
// Diagonals computed from the layout unless EXIDIAG is named; no column is
// passed over for a zero entry unless stated.

// x = inv(L) x and x = inv(L)' x; nrhs must be 1.
void solve_sx2_lower_1d(const sx2_factor& L, std::int32_t nrhs, std::span<double> x, bool unit, std::int32_t ns,
                        std::span<const logical4> iszero, std::int32_t& info);
void solve_sx2_upper_1d(const sx2_factor& L, std::int32_t nrhs, std::span<double> x, bool unit, std::int32_t ns,
                        std::span<const logical4> iszero, std::int32_t& info);
// x = inv(D) x; info 0 at once when isLDL is false; nrhs >= 1 only checked.
void solve_sx2_diagonal_1d(const sx2_factor& L, std::int32_t nrhs, std::span<double> x, bool isLDL, std::int32_t ns,
                           std::span<const logical4> iszero, std::int32_t& info);
// The same with the diagonals of panel-packed blocks from EXIDIAG.
void solve_sx2_diagonal_exidiag(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> x,
                                bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);
// y = inv(K) w from startj (diagonals computed; passes over a zero entry)
// and y = inv(K)' w from startj (every diagonal from EXIDIAG); entries before
// startj keep w.
void mult_sx2_inv_L_1d(const sx2_factor& L, std::int32_t nrhs, std::span<const double> w, std::span<double> y,
                       bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info,
                       std::int32_t startj = 1);
void mult_sx2_inv_LT_1d(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                        std::span<const double> w, std::span<double> y, bool isLDL, std::int32_t ns,
                        std::span<const logical4> iszero, std::int32_t& info, std::int32_t startj = 1);

// X = inv(L) X and X = inv(L)' X on a two-dimensional array of any strides:
// one right-hand side per column (trans false) or per row (trans true).
void solve_sx2_lower_2d(const sx2_factor& L, bool trans, std::int32_t nrhs, matrix_view<double> X, bool unit,
                        std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);
void solve_sx2_upper_2d(const sx2_factor& L, bool trans, std::int32_t nrhs, matrix_view<double> X, bool unit,
                        std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info);

}  // namespace tallix::kivrapak
