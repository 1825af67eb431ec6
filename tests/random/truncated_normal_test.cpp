// Truncated normal deviates and normal vectors with truncated elements.
#include "random/truncated_normal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "random/deviates.h"
#include "random/draws.h"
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

constexpr double inf = std::numeric_limits<double>::infinity();

// Q(z) = 1 - Phi(z), from the C library's erfc.
double upper_tail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

// The distribution function of N(mean, var) truncated to [a, b] at x,
// computed in the tail the interval lies in.
double truncated_cdf(double x, double a, double b, double mean, double var) {
    const double sd = std::sqrt(var);
    const double z = (x - mean) / sd, alpha = (a - mean) / sd, beta = (b - mean) / sd;
    if (alpha >= 0.0) return 1.0 - (upper_tail(z) - upper_tail(beta)) / (upper_tail(alpha) - upper_tail(beta));
    return (upper_tail(-z) - upper_tail(-alpha)) / (upper_tail(-beta) - upper_tail(-alpha));
}

// Kolmogorov-Smirnov statistic of the sample against cdf.
template <class Cdf>
double ks_statistic(std::vector<double> x, Cdf cdf) {
    std::sort(x.begin(), x.end());
    const double n = static_cast<double>(x.size());
    double d = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = cdf(x[i]);
        if (!(f >= 0.0 && f <= 1.0)) return 1.0;  // no probability: the comparison fails
        d = std::max({d, static_cast<double>(i + 1) / n - f, f - static_cast<double>(i) / n});
    }
    return d;
}

TEST_F(TruncatedNormal, ScalarDrawStaysInItsInterval) {
    random_int();
    for (int i = 0; i < 2000; ++i) {
        const double x = GEN_TRUNC_NORMAL(-1.0, 1.0);
        ASSERT_GE(x, -1.0);
        ASSERT_LE(x, 1.0);
    }
    EXPECT_EQ(steps_taken([] { EXPECT_EQ(GEN_TRUNC_NORMAL(0.5, 0.5), 0.5); }), 1);
    EXPECT_EQ(GEN_TRUNC_NORMAL(10.0, 10.0, 10.0, 4.0), 10.0);
    // Equal bounds in the far tail are no interval to draw from either.
    EXPECT_EQ(steps_taken([] { EXPECT_EQ(GEN_TRUNC_NORMAL(7.0, 7.0), 7.0); }), 1);
}

TEST_F(TruncatedNormal, ScalarDrawFailures) {
    EXPECT_EQ(expect_stop([] { GEN_TRUNC_NORMAL(1.0, 0.0); }),
              " GEN_TRUNC_NORMAL: bound b =   0.0000000000000000       < bound a =   1.0000000000000000     \n");
    EXPECT_EQ(expect_stop([] { GEN_TRUNC_NORMAL(0.0, 1.0, 0.0, 0.0); }),
              " GEN_TRUNC_NORMAL: variance =   0.0000000000000000       <= 0\n");
    // With both bounds infinite no distribution function looks at the mean.
    EXPECT_EQ(expect_stop([] { GEN_TRUNC_NORMAL(-inf, inf, std::nan(""), 1.0); }),
              " GEN_TRUNC_NORMAL: mean =                       NaN  is not finite\n");
    EXPECT_EQ(expect_stop([] { GEN_TRUNC_NORMAL(std::nan(""), 1.0); }), " Parameters for NORMALCDF incorrect\n");
}

// Far in a tail the inverse's clamp put the draws on one point (all of
// them from 6.3613 standard deviations out, the bound itself); the tail is
// now drawn by rejection. The draws of each interval, with a fixed seed,
// against the exact truncated distribution function: the Kolmogorov-Smirnov
// statistic below its 0.1% critical value 1.9495/sqrt(n), and no draw on the
// bound. [3, 3.05], past the one-sided switch point but with a mass the
// inversion resolves, keeps the inversion.
TEST_F(TruncatedNormal, FarTailsFollowTheTruncatedDistribution) {
    struct Case {
        double a, b, mean, var;
    };
    const Case cases[] = {
        {8.0, inf, 0.0, 1.0},  {-inf, -8.0, 0.0, 1.0}, {6.0, inf, 0.0, 1.0}, {-inf, -6.0, 0.0, 1.0},
        {7.0, 9.0, 0.0, 1.0},  {-9.0, -7.0, 0.0, 1.0}, {13.0, inf, 1.0, 4.0}, {-3.0, -2.0, 10.0, 4.0},
        {3.0, 3.05, 0.0, 1.0}, {30.0, 30.5, 0.0, 1.0},
    };
    const int n = 20000;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "[" << c.a << ", " << c.b << "] mean " << c.mean << " var " << c.var);
        const double nearer = c.a >= c.mean ? c.a : c.b;
        std::vector<double> x(n);
        for (double& v : x) {
            v = GEN_TRUNC_NORMAL(c.a, c.b, c.mean, c.var);
            ASSERT_GE(v, c.a);
            ASSERT_LE(v, c.b);
        }
        EXPECT_EQ(std::count(x.begin(), x.end(), nearer), 0);
        const double d = ks_statistic(x, [&](double v) { return truncated_cdf(v, c.a, c.b, c.mean, c.var); });
        EXPECT_LT(d, 1.9495 / std::sqrt(static_cast<double>(n)));
    }
}

// Up to 2.9331 standard deviations out a one-sided interval is still drawn
// by inversion, from one uniform; beyond it by rejection, two uniforms a
// trial.
TEST_F(TruncatedNormal, TheTailMethodStartsWhereTheInversionLosesResolution) {
    struct Case {
        double a, b;
        bool inversion;
    };
    const Case cases[] = {{2.933, inf, true}, {-inf, -2.933, true}, {2.934, inf, false}, {-inf, -2.934, false}};
    random_int();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        for (int i = 0; i < 20; ++i) {
            const std::int64_t steps = steps_taken([&] { GEN_TRUNC_NORMAL(c.a, c.b); });
            if (c.inversion) {
                ASSERT_EQ(steps, 1);
            } else {
                ASSERT_GE(steps, 2);
                ASSERT_EQ(steps % 2, 0);
            }
        }
    }
}

// Where the inversion keeps the resolution of its uniform the draws are
// those it gave before the tail method came: sequences recorded then, after
// SET_RANDOM_SEED(20261214). An infinite bound draws as a huge one did.
TEST_F(TruncatedNormal, InversionStreamsAreUnchanged) {
    struct Case {
        double a, b, mean, var;
        std::vector<double> draws;
    };
    const std::vector<double> upper_one_sided = {2.811649513627728,  2.8524853238212828, 2.8518230672749412,
                                                 2.5647275406949404, 3.0955885833028933, 2.7865363815729998};
    const std::vector<double> lower_one_sided = {-2.6742117948323503, -2.6486478514517957, -2.6490264325955941,
                                                 -3.0766163840873038, -2.5604023618147331, -2.6924993727137041};
    const Case cases[] = {
        {-1.0, 1.0, 0.0, 1.0,
         {0.1774131871088595, 0.26083931193956766, 0.259549766373941, -0.6015322754977408, 0.62304148227253719,
          0.12185870890991125}},
        {0.5, 2.5, 1.0, 4.0,
         {1.6410083829930127, 1.7351835414747894, 1.7337298869558717, 0.81937070711184445, 2.1333062865999102,
          1.5782838993667823}},
        {2.5, 2.9, 0.0, 1.0,
         {2.6884021992753313, 2.7081419178814121, 2.7078316264256097, 2.544138585743887, 2.8002904916912947,
          2.6756543791995475}},
        {-2.9, -2.5, 0.0, 1.0,
         {-2.6131393700471284, -2.5977071665424596, -2.5979388235880272, -2.7946124804998012, -2.5412625754261984,
          -2.6239127184580076}},
        {-10.0, 2.9, 0.0, 1.0,
         {0.25854813141758853, 0.38397426123711426, 0.38201291912509194, -0.96104392860130472, 0.99557000565553,
          0.17629551369912233}},
        {2.5, 1e300, 0.0, 1.0, upper_one_sided},
        {2.5, inf, 0.0, 1.0, upper_one_sided},
        {-1e300, -2.5, 0.0, 1.0, lower_one_sided},
        {-inf, -2.5, 0.0, 1.0, lower_one_sided},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "[" << c.a << ", " << c.b << "]");
        reset_random_number_state();
        SET_RANDOM_SEED(20261214);
        for (const double want : c.draws) EXPECT_EQ(GEN_TRUNC_NORMAL(c.a, c.b, c.mean, c.var), want);
    }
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
