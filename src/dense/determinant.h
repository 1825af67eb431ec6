// Determinants of symmetric positive semidefinite matrices through the
// generalized Cholesky factor (cholesky.h): the product of the accepted
// pivots, that is the determinant of A restricted to the accepted rows and
// columns (1 when no pivot is accepted). Always computed in double precision;
// the _r4 members widen their argument and round the result to single.
// A negative pivot stops as in the factorization.
#pragma once

#include <span>

#include "dense/matrix.h"

namespace tallix::dense {

double det_r8(matrix_ref<const double> a);
float det_r4(matrix_ref<const float> a);
double det_packed_r8(std::span<const double> p);
float det_packed_r4(std::span<const float> p);

}  // namespace tallix::dense
