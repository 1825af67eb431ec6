// LU solves and inverses of general square matrices, by LA_GESV (LU with
// partial pivoting). Every member computes in double precision; the _r4
// members widen their inputs and round their results to single once. n is
// the number of rows of A, whose leading n x n block is used. Every failure
// stops through LA_GESV: an exactly singular matrix with its pivot row, b of
// the wrong length with -2, a non-square A for the in-place inverse with -1.
#pragma once

#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::dense {

// x of length n with A x = b.
std::vector<double> lu_solve_fn_r8(matrix_ref<const double> a, std::span<const double> b);
std::vector<float> lu_solve_fn_r4(matrix_ref<const float> a, std::span<const float> b);

// x(1..m) = the solution, m the length of b.
void lu_solve_r8(matrix_ref<const double> a, std::span<const double> b, std::span<double> x);
void lu_solve_r4(matrix_ref<const float> a, std::span<const float> b, std::span<float> x);

// A new n x n inverse of A.
matrix<double> lu_inverse_fn_r8(matrix_ref<const double> a);
matrix<float> lu_inverse_fn_r4(matrix_ref<const float> a);

// A (square) replaced by its inverse.
void lu_inverse_r8(matrix_ref<double> a);
void lu_inverse_r4(matrix_ref<float> a);

}  // namespace tallix::dense
