// The error function and its (scaled) complement (DiDonato and Morris,
// Algorithm 708).
#include <cmath>

#include "random/special_functions.h"

namespace tallix::random {

namespace {

// Algorithm 708's erf tables; coefficient 1 multiplies the highest power.
constexpr double erf_a[5] = {7.71058495001320e-5, -0.00133733772997339, 0.0323076579225834, 0.0479137145607681,
                             0.128379167095513};
constexpr double erf_b[3] = {0.00301048631703895, 0.0538971687740286, 0.375795757275549};
constexpr double erf_p[8] = {-1.36864857382717e-7, 0.564195517478974, 7.21175825088309, 43.1622272220567,
                             152.989285046940,     339.320816734344,  451.918953711873, 300.459261020162};
constexpr double erf_q[8] = {1.00000000000000, 12.7827273196294, 77.0001529352295, 277.585444743988,
                             638.980264465631, 931.354094850610, 790.950925327898, 300.459260956983};
constexpr double erf_r[5] = {2.10144126479064, 26.2370141675169, 21.3688200555087, 4.65807828718470, 0.282094791773523};
constexpr double erf_s[4] = {94.1537750555460, 187.114811799590, 99.0191814623914, 18.0124575948747};
constexpr double rpi = 0.564189583547756;  // 1/sqrt(pi)

// Horner form with the first coefficient on the highest power.
template <std::size_t N>
double horner_high_first(const double (&c)[N], double x) {
    // Each step multiplies the running value by x and adds the next coefficient; for c = {2, 3, 5}
    // and x = 10 the value goes 2, 23, 235.
    double v = c[0];
    for (std::size_t i = 1; i < N; ++i) v = v * x + c[i];
    return v;
}

// x * top/bot of the region |x| <= 0.5 (erf(x) there).
double erf_near_zero(double x) {
    // Both polynomials take x^2, so the quotient is even and x times it is odd: erf(-x) = -erf(x)
    // holds with no sign test.
    const double t = x * x;
    const double top = horner_high_first(erf_a, t) + 1.0;
    const double bot = horner_high_first(erf_b, t) * t + 1.0;
    return x * (top / bot);
}

// R(t)/(S(t) + 1) of the region |x| > 4 with t = 1/x^2.
double erf_far_quotient(double t) { return horner_high_first(erf_r, t) / (horner_high_first(erf_s, t) * t + 1.0); }

}  // namespace

double error_function(double x) {
    const double ax = std::abs(x);
    if (ax <= 0.5) return erf_near_zero(x);
    if (ax <= 4.0) {
        // Here erfc(|x|) is e^(-x^2) times the quotient of two degree-7 polynomials in |x|,
        // erf(|x|) is 1 minus that, and the sign of x is put back after.
        const double r = 0.5 + (0.5 - std::exp(-x * x) * (horner_high_first(erf_p, ax) / horner_high_first(erf_q, ax)));
        return x < 0.0 ? -r : r;
    }
    if (ax < 5.8) {
        const double x2 = x * x;
        const double t = 1.0 / x2;
        const double top = horner_high_first(erf_r, t);
        const double bot = horner_high_first(erf_s, t) * t + 1.0;
        // For 4 < |x| < 5.8 the expansion in t = 1/x^2 gives e, with erfc(|x|) = e^(-x^2) e.
        const double e = (rpi - top / (x2 * bot)) / ax;
        const double r = 0.5 + (0.5 - std::exp(-x2) * e);
        return x < 0.0 ? -r : r;
    }
    // From |x| = 5.8 on the result is exactly 1 or -1.
    return x > 0.0 ? 1.0 : -1.0;
}

double complementary_error_function(std::int32_t ind, double x) {
    const double ax = std::abs(x);
    if (ax <= 0.5) {
        const double r = 0.5 + (0.5 - erf_near_zero(x));
        // erfc(x) = 1 - erf(x) here; the scaled form multiplies by e^(x^2).
        return ind != 0 ? std::exp(x * x) * r : r;
    }
    double r = 0.0;
    if (ax <= 4.0) {
        // r is the scaled value e^(x^2) erfc(|x|), which the returns below turn into the requested
        // form.
        r = horner_high_first(erf_p, ax) / horner_high_first(erf_q, ax);
    } else {
        // For x <= -5.6, erfc(x) is taken as exactly 2.
        if (x <= -5.6) return ind != 0 ? 2.0 * std::exp(x * x) : 2.0;
        // Only positive x reaches this test, since negatives here lie in (-5.6, -4); past
        // -exp_arg_limit(1) e^(-x^2) would underflow, so the unscaled result is 0.
        if (ind == 0 && (x > 100.0 || x * x > -exp_arg_limit(1))) return 0.0;
        const double t = (1.0 / x) * (1.0 / x);
        r = (rpi - t * erf_far_quotient(t)) / ax;
    }
    // For negative x, erfc(x) = 2 - erfc(|x|), which scaled by e^(x^2) is 2 e^(x^2) - r.
    if (ind != 0) return x < 0.0 ? 2.0 * std::exp(x * x) - r : r;
    const double e = std::exp(-x * x) * r;
    return x < 0.0 ? 2.0 - e : e;
}

}  // namespace tallix::random
