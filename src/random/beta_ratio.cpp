// The choice among the evaluation methods of the incomplete beta ratio by the
// region of (a, b, x) (DiDonato and Morris 1992, Algorithm 708).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "random/beta_ratio.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

// The arguments a method works on; after a swap they are (b, a, y, x) and
// the two results are exchanged at the end.
struct beta_args {
    double a0, b0, x0, y0;
    // Set only by the swap lambda in beta_ratio, and tells beta_ratio to exchange w and w1 before
    // returning.
    bool swapped = false;
};

// min(a, b) <= 1: w and w1 on the (possibly swapped) arguments.
void beta_small_min(beta_args& g, double eps, double& w, double& w1) {
    const double a0 = g.a0, x0 = g.x0, y0 = g.y0;
    // Not const, because shifted_expansion raises b0 by 20 before the large-a expansion is
    // evaluated at the new b0.
    double b0 = g.b0;
    const auto power = [&] {
        w = beta_ratio_power_series(a0, b0, x0, eps);
        w1 = 0.5 + (0.5 - w);
    };
    const auto complementary_power = [&] {
        w1 = beta_ratio_power_series(b0, a0, y0, eps);
        w = 0.5 + (0.5 - w1);
    };
    // The expansion's error flag is not examined; when the expansion cannot add, w1 keeps the
    // value set before the call.
    std::int32_t ignored = 0;
    const auto expansion = [&] {
        beta_ratio_large_a(b0, a0, y0, x0, w1, 15.0 * eps, ignored);
        w = 0.5 + (0.5 - w1);
    };
    // First w1 = I_y(b0, a0) - I_y(b0 + 20, a0) from the shift, then the large-a expansion at b0 +
    // 20 adds the remaining I_y(b0 + 20, a0) onto w1.
    const auto shifted_expansion = [&] {
        w1 = beta_ratio_shift(b0, a0, y0, x0, 20, eps);
        b0 += 20.0;
        expansion();
    };
    // The tiny-b and tiny-a series are tested first; their thresholds are relative to eps, so they
    // catch parameters the other branches cannot handle.
    if (b0 < std::min(eps, eps * a0)) {
        w = beta_ratio_small_b(a0, b0, x0, eps);
        w1 = 0.5 + (0.5 - w);
    } else if (a0 < std::min(eps, eps * b0) && b0 * x0 <= 1.0) {
        w1 = beta_ratio_small_a(a0, b0, x0, eps);
        w = 0.5 + (0.5 - w1);
    } else if (std::max(a0, b0) <= 1.0) {
        // With a0 = 0.1, b0 = 0.5, x0 = 0.2: a0 is below min(0.2, 0.5), but 0.2^0.1 ≈ 0.851 <=
        // 0.9, so the power series is used.
        if (a0 >= std::min(0.2, b0) || std::pow(x0, a0) <= 0.9)
            power();
        else if (x0 >= 0.3)
            complementary_power();
        else
            shifted_expansion();
    } else if (b0 <= 1.0) {
        power();
    } else if (x0 >= 0.3) {
        complementary_power();
    } else if (x0 < 0.1 && std::pow(x0 * b0, a0) <= 0.7) {
        power();
    } else if (b0 > 15.0) {
        // w1 starts at zero because beta_ratio_large_a adds its result onto it.
        w1 = 0.0;
        expansion();
    } else {
        shifted_expansion();
    }
}

// min(a, b) > 1.
void beta_large_min(beta_args& g, double lambda, double eps, double& w, double& w1) {
    // a0 is mutable for the same reason as b0 in beta_small_min: it is raised by 20 before the
    // large-a expansion.
    double a0 = g.a0, b0 = g.b0;
    const double x0 = g.x0, y0 = g.y0;
    if (b0 < 40.0) {
        if (b0 * x0 <= 0.7) {
            w = beta_ratio_power_series(a0, b0, x0, eps);
            w1 = 0.5 + (0.5 - w);
            return;
        }
        // Shift b down to (0, 1], then the power series or the large-a expansion.
        auto n = static_cast<std::int32_t>(b0);
        b0 -= n;
        if (b0 == 0.0) {
            n -= 1;
            b0 = 1.0;
        }
        w = beta_ratio_shift(b0, a0, y0, x0, n, eps);
        if (x0 <= 0.7) {
            w += beta_ratio_power_series(a0, b0, x0, eps);
        } else {
            if (a0 <= 15.0) {
                w += beta_ratio_shift(a0, b0, x0, y0, 20, eps);
                a0 += 20.0;
            }
            std::int32_t ignored = 0;
            beta_ratio_large_a(a0, b0, x0, y0, w, 15.0 * eps, ignored);
        }
        w1 = 0.5 + (0.5 - w);
        return;
    }
    // m is min(a, b). Both parameters above 100 with a small lambda use the asymptotic expansion.
    // For example, a = b = 200 with lambda = 5 <= 6 takes that branch; otherwise the continued
    // fraction is used.
    const double m = a0 > b0 ? b0 : a0;
    if (m <= 100.0 || lambda > 0.03 * m) {
        w = beta_ratio_continued_fraction(a0, b0, x0, y0, lambda, 15.0 * eps);
    } else {
        w = beta_ratio_asymptotic(a0, b0, lambda, 100.0 * eps);
    }
    w1 = 0.5 + (0.5 - w);
}

}  // namespace

void beta_ratio(double a, double b, double x, double y, double& w, double& w1, std::int32_t& ierr) {
    const double eps_machine = real_machine_constant(1);
    w = 0.0;
    w1 = 0.0;
    // Every test is written so that NaN fails it.
    if (!(a >= 0.0 && a <= DBL_MAX) || !(b >= 0.0 && b <= DBL_MAX)) {
        ierr = 1;
        return;
    }
    if (a == 0.0 && b == 0.0) {
        ierr = 2;
        return;
    }
    if (!(x >= 0.0 && x <= 1.0)) {
        ierr = 3;
        return;
    }
    if (!(y >= 0.0 && y <= 1.0)) {
        ierr = 4;
        return;
    }
    // Requires x + y = 1 to within three machine epsilons, grouped as ((x + y) - 0.5) - 0.5.
    if (std::abs(((x + y) - 0.5) - 0.5) > 3.0 * eps_machine) {
        ierr = 5;
        return;
    }
    ierr = 0;
    // The endpoints are exact: x = 0 gives I = 0, so w1 = 1, and y = 0 gives I = 1. They are
    // undefined only when the parameter on that side is also zero.
    if (x == 0.0) {
        if (a == 0.0)
            ierr = 6;
        else
            w1 = 1.0;
        return;
    }
    if (y == 0.0) {
        if (b == 0.0)
            ierr = 7;
        else
            w = 1.0;
        return;
    }
    if (a == 0.0) {
        w = 1.0;
        return;
    }
    if (b == 0.0) {
        w1 = 1.0;
        return;
    }
    const double eps = std::max(eps_machine, 1.0e-15);
    // With both parameters below 1e-3 * eps the result no longer depends on x. For example, a =
    // 1e-20 and b = 3e-20 give w = 0.75 and w1 = 0.25.
    if (std::max(a, b) < 1.0e-3 * eps) {
        w = b / (a + b);
        w1 = a / (a + b);
        return;
    }
    beta_args g{a, b, x, y};
    const auto swap = [&] { g = beta_args{b, a, y, x, true}; };
    // With min(a, b) <= 1, the case x > 0.5 is swapped so the series see x0 <= 0.5. Otherwise
    // lambda < 0 exactly when x > a/(a + b), in both of its forms, and after the swap |lambda| is
    // that expression for the swapped arguments.
    if (std::min(a, b) <= 1.0) {
        if (x > 0.5) swap();
        beta_small_min(g, eps, w, w1);
    } else {
        double lambda = a > b ? (a + b) * y - b : a - (a + b) * x;
        if (lambda < 0.0) {
            swap();
            lambda = std::abs(lambda);
        }
        beta_large_min(g, lambda, eps, w, w1);
    }
    // A swapped run computed I_y(b, a) = 1 - I_x(a, b), so the two results trade places.
    if (g.swapped) std::swap(w, w1);
}

}  // namespace tallix::random
