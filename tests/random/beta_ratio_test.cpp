// The incomplete beta ratio by method, its exact cases and error codes, the
// factor x^a y^b / B(a, b) and the noncentral F distribution. Reference
// values were computed once with mpmath 1.2.1 at 60 digits (betainc,
// regularized, each tail directly; the noncentral F as its Poisson mixture
// summed by nsum).
#include "random/beta_ratio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "random/cumulative.h"
#include "random_test_support.h"

namespace tallix::random {
namespace {

using testing::expect_relative;

struct BetaRatioCase {
    const char* method;
    double a, b, x, w, w1;
};

// Each case lies in the region of the method named; both results are checked
// to relative accuracy, the smaller tail included.
const BetaRatioCase beta_ratio_cases[] = {
    {"tiny b", 0.5, 1e-17, 0.3, 1.230244009312153e-17, 0.99999999999999999},
    {"tiny a", 1e-17, 0.5, 0.3, 0.99999999999999998, 2.419870242671892e-17},
    {"both <= 1, power series", 0.5, 0.5, 0.3, 0.36901011956554538, 0.63098988043445462},
    {"both <= 1, complementary power series", 0.1, 0.5, 0.4, 0.82349483853665707, 0.17650516146334293},
    {"both <= 1, shift by 20 and large-a expansion", 0.05, 0.5, 0.2, 0.86867068031344623, 0.13132931968655377},
    {"min <= 1, b <= 1: power series", 5.0, 0.5, 0.3, 0.00069130338576297612, 0.99930869661423702},
    {"min <= 1, x >= 0.3: complementary power series", 0.5, 5.0, 0.4, 0.97267707979704138, 0.027322920202958617},
    {"min <= 1, x < 0.1: power series", 0.5, 5.0, 0.05, 0.51520878690160298, 0.48479121309839702},
    {"min <= 1, b > 15: large-a expansion", 0.5, 20.0, 0.2, 0.99701554700116567, 0.0029844529988343264},
    {"min <= 1, shift by 20 and large-a expansion", 0.5, 5.0, 0.2, 0.85507239459591959, 0.14492760540408041},
    {"x above 0.5 with min <= 1: arguments exchanged", 0.7, 3.0, 0.6, 0.96177113545792337, 0.038228864542076625},
    {"min > 1, b x <= 0.7: power series", 5.0, 3.0, 0.1, 0.00017650000000000005, 0.9998235},
    {"exchanged, shift by 29 and power series", 30.0, 5.0, 0.9, 0.75040828378787738, 0.24959171621212262},
    {"shift by 4 and large-a expansion", 30.0, 5.0, 0.8, 0.16186313601664219, 0.83813686398335781},
    {"shift by 1, shift by 20 and large-a expansion", 14.0, 2.0, 0.8, 0.1671257674219521, 0.8328742325780479},
    {"continued fraction, m <= 100", 50.0, 50.0, 0.5, 0.5, 0.5},
    {"continued fraction, lambda > 0.03 m", 200.0, 300.0, 0.3, 1.0496985243292947e-6, 0.99999895030147567},
    {"asymptotic expansion", 200.0, 200.0, 0.5, 0.5, 0.5},
    {"asymptotic expansion, unequal", 300.0, 250.0, 0.545, 0.49042890551148056, 0.50957109448851944},
    {"far tail", 1000.0, 1200.0, 0.3, 9.7129047340946825e-53, 1.0},
};

TEST(BetaRatio, BothTailsToFullAccuracyByMethod) {
    for (const auto& c : beta_ratio_cases) {
        SCOPED_TRACE(c.method);
        double w = -1.0, w1 = -1.0;
        std::int32_t ierr = -1;
        beta_ratio(c.a, c.b, c.x, 1.0 - c.x, w, w1, ierr);
        EXPECT_EQ(ierr, 0);
        expect_relative(w, c.w, 1e-13);
        expect_relative(w1, c.w1, 1e-13);
    }
}

// A tolerance that no pair of terms meets makes the expansion run its ten
// passes, up to the terms of order 21, and add them all.
TEST(BetaRatio, AsymptoticExpansionRunsAllItsTerms) {
    const double a = 300.0, b = 250.0, y = 1.0 - 0.545;
    const double lambda = (a + b) * y - b;
    expect_relative(beta_ratio_asymptotic(a, b, lambda, 0.0), 0.49042890551148056, 1e-13);
}

TEST(BetaRatio, ClosedForms) {
    for (const double x : {1e-9, 0.1, 0.37, 0.5, 0.9, 1.0 - 1e-9}) {
        double w = 0.0, w1 = 0.0;
        std::int32_t ierr = -1;
        beta_ratio(1.0, 1.0, x, 1.0 - x, w, w1, ierr);
        expect_relative(w, x, 1e-15);
        // I_x(a, 1) = x^a and I_x(1, b) = 1 - (1 - x)^b.
        beta_ratio(2.5, 1.0, x, 1.0 - x, w, w1, ierr);
        expect_relative(w, std::pow(x, 2.5), 1e-14);
        beta_ratio(1.0, 3.5, x, 1.0 - x, w, w1, ierr);
        expect_relative(w1, std::pow(1.0 - x, 3.5), 1e-14);
    }
}

TEST(BetaRatio, ExactCasesAndErrorCodes) {
    struct Case {
        const char* name;
        double a, b, x, y;
        std::int32_t ierr;
        double w, w1;
    };
    const Case cases[] = {
        {"x = 0", 2.0, 3.0, 0.0, 1.0, 0, 0.0, 1.0},
        {"y = 0", 2.0, 3.0, 1.0, 0.0, 0, 1.0, 0.0},
        {"a = 0", 0.0, 3.0, 0.4, 0.6, 0, 1.0, 0.0},
        {"b = 0", 2.0, 0.0, 0.4, 0.6, 0, 0.0, 1.0},
        {"both tiny", 1e-20, 1e-20, 0.3, 0.7, 0, 0.5, 0.5},
        {"a negative", -1.0, 3.0, 0.4, 0.6, 1, 0.0, 0.0},
        {"a = b = 0", 0.0, 0.0, 0.4, 0.6, 2, 0.0, 0.0},
        {"x outside [0, 1]", 2.0, 3.0, 1.2, -0.2, 3, 0.0, 0.0},
        {"y outside [0, 1]", 2.0, 3.0, 0.4, 1.2, 4, 0.0, 0.0},
        {"x + y beyond 3 eps of 1", 2.0, 3.0, 0.4, 0.6 + 1e-15, 5, 0.0, 0.0},
        {"x = 0 and a = 0", 0.0, 3.0, 0.0, 1.0, 6, 0.0, 0.0},
        {"y = 0 and b = 0", 2.0, 0.0, 1.0, 0.0, 7, 0.0, 0.0},
        {"a NaN", std::nan(""), 3.0, 0.4, 0.6, 1, 0.0, 0.0},
        {"b infinite", 2.0, HUGE_VAL, 0.4, 0.6, 1, 0.0, 0.0},
        {"x NaN", 2.0, 3.0, std::nan(""), 0.6, 3, 0.0, 0.0},
        {"y NaN", 2.0, 3.0, 0.4, std::nan(""), 4, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double w = -1.0, w1 = -1.0;
        std::int32_t ierr = -1;
        beta_ratio(c.a, c.b, c.x, c.y, w, w1, ierr);
        EXPECT_EQ(ierr, c.ierr);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(w1, c.w1);
    }
}

TEST(BetaRatio, PowerTermAroundTheModeAndAwayFromIt) {
    struct Case {
        double a, b, x, value;
    };
    // x^a y^b / B(a, b): the uniform form around the mode a/(a+b) for
    // a, b >= 8 (both orders of a and b), the direct forms below.
    const Case cases[] = {
        {10.0, 20.0, 0.3, 0.94374467374667373}, {20.0, 10.0, 0.7, 0.94374467374667398},
        {8.0, 9.0, 0.5, 0.7855224609375},       {0.5, 0.5, 0.2, 0.12732395447351627},
        {0.3, 3.0, 0.4, 0.073592608348116642},  {0.3, 20.0, 0.1, 0.049770582236586167},
        {2.0, 3.0, 0.9, 0.009719999999999994},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.x);
        expect_relative(beta_power_term(c.a, c.b, c.x, 1.0 - c.x), c.value, 1e-14);
        // The scaled form carries e^mu.
        expect_relative(beta_power_term_scaled(-30, c.a, c.b, c.x, 1.0 - c.x), std::exp(-30.0) * c.value, 1e-13);
    }
    EXPECT_EQ(beta_power_term(2.0, 3.0, 0.0, 1.0), 0.0);
    EXPECT_EQ(beta_power_term(2.0, 3.0, 1.0, 0.0), 0.0);
}

TEST(NoncentralF, PoissonMixtureAgainstItsSum) {
    struct Case {
        double f, dfn, dfd, pnonc, cum;
    };
    // The sums stop at terms below 1e-4 of the total. At f = 0.05 the
    // central term is below 1e-20 and the mass lies in the terms of fewer
    // degrees of freedom, which the sum must still reach.
    const Case cases[] = {
        {1.0, 3.0, 5.0, 1.0, 0.42618811865940962},      {2.5, 4.0, 10.0, 3.0, 0.70259263068866365},
        {0.5, 2.0, 2.0, 0.3, 0.30161247267865319},      {5.0, 10.0, 20.0, 20.0, 0.86470827827619319},
        {0.05, 1.0, 10.0, 20.0, 9.3440343833165368e-6},
    };
    for (const auto& c : cases) {
        double cum = -1.0, ccum = -1.0;
        cum_noncentral_f(c.f, c.dfn, c.dfd, c.pnonc, cum, ccum);
        EXPECT_NEAR(cum, c.cum, 1e-4 * c.cum) << c.f << " " << c.pnonc;
        EXPECT_NEAR(cum + ccum, 1.0, 1e-15);
    }
}

TEST(NoncentralF, CentralOnlyStrictlyBelowTheThreshold) {
    // The central F at f = 1.5 with 3 and 7 degrees of freedom: I_x(7/2, 3/2)
    // at x = 7/(7 + 4.5) is its upper tail.
    double w = 0.0, w1 = 0.0;
    std::int32_t ierr = 0;
    beta_ratio(3.5, 1.5, 7.0 / 11.5, 4.5 / 11.5, w, w1, ierr);
    double cum = -1.0, ccum = -1.0;
    cum_noncentral_f(1.5, 3.0, 7.0, 0.0, cum, ccum);
    EXPECT_DOUBLE_EQ(cum, w1);
    EXPECT_DOUBLE_EQ(ccum, w);
    // 1e-10 is not below the threshold: the mixture is summed, to the same
    // value within its tolerance.
    cum_noncentral_f(1.5, 3.0, 7.0, 1e-10, cum, ccum);
    EXPECT_NEAR(cum, w1, 1e-4);
    cum_noncentral_f(0.0, 3.0, 7.0, 2.0, cum, ccum);
    EXPECT_EQ(cum, 0.0);
    EXPECT_EQ(ccum, 1.0);
}

// NaN, or infinite degrees of freedom (whose limits are other distributions),
// give NaN at once; an infinite noncentrality moves the whole mass to
// infinity, an infinite point takes all of it.
TEST(NoncentralF, NanAndInfiniteArgumentsReturnAtOnce) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        double f, dfn, dfd, pnonc, cum;
    };
    const Case cases[] = {
        {nan, 3.0, 7.0, 2.0, nan}, {1.5, inf, 7.0, 2.0, nan}, {1.5, 3.0, inf, 2.0, nan},
        {1.5, 3.0, 7.0, nan, nan}, {1.5, 3.0, 7.0, inf, 0.0}, {inf, 3.0, 7.0, 2.0, 1.0},
    };
    for (const auto& c : cases) {
        double cum = -1.0, ccum = -1.0;
        cum_noncentral_f(c.f, c.dfn, c.dfd, c.pnonc, cum, ccum);
        SCOPED_TRACE(::testing::Message() << c.f << " " << c.dfn << " " << c.dfd << " " << c.pnonc);
        if (std::isnan(c.cum)) {
            EXPECT_TRUE(std::isnan(cum) && std::isnan(ccum));
        } else {
            EXPECT_EQ(cum, c.cum);
            EXPECT_EQ(ccum, 1.0 - c.cum);
        }
    }
}

}  // namespace
}  // namespace tallix::random
