// Correlations, covariance and variances of double-precision vectors, with
// the sums they come from printed when the message level `msg` is above 0.
// Vectors of different lengths print "lengths of x and y differ, corr" (or
// ", covar") and go on: cross sums run over the shorter length, the sums of
// one vector over its own length, and n is the length of x.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tallix::genomic {

// Pearson correlation from the corrected two-pass variances (or the ones
// given, used as they come) and `compute_cov`; 0 when a variance is zero.
// The third argument is not read.
double Compute_corr(std::span<const double> x, std::span<const double> y, std::int32_t unused = 0,
                    std::optional<double> var_x = std::nullopt, std::optional<double> var_y = std::nullopt);

// Sample covariance (Sxy - Sx Sy / n) / (n - 1).
double compute_cov(std::span<const double> x, std::span<const double> y);

// Pearson correlation from centred sums; 0 when a sum of squares is zero,
// with a line for each zero while the routine's print flag is on. A given
// flag replaces it for this and every later call.
double Compute_corr_v2(std::span<const double> x, std::span<const double> y,
                       std::optional<bool> print_flag = std::nullopt);

// Sample variance by two passes; 0 for an empty vector.
double compute_var(std::span<const double> x);
// Corrected two-pass variance [sum d^2 - (sum d)^2 / n] / (n - 1), d = x -
// mean; 0 for an empty vector.
double compute_var_corrected(std::span<const double> x);
// The mean and the corrected two-pass variance (not a number when empty).
void compute_mean_var(std::span<const double> x, double& mean, double& variance);

}  // namespace tallix::genomic
