// Determinants through the generalized Cholesky factor, in double precision.
#include "dense/determinant.h"

#include "dense/detail.h"

namespace tallix::dense {

namespace {

// The square of the product of the nonzero diagonal elements of the factor
// of w, taken in order.
double det_of(matrix<double> w) {
    detail::gen_cholesky<double>(w);
    double p = 1.0;
    for (std::int64_t i = 0; i < w.rows(); ++i)
        if (w(i, i) != 0.0) p *= w(i, i);
    return p * p;
}

}  // namespace

double det_r8(matrix_ref<const double> a) { return det_of(detail::widened_leading_square("det", a)); }

float det_r4(matrix_ref<const float> a) {
    return static_cast<float>(det_of(detail::widened_leading_square("det", a)));
}

double det_packed_r8(std::span<const double> p) { return det_of(detail::unpacked<double>(p)); }

float det_packed_r4(std::span<const float> p) {
    return static_cast<float>(det_of(detail::widened<float>(detail::unpacked<float>(p))));
}

}  // namespace tallix::dense
