// The logarithm of the beta function and its pieces (DiDonato and Morris,
// Algorithm 708), and its Stirling remainder.
#include <cmath>

#include "random/special_functions.h"

namespace tallix::random {

namespace {

// The reduction of b below 8 that closes several regions of log_beta:
// w + ln z + (ln Gamma(a) + (ln Gamma(b) - ln Gamma(a + b))) with b brought
// into [1, 2] and z the product of the factors taken out.
double log_beta_reducing_b(double a, double b, double w) {
    const int n = static_cast<int>(b - 1.0);
    double z = 1.0;
    for (int i = 0; i < n; ++i) {
        b -= 1.0;
        z *= b / (a + b);
    }
    return w + std::log(z) + (log_gamma(a) + (log_gamma(b) - log_gamma_of_sum(a, b)));
}

}  // namespace

double log_gamma_of_sum(double a, double b) {
    const double x = a + b - 2.0;
    if (x <= 0.25) return log_gamma_one_plus(1.0 + x);
    if (x <= 1.25) return log_gamma_one_plus(x) + log_one_plus(x);
    return log_gamma_one_plus(x - 1.0) + std::log(x * (1.0 + x));
}

double log_beta(double a0, double b0) {
    constexpr double e0 = 0.918938533204673;  // ln sqrt(2 pi)
    double a = std::fmin(a0, b0);
    const double b = std::fmax(a0, b0);
    if (a >= 8.0) {
        const double w = stirling_correction(a, b);
        const double h = a / b;
        const double c = h / (1.0 + h);
        const double u = -(a - 0.5) * std::log(c);
        const double v = b * log_one_plus(h);
        return e0 - 0.5 * std::log(b) + w - u - v;
    }
    if (a < 1.0) {
        if (b < 8.0) return log_gamma(a) + (log_gamma(b) - log_gamma(a + b));
        return log_gamma(a) + log_gamma_quotient(a, b);
    }
    if (a <= 2.0) {
        if (b <= 2.0) return log_gamma(a) + log_gamma(b) - log_gamma_of_sum(a, b);
        if (b < 8.0) return log_beta_reducing_b(a, b, 0.0);
        return log_gamma(a) + log_gamma_quotient(a, b);
    }
    // 2 < a < 8: bring a into [1, 2].
    const int n = static_cast<int>(a - 1.0);
    double w = 1.0;
    if (b <= 1000.0) {
        for (int i = 0; i < n; ++i) {
            a -= 1.0;
            const double h = a / b;
            w *= h / (1.0 + h);
        }
        w = std::log(w);
        if (b >= 8.0) return w + log_gamma(a) + log_gamma_quotient(a, b);
        return log_beta_reducing_b(a, b, w);
    }
    for (int i = 0; i < n; ++i) {
        a -= 1.0;
        w *= a / (1.0 + a / b);
    }
    return (std::log(w) - n * std::log(b)) + (log_gamma(a) + log_gamma_quotient(a, b));
}

double log_beta_stirling_remainder(double a, double b) {
    const double sum = DSTREM(a + b);
    const double larger = DSTREM(std::fmax(a, b));
    const double smaller = DSTREM(std::fmin(a, b));
    return smaller + (larger - sum);
}

}  // namespace tallix::random
