// The incomplete gamma function ratios P(a, x) and Q(a, x) (DiDonato and
// Morris 1986, Algorithm 654): series, continued fraction and asymptotic
// series around the factor r = e^-x x^a / Gamma(a), finite sums for whole and
// half-whole a, and Temme's (1979) uniform expansions for large a; and the
// ratios for a <= 1 with r given, which Algorithm 708 shares.
#include <algorithm>
#include <cmath>

#include "random/gamma_ratio.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

constexpr double gr_third = 0.333333333333333;
constexpr double gr_rt2pin = 0.398942280401433;  // 1/sqrt(2 pi)
constexpr double gr_rtpi = 1.77245385090552;     // sqrt(pi)
constexpr double gr_ln10 = 2.30258509299405;

// Temme's coefficients d0 .. d6 with the constants d10 .. d70.
constexpr double temme_d0[13] = {
    0.0833333333333333,  -0.0148148148148148,  0.00115740740740741,  0.000352733686067019, -0.000178755144032922,
    3.91926317852244e-5, -2.18544851067999e-6, -1.85406221071516e-6, 8.29671134095309e-7,  -1.76659527368261e-7,
    6.70785354340150e-9, 1.02618097842403e-8,  -4.38203601845335e-9};
constexpr double temme_d10 = -0.00185185185185185;
constexpr double temme_d1[12] = {-0.00347222222222222, 0.00264550264550265,  -0.000990226337448560,
                                 0.000205761316872428, -4.01877572016461e-7, -1.80985503344900e-5,
                                 7.64916091608111e-6,  -1.61209008945634e-6, 4.64712780280743e-9,
                                 1.37863344691572e-7,  -5.75254560351770e-8, 1.19516285997781e-8};
constexpr double temme_d20 = 0.00413359788359788;
constexpr double temme_d2[10] = {-0.00268132716049383, 0.000771604938271605, 2.00938786008230e-6, -0.000107366532263652,
                                 5.29234488291201e-5,  -1.27606351886187e-5, 3.42357873409614e-8, 1.37219573090629e-6,
                                 -6.29899213838006e-7, 1.42806142060642e-7};
constexpr double temme_d30 = 0.000649434156378601;
constexpr double temme_d3[8] = {0.000229472093621399, -0.000469189494395256, 0.000267720632062839, -7.56180167188398e-5,
                                -2.39650511386730e-7, 1.10826541153473e-5,   -5.67495282699160e-6, 1.42309007324359e-6};
constexpr double temme_d40 = -0.000861888290916712;
constexpr double temme_d4[6] = {0.000784039221720067, -0.000299072480303190, -1.46384525788434e-6,
                                6.64149821546512e-5,  -3.96836504717943e-5,  1.13757269706784e-5};
constexpr double temme_d50 = -0.000336798553366358;
constexpr double temme_d5[4] = {-6.97281375836586e-5, 0.000277275324495939, -0.000199325705161888, 6.79778047793721e-5};
constexpr double temme_d60 = 0.000531307936463992;
constexpr double temme_d6[2] = {-0.000592166437353694, 0.000270878209671804};
constexpr double temme_d70 = 0.000344367606892378;

// c + d(1) z + ... + d(degree) z^degree, the leading entries of a table.
double temme_poly(const double* d, int degree, double z, double c) {
    double v = d[degree - 1];
    for (int i = degree - 2; i >= 0; --i) v = v * z + d[i];
    return v * z + c;
}

// T of the full-accuracy expansion, with the polynomials c0..c6 of the given
// degrees: c0 + u (c1 + u (c2 + ... + u (c6 + u d70))).
double temme_sum(const int (&degree)[7], double z, double u) {
    const double c[7] = {temme_poly(temme_d0, degree[0], z, -gr_third), temme_poly(temme_d1, degree[1], z, temme_d10),
                         temme_poly(temme_d2, degree[2], z, temme_d20), temme_poly(temme_d3, degree[3], z, temme_d30),
                         temme_poly(temme_d4, degree[4], z, temme_d40), temme_poly(temme_d5, degree[5], z, temme_d50),
                         temme_poly(temme_d6, degree[6], z, temme_d60)};
    double t = temme_d70;
    for (int i = 6; i >= 0; --i) t = t * u + c[i];
    return t;
}

// T of the expansion at l = 1 (x close to a) for accuracy row iop (0, 1, 2).
double temme_sum_at_one(int iop, double z, double u) {
    constexpr int degree[7] = {7, 6, 5, 4, 2, 2, 1};
    if (iop == 0) return temme_sum(degree, z, u);
    if (iop == 1) {
        const double c0 = temme_poly(temme_d0, 2, z, -gr_third);
        const double c1 = temme_poly(temme_d1, 1, z, temme_d10);
        return (temme_d20 * u + c1) * u + c0;
    }
    return temme_poly(temme_d0, 1, z, -gr_third);
}

// T of the general expansion (e00/sqrt(a) < |s| <= 0.4) for row iop.
double temme_sum_general(int iop, double s, double z, double u) {
    constexpr int degree[7] = {13, 12, 10, 8, 6, 4, 2};
    if (iop == 0) return std::abs(s) <= 1.0e-3 ? temme_sum_at_one(0, z, u) : temme_sum(degree, z, u);
    if (iop == 1) {
        const double c0 = temme_poly(temme_d0, 6, z, -gr_third);
        const double c1 = temme_poly(temme_d1, 4, z, temme_d10);
        const double c2 = temme_poly(temme_d2, 1, z, temme_d20);
        return (c2 * u + c1) * u + c0;
    }
    return temme_poly(temme_d0, 3, z, -gr_third);
}

// P and Q from a Temme sum: Q = c (w + T/sqrt(2 pi a)) for x >= a, else
// P = c (w - T/sqrt(2 pi a)).
void temme_finish(double l, double c, double w, double t, double rta, double& p, double& q) {
    if (l >= 1.0) {
        q = c * (w + gr_rt2pin * t / rta);
        p = 0.5 + (0.5 - q);
    } else {
        p = c * (w - gr_rt2pin * t / rta);
        q = 0.5 + (0.5 - p);
    }
}

void set_tails(double x, double a, double& p, double& q) {
    if (x <= a) {
        p = 0.0;
        q = 1.0;
    } else {
        p = 1.0;
        q = 0.0;
    }
}

// Up to 20 leading terms of a series are kept and added after its tail,
// smallest first; `sum` holds the term at which storing stopped, and terms
// 1..kept are in buffer[0..kept-1].
double add_stored_terms(double sum, const double* buffer, int kept) {
    for (int m = kept; m >= 1; --m) sum += buffer[m - 1];
    return sum;
}

// P/r by its power series (x <= max(a, ln 10)).
void gamma_series_p(double a, double x, double r, double acc, double& p, double& q) {
    double wk[20];
    double apn = a + 1.0;
    double t = x / apn;
    wk[0] = t;
    int n = 20;
    for (int k = 2; k <= 20; ++k) {
        apn += 1.0;
        t = t * x / apn;
        if (t <= 1.0e-3) {
            n = k;
            break;
        }
        wk[k - 1] = t;
    }
    double sum = t;
    const double tol = 0.5 * acc;
    do {
        apn += 1.0;
        t = t * x / apn;
        sum += t;
    } while (t > tol);
    sum = add_stored_terms(sum, wk, n - 1);
    p = (r / a) * (1.0 + sum);
    q = 0.5 + (0.5 - p);
}

// Q/r by its asymptotic series (x >= x00).
void gamma_asymptotic_q(double a, double x, double r, double acc, double& p, double& q) {
    double wk[20];
    double amn = a - 1.0;
    double t = amn / x;
    wk[0] = t;
    int n = 20;
    for (int k = 2; k <= 20; ++k) {
        amn -= 1.0;
        t = t * amn / x;
        if (std::abs(t) <= 1.0e-3) {
            n = k;
            break;
        }
        wk[k - 1] = t;
    }
    double sum = t;
    while (std::abs(t) > acc) {
        amn -= 1.0;
        t = t * amn / x;
        sum += t;
    }
    sum = add_stored_terms(sum, wk, n - 1);
    q = (r / x) * (1.0 + sum);
    p = 0.5 + (0.5 - q);
}

// Q/r by its continued fraction.
void gamma_continued_fraction_q(double a, double x, double r, double tol, double& p, double& q) {
    double a2nm1 = 1.0, a2n = 1.0;
    double b2nm1 = x, b2n = x + (1.0 - a);
    double c = 1.0;
    double am0 = 0.0, an0 = 0.0;
    do {
        a2nm1 = x * a2n + c * a2nm1;
        b2nm1 = x * b2n + c * b2nm1;
        am0 = a2nm1 / b2nm1;
        c += 1.0;
        const double cma = c - a;
        a2n = a2nm1 + cma * a2n;
        b2n = b2nm1 + cma * b2n;
        an0 = a2n / b2n;
    } while (!(std::abs(an0 - am0) < tol * an0));
    q = r * an0;
    p = 0.5 + (0.5 - q);
}

// The choice among the three methods once r is known.
void gamma_by_r(double a, double x, double r, double acc, double x00, double e, double& p, double& q) {
    if (r == 0.0) {
        set_tails(x, a, p, q);
    } else if (x <= std::max(a, gr_ln10)) {
        gamma_series_p(a, x, r, acc, p, q);
    } else if (x < x00) {
        gamma_continued_fraction_q(a, x, r, std::max(5.0 * e, acc), p, q);
    } else {
        gamma_asymptotic_q(a, x, r, acc, p, q);
    }
}

// a < 1, after the case a x = 0: a = 0.5 by the error functions; x < 1.1 by
// the series of P/x^a (terms until one is at most series_tol/(a + 1)); else
// Q by the continued fraction to cf_tol from r = e^-x x^a / Gamma(a).
void gamma_below_one(double a, double x, double r, double series_tol, double cf_tol, double& p, double& q) {
    if (a == 0.5) {
        if (x < 0.25) {
            p = error_function(std::sqrt(x));
            q = 0.5 + (0.5 - p);
        } else {
            q = complementary_error_function(0, std::sqrt(x));
            p = 0.5 + (0.5 - q);
        }
        return;
    }
    if (x < 1.1) {
        double c = x;
        double sum = x / (a + 3.0);
        const double tol = series_tol / (a + 1.0);
        double n = 3.0;
        double t = 0.0;
        do {
            n += 1.0;
            c = -c * (x / n);
            t = c / (a + n);
            sum += t;
        } while (std::abs(t) > tol);
        const double j = a * x * ((sum / 6.0 - 0.5 / (a + 2.0)) * x + 1.0 / (a + 1.0));
        const double z = a * std::log(x);
        const double h = recip_gamma_one_plus_minus_one(a);
        const double g = 1.0 + h;
        const bool direct = x >= 0.25 ? a >= x / 2.59 : z <= -0.13394;
        if (direct) {
            p = std::exp(z) * g * (0.5 + (0.5 - j));
            q = 0.5 + (0.5 - p);
            return;
        }
        const double l = exp_minus_one(z);
        q = ((0.5 + (0.5 + l)) * j - l) * g - h;
        if (q < 0.0) {
            p = 1.0;
            q = 0.0;
        } else {
            p = 0.5 + (0.5 - q);
        }
        return;
    }
    gamma_continued_fraction_q(a, x, r, cf_tol, p, q);
}

// Q by finite sums for whole and half-whole a.
void gamma_finite_sum(double a, double x, double& p, double& q) {
    const int i = static_cast<int>(a);
    double sum, t, c;
    int n;
    if (a == i) {
        sum = std::exp(-x);
        t = sum;
        n = 1;
        c = 0.0;
    } else {
        const double rtx = std::sqrt(x);
        sum = complementary_error_function(0, rtx);
        t = std::exp(-x) / (gr_rtpi * rtx);
        n = 0;
        c = -0.5;
    }
    while (n != i) {
        n += 1;
        c += 1.0;
        t = x * t / c;
        sum += t;
    }
    q = sum;
    p = 0.5 + (0.5 - q);
}

}  // namespace

void gamma_ratio_small_a(double a, double x, double r, double& p, double& q, double eps) {
    if (a * x == 0.0) {
        set_tails(x, a, p, q);
        return;
    }
    gamma_below_one(a, x, r, 0.1 * eps, eps, p, q);
}

void gamma_ratio(double a, double x, double& p, double& q, std::int32_t ind) {
    constexpr double acc0[3] = {5.0e-15, 5.0e-7, 5.0e-4};
    constexpr double big[3] = {20.0, 14.0, 10.0};
    constexpr double e00[3] = {0.25e-3, 0.25e-1, 0.14};
    constexpr double x00[3] = {31.0, 17.0, 9.7};
    const double e = real_machine_constant(1);
    // A NaN argument is an error like a negative one (no series of the
    // method would ever end on it).
    if (std::isnan(a) || std::isnan(x) || a < 0.0 || x < 0.0 || (a == 0.0 && x == 0.0)) {
        p = 2.0;
        return;
    }
    if (a * x == 0.0) {
        set_tails(x, a, p, q);
        return;
    }
    const int iop = ind == 0 ? 0 : (ind == 1 ? 1 : 2);
    const double acc = std::max(acc0[iop], e);
    if (a < 1.0) {
        double r = 0.0;
        if (a != 0.5 && x >= 1.1) {
            const double u = a * std::exp(a * std::log(x) - x);
            if (u == 0.0) {
                p = 1.0;
                q = 0.0;
                return;
            }
            r = u * (1.0 + recip_gamma_one_plus_minus_one(a));
        }
        gamma_below_one(a, x, r, 3.0 * acc, std::max(5.0 * e, acc), p, q);
        return;
    }
    if (a < big[iop]) {
        const double twoa = a + a;
        if (a <= x && x < x00[iop] && twoa == std::floor(twoa)) {
            gamma_finite_sum(a, x, p, q);
            return;
        }
        const double r = std::exp(a * std::log(x) - x) / gamma_function(a);
        gamma_by_r(a, x, r, acc, x00[iop], e, p, q);
        return;
    }
    // a >= big: uniform asymptotics in l = x/a.
    const double l = x / a;
    if (l == 0.0) {
        p = 0.0;
        q = 1.0;
        return;
    }
    const double s = 0.5 + (0.5 - l);
    double z = x_minus_one_minus_log(l);
    if (z >= 700.0 / a) {
        if (std::abs(s) <= 2.0 * e) {
            p = 2.0;
            return;
        }
        set_tails(x, a, p, q);
        return;
    }
    const double y = a * z;
    const double rta = std::sqrt(a);
    if (std::abs(s) <= e00[iop] / rta) {
        // Temme's expansion at l = 1.
        if (a * e * e > 3.28e-3) {
            p = 2.0;
            return;
        }
        const double c = 1.0 - y;
        const double w = (0.5 - std::sqrt(y) * (1.0 - y / 3.0) / gr_rtpi) / c;
        z = std::sqrt(z + z);
        if (l < 1.0) z = -z;
        temme_finish(l, c, w, temme_sum_at_one(iop, z, 1.0 / a), rta, p, q);
        return;
    }
    if (std::abs(s) <= 0.4) {
        // Temme's general expansion.
        if (std::abs(s) <= 2.0 * e && a * e * e > 3.28e-3) {
            p = 2.0;
            return;
        }
        const double c = std::exp(-y);
        const double w = 0.5 * complementary_error_function(1, std::sqrt(y));
        z = std::sqrt(z + z);
        if (l < 1.0) z = -z;
        temme_finish(l, c, w, temme_sum_general(iop, s, z, 1.0 / a), rta, p, q);
        return;
    }
    const double t = (1.0 / a) * (1.0 / a);
    const double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (a * 1260.0);
    const double r = gr_rt2pin * rta * std::exp(t1 - y);
    gamma_by_r(a, x, r, acc, x00[iop], e, p, q);
}

}  // namespace tallix::random
