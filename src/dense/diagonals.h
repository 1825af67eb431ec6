// Identity and diagonal matrices, and the diagonal of a matrix.
#pragma once

#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::dense {

// The n x n identity, n = rows of A (A's elements are not read).
matrix<double> identity_r8(matrix_ref<const double> a);
matrix<float> identity_r4(matrix_ref<const float> a);

// The diagonal A(1,1), ..., A(n,n), n = rows of A.
std::vector<double> diag_r8(matrix_ref<const double> a);
std::vector<float> diag_r4(matrix_ref<const float> a);

// The n x n matrix with v on its diagonal and zeros elsewhere, n = length of v.
matrix<double> diag_matrix_r8(std::span<const double> v);
matrix<float> diag_matrix_r4(std::span<const float> v);

}  // namespace tallix::dense
