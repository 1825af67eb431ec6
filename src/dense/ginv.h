// Generalized inverse of symmetric positive semidefinite matrices: the
// ordinary inverse of A restricted to the rows and columns whose Cholesky
// pivots are accepted (cholesky.h), with zero rows and columns at the dropped
// pivots. Only the lower triangle with the diagonal of A is read; the result
// is symmetric with both triangles filled. A negative pivot stops as in the
// factorization.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::dense {

// In place on A (n x n, n = rows of A); `rank`, when given, receives the
// number of accepted pivots.
void ginv_r8(matrix_ref<double> a, std::int32_t* rank = nullptr);
void ginv_r4(matrix_ref<float> a, std::int32_t* rank = nullptr);

// In place on an upper-packed array (order from its length).
void ginv_packed_r8(std::span<double> p, std::int32_t* rank = nullptr);
void ginv_packed_r4(std::span<float> p, std::int32_t* rank = nullptr);

// As new arrays; the argument is unchanged.
matrix<double> ginv_fn_r8(matrix_ref<const double> a);
matrix<float> ginv_fn_r4(matrix_ref<const float> a);
std::vector<double> ginv_packed_fn_r8(std::span<const double> p);
std::vector<float> ginv_packed_fn_r4(std::span<const float> p);

}  // namespace tallix::dense
