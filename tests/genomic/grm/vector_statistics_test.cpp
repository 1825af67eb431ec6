// Correlations, covariance and variances of vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/grm/vector_statistics.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using values = std::vector<double>;

// Every test starts from reset module state.
class VectorStatistics : public ::testing::Test {
protected:
    void SetUp() override { reset_genomic_module_state(); }
    // Compute_corr_v2's print flag carries over between calls (see the last calls of the
    // zero-variance test), so it is switched back on for the next test.
    void TearDown() override { Compute_corr_v2(values{1, 2}, values{1, 2}, true); }
};

// x and y with the expected results of Compute_corr and Compute_corr_v2; a NaN in corr means only
// NaN-ness is checked.
struct correlation_case {
    values x, y;
    double corr, corr_v2;
};

TEST_F(VectorStatistics, CorrelationsOfTheTable) {
    const correlation_case cases[] = {
        {{1, 2, 3}, {2, 4, 6}, 1.0, 1.0},
        {{1, 2, 3}, {3, 2, 1}, -1.0, -1.0},
        // sums of squares of a single value are 0; its variances 0/0
        {{4}, {7}, std::nan(""), 0.0},
    };
    for (const correlation_case& c : cases) {
        // Labels any failure with the vector length, which differs in each case.
        SCOPED_TRACE(c.x.size());
        const double r = Compute_corr(c.x, c.y);
        if (std::isnan(c.corr))
            EXPECT_TRUE(std::isnan(r));
        else
            EXPECT_NEAR(r, c.corr, 1e-15);
        EXPECT_NEAR(Compute_corr_v2(c.x, c.y), c.corr_v2, 1e-15);
    }
    const values x{1, 2, 3}, y{2, 4, 6};
    // With 4.0 as the fourth argument, the correlation of these vectors drops from 1 to 0.5.
    EXPECT_DOUBLE_EQ(Compute_corr(x, y, 0, 4.0), 0.5) << "a given variance is used as it comes";
}

TEST_F(VectorStatistics, CovarianceAndVariances) {
    const values x{1, 2, 3}, y{2, 4, 6};
    // The sum of (x - 2)(y - 4) over the three entries is 2 + 0 + 2 = 4, and dividing by n - 1 = 2
    // gives 2.
    EXPECT_DOUBLE_EQ(compute_cov(x, y), 2.0);
    EXPECT_DOUBLE_EQ(compute_var(x), 1.0);
    EXPECT_DOUBLE_EQ(compute_var(y), 4.0);
    EXPECT_DOUBLE_EQ(compute_var_corrected(x), 1.0);
    EXPECT_DOUBLE_EQ(compute_var_corrected(y), 4.0);
    // The squared deviations from 2.5 sum to 5, and dividing by n - 1 = 3 gives 5/3.
    EXPECT_DOUBLE_EQ(compute_var(values{1, 2, 3, 4}), 5.0 / 3.0);
    // Empty input gives 0 for both variance functions.
    EXPECT_EQ(compute_var(values{}), 0.0);
    EXPECT_EQ(compute_var_corrected(values{}), 0.0);
    double mean = 0.0, var = 0.0;
    // Mean 3; the squared deviations sum to 1 + 1 = 2, and dividing by n - 1 = 1 gives 2.
    compute_mean_var(values{2, 4}, mean, var);
    EXPECT_EQ(mean, 3.0);
    EXPECT_EQ(var, 2.0);
    compute_mean_var(values{}, mean, var);
    // Empty input sets both outputs to NaN.
    EXPECT_TRUE(std::isnan(mean) && std::isnan(var));
}

TEST_F(VectorStatistics, ZeroVarianceLinesAndThePrintFlag) {
    // With msg at 1, the output starts with a compute_cov heading and its sums.
    genomic_opts().msg = 1;
    const values x{5, 5, 5}, y{1, 2, 3};
    double r = 1.0;
    const std::string printed = testing::capture_stdout([&] { r = Compute_corr(x, y); });
    // A constant x gives correlation 0 rather than NaN, and the zero-variance line is the last one
    // printed.
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(printed.rfind(" " + std::string("    compute_cov") + "\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("    Sum  1st*2nd:"), std::string::npos);
    EXPECT_EQ(printed.substr(printed.size() - 32), "     Variance of 1st is Zero !!\n");

    EXPECT_EQ(testing::capture_stdout([&] { r = Compute_corr_v2(x, y); }), "     Variance of 1st is Zero !!\n");
    EXPECT_EQ(r, 0.0);
    // Passing false prints nothing, and the flag stays off for the next call made without it.
    EXPECT_EQ(testing::capture_stdout([&] { Compute_corr_v2(y, x, false); }), "");
    EXPECT_EQ(testing::capture_stdout([&] { Compute_corr_v2(y, x); }), "") << "the flag stays off";
    // Here the constant vector is the second argument, so the message names the 2nd.
    EXPECT_EQ(testing::capture_stdout([&] { Compute_corr_v2(y, x, true); }), "     Variance of 2nd is Zero !!\n");
}

// Lengths that differ: the message, cross sums over the shorter length, each
// vector's own sums over its whole length, n the length of x.
TEST_F(VectorStatistics, LengthsThatDiffer) {
    const values x{1, 2, 3}, y{2, 5};
    double cov = 0.0;
    EXPECT_EQ(testing::capture_stdout([&] { cov = compute_cov(x, y); }), " lengths of x and y differ, covar\n");
    // The cross sum over two entries is 1*2 + 2*5 = 12, and the own sums are 6 and 7. With n = 3
    // taken from x, this gives (12 - 14)/2 = -1.
    EXPECT_DOUBLE_EQ(cov, ((1 * 2 + 2 * 5) - 6.0 * 7.0 / 3.0) / 2.0);
    const std::string printed = testing::capture_stdout([&] { Compute_corr_v2(y, x); });
    EXPECT_EQ(printed, " lengths of x and y differ, corr\n");
    // Compute_corr prints its own line and then compute_cov's line.
    EXPECT_EQ(testing::capture_stdout([&] { Compute_corr(y, x); }),
              " lengths of x and y differ, corr\n lengths of x and y differ, covar\n");
}

}  // namespace
}  // namespace tallix::genomic
