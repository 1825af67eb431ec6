// Determinants through the generalized Cholesky factor, in double precision.
#include "dense/determinant.h"

#include "dense/detail.h"
#include "dense/packed.h"

namespace tallix::dense {

namespace {

// The square of the product of the nonzero diagonal elements of the factor,
// taken in order; w is factorized in place.
double det_of(matrix<double>& w) {
    detail::gen_cholesky<double>(w);
    double p = 1.0;
    for (std::int64_t i = 0; i < w.rows(); ++i)
        if (w(i, i) != 0.0) p *= w(i, i);
    return p * p;
}

template <class T>
matrix<double> widened_leading_square(matrix_ref<const T> a) {
    detail::require_columns("det", a);
    const std::int64_t n = a.rows();
    matrix<double> w(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) w(i, j) = static_cast<double>(a(i, j));
    return w;
}

template <class T>
matrix<T> unpacked(std::span<const T> p) {
    const std::int64_t n = packed_order(static_cast<std::int64_t>(p.size()));
    matrix<T> w(n, n);
    detail::unpack_symm<T>(p, w);
    return w;
}

}  // namespace

double det_r8(matrix_ref<const double> a) {
    matrix<double> w = widened_leading_square(a);
    return det_of(w);
}

float det_r4(matrix_ref<const float> a) {
    matrix<double> w = widened_leading_square(a);
    return static_cast<float>(det_of(w));
}

double det_packed_r8(std::span<const double> p) {
    matrix<double> w = unpacked(p);
    return det_of(w);
}

float det_packed_r4(std::span<const float> p) {
    const matrix<float> f = unpacked(p);
    matrix<double> w = widened_leading_square<float>(f);
    return static_cast<float>(det_of(w));
}

}  // namespace tallix::dense
