// Truncated normal deviates and normal vectors with truncated elements.
#include "random/truncated_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "random/deviates.h"
#include "random/generator.h"
#include "random/multivariate_draws.h"
#include "random_test_support.h"
#include "support/testing.h"

namespace tallix::random {
namespace {

using dense::matrix;
using tallix::testing::expect_stop;
using testing::steps_taken;

using TruncatedNormal = testing::FreshGenerator;

TEST_F(TruncatedNormal, ScalarDrawStaysInItsInterval) {
    random_int();
    for (int i = 0; i < 2000; ++i) {
        const double x = GEN_TRUNC_NORMAL(-1.0, 1.0);
        ASSERT_GE(x, -1.0);
        ASSERT_LE(x, 1.0);
    }
    EXPECT_EQ(steps_taken([] { EXPECT_EQ(GEN_TRUNC_NORMAL(0.5, 0.5), 0.5); }), 1);
    EXPECT_EQ(GEN_TRUNC_NORMAL(10.0, 10.0, 10.0, 4.0), 10.0);
    // Phi(7) and Phi(9) both exceed the clamp 0.9999999999: its quantile,
    // about 6.36, lies below the interval, so the nearer bound comes back.
    EXPECT_EQ(GEN_TRUNC_NORMAL(7.0, 9.0), 7.0);
    EXPECT_EQ(GEN_TRUNC_NORMAL(-9.0, -7.0), -7.0);
}

TEST_F(TruncatedNormal, ScalarDrawFailures) {
    EXPECT_EQ(expect_stop([] { GEN_TRUNC_NORMAL(1.0, 0.0); }),
              " GEN_TRUNC_NORMAL: bound b =   0.0000000000000000       < bound a =   1.0000000000000000     \n");
    EXPECT_EQ(expect_stop([] { GEN_TRUNC_NORMAL(0.0, 1.0, 0.0, 0.0); }),
              " GEN_TRUNC_NORMAL: variance =   0.0000000000000000       <= 0\n");
}

// Moments of N(0.5, 4) truncated to [-1.5, 4.5], that is of the standard
// normal truncated to [-1, 2] scaled by 2 and shifted by 0.5: mean
// 0.5 + 2 * 0.22963717909132897 and variance 4 * 0.51976253921153394 (mpmath).
TEST_F(TruncatedNormal, MomentsOfTheTruncatedDistribution) {
    std::vector<double> x(100000);
    for (double& v : x) v = GEN_TRUNC_NORMAL(-1.5, 4.5, 0.5, 4.0);
    const auto m = testing::sample_moments(x);
    EXPECT_NEAR(m.mean, 0.5 + 2.0 * 0.22963717909132897, 5.0 * m.mean_se);
    EXPECT_NEAR(m.variance, 4.0 * 0.51976253921153394, 5.0 * m.variance_se);
}

// x(1) is confined to [0, 3]; x(2) follows its conditional law given x(1):
// regression slope V(1,2)/V(1,1) = 0.5 and residual variance
// V(2,2) - V(1,2)^2/V(1,1) = 1.75.
TEST_F(TruncatedNormal, FirstElementTruncatedOthersConditional) {
    const matrix<double> v = matrix<double>::from_rows({{1.0, 0.5}, {0.5, 2.0}});
    const std::vector<double> mean = {1.0, -1.0};
    const int n = 60000;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (int i = 0; i < n; ++i) {
        const std::vector<double> x = GEN_MV_NORMAL_TRUNC_FIRST(0.0, 3.0, mean, v);
        ASSERT_GE(x[0], 0.0);
        ASSERT_LE(x[0], 3.0);
        sx += x[0];
        sy += x[1];
        sxx += x[0] * x[0];
        sxy += x[0] * x[1];
        syy += x[1] * x[1];
    }
    const double cxx = sxx / n - (sx / n) * (sx / n);
    const double cxy = sxy / n - (sx / n) * (sy / n);
    const double cyy = syy / n - (sy / n) * (sy / n);
    const double slope = cxy / cxx;
    EXPECT_NEAR(slope, 0.5, 0.02);
    EXPECT_NEAR(cyy - slope * cxy, 1.75, 0.05);
    // Intercept: E[x2 | x1] = -1 + 0.5 (x1 - 1).
    EXPECT_NEAR(sy / n - slope * (sx / n), -1.5, 0.03);
}

TEST_F(TruncatedNormal, FirstElementTruncatedTakesOneUniformThenNormals) {
    const matrix<double> one = matrix<double>::from_rows({{4.0}});
    const std::vector<double> m1 = {2.0};
    random_int();
    std::vector<double> x;
    EXPECT_EQ(steps_taken([&] { x = GEN_MV_NORMAL_TRUNC_FIRST(1.0, 2.5, m1, one); }), 1);
    EXPECT_GE(x[0], 1.0);
    EXPECT_LE(x[0], 2.5);
    // Three elements: the uniform, then two normal deviates.
    const matrix<double> v = matrix<double>::from_rows({{1.0, 0.2, 0.0}, {0.2, 1.0, 0.3}, {0.0, 0.3, 1.0}});
    const std::vector<double> m3 = {0.0, 0.0, 0.0};
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    GEN_MV_NORMAL_TRUNC_FIRST(-1.0, 1.0, m3, v);
    std::int32_t e1 = 0, e2 = 0;
    GETSD(e1, e2);
    SETSD(s1, s2);
    random_uniform01();
    normal_deviate();
    normal_deviate();
    std::int32_t f1 = 0, f2 = 0;
    GETSD(f1, f2);
    EXPECT_EQ(e1, f1);
    EXPECT_EQ(e2, f2);
}

TEST_F(TruncatedNormal, VectorSamplerArgumentChecks) {
    const matrix<double> v = matrix<double>::from_rows({{0.0, 0.0}, {0.0, 1.0}});
    const std::vector<double> two = {0.0, 0.0};
    const std::vector<double> three = {0.0, 0.0, 0.0};
    EXPECT_EQ(expect_stop([&] { GEN_MV_NORMAL_TRUNC_FIRST(0.0, 1.0, two, v); }),
              " GEN_MV_NORMAL_TRUNC_FIRST: V(1,1) <= 0:    0.0000000000000000     \n");
    expect_stop([&] { GEN_MV_NORMAL_TRUNC_FIRST(0.0, 1.0, three, v); });
    for (const auto& sampler : {GEN_MV_TRUNC_NORMAL_SEQ, GEN_MV_TRUNC_NORMAL_BLOCK, GEN_MV_TRUNC_NORMAL}) {
        const std::string out = expect_stop([&] { sampler(three, two, two, v); });
        EXPECT_NE(out.find("lengths of lower, upper, mean and the order of V differ"), std::string::npos) << out;
    }
}

// With every element untruncated (lower >= upper) the block sampler is one
// multivariate normal draw of the whole vector.
TEST_F(TruncatedNormal, NoTruncatedElementIsOneMultivariateDraw) {
    const matrix<double> v = matrix<double>::from_rows({{2.0, 0.5, 0.1}, {0.5, 1.0, 0.2}, {0.1, 0.2, 3.0}});
    const std::vector<double> mean = {1.0, 2.0, 3.0};
    const std::vector<double> lower = {1.0, 5.0, 0.0};
    const std::vector<double> upper = {1.0, -5.0, 0.0};
    const std::vector<double> block = GEN_MV_TRUNC_NORMAL_BLOCK(lower, upper, mean, v);
    reset_random_number_state();
    EXPECT_EQ(block, GEN_MV_NORMAL(mean, v));
    reset_random_number_state();
    EXPECT_EQ(GEN_MV_TRUNC_NORMAL(lower, upper, mean, v), block);
}

// A diagonal V leaves every conditional distribution at the element's own
// mean and variance.
TEST_F(TruncatedNormal, DiagonalCovarianceDrawsEachElementAlone) {
    const matrix<double> v = matrix<double>::from_rows({{4.0, 0.0, 0.0}, {0.0, 9.0, 0.0}, {0.0, 0.0, 1.0}});
    const std::vector<double> mean = {1.0, 2.0, 3.0};
    const std::vector<double> none = {0.0, 0.0, 0.0};
    const std::vector<double> x = GEN_MV_TRUNC_NORMAL_SEQ(none, none, mean, v);
    reset_random_number_state();
    const double z1 = normal_deviate(), z2 = normal_deviate(), z3 = normal_deviate();
    EXPECT_DOUBLE_EQ(x[0], 1.0 + 2.0 * z1);
    EXPECT_DOUBLE_EQ(x[1], 2.0 + 3.0 * z2);
    EXPECT_DOUBLE_EQ(x[2], 3.0 + 1.0 * z3);
}

// Flags (truncated, untruncated, truncated, untruncated) order the elements
// 2, 4, 3, 1: the untruncated ones jointly first, then 3 and 1.
TEST_F(TruncatedNormal, ReorderingPutsTheUntruncatedElementsFirst) {
    const matrix<double> v = matrix<double>::from_rows(
        {{1.0, 0.3, 0.2, 0.1}, {0.3, 2.0, 0.4, 0.2}, {0.2, 0.4, 1.5, 0.3}, {0.1, 0.2, 0.3, 1.2}});
    const std::vector<double> mean = {0.1, 0.2, 0.3, 0.4};
    const std::vector<double> lower = {0.0, 0.0, -1.0, 0.0};
    const std::vector<double> upper = {2.0, 0.0, 1.0, 0.0};
    const std::vector<double> x = GEN_MV_TRUNC_NORMAL(lower, upper, mean, v);
    const std::size_t perm[4] = {1, 3, 2, 0};
    std::vector<double> pl(4), pu(4), pm(4);
    matrix<double> pv(4, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        pl[i] = lower[perm[i]];
        pu[i] = upper[perm[i]];
        pm[i] = mean[perm[i]];
        for (std::size_t j = 0; j < 4; ++j)
            pv(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)) =
                v(static_cast<std::int64_t>(perm[i]), static_cast<std::int64_t>(perm[j]));
    }
    reset_random_number_state();
    const std::vector<double> y = GEN_MV_TRUNC_NORMAL_BLOCK(pl, pu, pm, pv);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(x[perm[i]], y[i]) << i;
    EXPECT_GE(x[0], 0.0);
    EXPECT_LE(x[0], 2.0);
    EXPECT_GE(x[2], -1.0);
    EXPECT_LE(x[2], 1.0);
}

// Sequential draws of a truncated element keep it in its interval and give
// the untruncated ones their conditional law.
TEST_F(TruncatedNormal, SequentialDrawsRespectEveryInterval) {
    const matrix<double> v = matrix<double>::from_rows({{1.0, 0.6, 0.3}, {0.6, 1.0, 0.5}, {0.3, 0.5, 1.0}});
    const std::vector<double> mean = {0.0, 0.0, 0.0};
    const std::vector<double> lower = {-0.5, 0.0, 0.0};
    const std::vector<double> upper = {0.5, 0.0, 0.2};
    for (int i = 0; i < 500; ++i) {
        const std::vector<double> x = GEN_MV_TRUNC_NORMAL_SEQ(lower, upper, mean, v);
        ASSERT_GE(x[0], -0.5);
        ASSERT_LE(x[0], 0.5);
        ASSERT_GE(x[2], 0.0);
        ASSERT_LE(x[2], 0.2);
    }
}

// A truncated element whose conditional variance is 0 (V singular) stops in
// the scalar draw's variance check; an untruncated one takes its mean.
TEST_F(TruncatedNormal, SingularCovariance) {
    const matrix<double> v = matrix<double>::from_rows({{1.0, 1.0}, {1.0, 1.0}});
    const std::vector<double> mean = {0.0, 5.0};
    const std::vector<double> none = {0.0, 0.0};
    const std::vector<double> x = GEN_MV_TRUNC_NORMAL_SEQ(none, none, mean, v);
    EXPECT_NEAR(x[1], x[0] + 5.0, 1e-12);
    const std::vector<double> lower = {0.0, 0.0};
    const std::vector<double> upper = {0.0, 9.0};
    const std::string out = expect_stop([&] { GEN_MV_TRUNC_NORMAL_SEQ(lower, upper, mean, v); });
    EXPECT_EQ(out.rfind(" GEN_TRUNC_NORMAL: variance =", 0), 0u) << out;
}

}  // namespace
}  // namespace tallix::random
