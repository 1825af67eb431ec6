// The incomplete gamma ratios and their inverse region by region, the gamma
// function and the noncentral chi-square distribution. Reference values were
// computed once with mpmath 1.2.1 at 50 digits (gammainc, regularized; the
// inverse by findroot from SciPy 1.10's gammaincinv; the noncentral
// chi-square as its Poisson mixture summed by nsum).
#include "random/gamma_ratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "random/cumulative.h"
#include "random_test_support.h"

namespace tallix::random {
namespace {

using testing::expect_relative;

// One row of the forward table: the region label is only a trace, a and x are the arguments, and p
// and q are the expected lower and upper regularized ratios. In each row the two sum to 1, e.g.
// 0.34527915398142298 + 0.65472084601857702.
struct GammaRatioCase {
    const char* region;
    double a, x, p, q;
};

// Each case lies in the region named: a below 1, between 1 and 20, or from
// 20 on (uniform expansions), and the method chosen by x.
const GammaRatioCase gamma_ratio_cases[] = {
    {"a = 0.5, erf", 0.5, 0.1, 0.34527915398142298, 0.65472084601857702},
    {"a = 0.5, erfc", 0.5, 3.0, 0.98569412156457036, 0.01430587843542964},
    {"a < 1, series, direct form", 0.9, 0.5, 0.44440649596102709, 0.55559350403897291},
    {"a < 1, series, direct form below 0.25", 0.3, 0.1, 0.5459128495917965, 0.4540871504082035},
    {"a < 1, series, complement form", 0.1, 0.5, 0.94140244589013352, 0.058597554109866481},
    {"a < 1, series, complement below 0.25", 0.01, 0.2, 0.98778440945675419, 0.012215590543245809},
    {"a < 1, continued fraction", 0.3, 3.0, 0.99350962730090157, 0.006490372699098434},
    {"finite sum, whole a", 3.0, 5.0, 0.87534798051691886, 0.12465201948308114},
    {"finite sum, half-whole a", 2.5, 4.0, 0.84376437242227767, 0.15623562757772233},
    {"series P/r, x <= a", 3.3, 2.0, 0.25833946996562782, 0.74166053003437218},
    {"series P/r, x <= ln 10", 1.2, 2.2, 0.84867954761481167, 0.15132045238518833},
    {"continued fraction, x < 31", 3.3, 10.0, 0.99574411198105354, 0.0042558880189464562},
    {"asymptotic series, x >= 31", 5.3, 40.0, 0.99999999999903524, 9.647556429050274e-13},
    {"Temme at l = 1", 100.0, 100.001, 0.51333865907658791, 0.48666134092341209},
    {"Temme general, |s| <= 1e-3", 25.0, 25.02, 0.52819135039151843, 0.47180864960848157},
    {"Temme general, x < a", 100.0, 90.0, 0.15822098918643017, 0.84177901081356983},
    {"Temme general, x > a", 30.0, 36.0, 0.86211239897509948, 0.13788760102490052},
    {"large a, series", 50.0, 20.0, 1.2458926079719379e-8, 0.99999998754107392},
    {"large a, continued fraction", 22.0, 30.9, 0.96062414543556931, 0.039375854564430686},
    {"large a, asymptotic series", 25.0, 40.0, 0.9955173434344268, 0.0044826565655732046},
    {"a = 1", 1.0, 1.0e-5, 9.9999500001666671e-6, 0.99999000004999983},
    {"a = 1, large x", 1.0, 30.0, 0.99999999999990642, 9.3576229688401746e-14},
};

// gamma_ratio returns both tails through its p and q references. A last argument of 0 asks for
// full accuracy; the next test shows that larger values trade accuracy away.
TEST(GammaRatio, BothTailsToFullAccuracyInEveryRegion) {
    for (const auto& c : gamma_ratio_cases) {
        SCOPED_TRACE(c.region);
        // The -1 starting values lie outside [0, 1], so a tail the call left unwritten fails the
        // relative check instead of passing by chance.
        double p = -1.0, q = -1.0;
        gamma_ratio(c.a, c.x, p, q, 0);
        expect_relative(p, c.p, 5e-14);
        expect_relative(q, c.q, 5e-14);
    }
}

// The reference p values are full-precision. Only the tolerances change: 5e-6 absolute with a last
// argument of 1, and 5e-3 with 7.
TEST(GammaRatio, LowerAccuracyRequests) {
    struct Case {
        double a, x, p;
    };
    const Case cases[] = {{0.7, 0.4, 0.49498600827167101},
                          {4.0, 3.3, 0.4196618025251891},
                          {15.0, 13.0, 0.3248684682783835},
                          {30.0, 27.0, 0.30653454547215743},
                          {12.0, 30.0, 0.99993612297460073}};
    for (const auto& c : cases) {
        double p = 0.0, q = 0.0;
        gamma_ratio(c.a, c.x, p, q, 1);
        EXPECT_NEAR(p, c.p, 5e-6) << c.a << " " << c.x;
        // The same p and q are passed again, so the second call must overwrite what the first one
        // wrote.
        gamma_ratio(c.a, c.x, p, q, 7);
        EXPECT_NEAR(p, c.p, 5e-3) << c.a << " " << c.x;
    }
}

// Two closed forms are checked at seven points. At a = 1, P is written as -expm1(-x) because 1 -
// exp(-x) would cancel at x = 1e-12 and lose the relative accuracy being checked.
TEST(GammaRatio, ClosedFormsOverManyPoints) {
    for (const double x : {1.0e-12, 1.0e-3, 0.5, 2.0, 17.0, 40.0, 700.0}) {
        SCOPED_TRACE(x);
        double p = 0.0, q = 0.0;
        gamma_ratio(1.0, x, p, q, 0);
        expect_relative(p, -std::expm1(-x), 5e-15);
        expect_relative(q, std::exp(-x), 5e-14);
        gamma_ratio(0.5, x, p, q, 0);
        expect_relative(p, std::erf(std::sqrt(x)), 5e-15);
        if (x < 700.0) expect_relative(q, std::erfc(std::sqrt(x)), 5e-15);
        // Whole a = 3 by the finite sum Q = e^-x (1 + x + x^2/2) for x >= 3.
        if (x >= 3.0 && x < 31.0) {
            gamma_ratio(3.0, x, p, q, 0);
            expect_relative(q, std::exp(-x) * (1.0 + x + x * x / 2.0), 5e-15);
        }
    }
}

// The edges x = 0 and a = 0 give exact values, and p and q are compared with EXPECT_EQ, not a
// tolerance.
TEST(GammaRatio, DegenerateArgumentsAndErrors) {
    double p = -1.0, q = -1.0;
    gamma_ratio(3.0, 0.0, p, q, 0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(q, 1.0);
    gamma_ratio(0.0, 5.0, p, q, 0);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(q, 0.0);
    // Far from x = a for very large a: the limits.
    gamma_ratio(1000.0, 100.0, p, q, 0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(q, 1.0);
    gamma_ratio(1000.0, 5000.0, p, q, 0);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(q, 0.0);
    // Errors mark P with 2 and leave Q as it was.
    struct Case {
        double a, x;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The error cases are: negative a, negative x, both zero, both 1e30, and NaN in either
    // argument. Q is preset to 0.25 so that any write to it shows.
    const Case errors[] = {{-1.0, 1.0}, {1.0, -1.0}, {0.0, 0.0}, {1.0e30, 1.0e30}, {nan, 1.0}, {2.0, nan}};
    for (const auto& c : errors) {
        p = -1.0;
        q = 0.25;
        gamma_ratio(c.a, c.x, p, q, 0);
        EXPECT_EQ(p, 2.0) << c.a << " " << c.x;
        EXPECT_EQ(q, 0.25);
    }
}

// One row of the inverse table: a and the pair p, q (summing to 1) go in, and x is the expected
// root.
struct InverseCase {
    const char* start;
    double a, p, q, x;
};

// The starting approximation differs by region of (a, p); every case ends
// within the method's relative accuracy 1e-10.
const InverseCase inverse_cases[] = {
    {"a <= 1, start from b >= 0.35", 0.2, 0.9, 0.099999999999999978, 0.60490232098657406},
    {"a <= 1, b in [0.15, 0.45)", 0.5, 0.8, 0.19999999999999996, 0.82118720757490836},
    {"a <= 1, b in (0.01, 0.15)", 0.5, 0.95, 0.050000000000000044, 1.9207294103470622},
    {"a <= 1, series start", 0.5, 0.999, 0.0010000000000000009, 5.4137830853313653},
    {"a <= 1, b q <= 1e-8", 1.0e-9, 0.99999999699999997, 3.0000000261765081e-9, 0.028763214102529156},
    {"a <= 1, p > 0.9", 0.05, 0.95, 0.050000000000000044, 0.265932302425841},
    {"a <= 1, otherwise", 0.5, 0.3, 0.7, 0.074235930916272719},
    {"a > 1, p > 0.5, xn < 3a", 10.0, 0.9, 0.099999999999999978, 14.205990292152817},
    {"a > 1, p > 0.5, fixed-point start", 5.0, 0.99999000000000005, 9.9999999999544897e-6, 20.648078984385685},
    {"a > 1, p <= 0.5, by p", 10.0, 0.3, 0.7, 8.1329282425063914},
    {"a > 1, p <= 0.5, refined start then by p", 3.0, 1.0e-6, 0.999999, 0.018254282963279292},
    {"a > 1, p <= 0.5, series start", 10.0, 0.01, 0.99, 4.1301991662731991},
    {"a > 1, p > 0.5, series start", 2.0, 1.0 - 1.0e-20, 1.0e-20, 49.983197987090745},
};

// gamma_ratio_inverse writes the root to x and a code to ierr. The third argument of -1 lets the
// routine build its own start. Across these tests, ierr is 0 when the start is accepted as it is,
// positive after iterating, and negative for errors.
TEST(GammaRatioInverse, SolvesInEveryStartingRegion) {
    for (const auto& c : inverse_cases) {
        SCOPED_TRACE(c.start);
        double x = -1.0;
        // -99 is none of the codes these tests expect, so an ierr the call never wrote shows up as
        // a failure.
        std::int32_t ierr = -99;
        gamma_ratio_inverse(c.a, x, -1.0, c.p, c.q, ierr);
        EXPECT_GE(ierr, 0);
        expect_relative(x, c.x, 1e-9);
    }
}

// These regions return their start without iterating (ierr exactly 0). That is why the tolerance
// is 1e-6 rather than the 1e-9 of the iterated cases.
TEST(GammaRatioInverse, AcceptedStartsEndWithoutIteration) {
    struct Case {
        const char* start;
        double a, p, q, x;
    };
    const Case cases[] = {
        {"a <= 1, series start for b <= 1e-28", 0.5, 1.0, 1.0e-30, 66.399946352507109},
        {"a > 1, refined start for tiny p", 3.0, 1.0e-10, 1.0 - 1.0e-10, 0.00084361056248472744},
        {"a >= 500, start close to a", 1.0e6, 0.5, 0.5, 999999.66666668642},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        double x = -1.0;
        std::int32_t ierr = -99;
        gamma_ratio_inverse(c.a, x, -1.0, c.p, c.q, ierr);
        EXPECT_EQ(ierr, 0);
        expect_relative(x, c.x, 1e-6);
    }
}

// In every row x starts at -1. The error rows expect x = 0, which means the routine writes x even
// when it fails.
TEST(GammaRatioInverse, ClosedFormsAndErrorCodes) {
    struct Case {
        const char* name;
        double a, x0, p, q;
        std::int32_t ierr;
        double x;
    };
    const double xmax = std::numeric_limits<double>::max();
    // For a = 1 the inverse is x = -ln q. The row with q >= 0.9 expects the same value as
    // -log1p(-p) (p = 0.05 gives about 0.0513), which keeps accuracy for small p.
    const Case cases[] = {
        {"p = 0", 3.0, -1.0, 0.0, 1.0, 0, 0.0},
        {"q = 0", 3.0, -1.0, 1.0, 0.0, 0, xmax},
        {"a = 1, q >= 0.9", 1.0, -1.0, 0.05, 0.95, 0, -std::log1p(-0.05)},
        {"a = 1, q < 0.9", 1.0, -1.0, 0.95, 0.05, 0, -std::log(0.05)},
        {"a <= 0", 0.0, -1.0, 0.5, 0.5, -2, 0.0},
        {"p + q differs from 1", 3.0, -1.0, 0.3, 0.8, -4, 0.0},
        {"start underflows", 0.01, -1.0, 1.0e-30, 1.0, -3, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double x = -1.0;
        std::int32_t ierr = -99;
        gamma_ratio_inverse(c.a, x, c.x0, c.p, c.q, ierr);
        EXPECT_EQ(ierr, c.ierr);
        // EXPECT_DOUBLE_EQ allows four units in the last place, so the log1p and log forms need
        // not match bit for bit.
        EXPECT_DOUBLE_EQ(x, c.x);
    }
    // The upper tail too small to iterate on: no reliable answer, x holds
    // the starting approximation.
    double x = -1.0;
    std::int32_t ierr = -99;
    // With q = 1e-300, p + q rounds to exactly 1.0, so the call passes the sum check and fails
    // later with -8.
    gamma_ratio_inverse(2.0, x, -1.0, 1.0, 1.0e-300, ierr);
    EXPECT_EQ(ierr, -8);
    EXPECT_GT(x, 600.0);
}

// A caller-given start of 7.0 reaches the same root as the "a > 1, p <= 0.5, by p" row built from
// its own start. A positive ierr shows that iterations ran.
TEST(GammaRatioInverse, GivenStartIsIterated) {
    double x = -1.0;
    std::int32_t ierr = -99;
    gamma_ratio_inverse(10.0, x, 7.0, 0.3, 0.7, ierr);
    EXPECT_GT(ierr, 0);
    expect_relative(x, 8.1329282425063914, 1e-9);
}

// The cases span both signs and run up to 170.2, whose value of about 1.19e305 still fits in a
// double.
TEST(GammaFunction, ValuesPolesAndLimits) {
    struct Case {
        double a, value;
    };
    // mpmath gamma at 50 digits.
    const Case cases[] = {
        {0.5, 1.772453850905516},         {1.0, 1.0},
        {3.3, 2.6834373819557683},        {14.9, 66744117447.590815},
        {20.5, 5.406242982335075e+17},    {-0.5, -3.5449077018110321},
        {-2.5, -0.94530872048294188},     {-14.5, -9.3824086020908348e-12},
        {170.2, 1.1918411166366696e+305}, {-20.3, -6.4354662049893269e-19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        expect_relative(gamma_function(c.a), c.value, 1e-13);
    }
    // A return of 0 is expected at the poles 0, -2 and -20, and also at 1000, -1000 and 180.
    // Gamma(180) = 179!, about 1.2e325, is above the largest double.
    for (const double a : {0.0, -2.0, -20.0, 1000.0, -1000.0, 180.0}) EXPECT_EQ(gamma_function(a), 0.0) << a;
}

// exp_power_over_gamma takes a first, then x. For example, (4, 3) gives e^-3 * 3^4 / Gamma(4) =
// 0.0498 * 81 / 6 ≈ 0.672.
TEST(GammaFunction, StirlingLogGammaAndPowerOverGamma) {
    struct Case {
        double x, value;
    };
    const Case lgs[] = {{0.1, 2.2527126517342059}, {2.5, 0.28468287047291916}, {6.0, 4.787491742782046},
                        {7.5, 7.534364236758733},  {30.0, 71.257038967168009}, {1.0e5, 1051287.7089736569}};
    for (const auto& c : lgs) expect_relative(log_gamma_stirling(c.x), c.value, 1e-14);
    // e^-x x^a / Gamma(a) in its three regions of a.
    expect_relative(exp_power_over_gamma(0.5, 0.2), 0.20657661898691133, 1e-14);
    expect_relative(exp_power_over_gamma(4.0, 3.0), 0.67212542296616323, 1e-14);
    expect_relative(exp_power_over_gamma(25.0, 20.0), 1.114691227706697, 1e-14);
    // At x = 0 the factor x^a is 0 for any positive a, so the result is exactly 0.
    EXPECT_EQ(exp_power_over_gamma(25.0, 0.0), 0.0);
}

// The 2e-5 relative tolerance on cum reflects sums that stop at terms below 1e-5. The complement
// still has to make cum + ccum equal 1 to within 1e-15.
TEST(NoncentralChiSquare, PoissonMixtureAgainstItsSum) {
    struct Case {
        double x, df, pnonc, cum;
    };
    // The sums stop at terms below 1e-5 of the total. At a small x the
    // central term is below 1e-20 and the mass lies in the terms of fewer
    // degrees of freedom, which the sum must still reach.
    const Case cases[] = {
        {1.0, 1.0, 1.0, 0.47724986805182079},      {5.0, 3.0, 2.0, 0.59340518008315563},
        {20.0, 2.0, 10.0, 0.88020624768392166},    {100.0, 10.0, 80.0, 0.71885015882753531},
        {3.0, 4.0, 0.5, 0.38321930390430612},      {1.0e-6, 0.1, 10.0, 0.0033507286233642787},
        {1.0e-6, 1.0, 10.0, 5.376111946236042e-6},
    };
    for (const auto& c : cases) {
        double cum = -1.0, ccum = -1.0;
        cum_noncentral_chisquare(c.x, c.df, c.pnonc, cum, ccum);
        EXPECT_NEAR(cum, c.cum, 2e-5 * c.cum) << c.x << " " << c.df << " " << c.pnonc;
        EXPECT_NEAR(cum + ccum, 1.0, 1e-15);
    }
}

// A chi-square with df 4 at x = 3 equals the gamma ratio with a = df/2 = 2 at x/2 = 1.5. A
// noncentrality of 0 or 1e-10 must reproduce that central value exactly.
TEST(NoncentralChiSquare, CentralAtOrBelowTheThreshold) {
    double p = 0.0, q = 0.0;
    gamma_ratio(2.0, 1.5, p, q, 0);
    for (const double pnonc : {0.0, 1.0e-10}) {
        double cum = -1.0, ccum = -1.0;
        cum_noncentral_chisquare(3.0, 4.0, pnonc, cum, ccum);
        EXPECT_EQ(cum, p);
        EXPECT_EQ(ccum, q);
    }
    double cum = -1.0, ccum = -1.0;
    // At x = 0 there is no mass below the point, whatever the noncentrality.
    cum_noncentral_chisquare(0.0, 4.0, 2.0, cum, ccum);
    EXPECT_EQ(cum, 0.0);
    EXPECT_EQ(ccum, 1.0);
}

// NaN gives NaN at once; an infinite df or noncentrality moves the whole mass
// to infinity, an infinite point takes all of it.
TEST(NoncentralChiSquare, NanAndInfiniteArgumentsReturnAtOnce) {
    // HUGE_VAL is positive infinity for double.
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        double x, df, pnonc, cum;
    };
    const Case cases[] = {
        {nan, 4.0, 2.0, nan}, {3.0, nan, 2.0, nan}, {3.0, 4.0, nan, nan}, {3.0, 4.0, inf, 0.0},
        {3.0, inf, 2.0, 0.0}, {inf, 4.0, 2.0, 1.0}, {inf, 4.0, inf, nan},
    };
    // For finite expectations ccum is checked as exactly 1 - cum. The infinity cases give only 0
    // and 1, where that subtraction is exact.
    for (const auto& c : cases) {
        double cum = -1.0, ccum = -1.0;
        cum_noncentral_chisquare(c.x, c.df, c.pnonc, cum, ccum);
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.df << " " << c.pnonc);
        if (std::isnan(c.cum)) {
            // Both outputs must be NaN. That includes x = inf with infinite noncentrality, where
            // mass at infinity meets a point at infinity.
            EXPECT_TRUE(std::isnan(cum) && std::isnan(ccum));
        } else {
            EXPECT_EQ(cum, c.cum);
            EXPECT_EQ(ccum, 1.0 - c.cum);
        }
    }
}

}  // namespace
}  // namespace tallix::random
