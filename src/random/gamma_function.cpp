// The gamma function (Algorithm 654's routine), e^-x x^a / Gamma(a), and
// ln Gamma by the rational and Stirling approximations 5236 and 5423 of
// Hart et al. (1968), Computer Approximations.
#include <cmath>

#include "random/gamma_ratio.h"
#include "random/special_functions.h"

namespace tallix::random {

// Gives 0 at a nonpositive whole a, at |a| >= 1000 and where the Stirling exponent comes near the
// limit of exp. Otherwise it returns Gamma(a), from the rational form when |a| < 15 and from
// Stirling's series beyond that.
double gamma_function(double a) {
    constexpr double pi = 3.1415926535898;
    constexpr double d = 0.4189385332046727;  // ln sqrt(2 pi) - 0.5
    // Gamma(1 + t) = N(t)/M(t) on 0 <= t < 1, highest power first.
    constexpr double num[7] = {0.000539637273585445,
                               0.0026193926004269,
                               0.020449366759492,
                               0.0730981088720487,
                               0.279648642639792,
                               0.553413866010467,
                               1.0};
    constexpr double den[7] = {-0.000832979206704073,
                               0.00470059485860584,
                               0.022521113103534,
                               -0.17045896931336,
                               -0.056790276197494,
                               1.13062953091122,
                               1.0};
    constexpr double r[5] = {0.000820756370353826, -0.000595156336428591, 0.000793650663183693, -0.00277777777770481,
                             0.0833333333333333};
    double x = a;
    if (std::abs(a) < 15.0) {
        // Bring a to 1 + t by the recurrence; t holds the product taken out.
        double t = 1.0;
        // For a = 4.5, m = 3: the loop leaves t = 3.5 * 2.5 * 1.5 = 13.125, and x becomes 0.5. The
        // result is then Gamma(1.5) * 13.125 = Gamma(4.5).
        int m = static_cast<int>(a) - 1;
        if (m >= 0) {
            for (int j = 0; j < m; ++j) {
                x -= 1.0;
                t *= x;
            }
            x -= 1.0;
        } else {
            // When 0 < a < 1, m = -1 and x stays a, so the result is Gamma(1 + a)/a.
            t = a;
            if (a <= 0.0) {
                // For a = -1.5, m becomes 1: x = -0.5 and t = 0.75, then x = 0.5 and t = 0.375.
                // The result is Gamma(1.5)/0.375, about 2.363. At a = -1, t reaches 0 and the
                // function returns 0.
                m = -m - 1;
                for (int j = 0; j < m; ++j) {
                    x += 1.0;
                    t *= x;
                }
                x = (x + 0.5) + 0.5;
                t *= x;
                if (t == 0.0) return 0.0;
            }
            // A tiny t returns 1/t without the rational factor, or returns 0 when |t| times
            // real_machine_constant(3) is at most 1.0001.
            if (std::abs(t) < 1.0e-30) {
                if (std::abs(t) * real_machine_constant(3) <= 1.0001) return 0.0;
                return 1.0 / t;
            }
        }
        double top = num[0];
        double bot = den[0];
        for (int i = 1; i < 7; ++i) {
            top = num[i] + x * top;
            bot = den[i] + x * bot;
        }
        const double g = top / bot;
        return a >= 1.0 ? g * t : g / t;
    }
    if (std::abs(a) >= 1000.0) return 0.0;
    double s = 0.0;
    if (a <= 0.0) {
        // Reflection: Gamma(a) = -pi / (x sin(pi x) Gamma(x)), x = -a.
        x = -a;
        const double n = std::floor(x);
        double t = x - n;
        // Because sin(pi t) = sin(pi (1 - t)), folding t leaves s unchanged. The parity of
        // floor(x) sets the sign of s.
        if (t > 0.9) t = 1.0 - t;
        s = std::sin(pi * t) / pi;
        if (std::fmod(n, 2.0) == 0.0) s = -s;
        if (s == 0.0) return 0.0;
    }
    const double t = 1.0 / (x * x);
    double g = r[0];
    for (int i = 1; i < 5; ++i) g = g * t + r[i];
    g = g / x;
    // d + (x - 0.5)(ln x - 1) equals ln sqrt(2 pi) + (x - 0.5) ln x - x, the leading terms of
    // Stirling's formula. g/x adds the correction series in 1/x^2.
    g = (d + g) + (x - 0.5) * (std::log(x) - 1.0);
    if (g > 0.99999 * exp_arg_limit(0)) return 0.0;
    const double gamma_x = std::exp(g);
    // For negative a, x = -a and the reflection is applied with s.
    return a < 0.0 ? (1.0 / (gamma_x * s)) / x : gamma_x;
}

double exp_power_over_gamma(double a, double x) {
    constexpr double rt2pin = 0.398942280401433;
    // From a = 20 on, a Stirling form avoids calling gamma_function; x = 0 gives u = 0 and so a
    // result of 0.
    if (a >= 20.0) {
        const double u = x / a;
        if (u == 0.0) return 0.0;
        const double t = (1.0 / a) * (1.0 / a);
        const double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (a * 1260.0) - a * x_minus_one_minus_log(u);
        return rt2pin * std::sqrt(a) * std::exp(t1);
    }
    const double t = a * std::log(x) - x;
    // For a < 1, recip_gamma_one_plus_minus_one(a) is used instead of gamma_function.
    if (a < 1.0) return a * std::exp(t) * (1.0 + recip_gamma_one_plus_minus_one(a));
    return std::exp(t) / gamma_function(a);
}

double log_gamma_stirling(double x) {
    constexpr double hln2pi = 0.9189385332046728;
    constexpr double num[9] = {62.00383800712726,   36.036772530024834, 20.782472531792127,
                               6.338067999387272,   2.1599431284605908, 0.39806713102035707,
                               0.10931159567104395, 0.0092381945590276, 0.0029737866448101653};
    constexpr double den[4] = {62.00383800712699, 9.822521104713996, -8.906016659497462, 1.0};
    constexpr double series[5] = {0.08333333333333302, -0.002777777776881881, 0.00079365006754279, -0.000594997310889,
                                  0.0008065880899};
    if (x <= 6.0) {
        double prod = 1.0;
        double xx = x;
        // The loops reduce x to xx in [2, 3] and collect the recurrence in prod. For x = 5.5 this
        // gives xx = 2.5 and prod = 4.5 * 3.5 * 2.5 = 39.375.
        while (xx > 3.0) {
            xx -= 1.0;
            prod *= xx;
        }
        // For x = 0.5, prod = 2/1.5 = 4/3 and xx = 2.5.
        while (xx < 2.0) {
            prod /= xx;
            xx += 1.0;
        }
        return std::log(eval_polynomial(num, xx - 2.0) / eval_polynomial(den, xx - 2.0) * prod);
    }
    double offset = hln2pi;
    double xx = x;
    // Shifts x up so that xx is at least 11 before the series is summed. For x = 7.3, n = 4, so xx
    // = 11.3 and ln(7.3 * 8.3 * 9.3 * 10.3) is taken from the offset. From x = 11 on, n is 0 and
    // xx = x.
    const int n = static_cast<int>(12.0 - x);
    if (n > 0) {
        double prod = 1.0;
        for (int i = 0; i < n; ++i) prod *= x + i;
        offset -= std::log(prod);
        xx = x + n;
    }
    return eval_polynomial(series, 1.0 / (xx * xx)) / xx + offset + (xx - 0.5) * std::log(xx) - xx;
}

}  // namespace tallix::random
