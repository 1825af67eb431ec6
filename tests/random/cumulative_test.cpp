// The eight stand-alone distribution functions: values against mpmath 1.2.1
// at 50 digits (betainc, gammainc, sums of the probability functions,
// quadrature of the t density), run once; the degenerate arguments and the
// marks of rejected ones.
#include "random/cumulative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tallix::random {
namespace {

// Pairs a label with a call that writes the lower tail into its first reference and the upper tail
// into its second, plus the two expected tails; both tests below share it.
struct Case {
    const char* name;
    // Each lambda fixes the distribution's own arguments, so the loops need only pass p and q.
    std::function<void(double&, double&)> call;
    double p, q;
};

// Checks both tails of each distribution against reference values, comparing the upper tail on its
// own rather than as 1 - p.
TEST(Cumulative, BothTailsOfEachDistribution) {
    const Case cases[] = {
        {"beta(2, 3) at 0.4", [](double& p, double& q) { cum_beta(0.4, 0.6, 2.0, 3.0, p, q); }, 0.5248, 0.4752},
        {"binomial: at most 3 of 10 at 0.3", [](double& p, double& q) { cum_binomial(3.0, 10.0, 0.3, 0.7, p, q); },
         0.6496107184, 0.3503892816},
        {"chi-square(1) at 3.84", [](double& p, double& q) { cum_chisquare(3.84, 1.0, p, q); }, 0.9499564787512949,
         0.050043521248705103},
        {"chi-square(2) at 200", [](double& p, double& q) { cum_chisquare(200.0, 2.0, p, q); }, 1.0,
         3.720075976020836e-44},
        {"chi-square(7) at 0.5", [](double& p, double& q) { cum_chisquare(0.5, 7.0, p, q); }, 0.00055351860957503451,
         0.99944648139042497},
        {"F(4, 10) at 2.5", [](double& p, double& q) { cum_f(2.5, 4.0, 10.0, p, q); }, 0.890625, 0.109375},
        {"gamma(3.2) at 2.5", [](double& p, double& q) { cum_gamma(2.5, 3.2, p, q); }, 0.40782930453091605,
         0.59217069546908395},
        {"negative binomial: at most 4 failures before the 3rd success at 0.4",
         [](double& p, double& q) { cum_negative_binomial(4.0, 3.0, 0.4, 0.6, p, q); }, 0.580096, 0.419904},
        {"Poisson(2.5): at most 3", [](double& p, double& q) { cum_poisson(3.0, 2.5, p, q); }, 0.75757613313306596,
         0.24242386686693404},
        {"t(4) at -1.5", [](double& p, double& q) { cum_t(-1.5, 4.0, p, q); }, 0.104, 0.896},
        {"t(7.5) at 2", [](double& p, double& q) { cum_t(2.0, 7.5, p, q); }, 0.95855150235091684, 0.041448497649083156},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1, outside [0, 1], makes any tail the function never writes fail the check.
        double p = -1.0, q = -1.0;
        c.call(p, q);
        // The tolerance is relative: for chi-square(2) at 200, q is 3.72e-44, so it must match to
        // about 3.7e-58, which a q formed as 1 - p = 0 could not; where p is 1.0 the bound is
        // 1e-14.
        EXPECT_NEAR(p, c.p, 1e-14 * c.p);
        EXPECT_NEAR(q, c.q, 1e-14 * c.q);
    }
}

// Degenerate arguments have exact answers, and rejected ones leave a mark: in the cases here that
// mark is 2.0 in one output while the other keeps what it held.
TEST(Cumulative, DegenerateArgumentsAndRejectionMarks) {
    // Negative, so it matches no probability and no mark of 2.0; a case expecting it asserts that
    // the output was not written.
    const double unset = -7.0;  // what a result left unwritten keeps
    // Boundary points such as x = 0, pr = 0 or lambda = 0 put all the mass in one tail, giving
    // exactly 0 and 1.
    const Case cases[] = {
        {"t at 0", [](double& p, double& q) { cum_t(0.0, 3.0, p, q); }, 0.5, 0.5},
        {"binomial with s >= n", [](double& p, double& q) { cum_binomial(10.0, 10.0, 0.3, 0.7, p, q); }, 1.0, 0.0},
        {"binomial with pr = 0", [](double& p, double& q) { cum_binomial(3.0, 10.0, 0.0, 1.0, p, q); }, 1.0, 0.0},
        {"binomial with pr = 1", [](double& p, double& q) { cum_binomial(3.0, 10.0, 1.0, 0.0, p, q); }, 0.0, 1.0},
        {"chi-square at 0, negative df", [](double& p, double& q) { cum_chisquare(0.0, -3.0, p, q); }, 0.0, 1.0},
        {"chi-square with df < 0", [](double& p, double& q) { cum_chisquare(2.0, -3.0, p, q); }, 2.0, unset},
        {"chi-square with df = 0", [](double& p, double& q) { cum_chisquare(2.0, 0.0, p, q); }, 1.0, 0.0},
        {"Poisson with lambda = 0", [](double& p, double& q) { cum_poisson(3.0, 0.0, p, q); }, 1.0, 0.0},
        {"Poisson with s = -1", [](double& p, double& q) { cum_poisson(-1.0, 2.0, p, q); }, 0.0, 1.0},
        {"Poisson with s < -1", [](double& p, double& q) { cum_poisson(-3.0, 2.0, p, q); }, unset, 2.0},
        {"F at 0", [](double& p, double& q) { cum_f(0.0, 3.0, 4.0, p, q); }, 0.0, 1.0},
        {"F with dfn = 0", [](double& p, double& q) { cum_f(2.0, 0.0, 4.0, p, q); }, 0.0, 0.0},
        {"F with dfd = 0", [](double& p, double& q) { cum_f(2.0, 3.0, 0.0, p, q); }, 0.0, 0.0},
        {"beta with x + y far from 1", [](double& p, double& q) { cum_beta(0.3, 0.8, 2.0, 3.0, p, q); }, 0.0, 0.0},
        {"beta with a = 0", [](double& p, double& q) { cum_beta(0.3, 0.7, 0.0, 3.0, p, q); }, 1.0, 0.0},
        {"beta at x = 0", [](double& p, double& q) { cum_beta(0.0, 1.0, 2.0, 3.0, p, q); }, 0.0, 1.0},
        {"beta at y = 0", [](double& p, double& q) { cum_beta(1.0, 0.0, 2.0, 3.0, p, q); }, 1.0, 0.0},
        {"negative binomial with pr = 0", [](double& p, double& q) { cum_negative_binomial(4.0, 3.0, 0.0, 1.0, p, q); },
         0.0, 1.0},
        {"negative binomial with pr = 1", [](double& p, double& q) { cum_negative_binomial(4.0, 3.0, 1.0, 0.0, p, q); },
         1.0, 0.0},
        {"gamma at 0", [](double& p, double& q) { cum_gamma(0.0, 2.0, p, q); }, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double p = unset, q = unset;
        c.call(p, q);
        // Exact comparison: every expected value is 0, 1, 0.5, the mark 2.0 or the sentinel, so no
        // rounding is allowed.
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(q, c.q);
    }
}

}  // namespace
}  // namespace tallix::random
