// Mean, variance, covariance and correlations of double-precision vectors.
#include <algorithm>
#include <cmath>

#include "platform/freefmt.h"
#include "utilities/statistics.h"

namespace tallix::utilities {

namespace {

// These flags persist across calls: a verbose argument given once applies to every later call of
// that function that passes none.
struct verbosity_flags {
    bool corr_with_var = true;
    bool corr_centered = true;
};
verbosity_flags g_verbose;

double sum_of(std::span<const double> x) {
    double s = 0;
    for (double v : x) s += v;
    return s;
}

// Sample variance with divisor n - 1, after subtracting the mean in a first pass. An empty span
// gives 0, while a single element gives 0/0, which is NaN.
double two_pass_variance(std::span<const double> x) {
    if (x.empty()) return 0;
    const double n = static_cast<double>(x.size());
    const double m = sum_of(x) / n;
    double ss = 0;
    for (double v : x) ss += (v - m) * (v - m);
    return ss / (n - 1);
}

// Zero variances give 0 after their lines, while the flag is on.
double correlation_or_zero(double numerator, double first, double second, bool verbose) {
    // A nonzero result is numerator over the square root of the two variances. Either variance
    // being zero returns 0 instead of dividing.
    if (first != 0 && second != 0) return numerator / std::sqrt(first * second);
    if (verbose) {
        if (first == 0) print("    Variance of 1st is Zero !!");
        if (second == 0) print("    Variance of 2nd is Zero !!");
    }
    return 0;
}

}  // namespace

double mean_real(std::span<const double> x) {
    return x.empty() ? 0 : sum_of(x) / static_cast<double>(x.size());
}

double variance_real(std::span<const double> x) { return two_pass_variance(x); }

// Sample covariance as (sum of products minus product of sums over n) over n - 1. For x = {1,2,3}
// and y = {2,4,6} this gives sxy = 28 and 72 / 3 = 24, so (28 - 24) / 2 = 2.
double covar(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) print("lengths of x and y differ, covar");
    const double n = static_cast<double>(x.size());
    const std::size_t pairs = std::min(x.size(), y.size());
    double sxy = 0;
    for (std::size_t i = 0; i < pairs; ++i) sxy += x[i] * y[i];
    return (sxy - (sum_of(x) * sum_of(y)) / n) / (n - 1);
}

double corr_with_var(std::span<const double> x, std::span<const double> y, std::optional<bool> verbose,
                     std::optional<double> var_x, std::optional<double> var_y) {
    if (verbose) g_verbose.corr_with_var = *verbose;
    if (x.size() != y.size()) print("lengths of x and y differ, corr");
    // Variances passed in skip the second pass over the data. They must be sample variances (n -
    // 1) to match covar and give a correlation.
    const double vx = var_x ? *var_x : two_pass_variance(x);
    const double vy = var_y ? *var_y : two_pass_variance(y);
    const double c = covar(x, y);
    return correlation_or_zero(c, vx, vy, g_verbose.corr_with_var);
}

// The n - 1 factors of covariance and variances cancel, so raw centred sums are used. For x =
// {1,2,3} and y = {3,2,1}, sxy = -2 and sxx = syy = 2, giving -1.
double corr_centered(std::span<const double> x, std::span<const double> y, std::optional<bool> verbose) {
    if (verbose) g_verbose.corr_centered = *verbose;
    if (x.size() != y.size()) print("lengths of x and y differ, corr");
    const double mx = mean_real(x), my = mean_real(y);
    const std::size_t pairs = std::min(x.size(), y.size());
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < pairs; ++i) sxy += (y[i] - my) * (x[i] - mx);
    for (double v : x) sxx += (v - mx) * (v - mx);
    for (double v : y) syy += (v - my) * (v - my);
    return correlation_or_zero(sxy, sxx, syy, g_verbose.corr_centered);
}

}  // namespace tallix::utilities
