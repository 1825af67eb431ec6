// The inverse of the incomplete gamma ratio in x (DiDonato and Morris 1986,
// Algorithm 654): a starting approximation by the region of (a, p), then
// Schroder iterations on P (or on Q in the upper tail).
#include <algorithm>
#include <cmath>

#include "random/gamma_ratio.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

// Euler's constant; the two small-a starts use exp(-(b + gri_euler)) and exp(-(q/a + gri_euler)).
constexpr double gri_euler = 0.577215664901533;

// The series start for small b = q Gamma(a+1)/a (and large y): y + c1 +
// c2/y + c3/y^2 + c4/y^3 + c5/y^4 with s = 1 - a and z = ln y.
double gamma_inverse_series_start(double a, double y, double s, double z) {
    const double c1 = -s * z;
    const double c2 = -s * (1.0 + c1);
    const double c3 = s * ((0.5 * c1 + (2.0 - a)) * c1 + (2.5 - 1.5 * a));
    const double c4 =
        -s * (((c1 / 3.0 + (2.5 - 1.5 * a)) * c1 + ((a - 6.0) * a + 7.0)) * c1 + ((11.0 * a - 46.0) * a + 47.0) / 6.0);
    const double c5 = -s * ((((-c1 / 4.0 + (11.0 * a - 17.0) / 6.0) * c1 + ((-3.0 * a + 13.0) * a - 13.0)) * c1 +
                             0.5 * (((2.0 * a - 25.0) * a + 72.0) * a - 61.0)) *
                                c1 +
                            (((25.0 * a - 195.0) * a + 477.0) * a - 379.0) / 12.0);
    // The correction terms are summed in Horner form in 1/y, so for large y the start is y plus c1
    // = (a - 1) ln y plus terms that shrink with y.
    return ((((c5 / y + c4) / y + c3) / y + c2) / y + c1) + y;
}

// Schroder iteration from xn on the lower tail (by_p) or the upper tail.
// ierr counts the iterations; the outcome codes are those of
// gamma_ratio_inverse.
void gamma_inverse_iterate(double a, double& x, double xn, double p, double q, bool by_p, double eps,
                           std::int32_t& ierr) {
    // ierr must arrive as 0, as the caller sets it, because it counts the steps; tol separates a
    // first-order phase from the final accuracy checks.
    constexpr double tol = 1.0e-5;
    const double e = real_machine_constant(1);
    const double e2 = 2.0 * e;
    // With e = 2^-52 this is about 8.1e20; above it, an x within 2e of a relative to a is refused
    // with -8 instead of being passed to gamma_ratio.
    const double amax = 0.4e-10 / (e * e);
    const double target = by_p ? p : q;
    // A target tail this small leaves too few significant digits in the residual to steer by, so
    // the start is returned with -8.
    if (target <= 1.0e10 * real_machine_constant(2)) {
        x = xn;
        ierr = -8;
        return;
    }
    const double am1 = (a - 0.5) - 0.5;
    for (;;) {
        if (a > amax && std::abs(0.5 + (0.5 - xn / a)) <= e2) {
            x = xn;
            ierr = -8;
            return;
        }
        if (ierr >= 20) {
            x = xn;
            ierr = -6;
            return;
        }
        ierr += 1;
        double pn = 0.0, qn = 0.0;
        gamma_ratio(a, xn, pn, qn, 0);
        // A tail that evaluates to exactly 0 gives no residual to work with, so the search stops
        // with -8.
        if (pn == 0.0 || qn == 0.0) {
            x = xn;
            ierr = -8;
            return;
        }
        // r = x dP/dx, because dP/dx = e^-x x^(a-1)/Gamma(a); t is therefore the Newton step
        // relative to xn, signed so that both tails move x the same way.
        const double r = exp_power_over_gamma(a, xn);
        if (r == 0.0) {
            x = xn;
            ierr = -8;
            return;
        }
        const double t = by_p ? (pn - p) / r : (q - qn) / r;
        // P''x/P' = a - 1 - x, so w is half of it, and x(1 - t(1 + wt)) is the second-order
        // (Schroder) step x - f/f' - f''f^2/(2f'^3).
        const double w = 0.5 * (am1 - xn);
        double d = 0.0;
        // The second-order term is used only while both t and wt are small; otherwise a plain
        // Newton step is taken.
        if (std::abs(t) <= 0.1 && std::abs(w * t) <= 0.1) {
            const double h = t * (1.0 + w * t);
            x = xn * (1.0 - h);
            if (x <= 0.0) {
                ierr = -7;
                return;
            }
            // When |w| >= 1 and the neglected term |w| t^2 is already at most eps, the new x is
            // accepted at once.
            if (std::abs(w) >= 1.0 && std::abs(w) * t * t <= eps) return;
            d = std::abs(h);
        } else {
            x = xn * (1.0 - t);
            if (x <= 0.0) {
                ierr = -7;
                return;
            }
            d = std::abs(t);
        }
        xn = x;
        // Steps above 1e-5 always continue; smaller ones finish when the step is at most eps or
        // the chosen tail's residual is within 1e-5 relative, and otherwise iterate again.
        if (d > tol) continue;
        if (d <= eps) return;
        if (by_p ? std::abs(pn - p) <= tol * p : std::abs(qn - q) <= tol * q) return;
    }
}

}  // namespace

void gamma_ratio_inverse(double a, double& x, double x0, double p, double q, std::int32_t& ierr) {
    // Column 0 of these pairs gives the tighter limits, column 1 the looser ones; k below picks
    // the column.
    constexpr double eps0[2] = {1.0e-10, 1.0e-8};
    constexpr double amin[2] = {500.0, 100.0};
    constexpr double bmin[2] = {1.0e-28, 1.0e-13};
    constexpr double dmin[2] = {1.0e-6, 1.0e-4};
    constexpr double emin[2] = {2.0e-3, 6.0e-3};
    constexpr double ln10 = 2.302585;
    const double e = real_machine_constant(1);
    const double xmax = real_machine_constant(3);
    x = 0.0;
    if (a <= 0.0) {
        ierr = -2;
        return;
    }
    // p and q must agree to within e; q is passed separately so that the upper tail keeps its own
    // digits.
    if (std::abs(p + q - 1.0) > e) {
        ierr = -4;
        return;
    }
    ierr = 0;
    // P(a, 0) = 0 and P approaches 1 only as x grows without bound, so both endpoints are answered
    // directly with ierr 0.
    if (p == 0.0) return;
    if (q == 0.0) {
        x = xmax;
        return;
    }
    if (a == 1.0) {
        // P(1, x) = 1 - e^-x, so x = -ln q = -ln(1 - p); for q >= 0.9, p is at most 0.1 and the
        // form in p is used.
        x = q >= 0.9 ? -log_one_plus(-p) : -std::log(q);
        return;
    }
    // With e = 2^-52 (about 2.2e-16), k is 0, which selects eps 1e-10, amin 500 and the other
    // first entries.
    const int k = e > 1.0e-10 ? 1 : 0;
    const double eps = eps0[k];
    if (x0 > 0.0) {
        // A given start goes straight to iteration on the smaller tail: P when p <= 0.5, Q
        // otherwise.
        gamma_inverse_iterate(a, x, x0, p, q, p <= 0.5, eps, ierr);
        return;
    }

    double xn = 0.0;
    if (a <= 1.0) {
        // ---- Starting value for a <= 1 -------------------------------------
        const double g = gamma_function(a + 1.0);
        const double qg = q * g;
        // A product that underflows to 0 gives no usable start; x becomes the largest double and
        // ierr -8.
        if (qg == 0.0) {
            x = xmax;
            ierr = -8;
            return;
        }
        const double b = qg / a;
        // For small a with moderate b the start comes from t = e^-(b + gri_euler), refined as t
        // e^(t e^t).
        if (qg <= 0.6 * a && a < 0.3 && b >= 0.35) {
            const double t = std::exp(-(b + gri_euler));
            const double u = t * std::exp(t);
            xn = t * std::exp(u);
            gamma_inverse_iterate(a, x, xn, p, q, p <= 0.5, eps, ierr);
            return;
        }
        if (qg <= 0.6 * a && b < 0.45) {
            if (b == 0.0) {
                x = xmax;
                ierr = -8;
                return;
            }
            const double y = -std::log(b);
            const double s = 0.5 + (0.5 - a);
            const double z = std::log(y);
            const double t = y - s * z;
            // The three ranges of b take more terms as y grows: for b = 0.2, y is about 1.61; for
            // b = 0.005, y is about 5.3 and the series start is used.
            if (b >= 0.15) {
                xn = y - s * std::log(t) - std::log(1.0 + s / (t + 1.0));
            } else if (b > 0.01) {
                const double u = ((t + 2.0 * (3.0 - a)) * t + (2.0 - a) * (3.0 - a)) / ((t + (5.0 - a)) * t + 2.0);
                xn = y - s * std::log(t) - std::log(u);
            } else {
                xn = gamma_inverse_series_start(a, y, s, z);
                // When b is at most bmin (1e-28 for k = 0), the series start is returned as the
                // answer with ierr 0.
                if (b <= bmin[k]) {
                    x = xn;
                    return;
                }
            }
            gamma_inverse_iterate(a, x, xn, p, q, false, eps, ierr);
            return;
        }
        // In the remaining cases x is small, and P(a, x) ~ x^a/Gamma(a + 1) is inverted, as in the
        // last branch: x = (p g)^(1/a).
        if (b * q <= 1.0e-8) {
            xn = std::exp(-(q / a + gri_euler));
        } else if (p > 0.9) {
            xn = std::exp((log_one_plus(-q) + log_gamma_one_plus(a)) / a);
        } else {
            xn = std::exp(std::log(p * g) / a);
        }
        // A start that underflows to 0 cannot be scaled by Schroder steps, so -3 is returned.
        if (xn == 0.0) {
            ierr = -3;
            return;
        }
        // Scales the start up by 1/(1 - x/(a + 1)); for x = 0.1 and a = 0.5 that factor is about
        // 1.07.
        xn = xn / (0.5 + (0.5 - xn / (a + 1.0)));
        gamma_inverse_iterate(a, x, xn, p, q, p <= 0.5, eps, ierr);
        return;
    }

    // ---- Starting value for a > 1 -------------------------------------------
    const double w = q > 0.5 ? std::log(p) : std::log(q);
    // w is the log of the smaller tail, so t = sqrt(-2w) >= 0; s is negated below for the lower
    // tail, which places x under the mean.
    double t = std::sqrt(-2.0 * w);
    double s =
        t -
        (((0.213623493715853 * t + 4.28342155967104) * t + 11.6616720288968) * t + 3.31125922108741) /
            ((((0.036117081018842 * t + 1.27364489782223) * t + 6.40691597760039) * t + 6.61053765625462) * t + 1.0);
    if (q > 0.5) s = -s;
    const double rta = std::sqrt(a);
    const double s2 = s * s;
    // An expansion of x about the mean a in powers of 1/sqrt(a); s = 0 gives a - 1/3 + 16/(810a).
    xn = a + s * rta + (s2 - 1.0) / 3.0 + s * (s2 - 7.0) / (36.0 * rta) - ((3.0 * s2 + 7.0) * s2 - 16.0) / (810.0 * a) +
         s * ((9.0 * s2 + 256.0) * s2 - 433.0) / (38880.0 * a * rta);
    xn = std::max(xn, 0.0);
    // For large a the expansion alone is accepted when x/a is within dmin of 1; x is already set
    // for that return.
    if (a >= amin[k]) {
        x = xn;
        const double d = 0.5 + (0.5 - x / a);
        if (std::abs(d) <= dmin[k]) return;
    }
    // In the upper tail near the mean, the expansion is iterated on Q; farther out (x >= 3a) it is
    // replaced by a start from y = -(ln q + ln Gamma(a)).
    if (p > 0.5) {
        if (xn < 3.0 * a) {
            gamma_inverse_iterate(a, x, xn, p, q, false, eps, ierr);
            return;
        }
        const double y = -(w + log_gamma(a));
        const double d = std::max(2.0, a * (a - 1.0));
        // The series start needs y large against a(a - 1); for a = 2, d is 2 and the threshold is
        // about 4.6. Otherwise two fixed-point steps are taken from the expansion's x.
        if (y >= ln10 * d) {
            xn = gamma_inverse_series_start(a, y, 1.0 - a, std::log(y));
        } else {
            const double tm1 = a - 1.0;
            xn = y + tm1 * std::log(xn) - log_one_plus(-tm1 / (xn + 1.0));
            xn = y + tm1 * std::log(xn) - log_one_plus(-tm1 / (xn + 1.0));
        }
        gamma_inverse_iterate(a, x, xn, p, q, false, eps, ierr);
        return;
    }
    const double ap1 = a + 1.0;
    // In the lower tail w = ln p, and an x beyond 0.7(a + 1) is iterated on P directly.
    if (xn > 0.7 * ap1) {
        gamma_inverse_iterate(a, x, xn, p, q, true, eps, ierr);
        return;
    }
    // With S = 1 + x/(a+1) + x^2/((a+1)(a+2)) + ..., P = x^a e^-x S/Gamma(a+1), so P = p exactly
    // when a ln x = wg + x - ln S.
    const double wg = w + log_gamma(ap1);
    if (xn <= 0.15 * ap1) {
        const double ap2 = a + 2.0;
        const double ap3 = a + 3.0;
        double xr = x;
        // These are four fixed-point steps of x = exp((wg + x - ln S)/a), with S cut to one,
        // three, three and four terms.
        xr = std::exp((wg + xr) / a);
        xr = std::exp((wg + xr - std::log(1.0 + (xr / ap1) * (1.0 + xr / ap2))) / a);
        xr = std::exp((wg + xr - std::log(1.0 + (xr / ap1) * (1.0 + xr / ap2))) / a);
        xr = std::exp((wg + xr - std::log(1.0 + (xr / ap1) * (1.0 + (xr / ap2) * (1.0 + xr / ap3)))) / a);
        xn = xr;
        // Very small x is accepted as it stands below emin(a + 1) and otherwise iterated on P;
        // above 0.01(a + 1) the full series below is used.
        if (xn <= 0.01 * ap1) {
            if (xn <= emin[k] * ap1) {
                x = xn;
                return;
            }
            gamma_inverse_iterate(a, x, xn, p, q, true, eps, ierr);
            return;
        }
    }
    // S is summed until a term falls to 1e-4 or below; the do-while always adds at least the x^2
    // term.
    double apn = ap1;
    t = xn / apn;
    double sum = 1.0 + t;
    do {
        apn += 1.0;
        t = t * (xn / apn);
        sum += t;
    } while (t > 1.0e-4);
    t = wg - std::log(sum);
    xn = std::exp((xn + t) / a);
    // A Newton step on f(x) = a ln x - x - t, since x - f/f' = x(1 - f/(a - x)).
    xn = xn * (1.0 - (a * std::log(xn) - xn - t) / (a - xn));
    gamma_inverse_iterate(a, x, xn, p, q, true, eps, ierr);
}

}  // namespace tallix::random
