// The distribution-function drivers: argument checks and status codes,
// inversion of every distribution for every sought quantity, and the answers
// that would be infinite, zero or undefined.
#include "random/cdf.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "random/cumulative.h"
#include "support/testing.h"

namespace tallix::random {
namespace {

// Arguments of a driver call in its order: p, q, then the middle arguments.
using Args = std::array<double, 6>;

struct Driver {
    const char* name;
    std::int32_t largest_which;
    std::function<void(std::int32_t, Args&, std::int32_t&, double&)> call;
    // The argument index each which = 2, 3, ... computes.
    std::vector<std::size_t> sought;
};

const std::vector<Driver>& drivers() {
    static const std::vector<Driver> table = {
        {"beta",
         4,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) {
             cdf_beta(w, a[0], a[1], a[2], a[3], a[4], a[5], s, b);
         },
         {2, 4, 5}},
        {"binomial",
         4,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) {
             cdf_binomial(w, a[0], a[1], a[2], a[3], a[4], a[5], s, b);
         },
         {2, 3, 4}},
        {"chi-square",
         3,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) { cdf_chisquare(w, a[0], a[1], a[2], a[3], s, b); },
         {2, 3}},
        {"noncentral chi-square",
         4,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) {
             cdf_noncentral_chisquare(w, a[0], a[1], a[2], a[3], a[4], s, b);
         },
         {2, 3, 4}},
        {"F",
         4,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) { cdf_f(w, a[0], a[1], a[2], a[3], a[4], s, b); },
         {2, 3, 4}},
        {"noncentral F",
         5,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) {
             cdf_noncentral_f(w, a[0], a[1], a[2], a[3], a[4], a[5], s, b);
         },
         {2, 3, 4, 5}},
        {"gamma",
         4,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) { cdf_gamma(w, a[0], a[1], a[2], a[3], a[4], s, b); },
         {2, 3, 4}},
        {"negative binomial",
         4,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) {
             cdf_negative_binomial(w, a[0], a[1], a[2], a[3], a[4], a[5], s, b);
         },
         {2, 3, 4}},
        {"normal",
         4,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) { cdf_normal(w, a[0], a[1], a[2], a[3], a[4], s, b); },
         {2, 3, 4}},
        {"Poisson",
         3,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) { cdf_poisson(w, a[0], a[1], a[2], a[3], s, b); },
         {2, 3}},
        {"t",
         3,
         [](std::int32_t w, Args& a, std::int32_t& s, double& b) { cdf_t(w, a[0], a[1], a[2], a[3], s, b); },
         {2, 3}},
    };
    return table;
}

const Driver& driver(const std::string& name) {
    for (const auto& d : drivers())
        if (name == d.name) return d;
    throw std::invalid_argument(name);
}

struct Outcome {
    std::int32_t status;
    double bound;
};

Outcome run(const std::string& name, std::int32_t which, Args& args) {
    Outcome o{-99, -99.0};
    driver(name).call(which, args, o.status, o.bound);
    return o;
}

TEST(CdfDrivers, WhichOutOfRange) {
    for (const auto& d : drivers()) {
        SCOPED_TRACE(d.name);
        Args args{0.5, 0.5, 1.0, 1.0, 0.5, 0.5};
        Outcome o{};
        d.call(0, args, o.status, o.bound);
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.bound, 1.0);
        d.call(d.largest_which + 1, args, o.status, o.bound);
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.bound, d.largest_which);
    }
}

struct CheckCase {
    const char* driver;
    std::int32_t which;
    Args args;
    std::int32_t status;
    double bound;
};

// The first failing check decides: which, p and q (unless which = 1), the
// other arguments in order (skipping the sought one), then the sums.
TEST(CdfDrivers, ArgumentChecksInOrder) {
    const CheckCase cases[] = {
        {"beta", 2, {-0.1, 0.5, 0.3, 0.7, 2, 3}, -2, 0.0},
        {"beta", 2, {0.5, 1.5, 0.3, 0.7, 2, 3}, -3, 1.0},
        {"beta", 3, {0.5, 0.5, 1.3, 0.7, 2, 3}, -4, 1.0},
        {"beta", 3, {0.5, 0.5, 0.3, -0.7, 2, 3}, -5, 0.0},
        {"beta", 4, {0.5, 0.5, 0.3, 0.7, 0, 3}, -6, 0.0},
        {"beta", 3, {0.5, 0.5, 0.3, 0.7, 2, -3}, -7, 0.0},
        {"beta", 2, {0.3, 0.6, 0.3, 0.7, 2, 3}, 3, 1.0},
        {"beta", 3, {0.5, 0.5, 0.3, 0.8, 2, 3}, 4, 1.0},
        {"beta", 2, {0.5, 0.5, 5.0, -5.0, 2, 3}, 0, -99.0},         // x, y sought: not checked
        {"binomial", 2, {0.5, 0.5, -1.0, 0.0, 0.3, 0.7}, -5, 0.0},  // n before s
        {"binomial", 1, {0.5, 0.5, -1.0, 10.0, 0.3, 0.7}, -4, 0.0},
        {"binomial", 1, {0.5, 0.5, 11.0, 10.0, 0.3, 0.7}, -4, 10.0},
        {"binomial", 3, {0.5, 0.5, 11.0, 10.0, 0.3, 0.7}, 0, -99.0},  // n sought: s > n allowed
        {"binomial", 1, {0.5, 0.5, 3.0, 10.0, 1.3, 0.7}, -6, 1.0},
        {"binomial", 1, {0.5, 0.5, 3.0, 10.0, 0.3, 0.8}, 4, 1.0},
        {"binomial", 2, {0.5, 0.0, 3.0, 10.0, 0.3, 0.7}, 3, 1.0},  // q = 0 accepted, then the sum
        {"chi-square", 2, {0.5, 0.0, 1.0, 2.0}, -3, 0.0},
        {"chi-square", 1, {0.5, 0.5, -1.0, 2.0}, -4, 0.0},
        {"chi-square", 1, {0.5, 0.5, 1.0, 0.0}, -5, 0.0},
        {"chi-square", 2, {0.3, 0.6, 1.0, 2.0}, 3, 1.0},
        {"chi-square", 2, {-0.3, 0.6, 1.0, 2.0}, -2, 0.0},
        {"noncentral chi-square", 2, {1.0, 0.0, 1.0, 2.0, 1.0}, -2, 0.9999999999999999},
        {"noncentral chi-square", 2, {0.3, 7.0, 1.0, 2.0, 1.0}, 0, -99.0},  // q is not looked at
        {"noncentral chi-square", 1, {0.3, 0.7, 1.0, 2.0, -1.0}, -6, 0.0},
        {"F", 2, {0.5, 0.0, 1.0, 2.0, 3.0}, -3, 0.0},
        {"F", 1, {0.5, 0.5, 1.0, 2.0, 0.0}, -6, 0.0},
        {"noncentral F", 1, {0.5, 0.5, 1.0, 2.0, 3.0, -1.0}, -7, 0.0},
        {"gamma", 2, {0.5, 0.0, 1.0, 2.0, 3.0}, -3, 0.0},
        {"gamma", 1, {0.5, 0.5, 1.0, 2.0, 0.0}, -6, 0.0},
        {"negative binomial", 2, {0.5, 0.0, 1.0, 2.0, 0.3, 0.7}, -3, 0.0},
        {"negative binomial", 1, {0.5, 0.5, 1.0, -2.0, 0.3, 0.7}, -5, 0.0},
        {"negative binomial", 1, {0.5, 0.5, 1.0, 2.0, 0.3, -0.7}, -7, 0.0},
        {"normal", 2, {0.0, 1.0, 1.0, 2.0, 3.0}, -2, 0.0},
        {"normal", 2, {0.5, 0.0, 1.0, 2.0, 3.0}, -3, 0.0},
        {"normal", 2, {0.3, 0.6, 1.0, 2.0, -3.0}, 3, 1.0},  // the sum before sd
        {"normal", 2, {0.3, 0.7, 1.0, 2.0, -3.0}, -6, 0.0},
        {"normal", 1, {0.0, 0.0, 1.0, 2.0, 0.0}, -6, 0.0},
        {"Poisson", 2, {0.5, 0.0, 1.0, 2.0}, -3, 0.0},
        {"Poisson", 1, {0.5, 0.5, 1.0, -2.0}, -5, 0.0},
        {"t", 2, {0.0, 1.0, 1.0, 2.0}, -2, 0.0},
        {"t", 2, {0.5, 0.0, 1.0, 2.0}, -3, 0.0},
        {"t", 1, {0.5, 0.5, 1.0, 0.0}, -5, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.driver << " which " << c.which);
        Args args = c.args;
        const Outcome o = run(c.driver, c.which, args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.bound, c.bound);
    }
}

struct InversionCase {
    const char* driver;
    Args args;  // the true point and parameters; p and q are computed first
};

// For every driver and every sought quantity: compute p and q at the true
// arguments, then recover each argument from the others. The cases lie where
// the distribution function is monotone in each parameter over the whole
// search range (the searches assume it).
TEST(CdfDrivers, EveryQuantityIsRecoveredFromTheOthers) {
    const InversionCase cases[] = {
        {"beta", {0, 0, 0.35, 0.65, 2.5, 4.0}},
        {"beta", {0, 0, 0.9, 0.09999999999999998, 0.7, 3.0}},  // upper tail smaller
        {"binomial", {0, 0, 3.0, 10.0, 0.3, 0.7}},
        {"binomial", {0, 0, 7.0, 10.0, 0.3, 0.7}},
        {"chi-square", {0, 0, 3.5, 2.5}},
        {"chi-square", {0, 0, 40.0, 7.0}},
        {"noncentral chi-square", {0, 0, 6.0, 3.0, 2.5}},
        {"F", {0, 0, 0.5, 4.0, 10.0}},
        {"noncentral F", {0, 0, 3.0, 4.0, 10.0, 3.0}},
        {"gamma", {0, 0, 2.0, 3.2, 1.5}},
        {"gamma", {0, 0, 30.0, 3.2, 0.5}},
        {"negative binomial", {0, 0, 4.0, 3.0, 0.4, 0.6}},
        {"normal", {0, 0, 1.3, 0.5, 2.0}},
        {"normal", {0, 0, -3.0, 0.5, 2.0}},
        {"Poisson", {0, 0, 3.0, 2.5}},
        {"Poisson", {0, 0, 10.0, 2.5}},
        {"t", {0, 0, -1.5, 4.0}},
        {"t", {0, 0, 2.0, 7.5}},
    };
    for (const auto& c : cases) {
        const Driver& d = driver(c.driver);
        Args truth = c.args;
        Outcome o = run(c.driver, 1, truth);
        ASSERT_EQ(o.status, 0) << c.driver;
        for (std::int32_t which = 2; which <= d.largest_which; ++which) {
            const std::size_t k = d.sought[static_cast<std::size_t>(which - 2)];
            SCOPED_TRACE(::testing::Message() << c.driver << " which " << which << " true " << truth[k]);
            Args args = truth;
            args[k] = -12345.0;
            if (std::string(c.driver) == "beta" && which == 2) args[3] = -12345.0;
            o = run(c.driver, which, args);
            EXPECT_EQ(o.status, 0);
            // Searches end at a relative bracket of 1e-8 on the sought value.
            EXPECT_NEAR(args[k], truth[k], 1e-6 * std::abs(truth[k]));
        }
    }
}

TEST(CdfDrivers, ChiSquarePValuesAsQualityControlTakesThem) {
    struct Case {
        double x, df, q;
    };
    // df 2: q = e^(-x/2); df 1: q = erfc(sqrt(x/2)).
    const Case cases[] = {{0.0, 2.0, 1.0},
                          {3.0, 2.0, std::exp(-1.5)},
                          {40.0, 2.0, std::exp(-20.0)},
                          {3.841458820694124, 1.0, 0.05},
                          {12.0, 1.0, std::erfc(std::sqrt(6.0))}};
    for (const auto& c : cases) {
        double p = -1.0, q = -1.0, x = c.x, df = c.df, bound = 0.0;
        std::int32_t status = -1;
        cdf_chisquare(1, p, q, x, df, status, bound);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(q, c.q, 1e-14 * c.q) << c.x;
        if (c.x == 0.0) {
            EXPECT_EQ(p, 0.0);
        }
    }
}

TEST(CdfDrivers, NormalAndTQuantiles) {
    Args a{0.5, 0.5, 0.0, 3.0, 2.0};
    EXPECT_EQ(run("normal", 2, a).status, 0);
    EXPECT_NEAR(a[2], 3.0, 1e-15);
    a = {0.975, 0.025, 0.0, 3.0, 2.0};
    run("normal", 2, a);
    EXPECT_NEAR(a[2], 3.0 + 1.959963984540054 * 2.0, 1e-12);
    Args t{0.975, 0.025, 0.0, 1.0e6};
    EXPECT_EQ(run("t", 2, t).status, 0);
    EXPECT_NEAR(t[2], 1.9599663, 1e-6);
    // The Cornish-Fisher start alone is close to the quantile for large df.
    EXPECT_NEAR(t_start_value(0.975, 0.025, 1.0e6), 1.9599663, 1e-6);
    EXPECT_NEAR(t_start_value(0.025, 0.975, 1.0e6), -1.9599663, 1e-6);
}

TEST(CdfDrivers, SearchesEndingAtTheirLimits) {
    struct Case {
        const char* driver;
        std::int32_t which;
        Args args;
        std::int32_t status;
        double bound;
    };
    const Case cases[] = {
        // The noncentrality that puts the median at 1e5 lies beyond 1e4.
        {"noncentral chi-square", 4, {0.5, 0.5, 1.0e5, 1.0, 0.0}, 2, 1.0e4},
        // P(T <= 1.96) stays below 0.975 for every df.
        {"t", 3, {0.99, 0.01, 1.96, 0.0}, 2, 1.0e10},
        // P(T <= 1.96) stays above 0.5 for every df.
        {"t", 3, {0.4, 0.6, 1.96, 0.0}, 1, 1.0e-300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.driver << " which " << c.which);
        Args args = c.args;
        const Outcome o = run(c.driver, c.which, args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.bound, c.bound);
    }
}

// A search for s in [0, n] must start inside the interval, also for n < 5.
TEST(CdfDrivers, BinomialCountSearchForFewTrials) {
    for (const double n : {1.0, 3.0, 4.5}) {
        SCOPED_TRACE(n);
        Args truth{0, 0, std::min(1.0, n - 0.5), n, 0.4, 0.6};
        run("binomial", 1, truth);
        Args args = truth;
        args[2] = -1.0;
        const Outcome o = run("binomial", 2, args);
        EXPECT_EQ(o.status, 0);
        EXPECT_NEAR(args[2], truth[2], 1e-6);
    }
}

// Inversions whose quotient would be infinite, zero or undefined leave the
// sought argument as it was and report a status.
TEST(CdfDrivers, QuotientsThatAreNotFinitePositiveNumbers) {
    struct Case {
        const char* name;
        const char* driver;
        std::int32_t which;
        Args args;
        std::int32_t status;
        double bound;
        std::size_t sought;
    };
    const Case cases[] = {
        {"gamma scale at x = 0", "gamma", 4, {0.3, 0.7, 0.0, 2.0, 5.0}, -4, 0.0, 4},
        {"gamma scale at p = 0", "gamma", 4, {0.0, 1.0, 3.0, 2.0, 5.0}, 1, 0.0, 4},
        {"gamma scale overflowing", "gamma", 4, {0.999, 0.001, 1.0e-310, 2.0, 5.0}, 2, DBL_MAX, 4},
        {"gamma point overflowing", "gamma", 2, {0.999, 0.001, 7.0, 2.0, 1.0e-308}, 2, DBL_MAX, 2},
        {"normal sd at p = 0.5", "normal", 4, {0.5, 0.5, 4.0, 1.0, 7.0}, -2, 0.5, 4},
        {"normal sd negative", "normal", 4, {0.9, 0.1, 0.0, 1.0, 7.0}, 1, 0.0, 4},
        {"normal sd at x = mean", "normal", 4, {0.9, 0.1, 1.0, 1.0, 7.0}, 1, 0.0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.args;
        const Outcome o = run(c.driver, c.which, args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.bound, c.bound);
        EXPECT_EQ(args[c.sought], c.args[c.sought]);
    }
}

// The incomplete gamma ratio fails for x extremely close to an extremely
// large shape; the chi-square and gamma drivers report it.
TEST(CdfDrivers, FailedGammaRatioIsReported) {
    Args chi{0, 0, 2.0e30, 2.0e30};
    EXPECT_EQ(run("chi-square", 1, chi).status, 10);
    EXPECT_EQ(chi[0], 2.0);
    Args gam{0, 0, 1.0e30, 1.0e30, 1.0};
    EXPECT_EQ(run("gamma", 1, gam).status, 10);
    EXPECT_EQ(gam[0], 2.0);
}

// Every argument refuses NaN and the infinities with its own status, so that
// no search or sum starts on them; only the df of t may be +infinity (the
// normal distribution).
TEST(CdfDrivers, NanAndInfiniteArgumentsGetTheirStatus) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    struct valid_call {
        const char* driver;
        Args args;
        std::size_t middle;  // middle arguments after p and q
    };
    const valid_call calls[] = {
        {"beta", {0, 0, 0.3, 0.7, 2, 3}, 4},
        {"binomial", {0, 0, 3, 10, 0.3, 0.7}, 4},
        {"chi-square", {0, 0, 1, 2}, 2},
        {"noncentral chi-square", {0, 0, 1, 2, 1}, 3},
        {"F", {0, 0, 1, 2, 3}, 3},
        {"noncentral F", {0, 0, 1, 2, 3, 1}, 4},
        {"gamma", {0, 0, 1, 2, 3}, 3},
        {"negative binomial", {0, 0, 1, 2, 0.3, 0.7}, 4},
        {"normal", {0, 0, 1, 2, 3}, 3},
        {"Poisson", {0, 0, 1, 2}, 2},
        {"t", {0, 0, 1, 2}, 2},
    };
    const auto accepted = [](const std::string& driver, std::size_t at, double v) {
        return driver == "t" && at == 3 && v == inf;
    };
    for (const valid_call& c : calls) {
        for (std::size_t at = 2; at < 2 + c.middle; ++at) {
            for (const double v : {nan, inf, -inf}) {
                SCOPED_TRACE(::testing::Message() << c.driver << " argument " << at << " = " << v);
                Args args = c.args;
                args[at] = v;
                const Outcome o = run(c.driver, 1, args);
                EXPECT_EQ(o.status, accepted(c.driver, at, v) ? 0 : -static_cast<std::int32_t>(at + 2));
            }
        }
    }
    // The t distribution with infinite df is the normal one.
    Args t{0, 0, 2.0, inf};
    EXPECT_EQ(run("t", 1, t).status, 0);
    EXPECT_NEAR(t[0], 0.9772498680518208, 1e-15);
    EXPECT_NEAR(t[1], 0.02275013194817922, 1e-16);
}

// With a tiny df the Cornish-Fisher expansion overflows; the search for t
// still starts inside its limits and ends.
TEST(CdfDrivers, TQuantileForTinyDegreesOfFreedom) {
    for (const double p : {0.5, 0.9}) {
        Args t{p, 1.0 - p, 0.0, 1.0e-100};
        const Outcome o = run("t", 2, t);
        EXPECT_TRUE(o.status == 0 || o.status == 1 || o.status == 2) << o.status;
        EXPECT_FALSE(std::isnan(t[2]));
    }
}

// Each driver searches on a search of its own: quantiles inverted on many
// threads at once are those of one thread.
TEST(CdfDrivers, SearchesFromManyThreadsAtOnce) {
    constexpr int count = 64;
    std::vector<double> alone(count), together(count);
    const auto quantile = [](int k) {
        Args f{0.01 + 0.015 * k, 0.99 - 0.015 * k, 0.0, 3.0, 7.0};
        run("F", 2, f);
        return f[2];
    };
    for (int k = 0; k < count; ++k) alone[k] = quantile(k);
#pragma omp parallel for num_threads(4) schedule(static, 1)
    for (int k = 0; k < count; ++k) together[k] = quantile(k);
    EXPECT_EQ(together, alone);
}

}  // namespace
}  // namespace tallix::random
