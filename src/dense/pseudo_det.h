// Measures of a symmetric, possibly singular matrix that leave it unchanged:
// pseudo-determinants through the eigenvalues and the rank through the
// generalized Cholesky factorization. n is the number of rows of A.
#pragma once

#include <cstdint>

#include "dense/matrix.h"

namespace tallix::dense {

// Product of the eigenvalues greater than 1e-50 (0 when there is none).
double pseudo_det_r8(matrix_ref<const double> a);

// Sum of the natural logarithms of the eigenvalues greater than 1e-50 (0
// when there is none).
double log_pseudo_det_r8(matrix_ref<const double> a);

// Number of pivots the generalized Cholesky factorization (cholesky.h)
// accepts on a copy of A; a negative pivot stops as there. The _r4 member
// works in single precision with the double tolerance (see cholesky.h).
std::int32_t chol_rank_r8(matrix_ref<const double> a);
std::int32_t chol_rank_r4(matrix_ref<const float> a);

}  // namespace tallix::dense
