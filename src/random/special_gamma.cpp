// The gamma family: ln Gamma(1 + a), 1/Gamma(1 + a) - 1, ln Gamma(a), the two
// other users of the Stirling coefficients (ln(Gamma(b)/Gamma(a + b)) and
// the correction delta(a) + delta(b) - delta(a + b)) and the digamma function
// (DiDonato and Morris, Algorithm 708; digamma after Cody, Strecok and
// Thacher 1973), and Stirling's remainder DSTREM.
#include <cmath>

#include "platform/stop.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

// Algorithm 708's six Stirling coefficients (minimax values), shared with
// log_gamma_quotient and stirling_correction.
constexpr double gamma_ln_c0 = 0.0833333333333333, gamma_ln_c1 = -0.00277777777760991,
                 gamma_ln_c2 = 0.000793650666825390, gamma_ln_c3 = -0.000595202931351870,
                 gamma_ln_c4 = 0.000837308034031215, gamma_ln_c5 = -0.00165322962780713;

// sum of c_k t^k times the odd sums s_(2k+1) of the Stirling terms in
// x = 1/(1 + h): the remainder series of log_gamma_quotient and
// stirling_correction for the larger argument b.
double stirling_series_of_larger(double x, double b) {
    // s3, s5, ..., s11 are the sums 1 + x + ... + x^(2k) of 3, 5, ..., 11 terms, each built from
    // the one before; at x = 0.5, s3 = 1.75 and s5 = 1 + 0.5 + 0.25 * 1.75 = 1.9375.
    const double x2 = x * x;
    const double s3 = 1.0 + (x + x2);
    const double s5 = 1.0 + (x + x2 * s3);
    const double s7 = 1.0 + (x + x2 * s5);
    const double s9 = 1.0 + (x + x2 * s7);
    const double s11 = 1.0 + (x + x2 * s9);
    const double t = (1.0 / b) * (1.0 / b);
    // The result is c0 + c1 s3 t + c2 s5 t^2 + ... + c5 s11 t^5 in t = 1/b^2, nested in Horner
    // form.
    return ((((gamma_ln_c5 * s11 * t + gamma_ln_c4 * s9) * t + gamma_ln_c3 * s7) * t + gamma_ln_c2 * s5) * t +
            gamma_ln_c1 * s3) *
               t +
           gamma_ln_c0;
}

}  // namespace

double log_gamma_one_plus(double a) {
    constexpr double p0 = 0.577215664901533, p1 = 0.844203922187225, p2 = -0.168860593646662, p3 = -0.780427615533591,
                     p4 = -0.402055799310489, p5 = -0.0673562214325671, p6 = -0.00271935708322958;
    constexpr double q1 = 2.88743195473681, q2 = 3.12755088914843, q3 = 1.56875193295039, q4 = 0.361951990101499,
                     q5 = 0.0325038868253937, q6 = 0.000667465618796164;
    constexpr double r0 = 0.422784335098467, r1 = 0.848044614534529, r2 = 0.565221050691933, r3 = 0.156513060486551,
                     r4 = 0.0170502484022650, r5 = 0.000497958207639485;
    constexpr double s1 = 1.24313399877507, s2 = 0.548042109832463, s3 = 0.101552187439830, s4 = 0.00713309612391000,
                     s5 = 0.000116165475989616;
    if (a < 0.6) {
        const double w = ((((((p6 * a + p5) * a + p4) * a + p3) * a + p2) * a + p1) * a + p0) /
                         ((((((q6 * a + q5) * a + q4) * a + q3) * a + q2) * a + q1) * a + 1.0);
        // The factor -a makes the result exactly 0 at a = 0, where ln Gamma(1) = 0.
        return -a * w;
    }
    // x = a - 1, so x w is exactly 0 at a = 1, where ln Gamma(2) = 0.
    const double x = (a - 0.5) - 0.5;
    const double w = (((((r5 * x + r4) * x + r3) * x + r2) * x + r1) * x + r0) /
                     (((((s5 * x + s4) * x + s3) * x + s2) * x + s1) * x + 1.0);
    return x * w;
}

double recip_gamma_one_plus_minus_one(double a) {
    constexpr double p0 = 0.577215664901533, p1 = -0.409078193005776, p2 = -0.230975380857675, p3 = 0.0597275330452234,
                     p4 = 0.00766968181649490, p5 = -0.00514889771323592, p6 = 0.000589597428611429;
    constexpr double q1 = 0.427569613095214, q2 = 0.158451672430138, q3 = 0.0261132021441447, q4 = 0.00423244297896961;
    constexpr double r0 = -0.422784335098468, r1 = -0.771330383816272, r2 = -0.244757765222226, r3 = 0.118378989872749,
                     r4 = 0.000930357293360349, r5 = -0.0118290993445146, r6 = 0.00223047661158249,
                     r7 = 0.000266505979058923, r8 = -0.000132674909766242;
    constexpr double s1 = 0.273076135303957, s2 = 0.0559398236957378;
    double t = a;
    // t is a for a <= 0.5 and a - 1 above, so a in [-0.5, 1.5] maps t into [-0.5, 0.5]; t = 0
    // means a = 0 or 1, where the result is 0.
    const double d = a - 0.5;
    if (d > 0.0) t = d - 0.5;
    if (t == 0.0) return 0.0;
    if (t > 0.0) {
        const double top = (((((p6 * t + p5) * t + p4) * t + p3) * t + p2) * t + p1) * t + p0;
        const double bot = (((q4 * t + q3) * t + q2) * t + q1) * t + 1.0;
        const double w = top / bot;
        // For 1 < a <= 1.5 (d > 0) the quotient is carried to a through t / a; for a = 1.25, t =
        // 0.25 and t / a = 0.2.
        if (d > 0.0) return (t / a) * ((w - 0.5) - 0.5);
        return a * w;
    }
    const double top = (((((((r8 * t + r7) * t + r6) * t + r5) * t + r4) * t + r3) * t + r2) * t + r1) * t + r0;
    const double bot = (s2 * t + s1) * t + 1.0;
    const double w = top / bot;
    if (d > 0.0) return t * w / a;
    return a * ((w + 0.5) + 0.5);
}

double log_gamma(double a) {
    // Up to 0.8, ln Gamma(a) = ln Gamma(1 + a) - ln a.
    if (a <= 0.8) return log_gamma_one_plus(a) - std::log(a);
    if (a <= 2.25) return log_gamma_one_plus((a - 0.5) - 0.5);
    if (a < 10.0) {
        // n = floor(a - 1.25) steps down by Gamma(a) = (a - 1) Gamma(a - 1), leaving t = a - n in
        // [1.25, 2.25), so t - 1 stays in log_gamma_one_plus's domain; for a = 5.5, n = 4, w = 4.5
        // * 3.5 * 2.5 * 1.5 and t = 1.5.
        const int n = static_cast<int>(a - 1.25);
        double t = a;
        double w = 1.0;
        for (int i = 0; i < n; ++i) {
            t -= 1.0;
            w *= t;
        }
        return log_gamma_one_plus(t - 1.0) + std::log(w);
    }
    const double t = (1.0 / a) * (1.0 / a);
    // From a = 10 on, Stirling's formula: the series in 1/a^2 divided by a, plus (a - 0.5)(ln a -
    // 1) and a constant.
    const double w = (((((gamma_ln_c5 * t + gamma_ln_c4) * t + gamma_ln_c3) * t + gamma_ln_c2) * t + gamma_ln_c1) * t +
                      gamma_ln_c0) /
                     a;
    return (0.418938533204673 + w) + (a - 0.5) * (std::log(a) - 1.0);
}

double log_gamma_quotient(double a, double b) {
    double h, c, x, d;
    // h is the smaller argument over the larger, so h <= 1; c and x swap with the order, and d is
    // a + b - 0.5 in either branch.
    if (a <= b) {
        h = a / b;
        c = h / (1.0 + h);
        x = 1.0 / (1.0 + h);
        d = b + (a - 0.5);
    } else {
        h = b / a;
        c = 1.0 / (1.0 + h);
        x = h / (1.0 + h);
        d = a + (b - 0.5);
    }
    const double w = stirling_series_of_larger(x, b) * (c / b);
    const double u = d * log_one_plus(a / b);
    const double v = a * (std::log(b) - 1.0);
    // w is the series correction, u = (a + b - 0.5) ln(1 + a/b) and v = a (ln b - 1).
    return w - u - v;
}

double stirling_correction(double a0, double b0) {
    // Ordering makes h = a/b <= 1; for (8, 16), h = 0.5, c = 1/3 and x = 2/3. The series of the
    // larger b plus the terms of the smaller a in 1/a^2 give the result.
    const double a = std::fmin(a0, b0);
    const double b = std::fmax(a0, b0);
    const double h = a / b;
    const double c = h / (1.0 + h);
    const double x = 1.0 / (1.0 + h);
    const double w = stirling_series_of_larger(x, b) * (c / b);
    const double t = (1.0 / a) * (1.0 / a);
    return (((((gamma_ln_c5 * t + gamma_ln_c4) * t + gamma_ln_c3) * t + gamma_ln_c2) * t + gamma_ln_c1) * t +
            gamma_ln_c0) /
               a +
           w;
}

double digamma(double x) {
    constexpr double piov4 = 0.785398163397448;
    constexpr double dx0 = 1.4616321449683622;
    constexpr double p1[7] = {0.00895385022981970, 4.77762828042627, 142.441585084029, 1186.45200713425,
                              3633.51846806499,    4138.10161269013, 1305.60269827897};
    constexpr double q1[6] = {44.8452573429826, 520.752771467162, 2210.00799247830,
                              3641.27349079381, 1908.31076596300, 6.91091682714533e-6};
    constexpr double p2[4] = {-2.12940445131011, -7.01677227766759, -4.48616543918019, -0.648157123766197};
    constexpr double q2[4] = {32.2703493791143, 89.2920700481861, 54.6117738103215, 7.77788548522962};
    // By the header's constants xmax1 = min(2147483647, 2^52) = 2147483647.
    const double xmax1 = std::fmin(static_cast<double>(int_machine_constant(3)), 1.0 / real_machine_constant(1));
    constexpr double xsmall = 1.0e-9;
    double aug = 0.0;
    if (x < 0.5) {
        // Reflection: psi(1 - x) = psi(x) + pi cot(pi x).
        if (std::abs(x) <= xsmall) {
            // Zero is a pole and returns 0; otherwise pi cot(pi x) is close to 1/x, so aug = -1/x.
            if (x == 0.0) return 0.0;
            aug = -1.0 / x;
        } else {
            double w = -x;
            double sgn = piov4;
            // w becomes |x| and sgn takes the sign opposite to that of x.
            if (w <= 0.0) {
                w = -w;
                sgn = -sgn;
            }
            if (w >= xmax1) return 0.0;
            // Reduce pi w to [0, pi/4] by the fractional part and octant.
            int nq = static_cast<int>(w);
            w = w - nq;
            nq = static_cast<int>(w * 4.0);
            w = 4.0 * (w - nq * 0.25);
            int n = nq / 2;
            // nq is the octant 0..3 of the fractional part and w the place within it, mirrored to
            // 1 - w in odd octants; octants 0 and 3 take the cotangent branch, 1 and 2 the
            // tangent. For x = -0.3: nq = 1, w = 0.8, aug = 4 piov4 tan(0.8 piov4).
            if (n + n != nq) w = 1.0 - w;
            const double z = piov4 * w;
            int m = n / 2;
            if (m + m != n) sgn = -sgn;
            n = (nq + 1) / 2;
            m = n / 2;
            if (m + m == n) {
                // z = 0 only for integer x, a pole, which returns 0.
                if (z == 0.0) return 0.0;
                aug = sgn * ((std::cos(z) / std::sin(z)) * 4.0);
            } else {
                aug = sgn * ((std::sin(z) / std::cos(z)) * 4.0);
            }
        }
        // The reflected argument exceeds 0.5, and aug carries the reflection term into the forms
        // below.
        x = 1.0 - x;
    }
    if (x <= 3.0) {
        double den = x;
        double upper = p1[0] * x;
        for (int i = 1; i <= 5; ++i) {
            den = (den + q1[i - 1]) * x;
            upper = (upper + p1[i]) * x;
        }
        den = (upper + p1[6]) / (den + q1[5]);
        // den now holds the ratio of the two degree-6 polynomials; the factor x - dx0 makes the
        // result zero at x = dx0.
        return den * (x - dx0) + aug;
    }
    if (x < xmax1) {
        const double w = 1.0 / (x * x);
        double den = w;
        double upper = p2[0] * w;
        for (int i = 1; i <= 3; ++i) {
            den = (den + q2[i - 1]) * w;
            upper = (upper + p2[i]) * w;
        }
        // Asymptotic form in w = 1/x^2 plus -0.5/x; from xmax1 on only ln x and aug remain.
        aug = upper / (den + q2[3]) - 0.5 / x + aug;
    }
    return aug + std::log(x);
}

double DSTREM(double z) {
    constexpr double hln2pi = 0.9189385332046728;
    // coef(1) = 0 and coef(k+1) = B_2k / (2k (2k - 1)) for k = 1..9.
    constexpr double coef[10] = {0.0,          1.0 / 12.0,        -1.0 / 360.0, 1.0 / 1260.0,       -1.0 / 1680.0,
                                 1.0 / 1188.0, -691.0 / 360360.0, 1.0 / 156.0,  -3617.0 / 122400.0, 43867.0 / 244188.0};
    if (z <= 0.0) stop("Zero or negative argument in DSTREM");
    // coef[0] = 0 drops the constant, and the factor z turns powers of 1/z^2 into 1/z, 1/z^3, ...;
    // for z = 10 the first term is 10 * (1/12) * 0.01 = 1/120.
    if (z > 6.0) return z * eval_polynomial(coef, 1.0 / (z * z));
    // Up to 6 the remainder is ln Gamma(z) less the approximation, with hln2pi as its 0.5 ln(2 pi)
    // term.
    return log_gamma(z) - (z - 0.5) * std::log(z) + z - hln2pi;
}

}  // namespace tallix::random
