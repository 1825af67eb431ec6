// Stand-alone arithmetic on a symmetric matrix held by the caller in
// compressed rows: products with vectors, quadratic and bilinear forms over
// the whole matrix or a strided block, traces, an in-place forward
// substitution with a triangular factor, and the conversion of a dense
// symmetric matrix.
//
// Matrices: row starts ia(1..n+1) from 1 (32-bit or 64-bit: every routine
// comes in both widths), column numbers ja, values a; every stored entry
// (i, j), j != i, stands for (i, j) and (j, i), so each pair is stored once
// (the package keeps the upper triangle, diagonal first). Vectors are
// indexed by the matrix's own numbers. Blocks: rows i1, i1+s, ... up to i2
// and columns j1, j1+s, ... up to j2; a step s absent or below 2 is 1.
// Column numbers and bounds must address entries of the arrays; only the
// sizes named below are checked, and a failed check ends the run with
// "ERROR: <routine>() size mismatch".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::kivrapak {

// y = A x; n must equal the length of x.
std::vector<double> kivra_matmul(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                                 std::span<const double> a, std::span<const double> x);
std::vector<double> kivra_matmul(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                                 std::span<const double> a, std::span<const double> x);
// x'A x; n must equal the length of x.
double kivra_quadform(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x);
double kivra_quadform(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x);
// x'A y; n must equal the lengths of x and y.
double kivra_bilinear(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x, std::span<const double> y);
double kivra_bilinear(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x, std::span<const double> y);

// x_S'A_ST x_T over the entries of the block's rows whose columns belong to
// the block's columns; i2 - i1 + 1 must be a multiple of the step.
double kivra_quadform_subset(std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::int32_t i1, std::int32_t j1,
                             std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step = {});
double kivra_quadform_subset(std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::int32_t i1, std::int32_t j1,
                             std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step = {});
// The bilinear form over the same block; i2 - i1 + 1 and j2 - j1 + 1 must
// be multiples of the step and x and y hold at least max(i2, j2) values.
double kivra_bilinear_subset(std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::span<const double> y,
                             std::int32_t i1, std::int32_t j1, std::int32_t i2, std::int32_t j2,
                             std::optional<std::int32_t> step = {});
double kivra_bilinear_subset(std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::span<const double> y,
                             std::int32_t i1, std::int32_t j1, std::int32_t i2, std::int32_t j2,
                             std::optional<std::int32_t> step = {});

// trace(A C~) for a small symmetric A of order n (upper triangle) and the
// n x n strided block C~ of C (upper triangle) with rows i1 + (k-1)s and
// columns j1 + (k-1)s; i2 - i1 + 1 and j2 - j1 + 1 must equal n*s. Elements
// of C are found by a scan of their row.
double kivra_trace_ac(std::int32_t n, std::span<const std::int32_t> ia_A, std::span<const std::int32_t> ja_A,
                      std::span<const double> a_A, std::span<const std::int32_t> ia_C,
                      std::span<const std::int32_t> ja_C, std::span<const double> c, std::int32_t i1,
                      std::int32_t j1, std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step = {});
double kivra_trace_ac(std::int32_t n, std::span<const std::int64_t> ia_A, std::span<const std::int32_t> ja_A,
                      std::span<const double> a_A, std::span<const std::int64_t> ia_C,
                      std::span<const std::int32_t> ja_C, std::span<const double> c, std::int32_t i1,
                      std::int32_t j1, std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step = {});
// The sum of the stored diagonal entries C(i, i), i = i1, i1+s, ... <= i2;
// i2 - i1 + 1 must be a multiple of the step.
double kivra_trace_ac(std::span<const std::int32_t> ia_C, std::span<const std::int32_t> ja_C,
                      std::span<const double> c, std::int32_t i1, std::int32_t i2,
                      std::optional<std::int32_t> step = {});
double kivra_trace_ac(std::span<const std::int64_t> ia_C, std::span<const std::int32_t> ja_C,
                      std::span<const double> c, std::int32_t i1, std::int32_t i2,
                      std::optional<std::int32_t> step = {});

// ---- Forward substitution and dense conversion ------------------------------------

// In place, x := (L D^1/2)^-1 x for rows holding A = L D L' as D on the
// diagonal then L' (ldl_storage), or x := L^-1 x for rows holding the
// Cholesky L' (row i: l_ii first, then l_ji). Rows whose x(i) is zero are
// skipped; a zero pivot sets x(i) to zero.
void csr_forward_solve(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a, std::span<double> x, bool ldl_storage = false);
void csr_forward_solve(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a, std::span<double> x, bool ldl_storage = false);

// The entries of the lower triangle of A, column by column, that are not
// 0.0 (a NaN counts) or, with keep_diagonal, on the diagonal.
std::int32_t count_dense_nonzeros(dense::matrix_ref<const double> A, bool keep_diagonal = false);
// Row i of the result is column i of A from the diagonal down (the upper
// triangle of a symmetric A, diagonal first). info: 0; -1 when A is not
// square; -2 when ia holds fewer than n + 1 values or ja or a fewer than
// the entries; the outputs are untouched on a failure.
void dense_to_csr(dense::matrix_ref<const double> A, std::span<std::int32_t> ia, std::span<std::int32_t> ja,
                  std::span<double> a, std::int32_t& info, bool keep_diagonal = false);
void dense_to_csr(dense::matrix_ref<const double> A, std::span<std::int64_t> ia, std::span<std::int32_t> ja,
                  std::span<double> a, std::int32_t& info, bool keep_diagonal = false);

}  // namespace tallix::kivrapak
