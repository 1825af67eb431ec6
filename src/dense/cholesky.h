// Generalized Cholesky factor of symmetric positive semidefinite matrices,
// the one pivot rule of the dense module.
//
// A = L·L' on the part of A that has full rank. Rows i = 1..n are taken in
// order; the pivot d = A(i,i) - sum of L(i,k)^2 over k < i is
//   dropped   when |d| < dense_pivot_tol: row i and column i of L are zero;
//   an error  when d < 0 otherwise: " Matrix not semipositive-definite, row <i>"
//             and a stop;
//   accepted  otherwise: L(i,i) = sqrt(d) and the rank grows by one.
// Only the lower triangle with the diagonal of A is read. The accepted rows
// and columns of L are the ordinary Cholesky factor of A restricted to them.
//
// The _r4 members compute in single precision and compare |d|, widened to
// double, with the same double tolerance. That tolerance lies far below
// single-precision rounding (about 1e-7 relative), so in single precision a
// singular matrix usually shows a small positive pivot (kept, rank too high)
// or a small negative one (a stop) instead of an exact zero.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::dense {

// The pivot tolerance of every Cholesky-based operation of the module, in
// both precisions; only a caller of chol_r8 with its own options changes it.
inline constexpr double dense_pivot_tol = 1.0e-10;

// Options of the in-place factor chol_r8.
struct chol_options {
    // |d| < pivot_tol drops the pivot.
    double pivot_tol = dense_pivot_tol;
    // A dropped pivot i keeps L(i, k), k < i: row i of a semidefinite A is
    // then a combination of the rows before it, and L·L' reproduces it.
    bool keep_dropped_rows = false;
    // The row-by-row rule over the whole matrix, every sum added in column
    // order, instead of the blocked factor (the same pivots; other
    // rounding beyond the first 64 columns). For small matrices whose
    // factor must not depend on the blocking.
    bool row_by_row = false;
};

// In place: A (n x n, n = rows of A) is replaced by L, its strict upper
// triangle set to zero; `rank`, when given, receives the number of accepted
// pivots.
void chol_r8(matrix_ref<double> a, std::int32_t* rank = nullptr, const chol_options& options = {});
void chol_r4(matrix_ref<float> a, std::int32_t* rank = nullptr);

// A new n x n matrix holding L; A is unchanged.
matrix<double> chol_fn_r8(matrix_ref<const double> a);
matrix<float> chol_fn_r4(matrix_ref<const float> a);

// Packed: P is replaced by U = L' in the same layout, so that A = U'·U.
void chol_packed_r8(std::span<double> p, std::int32_t* rank = nullptr);
void chol_packed_r4(std::span<float> p, std::int32_t* rank = nullptr);

// Packed, as a new array of P's length holding U = L'; P is unchanged.
std::vector<double> chol_packed_fn_r8(std::span<const double> p);
std::vector<float> chol_packed_fn_r4(std::span<const float> p);

}  // namespace tallix::dense
