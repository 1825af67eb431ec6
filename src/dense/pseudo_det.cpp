// Pseudo-determinants and the Cholesky rank.
#include "dense/pseudo_det.h"

#include <cmath>
#include <vector>

#include "dense/detail.h"
#include "dense/lapack90.h"

namespace tallix::dense {

namespace {

// Eigenvalues counted by the pseudo-determinants are above this.
constexpr double eigenvalue_threshold = 1e-50;

// The eigenvalues of A, computed together with the eigenvectors.
std::vector<double> eigenvalues(matrix_ref<const double> a) {
    detail::require_columns("pseudo_det", a);
    // LA_SYEV destroys its matrix, so it works on a copy of A's leading square block.
    matrix<double> c = detail::leading_square(a);
    std::vector<double> w(static_cast<std::size_t>(a.rows()));
    // With 'v' the eigenvectors also overwrite c; they are thrown away and only w is returned.
    LA_SYEV(c, w, 'v');
    return w;
}

template <class T>
std::int32_t chol_rank(matrix_ref<const T> a) {
    detail::require_columns("chol_rank", a);
    // gen_cholesky works on a copy, so A is left unchanged; its return value is the rank.
    matrix<T> l = detail::leading_square(a);
    return detail::gen_cholesky<T>(l);
}

}  // namespace

double pseudo_det_r8(matrix_ref<const double> a) {
    double p = 1.0;
    bool any = false;
    // Only eigenvalues above 1e-50 are multiplied: {0, 2, 3} gives 6. When none qualify, the
    // result is 0, not 1.
    for (const double x : eigenvalues(a))
        if (x > eigenvalue_threshold) {
            p *= x;
            any = true;
        }
    return any ? p : 0.0;
}

double log_pseudo_det_r8(matrix_ref<const double> a) {
    double s = 0.0;
    // Sums the logarithms of the same eigenvalues; the empty sum gives 0.
    for (const double x : eigenvalues(a))
        if (x > eigenvalue_threshold) s += std::log(x);
    return s;
}

std::int32_t chol_rank_r8(matrix_ref<const double> a) { return chol_rank(a); }
std::int32_t chol_rank_r4(matrix_ref<const float> a) { return chol_rank(a); }

}  // namespace tallix::dense
