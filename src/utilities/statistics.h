// Statistics of double-precision vectors: mean, variance, covariance and
// correlations; a descending quicksort, median, upper-tail percentile and
// four-number summaries of vectors and of square matrices; a one-pass
// accumulator of moments; the precision table of a fixed eight-member
// pedigree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tallix::utilities {

// ---------------------------------------------------------------------------
// Basic statistics. Lengths that differ print a line and the work goes on;
// pairs are taken over the shorter length, each mean over its own vector.
// ---------------------------------------------------------------------------

double mean_real(std::span<const double> x);      // 0 for an empty vector
double variance_real(std::span<const double> x);  // divisor n - 1 (two passes); 0 when empty
double covar(std::span<const double> x, std::span<const double> y);
// Pearson correlation from the variances (given ones are used unchanged) and
// covar. A zero variance gives 0 and, while the function's verbosity flag is
// on, the lines "    Variance of 1st is Zero !!" / "... 2nd ...". A given
// `verbose` sets the flag for this and later calls of the same function.
double corr_with_var(std::span<const double> x, std::span<const double> y, std::optional<bool> verbose = std::nullopt,
                     std::optional<double> var_x = std::nullopt, std::optional<double> var_y = std::nullopt);
// Pearson correlation from centred sums; own verbosity flag.
double corr_centered(std::span<const double> x, std::span<const double> y, std::optional<bool> verbose = std::nullopt);

// ---------------------------------------------------------------------------
// Order statistics
// ---------------------------------------------------------------------------

// Sorts x(lo..hi) (1-based, default the whole vector) into non-increasing
// order, largest first. Not stable; NaN stops both scans.
void quicksort_real(std::span<double> x, std::optional<std::int32_t> lo = std::nullopt,
                    std::optional<std::int32_t> hi = std::nullopt);
// NaN for an empty vector.
double median_real(std::span<const double> x);
// The value at rank trunc(n * p) of the descending order, the rank held to
// 1..n; with fewer than 100 values a line is printed and 0 returned.
double percentile_real(std::span<const double> x, double p);

// minimum, median, mean, maximum (an empty vector: the largest double, NaN,
// 0, the most negative double).
using summary4 = std::array<double, 4>;
summary4 summary_real(std::span<const double> x);
// [0] the diagonal, [1] the strict upper triangle of the n x n column-major A.
std::array<summary4, 2> diag_offdiag_summary(std::span<const double> a, std::int32_t n);
void print_diag_offdiag_summary(std::span<const double> a, std::int32_t n);

// ---------------------------------------------------------------------------
// Running statistics
// ---------------------------------------------------------------------------

struct running_stats {
    std::int64_t count = 0;
    std::int64_t nvar = 0;
    std::vector<double> mean, var, skew, kurt, min, max, m2, m3, m4;
    std::vector<double> cov;  // nvar x nvar, column-major
};

// nvar < 1 leaves acc as it was.
void running_stats_init(running_stats& acc, std::int32_t nvar);
// Adds one observation of nvar values (Welford and Terriberry's one-pass
// updates of the mean and central moment sums).
void running_stats_update(running_stats& acc, std::span<const double> x);
void running_stats_free(running_stats& acc);

// ---------------------------------------------------------------------------
// Pattern precision table
// ---------------------------------------------------------------------------

// table[m] = 1 / (1 - c'Gc) for the members in the bit pattern m (weights
// 0.5 for members 1-4, -0.25 for 5-8; G the relationship matrix of the fixed
// pedigree), or 0 when c'Gc reaches 0.9999f.
void subset_precision_table(std::span<double, 256> table);

}  // namespace tallix::utilities
