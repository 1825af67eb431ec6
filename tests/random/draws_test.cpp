// Double-precision scalar draws, the seeding call and the normal
// distribution of the random-draws module. Reference values from mpmath
// 1.2.1 at 40 digits (ncdf, its logarithm, quantiles by findroot), and the
// generator's stream from an independent emulation (Python), run once.
#include "random/draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "random/deviates.h"
#include "random/generator.h"
#include "random_test_support.h"
#include "support/testing.h"

namespace tallix::random {
namespace {

using tallix::testing::expect_stop;
using testing::seed_for_next_int;
using testing::steps_taken;

using Draws = testing::FreshGenerator;

TEST_F(Draws, SeedingOnAFreshProcessKeepsTheDefaultSeedsOfTheOtherStreams) {
    SET_RANDOM_SEED(7);
    // Generator 1 from (7, 7).
    EXPECT_EQ(GEN_UNIFORM01(), 0.9999977350234985);
    EXPECT_EQ(GEN_UNIFORM01(), 0.8216370344161987);
    SET_RANDOM_SEED(7);
    EXPECT_EQ(GEN_UNIFORM01(), 0.9999977350234985);
    // Generator 2 still starts from the seeds derived from the defaults.
    SETCGN(2);
    INITGN(-1);
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    EXPECT_EQ(s1, 1270879355);
    EXPECT_EQ(s2, 1392541422);
}

TEST_F(Draws, SeedsOutsideTheSmallerModulusAreRefused) {
    for (const std::int32_t seed : {0, -1, 2147483399}) {
        const std::string out = expect_stop([seed] { SET_RANDOM_SEED(seed); });
        EXPECT_EQ(out.rfind(" SET_RANDOM_SEED: seed out of range 1..m-1: ", 0), 0u) << out;
    }
    SET_RANDOM_SEED(2147483398);
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    EXPECT_EQ(s1, 2147483398);
}

TEST_F(Draws, UniformsWidenTheSinglePrecisionUniform) {
    const double u = GEN_UNIFORM01();
    reset_random_number_state();
    EXPECT_EQ(GEN_UNIFORM(), u);
    reset_random_number_state();
    EXPECT_EQ(GEN_UNIFORM(-2.0, 6.0), -2.0 + u * 8.0);
    random_int();
    EXPECT_EQ(steps_taken([] { EXPECT_EQ(GEN_UNIFORM(2.0, 2.0), 2.0); }), 1);
}

// Ranges of up to 2^24 integers: lo + floor(u n) of one uniform, the values
// of an independent emulation (reference_streams.py) from the default seeds.
TEST_F(Draws, UniformIntegersOfNarrowRangesKeepTheirStream) {
    struct Case {
        std::int32_t lo, hi;
        std::vector<std::int32_t> draws;
    };
    const std::vector<Case> cases = {
        {1, 6, {2, 2, 3, 2, 3}},
        {-1000, 1000, {-353, -351, -13, -423, -294}},
        {0, 999999, {323710, 324391, 493387, 288729, 353006}},
        {-8388608, 8388607, {-2957647, -2946214, -110938, -3544525, -2466141}},
        {0, 16777215, {5430961, 5442394, 8277670, 4844083, 5922467}},
    };
    for (const Case& c : cases) {
        reset_random_number_state();
        std::vector<std::int32_t> got;
        for (std::size_t i = 0; i < c.draws.size(); ++i) got.push_back(GEN_INT_UNIFORM(c.lo, c.hi));
        EXPECT_EQ(got, c.draws) << c.lo << ".." << c.hi;
    }
}

// One integer of the generator for up to 2^24 values (equal bounds too), two
// beyond.
TEST_F(Draws, UniformIntegersTakeOneNumberUpTo2To24ValuesAndTwoBeyond) {
    constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t lo, hi;
        std::int64_t steps;
    };
    random_int();
    for (const Case& c : {Case{3, 3, 1}, Case{0, 16777215, 1}, Case{0, 16777216, 2}, Case{int_min, int_max, 2}}) {
        std::int32_t k = 0;
        EXPECT_EQ(steps_taken([&] { k = GEN_INT_UNIFORM(c.lo, c.hi); }), c.steps) << c.lo << ".." << c.hi;
        EXPECT_GE(k, c.lo);
        EXPECT_LE(k, c.hi);
    }
}

// Wide ranges reach every integer: one uniform's 24 bits gave 0.6% odd values
// on 0..2^30 - 1. Odd values, and values in the upper half, come in equal
// shares, the full 32-bit range included.
TEST_F(Draws, UniformIntegersOfWideRangesReachOddAndEvenValuesAlike) {
    constexpr int draws = 100000;
    for (const auto& [lo, hi] : {std::pair{0, (1 << 30) - 1}, std::pair{std::numeric_limits<std::int32_t>::min(),
                                                                       std::numeric_limits<std::int32_t>::max()}}) {
        const double middle = (static_cast<double>(lo) + hi) / 2.0;
        int odd = 0, upper = 0;
        for (int i = 0; i < draws; ++i) {
            const std::int32_t k = GEN_INT_UNIFORM(lo, hi);
            ASSERT_GE(k, lo);
            ASSERT_LE(k, hi);
            odd += k % 2 != 0;
            upper += k > middle;
        }
        // Six standard errors of a share of one half.
        EXPECT_NEAR(static_cast<double>(odd) / draws, 0.5, 0.01) << lo << ".." << hi;
        EXPECT_NEAR(static_cast<double>(upper) / draws, 0.5, 0.01) << lo << ".." << hi;
    }
}

// Both ends of a wide range are drawn. With as many values as the generator
// has integers (2147483562), the first integer alone is the low digit that
// decides the draw: the smallest gives lo, the largest hi.
TEST_F(Draws, UniformIntegersOfWideRangesReachBothEnds) {
    constexpr std::int32_t last = 2147483561;
    for (const std::int32_t lo : {0, std::numeric_limits<std::int32_t>::min()}) {
        const std::int32_t hi = lo + last;
        seed_for_next_int(1);
        EXPECT_EQ(GEN_INT_UNIFORM(lo, hi), lo);
        seed_for_next_int(2147483562);
        EXPECT_EQ(GEN_INT_UNIFORM(lo, hi), hi);
    }
}

// hi < lo has no integer to give: it stops, before any number is taken.
TEST_F(Draws, UniformIntegersRefuseReversedBounds) {
    random_int();
    std::int64_t steps = -1;
    const std::string out = expect_stop([&] { steps = steps_taken([] { GEN_INT_UNIFORM(5, 1); }); });
    EXPECT_EQ(out, " GEN_INT_UNIFORM: bound hi =           1  < bound lo =           5\n");
    EXPECT_EQ(steps, -1);
    EXPECT_EQ(expect_stop([] { GEN_INT_UNIFORM(0, -1); }).rfind(" GEN_INT_UNIFORM: bound hi =", 0), 0u);
}

TEST_F(Draws, NormalWithVarianceAndWithout) {
    const double z = static_cast<double>(normal_deviate());
    reset_random_number_state();
    EXPECT_EQ(GEN_NORMAL(), z);
    reset_random_number_state();
    EXPECT_EQ(GEN_NORMAL(3.0, 4.0), 3.0 + 2.0 * z);
    for (const double var : {0.0, -1.0, -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(steps_taken([var] { EXPECT_EQ(GEN_NORMAL(5.0, var), 5.0); }), 0);
    }
}

// A mean or a variance without a value would come back as NaN or infinity.
TEST_F(Draws, NormalRefusesParametersThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double mean, var;
        const char* line;
    };
    const Case cases[] = {
        {0.0, nan, " GEN_NORMAL: variance =                       NaN  is not finite\n"},
        {0.0, inf, " GEN_NORMAL: variance =                  Infinity  is not finite\n"},
        {nan, 1.0, " GEN_NORMAL: mean =                       NaN  is not finite\n"},
        {-inf, 0.0, " GEN_NORMAL: mean =                 -Infinity  is not finite\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(expect_stop([&] { GEN_NORMAL(c.mean, c.var); }), c.line);
    }
}

TEST_F(Draws, ScaledChiSquare) {
    // df 2: twice a gamma deviate of shape 1, times s.
    const double g = static_cast<double>(standard_gamma_deviate(1.0f));
    reset_random_number_state();
    EXPECT_EQ(GEN_SCALED_CHISQ(3.0, 2), 3.0 * (2.0 * g));
    reset_random_number_state();
    EXPECT_EQ(GEN_INV_SCALED_CHISQ(3.0, 2), 1.0 / (3.0 * (2.0 * g)));
    for (const std::int32_t df : {0, -2}) {
        EXPECT_EQ(expect_stop([df] { GEN_SCALED_CHISQ(1.0, df); }).rfind(" GEN_SCALED_CHISQ: df <= 0: ", 0), 0u);
        EXPECT_EQ(expect_stop([df] { GEN_INV_SCALED_CHISQ(1.0, df); }).rfind(" GEN_INV_SCALED_CHISQ: df <= 0: ", 0),
                  0u);
    }
    // s chi-square(2) is exponential with mean 2s.
    std::vector<double> x(100000);
    for (double& v : x) v = GEN_SCALED_CHISQ(1.0, 2);
    const auto m = testing::sample_moments(x);
    EXPECT_NEAR(m.mean, 2.0, 5.0 * m.mean_se);
    EXPECT_NEAR(m.variance, 4.0, 5.0 * m.variance_se);
}

TEST(NormalDistribution, DensityAndDistributionFunction) {
    EXPECT_EQ(NORMAL_DENSITY(0.0), 0.3989422804014327);
    EXPECT_NEAR(NORMAL_DENSITY(2.0), 0.053990966513188063, 1e-17);
    EXPECT_EQ(NORMALCDF(0.0), 0.5);
    EXPECT_EQ(NORMALCDF(1.0, 1.0, 2.0), 0.5);
    EXPECT_NEAR(NORMALCDF(3.0, 1.0, 2.0), 0.84134474606854295, 1e-16);
    EXPECT_EQ(expect_stop([] { NORMALCDF(1.0, 0.0, 0.0); }), " Parameters for NORMALCDF incorrect\n");
}

TEST(NormalDistribution, InverseClampsItsProbabilityAndWritesItBack) {
    double p = 0.5;
    EXPECT_NEAR(NORMAL_INVCDF(p), 0.0, 1e-15);
    p = 0.975;
    EXPECT_NEAR(NORMAL_INVCDF(p, 1.0, 2.0), 1.0 + 2.0 * 1.9599639845400539, 1e-13);
    p = 0.0;
    EXPECT_NEAR(NORMAL_INVCDF(p), -6.3613409003536452, 1e-12);
    EXPECT_EQ(p, 1.000000013351432e-10);
    p = 1.0;
    EXPECT_NEAR(NORMAL_INVCDF(p), 6.3613408896974219, 1e-11);
    EXPECT_EQ(p, 0.9999999999);
    p = 0.3;
    EXPECT_EQ(expect_stop([&] { NORMAL_INVCDF(p, 0.0, -1.0); }), " Parameters for NORMAL_INVCDF incorrect\n");
}

TEST(NormalDistribution, LowerTailAndItsLogarithm) {
    struct Case {
        double x, p, log_p, log_tol;
    };
    // Between 0.66291 and sqrt(32) the logarithm for x > 0 is ln(1 - tail),
    // which keeps only the absolute accuracy of the tail.
    const Case cases[] = {
        {-10.0, 7.6198530241605261e-24, -53.231285150512471, 5e-15},
        {-3.0, 0.0013498980316300945, -6.6077262215103495, 5e-15},
        {0.0, 0.5, -0.69314718055994531, 5e-15},
        {0.5, 0.6914624612740131, -0.36894641528865639, 5e-15},
        {3.0, 0.99865010196836991, -0.0013508099647481938, 1e-13},
        {6.0, 0.99999999901341235, -9.8658764552437573e-10, 5e-15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(NORMAL_LOWER_TAIL(c.x), c.p, 5e-16 * c.p);
        EXPECT_NEAR(NORMAL_LOWER_TAIL(c.x, true), c.log_p, c.log_tol * std::abs(c.log_p));
    }
    // Far tails: limits without the logarithm; with it, computed up to 1e20.
    EXPECT_EQ(NORMAL_LOWER_TAIL(9.0), 1.0);
    EXPECT_EQ(NORMAL_LOWER_TAIL(-38.0), 0.0);
    EXPECT_NEAR(NORMAL_LOWER_TAIL(-38.0, true), -726.55721601882013, 1e-12);
    EXPECT_NEAR(NORMAL_LOWER_TAIL(9.0, true), -1.1285884059538406e-19, 1e-33);
    EXPECT_EQ(NORMAL_LOWER_TAIL(40.0, true), 0.0);
    EXPECT_EQ(NORMAL_LOWER_TAIL(-1.0e21, true), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(NORMAL_LOWER_TAIL(1.0e21, true), 0.0);
}

// NaN stops, as NORMALCDF does; the infinities keep their limits.
TEST(NormalDistribution, LowerTailRefusesNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const bool log_p : {false, true}) {
        EXPECT_EQ(expect_stop([&] { NORMAL_LOWER_TAIL(nan, log_p); }), " Parameters for NORMAL_LOWER_TAIL incorrect\n");
    }
    EXPECT_EQ(NORMAL_LOWER_TAIL(inf), 1.0);
    EXPECT_EQ(NORMAL_LOWER_TAIL(-inf), 0.0);
    EXPECT_EQ(NORMAL_LOWER_TAIL(inf, true), 0.0);
    EXPECT_EQ(NORMAL_LOWER_TAIL(-inf, true), -inf);
}

}  // namespace
}  // namespace tallix::random
