// Solves of A x = b for symmetric positive semidefinite A through its
// generalized Cholesky factor (cholesky.h). A dropped pivot drops its
// equation and its unknown: that element of x is 0 and that element of b is
// never read; `rank` receives the number of accepted pivots. Only the lower
// triangle with the diagonal of A is read. n is the number of rows of A, or
// the order of an upper-packed P taken from its length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::dense {

// In place: A becomes its factor; x holds b on entry and the solution on
// return, its elements beyond n set to 0. x needs at least n elements.
void chol_solve_inplace_r8(matrix_ref<double> a, std::span<double> x, std::int32_t* rank = nullptr);
void chol_solve_inplace_r4(matrix_ref<float> a, std::span<float> x, std::int32_t* rank = nullptr);

// With a copy: x(k) = b(k) over x's length, then the in-place solve on a copy
// of A; A and b unchanged. b needs at least as many elements as x.
void chol_solve_r8(matrix_ref<const double> a, std::span<const double> b, std::span<double> x,
                   std::int32_t* rank = nullptr);
void chol_solve_r4(matrix_ref<const float> a, std::span<const float> b, std::span<float> x,
                   std::int32_t* rank = nullptr);

// As a function: a new vector of n elements; b needs at least n elements.
std::vector<double> chol_solve_fn_r8(matrix_ref<const double> a, std::span<const double> b);
std::vector<float> chol_solve_fn_r4(matrix_ref<const float> a, std::span<const float> b);

// Packed: as the copy form, with the matrix in upper-packed storage.
void chol_solve_packed_r8(std::span<const double> p, std::span<const double> b, std::span<double> x,
                          std::int32_t* rank = nullptr);
void chol_solve_packed_r4(std::span<const float> p, std::span<const float> b, std::span<float> x,
                          std::int32_t* rank = nullptr);

// Packed, as a function: a new vector with as many elements as b.
std::vector<double> chol_solve_packed_fn_r8(std::span<const double> p, std::span<const double> b);
std::vector<float> chol_solve_packed_fn_r4(std::span<const float> p, std::span<const float> b);

}  // namespace tallix::dense
