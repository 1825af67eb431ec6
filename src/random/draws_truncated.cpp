// Truncated normal deviates and normal vectors with truncated elements.
#include <algorithm>
#include <cmath>
#include <string>

#include "dense/cholesky.h"
#include "dense/ginv.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "random/detail.h"
#include "random/deviates.h"
#include "random/draws.h"
#include "random/generator.h"
#include "random/multivariate_draws.h"
#include "random/truncated_normal.h"

namespace tallix::random {

namespace {

// P(X <= x); an infinite bound has the limit 0 or 1 (the distribution
// function takes finite points only).
double bound_probability(double x, double mean, double sd) {
    if (std::isinf(x)) return x > 0.0 ? 1.0 : 0.0;
    return NORMALCDF(x, mean, sd);
}

// Whether inverting the distribution function on [pa, pb] keeps the draws
// within the resolution of the single-precision uniform, 2^-24: the mass
// the inverse's clamp moves onto its quantile (the part of [pa, pb] below
// 1e-10 or above 0.9999999999), with the rounding of p (2^-52 of pb), must
// stay below 2^-24 of the interval's mass. For [t, infinity) and
// (-infinity, -t] this holds up to t = 2.9331: there the clamp becomes
// reachable by the largest uniform, and beyond it the inversion puts
// 1e-10/Q(t) of the draws on one point (all of them from t = 6.3613).
// How this was measured: docs/random.md.
bool inversion_keeps_resolution(double pa, double pb) {
    const double clamped = std::max(0.0, pb - std::max(pa, detail::inverse_upper_clamp)) +
                           std::max(0.0, std::min(pb, detail::inverse_lower_clamp) - pa);
    return clamped + 0x1p-52 * pb < 0x1p-24 * (pb - pa);
}

// Robert (1995): the standard normal truncated to [alpha, alpha + width],
// alpha >= 0, by rejection from the exponential of rate
// lambda = (alpha + sqrt(alpha^2 + 4))/2 on the same interval, the rate
// that accepts most often on [alpha, infinity). As lambda - alpha =
// 1/lambda, a proposal alpha + e is accepted with probability
// exp(-(e - 1/lambda)^2/2). Two uniforms a trial; on [alpha, infinity)
// 0.96 of the trials are accepted at alpha = 2.93, 0.99 at 8. Returns e in
// [0, width].
double tail_offset(double alpha, double width) {
    const double lambda = 0.5 * alpha + 0.5 * std::hypot(alpha, 2.0);
    const double shift = 1.0 / lambda;
    // The proposal's mass within the width: 1 for an infinite width.
    const double kept = -std::expm1(-lambda * width);
    for (;;) {
        // 1 - u in [2^-24, 1 - 2^-31]: e by inversion of the truncated
        // exponential, -ln(u)/lambda on an infinite width.
        const double v = 1.0 - static_cast<double>(random_uniform01());
        const double e = std::min(width, -std::log1p(-kept * v) / lambda);
        const double d = e - shift;
        if (static_cast<double>(random_uniform01()) <= std::exp(-0.5 * d * d)) return e;
    }
}

bool is_truncated(std::span<const double> lower, std::span<const double> upper, std::size_t i) {
    return upper[i] > lower[i];
}

// Stops unless lower, upper and mean have one length n and V is n x n.
void check_vector_arguments(const std::string& routine, std::span<const double> lower, std::span<const double> upper,
                            std::span<const double> mean, dense::matrix_ref<const double> v) {
    const auto n = static_cast<std::int64_t>(mean.size());
    if (static_cast<std::int64_t>(lower.size()) != n || static_cast<std::int64_t>(upper.size()) != n || v.rows() != n ||
        v.cols() != n) {
        stop(free_line_of(routine + ": lengths of lower, upper, mean and the order of V differ: ",
                          static_cast<std::int64_t>(lower.size()), static_cast<std::int64_t>(upper.size()), n, v.rows(),
                          v.cols()));
    }
}

// Element k (0-based, k >= 1) from its distribution given x(0..k-1): the
// conditional mean and variance by the generalized inverse of the leading
// block of V.
double conditional_element(std::span<const double> lower, std::span<const double> upper, std::span<const double> mean,
                           dense::matrix_ref<const double> v, std::span<const double> x, std::int64_t k) {
    const dense::matrix<double> g = dense::ginv_fn_r8(v.block(0, 0, k, k));
    std::vector<double> w(static_cast<std::size_t>(k), 0.0);
    for (std::int64_t i = 0; i < k; ++i) {
        double sum = 0.0;
        for (std::int64_t j = 0; j < k; ++j) sum += g(i, j) * v(j, k);
        w[static_cast<std::size_t>(i)] = sum;
    }
    const auto kk = static_cast<std::size_t>(k);
    double cm = mean[kk];
    double cv = v(k, k);
    for (std::size_t j = 0; j < kk; ++j) {
        cm += (x[j] - mean[j]) * w[j];
        cv -= w[j] * v(static_cast<std::int64_t>(j), k);
    }
    if (is_truncated(lower, upper, kk)) return GEN_TRUNC_NORMAL(lower[kk], upper[kk], cm, cv);
    if (cv > 0.0) return cm + std::sqrt(cv) * static_cast<double>(normal_deviate());
    return cm;
}

// Element 0 alone: truncated, or N(mean, V(1,1)) (the mean when the variance
// is not positive).
double first_element(std::span<const double> lower, std::span<const double> upper, std::span<const double> mean,
                     dense::matrix_ref<const double> v) {
    if (is_truncated(lower, upper, 0)) return GEN_TRUNC_NORMAL(lower[0], upper[0], mean[0], v(0, 0));
    if (v(0, 0) > 0.0) return mean[0] + std::sqrt(v(0, 0)) * static_cast<double>(normal_deviate());
    return mean[0];
}

}  // namespace

double GEN_TRUNC_NORMAL(double a, double b, double mean, double var) {
    if (a > b) stop(free_line_of("GEN_TRUNC_NORMAL: bound b =", b, " < bound a =", a));
    if (var <= 0.0) stop(free_line_of("GEN_TRUNC_NORMAL: variance =", var, " <= 0"));
    detail::check_normal_parameters("GEN_TRUNC_NORMAL", mean, var);
    const double sd = std::sqrt(var);
    const double pa = bound_probability(a, mean, sd);
    const double pb = bound_probability(b, mean, sd);
    if (a < b && !inversion_keeps_resolution(pa, pb)) {
        // An interval on one side of the mean, drawn outwards from the bound
        // nearer to it.
        const double width = (b - a) / sd;
        if (a >= mean) return std::min(b, a + sd * tail_offset((a - mean) / sd, width));
        if (b <= mean) return std::max(a, b - sd * tail_offset((mean - b) / sd, width));
    }
    const double u = static_cast<double>(random_uniform01());
    // NORMAL_INVCDF clamps p into [1e-10, 0.9999999999] first, which the
    // choice above keeps to a mass below the uniform's resolution.
    double p = pa + (pb - pa) * u;
    const double x = mean + sd * NORMAL_INVCDF(p);
    return std::max(a, std::min(b, x));
}

std::vector<double> GEN_MV_NORMAL_TRUNC_FIRST(double lower, double upper, std::span<const double> mean,
                                              dense::matrix_ref<const double> v) {
    const auto n = static_cast<std::int64_t>(mean.size());
    if (n < 1 || v.rows() != n || v.cols() != n) {
        stop(free_line_of("GEN_MV_NORMAL_TRUNC_FIRST: V is not of the order of mean: ", v.rows(), v.cols(), n));
    }
    // The bounds are standardized by sqrt(V(1,1)).
    if (!(v(0, 0) > 0.0)) stop(free_line_of("GEN_MV_NORMAL_TRUNC_FIRST: V(1,1) <= 0: ", v(0, 0)));
    const dense::matrix<double> l = dense::chol_fn_r8(v);
    const double root = std::sqrt(v(0, 0));
    std::vector<double> z(mean.size());
    z[0] = GEN_TRUNC_NORMAL((lower - mean[0]) / root, (upper - mean[0]) / root);
    for (std::size_t i = 1; i < z.size(); ++i) z[i] = static_cast<double>(normal_deviate());
    std::vector<double> x(mean.size());
    for (std::int64_t j = 0; j < n; ++j) {
        double sum = mean[static_cast<std::size_t>(j)];
        for (std::int64_t i = 0; i <= j; ++i) sum += l(j, i) * z[static_cast<std::size_t>(i)];
        x[static_cast<std::size_t>(j)] = sum;
    }
    return x;
}

std::vector<double> GEN_MV_TRUNC_NORMAL_SEQ(std::span<const double> lower, std::span<const double> upper,
                                            std::span<const double> mean, dense::matrix_ref<const double> v) {
    check_vector_arguments("GEN_MV_TRUNC_NORMAL_SEQ", lower, upper, mean, v);
    std::vector<double> x(mean.size());
    if (x.empty()) return x;
    x[0] = first_element(lower, upper, mean, v);
    for (std::int64_t k = 1; k < static_cast<std::int64_t>(x.size()); ++k)
        x[static_cast<std::size_t>(k)] = conditional_element(lower, upper, mean, v, x, k);
    return x;
}

std::vector<double> GEN_MV_TRUNC_NORMAL_BLOCK(std::span<const double> lower, std::span<const double> upper,
                                              std::span<const double> mean, dense::matrix_ref<const double> v) {
    check_vector_arguments("GEN_MV_TRUNC_NORMAL_BLOCK", lower, upper, mean, v);
    const auto n = static_cast<std::int64_t>(mean.size());
    std::vector<double> x(mean.size());
    if (n == 0) return x;
    std::int64_t first_sequential = 1;
    if (is_truncated(lower, upper, 0)) {
        x[0] = first_element(lower, upper, mean, v);
    } else {
        // The leading untruncated elements, drawn jointly.
        std::int64_t c = 0;
        while (c < n && !is_truncated(lower, upper, static_cast<std::size_t>(c))) ++c;
        const std::vector<double> lead = GEN_MV_NORMAL(mean.first(static_cast<std::size_t>(c)), v.block(0, 0, c, c));
        std::copy(lead.begin(), lead.end(), x.begin());
        first_sequential = c;
    }
    for (std::int64_t k = first_sequential; k < n; ++k)
        x[static_cast<std::size_t>(k)] = conditional_element(lower, upper, mean, v, x, k);
    return x;
}

std::vector<double> GEN_MV_TRUNC_NORMAL(std::span<const double> lower, std::span<const double> upper,
                                        std::span<const double> mean, dense::matrix_ref<const double> v) {
    check_vector_arguments("GEN_MV_TRUNC_NORMAL", lower, upper, mean, v);
    const std::size_t n = mean.size();
    // perm[i]: the caller's element at position i; untruncated elements fill
    // from the front, truncated ones from the back.
    std::vector<std::size_t> perm(n);
    std::size_t front = 0, back = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (is_truncated(lower, upper, i))
            perm[--back] = i;
        else
            perm[front++] = i;
    }
    std::vector<double> pl(n), pu(n), pm(n);
    dense::matrix<double> pv(static_cast<std::int64_t>(n), static_cast<std::int64_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        pl[i] = lower[perm[i]];
        pu[i] = upper[perm[i]];
        pm[i] = mean[perm[i]];
        for (std::size_t j = 0; j < n; ++j)
            pv(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)) =
                v(static_cast<std::int64_t>(perm[i]), static_cast<std::int64_t>(perm[j]));
    }
    const std::vector<double> y = GEN_MV_TRUNC_NORMAL_BLOCK(pl, pu, pm, pv);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[perm[i]] = y[i];
    return x;
}

}  // namespace tallix::random
