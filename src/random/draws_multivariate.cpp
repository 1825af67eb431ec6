// Multivariate normal vectors and Wishart and inverse-Wishart matrices (the
// Bartlett decomposition).
#include <cmath>
#include <string>

#include "dense/blas_calls.h"
#include "dense/cholesky.h"
#include "dense/ginv.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "random/detail.h"
#include "random/deviates.h"
#include "random/multivariate_draws.h"

namespace tallix::random {

namespace {

// Stops unless S is square and df is at least its order.
void check_wishart_arguments(const std::string& routine, dense::matrix_ref<const double> s, std::int32_t df) {
    if (s.rows() != s.cols()) stop(free_line_of(routine + ": scale matrix not square: ", s.rows(), s.cols()));
    if (df < s.rows()) stop(free_line_of(routine + ": df < n: ", df, static_cast<std::int32_t>(s.rows())));
}

// W = L0 B'B L0' for the Bartlett factor B and L0 the Cholesky factor of S,
// formed as L T L' with L the factor of df S and T = B'B / df.
dense::matrix<double> wishart_draw(dense::matrix_ref<const double> s, std::int32_t df) {
    const std::int64_t n = s.rows();
    dense::matrix<double> b(n, n);
    for (std::int64_t i = 0; i < n; ++i) {
        // Column i (1-based i+1): the chi-square of df - i degrees of freedom
        // on the diagonal, then the normals above it.
        const float shape = static_cast<float>(df - static_cast<std::int32_t>(i)) * 0.5f;
        const float g = standard_gamma_deviate(shape);
        b(i, i) = static_cast<double>(std::sqrt(2.0f * g));
        for (std::int64_t k = 0; k < i; ++k) b(k, i) = static_cast<double>(normal_deviate());
    }
    dense::matrix<double> t = detail::product('T', 'N', b, b);
    const double ddf = static_cast<double>(df);
    for (double& e : t.values()) e /= ddf;
    dense::matrix<double> dfs = copy_of(s);
    for (double& e : dfs.values()) e *= ddf;
    const dense::matrix<double> l = dense::chol_fn_r8(dfs);
    const dense::matrix<double> r = detail::product('N', 'N', l, t);
    return detail::product('N', 'T', r, l);
}

}  // namespace

namespace detail {

dense::matrix<double> product(char ta, char tb, dense::matrix_ref<const double> a, dense::matrix_ref<const double> b) {
    const std::int64_t m = ta == 'N' ? a.rows() : a.cols();
    const std::int64_t k = ta == 'N' ? a.cols() : a.rows();
    const std::int64_t n = tb == 'N' ? b.cols() : b.rows();
    dense::matrix<double> c(m, n);
    if (m > 0 && n > 0)
        dense::blas::gemm(ta, tb, m, n, k, 1.0, a.data(), a.ld(), b.data(), b.ld(), 0.0, c.data(), c.ld());
    return c;
}

}  // namespace detail

std::vector<double> GEN_MV_NORMAL(std::span<const double> mean, dense::matrix_ref<const double> cov) {
    const auto n = static_cast<std::int64_t>(mean.size());
    if (cov.rows() != n || cov.cols() != n)
        stop(free_line_of("GEN_MV_NORMAL: cov is not of the order of mean: ", cov.rows(), cov.cols(), n));
    std::vector<double> z(mean.size());
    for (double& e : z) e = static_cast<double>(normal_deviate());
    const dense::matrix<double> l = dense::chol_fn_r8(cov);
    std::vector<double> x(mean.size());
    for (std::int64_t i = 0; i < n; ++i) {
        double sum = mean[static_cast<std::size_t>(i)];
        for (std::int64_t j = 0; j < n; ++j) sum += l(i, j) * z[static_cast<std::size_t>(j)];
        x[static_cast<std::size_t>(i)] = sum;
    }
    return x;
}

dense::matrix<double> GEN_WISHART(dense::matrix_ref<const double> s, std::int32_t df) {
    check_wishart_arguments("GEN_WISHART", s, df);
    return wishart_draw(s, df);
}

dense::matrix<double> GEN_INV_WISHART(dense::matrix_ref<const double> s, std::int32_t df) {
    check_wishart_arguments("GEN_INV_WISHART", s, df);
    return dense::ginv_fn_r8(wishart_draw(s, df));
}

void GEN_INV_WISHART_UNITVAR(std::span<const std::int32_t> positions, dense::matrix_ref<const double> s,
                             std::int32_t df, dense::matrix<double>& w, std::vector<double>& sd) {
    check_wishart_arguments("GEN_INV_WISHART_UNITVAR", s, df);
    const std::int64_t n = s.rows();
    for (const std::int32_t k : positions)
        if (k < 1 || k > n) stop(free_line_of("GEN_INV_WISHART_UNITVAR: position outside 1..n: ", k));
    w = dense::ginv_fn_r8(wishart_draw(s, df));
    sd.assign(static_cast<std::size_t>(n), 1.0);
    for (const std::int32_t k : positions) {
        const double wkk = w(k - 1, k - 1);
        // A zero variance (a dropped pivot) would divide its row and column by 0.
        if (!(wkk > 0.0)) stop(free_line_of("GEN_INV_WISHART_UNITVAR: zero variance at position ", k));
        sd[static_cast<std::size_t>(k - 1)] = std::sqrt(wkk);
    }
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i)
            w(i, j) = w(i, j) / sd[static_cast<std::size_t>(i)] / sd[static_cast<std::size_t>(j)];
}

}  // namespace tallix::random
