// The normal distribution function by Cody's regions, its inverse and the
// log tail, against mpmath 1.2.1 at 50 digits (ncdf; the quantiles by
// findroot on the log of the smaller tail), run once.
#include "random/normal_kernels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/testing.h"

namespace tallix::random {
namespace {

using tallix::testing::expect_stop;

TEST(NormalKernels, BothTailsInEveryRegion) {
    struct Case {
        double x, p, q;
    };
    // Regions: |x| <= 0.66291, up to sqrt(32) = 5.656854248, beyond.
    const Case cases[] = {
        {-37.0, 5.7255712225245768e-300, 1.0},
        {-20.0, 2.7536241186062337e-89, 1.0},
        {-8.0, 6.2209605742717841e-16, 0.99999999999999938},
        {-5.657, 7.7020881721776008e-9, 0.99999999229791183},
        {-5.6, 1.0717590258310929e-8, 0.99999998928240974},
        {-3.0, 0.0013498980316300945, 0.99865010196836991},
        {-0.66291, 0.25369409838973994, 0.74630590161026006},
        {0.3, 0.61791142218895263, 0.38208857781104737},
        {0.66291, 0.74630590161026006, 0.25369409838973994},
        {1.0, 0.84134474606854295, 0.15865525393145705},
        {2.5, 0.99379033467422386, 0.0062096653257761352},
        {5.656854248, 0.99999999229137098, 7.7086290171404708e-9},
        {6.0, 0.99999999901341235, 9.8658764503769814e-10},
        {8.0, 0.99999999999999938, 6.2209605742717841e-16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        double p = -1.0, q = -1.0;
        cum_normal(c.x, p, q);
        EXPECT_NEAR(p, c.p, 5e-16 * c.p);
        EXPECT_NEAR(q, c.q, 5e-16 * c.q);
    }
}

TEST(NormalKernels, ExactCentreAndTailsBelowTheSmallestNormal) {
    double p = -1.0, q = -1.0;
    cum_normal(0.0, p, q);
    EXPECT_EQ(p, 0.5);
    EXPECT_EQ(q, 0.5);
    cum_normal(40.0, p, q);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(q, 0.0);
    cum_normal(-40.0, p, q);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(q, 1.0);
}

TEST(NormalKernels, InverseFromEitherTail) {
    struct Case {
        double p, x;
    };
    const Case cases[] = {
        {1.0e-300, -37.047096299361199}, {1.0e-20, -9.2623400897984076}, {1.0e-10, -6.3613409024040562},
        {0.001, -3.0902323061678135},    {0.025, -1.9599639845400542},   {0.3, -0.52440051270804082},
        {0.7, 0.52440051270804066},      {0.975, 1.9599639845400539},    {0.999999, 4.7534243088170878},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        const double x = inverse_normal(c.p, 1.0 - c.p);
        EXPECT_NEAR(x, c.x, 1e-13 * std::abs(c.x));
    }
    EXPECT_NEAR(inverse_normal(0.5, 0.5), 0.0, 1e-15);
    // The iteration works on the smaller tail: the two orders are mirror images.
    EXPECT_EQ(inverse_normal(0.2, 0.8), -inverse_normal(0.8, 0.2));
    // The starting value alone is within 1.5e-8 (Odeh and Evans).
    EXPECT_NEAR(normal_start_value(0.025), -1.9599639845400542, 1.5e-8);
    EXPECT_NEAR(normal_start_value(0.975), 1.9599639845400542, 1.5e-8);
}

TEST(NormalKernels, LogTailByTheAsymptoticSeries) {
    // The twelve-term series is accurate to about 2e-7 (relative) at |x| = 5,
    // 3e-11 at 7, and to rounding at 30.
    EXPECT_NEAR(DLANOR(5.0), -15.064998393988726, 15.065 * 2e-7);
    EXPECT_EQ(DLANOR(-5.0), DLANOR(5.0));
    EXPECT_NEAR(DLANOR(7.0), -27.384307498811075, 27.38 * 3e-11);
    EXPECT_NEAR(DLANOR(30.0), -454.3212439563432, 454.3 * 1e-15);
    EXPECT_EQ(expect_stop([] { DLANOR(4.999); }), " Argument too small in DLANOR\n");
}

}  // namespace
}  // namespace tallix::random
