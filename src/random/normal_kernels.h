// The standard normal distribution function with its complement (Cody 1993,
// ACM Algorithm 715, from Cody 1969), its inverse (Newton's method from the
// starting value of Odeh and Evans 1974, Applied Statistics algorithm AS 70),
// and the logarithm of the normal tail. Pure functions; they may run on any
// thread.
#pragma once

namespace tallix::random {

// P = Phi(x) and Q = 1 - Phi(x); a tail below 2^-1022 is returned as 0.
void cum_normal(double x, double& p, double& q);

// Approximate x with Phi(x) = p, 0 < p < 1 (Odeh and Evans).
double normal_start_value(double p);

// x with Phi(x) = p, q = 1 - p given separately; the iteration works on the
// smaller of the two. After 100 Newton steps without convergence the
// starting value is returned.
double inverse_normal(double p, double q);

// ln(1 - Phi(|x|)) for |x| >= 5 by the asymptotic series; |x| < 5 stops with
// " Argument too small in DLANOR".
double DLANOR(double x);

}  // namespace tallix::random
