// The regularized incomplete gamma functions P(a, x) = gamma(a, x)/Gamma(a)
// and Q(a, x) = 1 - P(a, x), their inverse in x and the gamma function.
//
// gamma_ratio and gamma_ratio_inverse follow DiDonato and Morris (1986),
// "Computation of the incomplete gamma function ratios and their inverse",
// ACM TOMS 12, 377-393 (Algorithm 654), with Temme's uniform expansions.
// Pure functions; they may run on any thread.
#pragma once

#include <cstdint>

namespace tallix::random {

// P(a, x) and Q(a, x), each to full relative accuracy. ind selects the
// accuracy: 0 about 14 significant digits, 1 about 6, anything else about 3.
// a < 0, x < 0, a = x = 0, a NaN argument, and x extremely close to an extremely large a
// (about 6.6e28 and up) are errors: P = 2 and Q is left as it was.
void gamma_ratio(double a, double x, double& p, double& q, std::int32_t ind);

// x with P(a, x) = p, where q = 1 - p is given separately; x0 > 0 is a
// starting value (x0 <= 0: none). ierr: 0 solved without iteration, k > 0
// after k Schroder iterations, -2 a <= 0, -3 the starting value underflowed,
// -4 |p + q - 1| > 2^-52, -6 no convergence in 20 iterations (x the last
// iterate), -7 an iteration made x <= 0, -8 no reliable answer (x the current
// approximation, or the largest double when the start underflows).
void gamma_ratio_inverse(double a, double& x, double x0, double p, double q, std::int32_t& ierr);

// Gamma(a) for real a; 0 where it cannot be computed (|a| >= 1000, poles).
double gamma_function(double a);

// e^-x x^a / Gamma(a), a > 0, x > 0.
double exp_power_over_gamma(double a, double x);

// ln Gamma(x), x > 0 (Hart et al. 1968, approximations 5236 and 5423).
double log_gamma_stirling(double x);

}  // namespace tallix::random
