// The evaluation methods of the incomplete beta ratio and the factor
// x^a y^b / B(a, b) they share (DiDonato and Morris 1992, Algorithm 708).
#include <algorithm>
#include <cmath>

#include "random/beta_ratio.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

// 1/Gamma(1 + t), the form in which the methods use g1.
double recip_gamma_one_plus(double t) { return 1.0 + recip_gamma_one_plus_minus_one(t); }

// For a0 < 1 and 1 < b0 < 8: b0 is brought into (0, 1] and the result is
// a0 e^(z - u) Gamma-quotient factors, u collecting ln Gamma(1 + a0) and the
// factors taken out of b0; `exponential` maps the exponent z - u to its
// exponential (plain or scaled by e^mu).
template <class Exp>
double beta_factor_middle_b(double a0, double b0, double z, Exp exponential) {
    // u starts as ln Gamma(1 + a0) and then takes in the log of the product c of the factors
    // removed while b0 is stepped down.
    double u = log_gamma_one_plus(a0);
    // b0 = 3.4 gives m = 2 and c = (2.4/(a0 + 2.4))(1.4/(a0 + 1.4)). The last decrement then
    // leaves b0 = 0.4; an integer b0 ends at 0.
    const auto m = static_cast<int>(b0 - 1.0);
    if (m >= 1) {
        double c = 1.0;
        for (int i = 0; i < m; ++i) {
            b0 -= 1.0;
            c *= b0 / (a0 + b0);
        }
        u = std::log(c) + u;
    }
    b0 -= 1.0;
    const double apb = a0 + b0;
    // Both branches give 1/Gamma(1 + apb). Because apb < 2, the argument passed to the g1 form
    // stays below 1.
    const double t = apb > 1.0 ? recip_gamma_one_plus(a0 + b0 - 1.0) / apb : recip_gamma_one_plus(apb);
    return a0 * exponential(z - u) * recip_gamma_one_plus(b0) / t;
}

// (1 + g1(a))(1 + g1(b)) / z' for a, b <= 1 with z' = 1/Gamma(a + b) scaled
// as in the power series: the factor that turns x^a y^b into x^a y^b/B(a,b)
// up to a / (1 + a/b).
double beta_factor_small_b(double a, double b) {
    const double apb = a + b;
    // Same split as in beta_factor_middle_b: a, b <= 1 keeps a + b - 1 at most 1.
    const double z = apb > 1.0 ? recip_gamma_one_plus(a + b - 1.0) / apb : recip_gamma_one_plus(apb);
    return recip_gamma_one_plus(a) * recip_gamma_one_plus(b) / z;
}

// x^a y^b / B(a, b), with the exponentials taken by `exponential` (plain, or
// with the factor e^mu carried).
template <class Exp>
double beta_power_term_impl(double a, double b, double x, double y, Exp exponential) {
    constexpr double rt2pin = 0.398942280401433;
    // A zero x or y makes the whole factor zero and avoids taking log(0).
    if (x == 0.0 || y == 0.0) return 0.0;
    const double a0 = std::min(a, b);
    if (a0 >= 8.0) {
        // Uniform form around the mode x0 = a/(a + b).
        double h, x0, y0, lambda;
        if (a <= b) {
            h = a / b;
            x0 = h / (1.0 + h);
            y0 = 1.0 / (1.0 + h);
            lambda = a - (a + b) * x;
        } else {
            h = b / a;
            x0 = 1.0 / (1.0 + h);
            y0 = h / (1.0 + h);
            lambda = (a + b) * y - b;
        }
        double e = -lambda / a;
        // e equals x/x0 - 1 in both orderings, so both branches give the same quantity. The
        // x_minus_log_one_plus form is used for |e| <= 0.6, where subtracting the logs directly
        // would cancel; v is handled the same way with y/y0.
        const double u = std::abs(e) > 0.6 ? e - std::log(x / x0) : x_minus_log_one_plus(e);
        e = lambda / b;
        const double v = std::abs(e) > 0.6 ? e - std::log(y / y0) : x_minus_log_one_plus(e);
        const double z = exponential(-(a * u + b * v));
        return rt2pin * std::sqrt(b * x0) * z * std::exp(-stirling_correction(a, b));
    }
    double lnx, lny;
    // The logarithm of the smaller argument is taken directly, and the other comes from
    // log_one_plus. For x = 0.2 this gives ln 0.2 and log_one_plus(-0.2), so ln(1 - x) is never
    // formed from a rounded 1 - x.
    if (x <= 0.375) {
        lnx = std::log(x);
        lny = log_one_plus(-x);
    } else if (y <= 0.375) {
        lnx = log_one_plus(-y);
        lny = std::log(y);
    } else {
        lnx = std::log(x);
        lny = std::log(y);
    }
    const double z = a * lnx + b * lny;
    if (a0 >= 1.0) return exponential(z - log_beta(a, b));
    const double b0 = std::max(a, b);
    // Here a0 < 1 and b0 >= 8: the beta function comes from ln Gamma(1 + a0) and the gamma
    // quotient, with the factor a0 outside the exponential.
    if (b0 >= 8.0) return a0 * exponential(z - (log_gamma_one_plus(a0) + log_gamma_quotient(a0, b0)));
    if (b0 > 1.0) return beta_factor_middle_b(a0, b0, z, exponential);
    const double ez = exponential(z);
    // If the exponential underflows, zero is returned before the Gamma factors are applied.
    if (ez == 0.0) return 0.0;
    return ez * (a0 * beta_factor_small_b(a, b)) / (1.0 + a0 / b0);
}

}  // namespace

double beta_power_term(double a, double b, double x, double y) {
    return beta_power_term_impl(a, b, x, y, [](double w) { return std::exp(w); });
}

double beta_power_term_scaled(std::int32_t mu, double a, double b, double x, double y) {
    return beta_power_term_impl(a, b, x, y, [mu](double w) { return exp_of_sum(mu, w); });
}

double beta_ratio_small_b(double a, double b, double x, double eps) {
    double f = 1.0;
    // A below 1e-3 * eps makes x^a equal to 1 in double precision, so f stays 1.
    if (a > 1.0e-3 * eps) {
        const double t = a * std::log(x);
        // Below exp_arg_limit(1), x^a would underflow, so the result is 0.
        if (t < exp_arg_limit(1)) return 0.0;
        f = std::exp(t);
    }
    // 1/B(a, b) is taken as b.
    f = b / a * f;
    const double tol = eps / a;
    double an = a + 1.0;
    double t = x;
    // s sums x^n/(a + n) from n = 1. The sum is later scaled by a, so terms stop at eps/a.
    double s = t / an;
    double c = 0.0;
    do {
        an += 1.0;
        t = x * t;
        c = t / an;
        s += c;
    } while (std::abs(c) > tol);
    return f * (1.0 + a * s);
}

double beta_ratio_small_a(double a, double b, double x, double eps) {
    constexpr double g = 0.577215664901533;  // Euler's constant
    const double bx = b * x;
    double t = x - bx;
    // The leading term comes from log x + digamma(b) or from log(bx), depending on the size of b *
    // eps; the series terms t_j = t_{j-1}(x - bx/j) follow it.
    const double c = b * eps <= 0.02 ? std::log(x) + digamma(b) + g + t : std::log(bx) + g + t;
    const double tol = 5.0 * eps * std::abs(c);
    double j = 1.0;
    double s = 0.0;
    double aj = 0.0;
    do {
        j += 1.0;
        t = t * (x - bx / j);
        aj = t / j;
        s += aj;
    } while (std::abs(aj) > tol);
    // Returns 1 - I_x(a, b), matching the w1 role it has in beta_small_min.
    return -a * (c + s);
}

double beta_ratio_power_series(double a, double b, double x, double eps) {
    if (x == 0.0) return 0.0;
    const double a0 = std::min(a, b);
    double f = 0.0;
    // f is the leading factor x^a/(a B(a, b)), found through the same regions as
    // beta_power_term_impl. With b = 1 it is exactly x^a, the whole of I_x(a, 1).
    if (a0 >= 1.0) {
        f = std::exp(a * std::log(x) - log_beta(a, b)) / a;
    } else {
        const double b0 = std::max(a, b);
        if (b0 >= 8.0) {
            f = (a0 / a) * std::exp(a * std::log(x) - (log_gamma_one_plus(a0) + log_gamma_quotient(a0, b0)));
        } else if (b0 > 1.0) {
            f = beta_factor_middle_b(a0, b0, a * std::log(x), [](double w) { return std::exp(w); }) / a;
        } else {
            f = std::pow(x, a);
            if (f == 0.0) return 0.0;
            f = f * beta_factor_small_b(a, b) * (b / (a + b));
        }
    }
    // When f is zero or a is tiny, the correction a * sum cannot change f.
    if (f == 0.0 || a <= 0.1 * eps) return f;
    const double tol = eps / a;
    double n = 0.0;
    double sum = 0.0;
    double c = 1.0;
    double w = 0.0;
    do {
        n += 1.0;
        // c_n = c_{n-1}(1 - b/n)x. With b = 1 the first term is zero, so the loop stops after one
        // pass.
        c = c * (0.5 + (0.5 - b / n)) * x;
        w = c / (a + n);
        sum += w;
    } while (std::abs(w) > tol);
    return f * (1.0 + a * sum);
}

double beta_ratio_shift(double a, double b, double x, double y, std::int32_t n, double eps) {
    const double apb = a + b;
    const double ap1 = a + 1.0;
    std::int32_t mu = 0;
    double d = 1.0;
    // For long shifts with a >= 1, r is computed with e^mu carried inside it and d starts at
    // e^-mu, so r * w is unchanged but r does not underflow.
    if (n != 1 && a >= 1.0 && apb >= 1.1 * ap1) {
        mu = static_cast<std::int32_t>(std::abs(exp_arg_limit(1)));
        mu = std::min(mu, static_cast<std::int32_t>(exp_arg_limit(0)));
        d = std::exp(-static_cast<double>(mu));
    }
    const double r = beta_power_term_scaled(mu, a, b, x, y) / a;
    if (n == 1 || r == 0.0) return r;
    const std::int32_t nm1 = n - 1;
    double w = d;
    // k: the index of the largest term; terms up to it are all added.
    std::int32_t k = 0;
    // The ratio between consecutive terms exceeds 1 exactly when i < q, so the terms grow up to
    // about index q. k is that index, capped at n - 1. For b <= 1 the terms never grow, and for
    // very small y all terms are added.
    if (b > 1.0) {
        if (y <= 1.0e-4) {
            k = nm1;
        } else {
            const double q = (b - 1.0) * x / y - a;
            if (q >= 1.0) k = q < nm1 ? static_cast<std::int32_t>(q) : nm1;
        }
    }
    for (std::int32_t i = 1; i <= k; ++i) {
        d = ((apb + (i - 1)) / (ap1 + (i - 1))) * x * d;
        w += d;
    }
    // Past the largest term, the loop stops once a term falls below eps times the running sum.
    for (std::int32_t i = k + 1; i <= nm1; ++i) {
        d = ((apb + (i - 1)) / (ap1 + (i - 1))) * x * d;
        w += d;
        if (d <= eps * w) break;
    }
    return r * w;
}

void beta_ratio_large_a(double a, double b, double x, double y, double& w, double eps, std::int32_t& ierr) {
    double c[30];
    double d[30];
    const double bm1 = (b - 0.5) - 0.5;
    const double nu = a + 0.5 * bm1;
    const double lnx = y > 0.375 ? std::log(x) : log_one_plus(-y);
    const double z = -nu * lnx;
    // ierr stays 1 on every early return: zero b * z, an underflowed u, or a sum that is not
    // positive.
    ierr = 1;
    if (b * z == 0.0) return;
    // Scaled factor r = b (1 + g1(b)) z^b x^a x^(bm1/2) and u, the coefficient
    // of the expansion.
    double r = b * recip_gamma_one_plus(b) * std::exp(b * std::log(z));
    r = r * std::exp(a * lnx) * std::exp(0.5 * bm1 * lnx);
    double u = log_gamma_quotient(b, a) + b * std::log(nu);
    u = r * std::exp(-u);
    if (u == 0.0) return;
    double p = 0.0, q = 0.0;
    gamma_ratio_small_a(b, z, r, p, q, eps);
    const double v = 0.25 * (1.0 / nu) * (1.0 / nu);
    const double t2 = 0.25 * lnx * lnx;
    // l is w/u, so the stopping test measures each term against the total w will reach, not
    // against this expansion alone.
    const double l = w / u;
    double j = q / r;
    double sum = j;
    double t = 1.0;
    double cn = 1.0;
    double n2 = 0.0;
    // Each d_n uses all earlier c and d values, so the work grows quadratically; at most 30 terms
    // are computed.
    for (int n = 1; n <= 30; ++n) {
        const double bp2n = b + n2;
        j = (bp2n * (bp2n + 1.0) * j + (z + bp2n + 1.0) * t) * v;
        n2 += 2.0;
        t = t * t2;
        cn = cn / (n2 * (n2 + 1.0));
        c[n - 1] = cn;
        double s = 0.0;
        if (n > 1) {
            double coef = b - n;
            for (int i = 1; i <= n - 1; ++i) {
                s += coef * c[i - 1] * d[n - i - 1];
                coef += b;
            }
        }
        d[n - 1] = bm1 * cn + s / n;
        const double dj = d[n - 1] * j;
        sum += dj;
        if (sum <= 0.0) return;
        if (std::abs(dj) <= eps * (sum + l)) break;
    }
    ierr = 0;
    w += u * sum;
}

double beta_ratio_continued_fraction(double a, double b, double x, double y, double lambda, double eps) {
    const double f = beta_power_term(a, b, x, y);
    // A zero power factor returns 0 without running the fraction.
    if (f == 0.0) return 0.0;
    const double c = 1.0 + lambda;
    const double c0 = b / a;
    const double c1 = 1.0 + 1.0 / a;
    const double yp1 = y + 1.0;
    double n = 0.0;
    double p = 1.0;
    double s = a + 1.0;
    double an = 0.0, bn = 1.0, anp1 = 1.0, bnp1 = c / c1;
    double r = c1 / c;
    for (;;) {
        n += 1.0;
        const double t = n / a;
        const double wn = n * (b - n) * x;
        double e = a / s;
        const double alpha = p * (p + c0) * e * e * (wn * x);
        e = (1.0 + t) / (c1 + t + t);
        const double beta = n + wn / s + e * (c + n * yp1);
        p = 1.0 + t;
        s += 2.0;
        // Next convergent.
        const double ta = alpha * an + beta * anp1;
        an = anp1;
        anp1 = ta;
        const double tb = alpha * bn + beta * bnp1;
        bn = bnp1;
        bnp1 = tb;
        const double r0 = r;
        r = anp1 / bnp1;
        if (std::abs(r - r0) <= eps * r) break;
        // Rescale.
        an = an / bnp1;
        bn = bn / bnp1;
        anp1 = r;
        bnp1 = 1.0;
    }
    return f * r;
}

double beta_ratio_asymptotic(double a, double b, double lambda, double eps) {
    constexpr double e0 = 1.12837916709551;   // 2/sqrt(pi)
    constexpr double e1 = 0.353553390593274;  // 2^(-3/2)
    constexpr int num = 20;
    // Coefficients 1..num+1, indexed 1-based as in the method (index 0 unused).
    double a0[num + 2], b0[num + 2], c0[num + 2], d0[num + 2];
    double h, r0, r1, w0;
    // h is the smaller parameter divided by the larger, and w0 the base whose powers weight the
    // terms.
    if (a >= b) {
        h = b / a;
        r0 = 1.0 / (1.0 + h);
        r1 = (b - a) / a;
        w0 = 1.0 / std::sqrt(b * (1.0 + h));
    } else {
        h = a / b;
        r0 = 1.0 / (1.0 + h);
        r1 = (b - a) / b;
        w0 = 1.0 / std::sqrt(a * (1.0 + h));
    }
    const double f = a * x_minus_log_one_plus(-lambda / a) + b * x_minus_log_one_plus(lambda / b);
    const double t = std::exp(-f);
    // An underflowed e^-f makes the result zero.
    if (t == 0.0) return 0.0;
    const double z0 = std::sqrt(f);
    const double z = 0.5 * (z0 / e1);
    const double z2 = f + f;
    a0[1] = (2.0 / 3.0) * r1;
    c0[1] = -0.5 * a0[1];
    d0[1] = -c0[1];
    double j0 = (0.5 / e0) * complementary_error_function(1, z0);
    double j1 = e1;
    double sum = j0 + d0[1] * w0 * j1;
    double s = 1.0;
    const double h2 = h * h;
    double hn = 1.0;
    double w = w0;
    double znm1 = z;
    double zn = z2;
    // Terms are added in pairs n and n + 1, for n up to 20. Each pair needs a0 through d0 rebuilt
    // up to index n + 1, and the loop stops when a pair is small relative to the sum.
    for (int n = 2; n <= num; n += 2) {
        hn = h2 * hn;
        a0[n] = 2.0 * r0 * (1.0 + h * hn) / (n + 2.0);
        const int np1 = n + 1;
        s += hn;
        a0[np1] = 2.0 * r1 * s / (n + 3.0);
        for (int i = n; i <= np1; ++i) {
            const double r = -0.5 * (i + 1.0);
            b0[1] = r * a0[1];
            for (int m = 2; m <= i; ++m) {
                double bsum = 0.0;
                for (int jj = 1; jj <= m - 1; ++jj) bsum += (jj * r - (m - jj)) * a0[jj] * b0[m - jj];
                b0[m] = r * a0[m] + bsum / m;
            }
            c0[i] = b0[i] / (i + 1.0);
            double dsum = 0.0;
            for (int jj = 1; jj <= i - 1; ++jj) dsum += d0[i - jj] * c0[jj];
            d0[i] = -(dsum + c0[i]);
        }
        // j0 and j1 advance the odd and even integral terms with the powers of z2, while w gains
        // one more factor of w0 for each term.
        j0 = e1 * znm1 + (n - 1.0) * j0;
        j1 = e1 * zn + n * j1;
        znm1 = z2 * znm1;
        zn = z2 * zn;
        w = w0 * w;
        const double t0 = d0[n] * w * j0;
        w = w0 * w;
        const double t1 = d0[np1] * w * j1;
        sum += t0 + t1;
        if (std::abs(t0) + std::abs(t1) <= eps * sum) break;
    }
    const double u = std::exp(-stirling_correction(a, b));
    return e0 * t * u * sum;
}

}  // namespace tallix::random
