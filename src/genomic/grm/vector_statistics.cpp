// Correlations, covariance and variances of vectors.
#include "genomic/grm/vector_statistics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "genomic_state/genomic.h"
#include "platform/freefmt.h"
#include "utilities/statistics.h"

namespace tallix::genomic {

namespace {

// The print flag of Compute_corr_v2, for the life of the process.
bool g_corr_v2_print = true;

// A plain left-to-right sum, 0 for an empty span; compute_cov and compute_mean_var take their
// totals from it.
double sum_of_values(std::span<const double> x) {
    double s = 0.0;
    for (const double v : x) s += v;
    return s;
}

// [sum d^2 - (sum d)^2 / n] / (n - 1) with d = x - mean.
double corrected_variance(std::span<const double> x, double mean) {
    std::vector<double> d(x.size());
    std::transform(x.begin(), x.end(), d.begin(), [mean](double v) { return v - mean; });
    double sd = 0.0, sdd = 0.0;
    for (const double v : d) {
        sd += v;
        sdd += v * v;
    }
    // One value gives 0 / 0, not a number; the empty case is turned away only by
    // compute_var_corrected.
    const double n = static_cast<double>(x.size());
    return (sdd - sd * sd / n) / (n - 1.0);
}

// Only a line is printed: every caller carries on with the unequal lengths.
void report_length_mismatch(std::span<const double> x, std::span<const double> y, std::string_view what) {
    if (x.size() != y.size()) print(std::string("lengths of x and y differ, ").append(what));
}

// The tests are exact, so a variance that is tiny but not zero prints nothing.
void print_zero_variances(double first, double second) {
    if (first == 0.0) print("    Variance of 1st is Zero !!");
    if (second == 0.0) print("    Variance of 2nd is Zero !!");
}

}  // namespace

double compute_cov(std::span<const double> x, std::span<const double> y) {
    report_length_mismatch(x, y, "covar");
    const std::size_t pairs = std::min(x.size(), y.size());
    double sxy = 0.0;
    // The cross sum stops at the shorter length, while sx and sy cover each whole vector. For x =
    // {1, 2, 3} and y = {2, 4, 6}: sxy = 28, sx = 6, sy = 12, so the result is (28 - 72 / 3) / 2 =
    // 2.
    for (std::size_t i = 0; i < pairs; ++i) sxy += x[i] * y[i];
    const double sx = sum_of_values(x), sy = sum_of_values(y);
    if (genomic_opts().msg > 0) {
        print("    compute_cov");
        print("    Sum of 1st variable:", sx);
        print("    Sum of 2nd variable:", sy);
        print("    Sum  1st*2nd:", sxy);
    }
    const double n = static_cast<double>(x.size());
    return (sxy - sx * sy / n) / (n - 1.0);
}

double Compute_corr(std::span<const double> x, std::span<const double> y, [[maybe_unused]] std::int32_t unused,
                    std::optional<double> var_x, std::optional<double> var_y) {
    report_length_mismatch(x, y, "corr");
    // Given variances are taken as they come, with no check against x or y.
    const double vx = var_x ? *var_x : compute_var_corrected(x);
    const double vy = var_y ? *var_y : compute_var_corrected(y);
    // The covariance, and its sums when msg is above 0, is computed even when a variance is zero
    // and the result is 0.
    const double cov = compute_cov(x, y);
    const bool detail = genomic_opts().msg > 0;
    if (vx == 0.0 || vy == 0.0) {
        if (detail) print_zero_variances(vx, vy);
        return 0.0;
    }
    if (detail) {
        print("    Compute_corr");
        print("    Variance of 1st variable:", vx);
        print("    Variance of 2nd variable:", vy);
        print("    CoVariance  1st 2nd:", cov);
    }
    // For x = {1, 2, 3} and y = {2, 4, 6}: vx = 1, vy = 4, cov = 2, so the result is 2 / sqrt(4) =
    // 1.
    return cov / std::sqrt(vx * vy);
}

double Compute_corr_v2(std::span<const double> x, std::span<const double> y, std::optional<bool> print_flag) {
    // The flag is stored in a process-wide variable, so it holds for every later call that passes
    // none.
    if (print_flag) g_corr_v2_print = *print_flag;
    report_length_mismatch(x, y, "corr");
    const double mx = utilities::mean_real(x), my = utilities::mean_real(y);
    const std::size_t pairs = std::min(x.size(), y.size());
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (const double v : x) sxx += (v - mx) * (v - mx);
    for (std::size_t i = 0; i < pairs; ++i) sxy += (x[i] - mx) * (y[i] - my);
    for (const double v : y) syy += (v - my) * (v - my);
    // The zero lines below depend only on the print flag, not on msg.
    if (sxx != 0.0 && syy != 0.0) {
        if (genomic_opts().msg > 0) {
            print("    Compute_corr v2");
            print("    Sum (x-xbar) of 1st variable:", 0.0);
            print("    Sum (y-ybar) of 2nd variable:", 0.0);
            print("    Sum (x-xbar)(y-ybar) 1st 2nd:", sxy);
        }
        return sxy / std::sqrt(sxx * syy);
    }
    if (g_corr_v2_print) print_zero_variances(sxx, syy);
    return 0.0;
}

double compute_var(std::span<const double> x) { return utilities::variance_real(x); }

double compute_var_corrected(std::span<const double> x) {
    // Without this guard corrected_variance would divide 0 by -1 and then by 0.
    if (x.empty()) return 0.0;
    return corrected_variance(x, utilities::mean_real(x));
}

void compute_mean_var(std::span<const double> x, double& mean, double& variance) {
    // An empty span gives 0 / 0 here, so the mean and the variance are not a number.
    mean = sum_of_values(x) / static_cast<double>(x.size());
    variance = corrected_variance(x, mean);
}

}  // namespace tallix::genomic
