// Machine constants, polynomial evaluation and the accurate forms of
// ln(1 + x), e^x - 1, e^(mu + x), x - ln(1 + x) and x - 1 - ln x
// (DiDonato and Morris, Algorithms 708 and 654).
#include <cmath>

#include "random/special_functions.h"

namespace tallix::random {

namespace {

constexpr std::int32_t integer_machine_constants[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};

// b^n for the integer base b, formed by repeated multiplication (exact for
// the powers of 2 used here).
constexpr double integer_power(double b, int n) {
    double r = 1.0;
    for (int i = 0; i < n; ++i) r *= b;
    return r;
}

// The real machine constants derived from the base (entry 4), the digits
// (entry 8) and the exponent range (entries 9 and 10) of the integer table,
// once, at compile time.
constexpr double machine_base = integer_machine_constants[3];
constexpr int machine_digits = integer_machine_constants[7];
constexpr int machine_emin = integer_machine_constants[8];
constexpr int machine_emax = integer_machine_constants[9];
constexpr double machine_epsilon = 1.0 / integer_power(machine_base, machine_digits - 1);
constexpr double machine_tiny =
    1.0 / integer_power(machine_base, -(machine_emin + 2)) / machine_base / machine_base / machine_base;
constexpr double machine_huge = [] {
    const double z = integer_power(machine_base, machine_digits - 1);
    const double w = ((z - 1.0) * machine_base + (machine_base - 1.0)) / (machine_base * z);
    return ((w * integer_power(machine_base, machine_emax - 2)) * machine_base) * machine_base;
}();
static_assert(machine_epsilon == 0x1p-52 && machine_tiny == 0x1p-1022 && machine_huge == 0x1.fffffffffffffp1023);

// Shared by x - ln(1 + x) and x - 1 - ln x on their reduced arguments h:
// 2 t (1/(1 - r) - r w) + w1 with r = h/(h + 2), t = r^2.
double log_difference_series(double h, double w1) {
    constexpr double p0 = 0.333333333333333, p1 = -0.224696413112536, p2 = 0.00620886815375787;
    constexpr double q1 = -1.27408923933623, q2 = 0.354508718369557;
    const double r = h / (h + 2.0);
    const double t = r * r;
    const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1.0);
    return 2.0 * t * (1.0 / (1.0 - r) - r * w) + w1;
}

constexpr double log_diff_low = 0.0566749439387324;
constexpr double log_diff_high = 0.0456512608815524;

}  // namespace

std::int32_t int_machine_constant(std::int32_t i) { return integer_machine_constants[i - 1]; }

double real_machine_constant(std::int32_t i) {
    if (i <= 1) return machine_epsilon;
    if (i == 2) return machine_tiny;
    return machine_huge;
}

double exp_arg_limit(std::int32_t l) {
    const int b = int_machine_constant(4);
    double lnb = 0.69314718055995;
    if (b == 8)
        lnb = 2.0794415416798;
    else if (b == 16)
        lnb = 2.7725887222398;
    else if (b != 2)
        lnb = std::log(static_cast<double>(b));
    if (l == 0) return 0.99999 * (int_machine_constant(10) * lnb);
    return 0.99999 * ((int_machine_constant(9) - 1) * lnb);
}

double eval_polynomial(std::span<const double> a, double x) {
    double term = a.back();
    for (std::size_t i = a.size() - 1; i-- > 0;) term = a[i] + term * x;
    return term;
}

double log_one_plus(double a) {
    constexpr double p1 = -1.29418923021993, p2 = 0.405303492862024, p3 = -0.0178874546012214;
    constexpr double q1 = -1.62752256355323, q2 = 0.747811014037616, q3 = -0.0845104217945565;
    if (std::abs(a) > 0.375) return std::log(1.0 + a);
    const double t = a / (a + 2.0);
    const double t2 = t * t;
    const double w = (((p3 * t2 + p2) * t2 + p1) * t2 + 1.0) / (((q3 * t2 + q2) * t2 + q1) * t2 + 1.0);
    return 2.0 * t * w;
}

double log_one_minus(double x) { return log_one_plus(-x); }

double exp_minus_one(double x) {
    constexpr double p1 = 9.14041914819518e-10, p2 = 0.0238082361044469;
    constexpr double q1 = -0.499999999085958, q2 = 0.107141568980644, q3 = -0.0119041179760821,
                     q4 = 0.000595130811860248;
    if (std::abs(x) <= 0.15) return x * (((p2 * x + p1) * x + 1.0) / ((((q4 * x + q3) * x + q2) * x + q1) * x + 1.0));
    const double w = std::exp(x);
    if (x > 0.0) return w * (1.0 - 1.0 / w);
    return (w - 0.5) - 0.5;
}

double exp_of_sum(std::int32_t mu, double x) {
    const double w = mu + x;
    const bool split = x > 0.0 ? (mu > 0 || w < 0.0) : (mu < 0 || w > 0.0);
    if (split) return std::exp(static_cast<double>(mu)) * std::exp(x);
    return std::exp(w);
}

double x_minus_log_one_plus(double x) {
    if (x < -0.39 || x > 0.57) return x - std::log((x + 0.5) + 0.5);
    if (x < -0.18) {
        const double h = (x + 0.3) / 0.7;
        return log_difference_series(h, log_diff_low - 0.3 * h);
    }
    if (x > 0.18) {
        const double h = 0.75 * x - 0.25;
        return log_difference_series(h, log_diff_high + h / 3.0);
    }
    return log_difference_series(x, 0.0);
}

double x_minus_one_minus_log(double x) {
    if (x < 0.61 || x > 1.57) return ((x - 0.5) - 0.5) - std::log(x);
    if (x < 0.82) {
        const double u = (x - 0.7) / 0.7;
        return log_difference_series(u, log_diff_low - 0.3 * u);
    }
    if (x > 1.18) {
        const double u = 0.75 * x - 1.0;
        return log_difference_series(u, log_diff_high + u / 3.0);
    }
    return log_difference_series((x - 0.5) - 0.5, 0.0);
}

}  // namespace tallix::random
