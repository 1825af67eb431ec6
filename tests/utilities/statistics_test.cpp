/*
 * Tests the statistics helpers on small hand-computed samples. Covered are mean, sample variance
 * and covariance, two correlation forms with optional zero-variance messages, a descending
 * quicksort, median and percentile, min/median/mean/max summaries and a running accumulator of
 * moments. Printed output is compared exactly through capture_stdout.
 */
#include "utilities/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "support/testing.h"

namespace tallix::utilities {
namespace {

using testing::capture_stdout;
using vec = std::vector<double>;
// An empty summary or a fresh accumulator reports dmax as its minimum and -dmax as its maximum.
constexpr double dmax = std::numeric_limits<double>::max();

TEST(BasicStatistics, MeanVarianceCovariance) {
    EXPECT_EQ(mean_real(vec{}), 0.0);
    EXPECT_EQ(variance_real(vec{}), 0.0);
    EXPECT_DOUBLE_EQ(mean_real(vec{1, 2, 3, 4}), 2.5);
    // The divisor is n - 1: squared deviations from 2.5 sum to 2.25 + 0.25 + 0.25 + 2.25 = 5, and
    // 5 / 3 is the variance.
    EXPECT_DOUBLE_EQ(variance_real(vec{1, 2, 3, 4}), 5.0 / 3.0);
    EXPECT_EQ(variance_real(vec{5, 5, 5}), 0.0);
    // A single value gives 0 / 0, hence NaN; covar of one pair is NaN the same way.
    EXPECT_TRUE(std::isnan(variance_real(vec{7})));
    // Deviations (-1, 0, 1) and (-2, 0, 2) give products summing to 4, and 4 over n - 1 = 2 is 2.
    EXPECT_DOUBLE_EQ(covar(vec{1, 2, 3}, vec{2, 4, 6}), 2.0);
    EXPECT_TRUE(std::isnan(covar(vec{1}, vec{1})));
}

TEST(BasicStatistics, Correlations) {
    struct corr_case {
        vec x, y;
        double r;
        std::string printed;
    };
    // A zero variance prints which argument is flat and returns 0; when both are flat, both are
    // reported.
    const std::vector<corr_case> cases = {
        {{1, 2, 3}, {3, 2, 1}, -1.0, ""},
        {{1, 2, 3}, {2, 4, 7}, 0.9933992677987828, ""},
        {{1, 2, 3}, {5, 5, 5}, 0.0, "     Variance of 2nd is Zero !!\n"},
        {{4, 4}, {5, 5}, 0.0, "     Variance of 1st is Zero !!\n     Variance of 2nd is Zero !!\n"},
    };
    for (const auto& c : cases) {
        double r1 = 9, r2 = 9;
        EXPECT_EQ(capture_stdout([&] { r1 = corr_with_var(c.x, c.y, true); }), c.printed);
        EXPECT_EQ(capture_stdout([&] { r2 = corr_centered(c.x, c.y, true); }), c.printed);
        EXPECT_NEAR(r1, c.r, 1e-14);
        EXPECT_NEAR(r2, c.r, 1e-14);
    }
    // The given variances 1 and 1 replace the sample ones, so the result is the covariance 2
    // itself, outside [-1, 1].
    EXPECT_DOUBLE_EQ(corr_with_var(vec{1, 2, 3}, vec{2, 4, 6}, std::nullopt, 1.0, 1.0), 2.0);
}

// An omitted flag keeps that function's last setting: corr_with_var stays quiet after false and
// corr_centered keeps printing after true, and neither setting reaches the other function.
TEST(BasicStatistics, VerbosityFlagsAreKeptPerFunction) {
    const vec x = {1, 2, 3}, flat = {5, 5, 5};
    EXPECT_EQ(capture_stdout([&] { corr_with_var(x, flat, false); }), "");
    EXPECT_EQ(capture_stdout([&] { corr_with_var(x, flat); }), "");
    EXPECT_EQ(capture_stdout([&] { corr_centered(x, flat, true); }), "     Variance of 2nd is Zero !!\n");
    EXPECT_EQ(capture_stdout([&] { corr_centered(x, flat); }), "     Variance of 2nd is Zero !!\n");
    EXPECT_EQ(capture_stdout([&] { corr_with_var(x, flat, true); }), "     Variance of 2nd is Zero !!\n");
}

TEST(BasicStatistics, UnequalLengthsPrintAndGoOn) {
    double r = 0;
    // corr_with_var reports the length mismatch twice, once itself and once from covar, and both
    // forms still return a finite value.
    EXPECT_EQ(capture_stdout([&] { r = corr_with_var(vec{1, 2, 3}, vec{1, 2, 3, 4}); }),
              " lengths of x and y differ, corr\n lengths of x and y differ, covar\n");
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_EQ(capture_stdout([&] { r = corr_centered(vec{1, 2, 3, 4}, vec{1, 2, 3}); }),
              " lengths of x and y differ, corr\n");
    EXPECT_TRUE(std::isfinite(r));
}

TEST(OrderStatistics, DescendingQuicksort) {
    vec x = {3, 1, 2};
    // Sorts descending. With 1-based first and last, (2, 3) sorts only the last two, and (3, 2) is
    // an empty range.
    quicksort_real(x);
    EXPECT_EQ(x, (vec{3, 2, 1}));
    vec y = {1, 2, 3};
    quicksort_real(y, 2, 3);
    EXPECT_EQ(y, (vec{1, 3, 2}));
    quicksort_real(y, 3, 2);
    EXPECT_EQ(y, (vec{1, 3, 2}));

    vec pipe;  // deep for a partition that recursed on both parts
    for (int v = 0; v < 100000; ++v) pipe.push_back(v);
    for (int v = 99999; v >= 0; --v) pipe.push_back(v);
    // 200000 entries, rising and then falling.
    quicksort_real(pipe);
    EXPECT_TRUE(std::is_sorted(pipe.rbegin(), pipe.rend()));
}

TEST(OrderStatistics, MedianAndPercentile) {
    EXPECT_EQ(median_real(vec{5, 1, 3}), 3.0);
    // An even count averages the two middle values, (2 + 3) / 2 = 2.5; an empty sample gives NaN.
    EXPECT_EQ(median_real(vec{4, 1, 3, 2}), 2.5);
    EXPECT_EQ(median_real(vec{7}), 7.0);
    EXPECT_TRUE(std::isnan(median_real(vec{})));

    vec hundred(100);
    std::iota(hundred.begin(), hundred.end(), 1.0);
    struct percentile_case {
        double p, value;
    };
    // On 1..100 the percentile counts from the largest: 0.05 gives the 5th largest, 96, while 0.29
    // * 100 evaluates just below 29 in doubles, giving the 28th largest, 73. p = 0, negative p or
    // NaN give the largest, and p >= 1 the smallest.
    for (const auto c : {percentile_case{0.05, 96}, {0.29, 73}, {1.0, 1}, {0.0, 100}, {2.0, 1}, {-1.0, 100},
                         {std::nan(""), 100}})
        EXPECT_EQ(percentile_real(hundred, c.p), c.value) << c.p;
    const vec short_sample(99, 1.0);
    double result = 5;
    // Fewer than 100 values print a notice and return 0.
    EXPECT_EQ(capture_stdout([&] { result = percentile_real(short_sample, 0.5); }),
              " less than n=100 to compute percentile, returning 0\n");
    EXPECT_EQ(result, 0.0);
}

TEST(OrderStatistics, Summaries) {
    // summary4 holds min, median, mean and max; an empty sample gives dmax, NaN, 0 and -dmax.
    const summary4 empty = summary_real(vec{});
    EXPECT_EQ(empty[0], dmax);
    EXPECT_TRUE(std::isnan(empty[1]));
    EXPECT_EQ(empty[2], 0.0);
    EXPECT_EQ(empty[3], -dmax);
    EXPECT_EQ(summary_real(vec{4, -1, 2}), (summary4{-1, 2, 5.0 / 3.0, 4}));

    const auto one = diag_offdiag_summary(vec{6}, 1);
    EXPECT_EQ(one[0], (summary4{6, 6, 6, 6}));
    EXPECT_EQ(one[1][0], dmax);
    EXPECT_TRUE(std::isnan(one[1][1]));

    const vec a = {1, 7, 2, 3};  // rows (1, 2) and (7, 3), column-major
    // The off-diagonal summary has all entries equal to 2, so only the 2 above the diagonal counts
    // and the 7 below is left out.
    const auto two = diag_offdiag_summary(a, 2);
    EXPECT_EQ(two[0], (summary4{1, 2, 2, 3}));
    EXPECT_EQ(two[1], (summary4{2, 2, 2, 2}));
    EXPECT_EQ(capture_stdout([&] { print_diag_offdiag_summary(a, 2); }),
              "diagonal min, median, mean, max\n"
              "        1.0000000000        2.0000000000        2.0000000000        3.0000000000\n"
              "offdiagonal min, median, mean, max\n"
              "        2.0000000000        2.0000000000        2.0000000000        2.0000000000\n");
    // Each number fills a 20-character field with 10 decimals; ±dmax do not fit and print as 20
    // asterisks.
    EXPECT_EQ(capture_stdout([&] { print_diag_offdiag_summary(vec{6}, 1); }),
              "diagonal min, median, mean, max\n"
              "        6.0000000000        6.0000000000        6.0000000000        6.0000000000\n"
              "offdiagonal min, median, mean, max\n"
              "********************                 NaN        0.0000000000********************\n");
}

TEST(RunningStats, MomentsOfOneVariable) {
    struct moment_case {
        vec data;
        double mean, var, m2, m3, m4, skew, kurt, min, max;
    };
    // m2, m3 and m4 are sums of squared, cubed and fourth-power deviations, with var = m2 / (n -
    // 1), skew = sqrt(n) * m3 / m2^1.5 and kurt = n * m4 / m2^2 - 3. For 1..4, kurt is 4 * 10.25 /
    // 25 - 3 = -1.36.
    const std::vector<moment_case> cases = {
        {{1, 2, 3, 4}, 2.5, 5.0 / 3.0, 5, 0, 10.25, 0, -1.36, 1, 4},
        {{1, 2, 4, 8}, 3.75, 9.583333333333334, 28.75, 50.625, 392.828125, 0.6568077344996992, -1.0989792060491497, 1, 8},
        {{-3, -1}, -2, 2, 2, 0, 2, 0, -2, -3, -1},
    };
    for (const auto& c : cases) {
        running_stats acc;
        running_stats_init(acc, 1);
        for (double v : c.data) running_stats_update(acc, vec{v});
        EXPECT_EQ(acc.count, static_cast<std::int64_t>(c.data.size()));
        EXPECT_NEAR(acc.mean[0], c.mean, 1e-12);
        EXPECT_NEAR(acc.var[0], c.var, 1e-12);
        EXPECT_NEAR(acc.m2[0], c.m2, 1e-12);
        EXPECT_NEAR(acc.m3[0], c.m3, 1e-12);
        EXPECT_NEAR(acc.m4[0], c.m4, 1e-12);
        EXPECT_NEAR(acc.skew[0], c.skew, 1e-12);
        EXPECT_NEAR(acc.kurt[0], c.kurt, 1e-12);
        EXPECT_EQ(acc.min[0], c.min);
        EXPECT_EQ(acc.max[0], c.max);
    }
}

TEST(RunningStats, FirstObservationCovarianceAndNaN) {
    running_stats acc;
    running_stats_init(acc, 2);
    EXPECT_EQ(acc.min[0], dmax);
    EXPECT_EQ(acc.max[1], -dmax);
    // After one observation var is 0, and with m2 zero, skew and kurt are NaN.
    running_stats_update(acc, vec{5, 10});
    EXPECT_EQ(acc.mean[0], 5.0);
    EXPECT_EQ(acc.var[0], 0.0);
    EXPECT_EQ(acc.min[0], 5.0);
    EXPECT_EQ(acc.max[0], 5.0);
    EXPECT_TRUE(std::isnan(acc.skew[0]));
    EXPECT_TRUE(std::isnan(acc.kurt[0]));

    running_stats pairs;
    running_stats_init(pairs, 2);
    for (double v : {1.0, 2.0, 3.0}) running_stats_update(pairs, vec{v, 2 * v});
    // cov holds the 2 × 2 sample covariances with divisor n - 1: var(v) = 1, cov(v, 2v) = 2,
    // var(2v) = 4.
    EXPECT_EQ(pairs.cov, (vec{1, 2, 2, 4}));

    running_stats_init(pairs, 0);  // nvar < 1: unchanged
    EXPECT_EQ(pairs.count, 3);
    // NaN fails every comparison, so min and max stay at 1 and 3 while the mean turns NaN.
    running_stats_update(pairs, vec{std::nan(""), 0});
    EXPECT_EQ(pairs.min[0], 1.0);
    EXPECT_EQ(pairs.max[0], 3.0);
    EXPECT_TRUE(std::isnan(pairs.mean[0]));
    running_stats_free(pairs);
    EXPECT_EQ(pairs.nvar, 0);
    EXPECT_TRUE(pairs.cov.empty());
    // After running_stats_free, nvar and count are 0 and an update adds nothing.
    running_stats_update(pairs, vec{1, 2});
    EXPECT_EQ(pairs.count, 0);
}

TEST(PrecisionTable, PatternsOfTheFixedPedigree) {
    std::array<double, 256> table{};
    // Indexes run from 0 to 255; a few entries are checked by value, and the test pins down the
    // exact 15 indexes whose entry is 0, every other entry being nonzero.
    subset_precision_table(table);
    EXPECT_EQ(table[0], 1.0);
    EXPECT_DOUBLE_EQ(table[1], 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(table[3], 2.0);
    EXPECT_DOUBLE_EQ(table[17], 1.0 / 0.8125);
    EXPECT_DOUBLE_EQ(table[255], 4.0);
    std::vector<int> zeros;
    for (int m = 0; m < 256; ++m)
        if (table[m] == 0) zeros.push_back(m);
    EXPECT_EQ(zeros, (std::vector<int>{7, 11, 13, 14, 15, 31, 47, 63, 79, 95, 111, 143, 159, 175, 207}));
}

}  // namespace
}  // namespace tallix::utilities
