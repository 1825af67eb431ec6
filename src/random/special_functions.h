// Scalar special functions of the distribution functions: machine constants,
// accurate logarithm and exponential forms, the gamma and beta families, the
// digamma function, the error functions and two pieces of the incomplete
// ratios.
//
// Unless stated otherwise the routines are those of DiDonato and Morris,
// Algorithm 708 (ACM TOMS 18, 1992), with its regions and coefficient
// tables; x - 1 - ln x is that of their Algorithm 654 (ACM TOMS 12, 1986).
// All are pure functions of their arguments and may run on any thread. A
// routine called outside the domain given here returns whatever its formulas
// give (NaN for most); no routine of the module calls them there.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::random {

// ---- Machine constants ------------------------------------------------------
// Entry i (1..10) of the integer machine constants of IEEE arithmetic: 2, 31,
// 2147483647, 2, 24, -125, 128, 53, -1021, 1024.
std::int32_t int_machine_constant(std::int32_t i);
// i <= 1: 2^-52; i = 2: 2^-1022; i >= 3: the largest finite double.
double real_machine_constant(std::int32_t i);
// l = 0: about the largest w with e^w finite (709.7756); otherwise about the
// most negative w with e^w nonzero (-708.3893).
double exp_arg_limit(std::int32_t l);

// a(1) + a(2) x + ... + a(n) x^(n-1), n = a.size() >= 1, by Horner's rule.
double eval_polynomial(std::span<const double> a, double x);

// ---- Logarithm and exponential forms ----------------------------------------
double log_one_plus(double a);                 // ln(1 + a)
double log_one_minus(double x);                // ln(1 - x)
double exp_minus_one(double x);                // e^x - 1
double exp_of_sum(std::int32_t mu, double x);  // e^(mu + x) without needless overflow
double x_minus_log_one_plus(double x);         // x - ln(1 + x)
double x_minus_one_minus_log(double x);        // x - 1 - ln x

// ---- Gamma family -------------------------------------------------------------
double log_gamma_one_plus(double a);              // ln Gamma(1 + a), -0.2 <= a <= 1.25
double recip_gamma_one_plus_minus_one(double a);  // 1/Gamma(1 + a) - 1, -0.5 <= a <= 1.5
double log_gamma(double a);                       // ln Gamma(a), a > 0
// psi(x) = Gamma'(x)/Gamma(x) (Cody, Strecok and Thacher 1973); 0 at the
// poles 0, -1, -2, ... and for x <= -2147483647.
double digamma(double x);
// ln Gamma(z) - [(z - 0.5) ln z - z + 0.5 ln(2 pi)], z > 0 (Stirling's series
// above 6); z <= 0 stops with "Zero or negative argument in DSTREM".
double DSTREM(double z);

// ---- Beta family -----------------------------------------------------------
double log_beta(double a, double b);            // ln B(a, b), a, b > 0
double log_gamma_of_sum(double a, double b);    // ln Gamma(a + b), 1 <= a, b <= 2
double log_gamma_quotient(double a, double b);  // ln(Gamma(b)/Gamma(a + b)), b >= 8
// delta(a) + delta(b) - delta(a + b), a, b >= 8, delta the remainder of
// Stirling's formula for ln Gamma.
double stirling_correction(double a, double b);
// ln B(a, b) minus its Stirling approximation, by DSTREM (which stops when
// a + b, max(a, b) or min(a, b) is not positive).
double log_beta_stirling_remainder(double a, double b);

// ---- Error functions ---------------------------------------------------------
double error_function(double x);
// ind = 0: erfc(x); ind != 0: e^(x^2) erfc(x).
double complementary_error_function(std::int32_t ind, double x);

// ---- Pieces of the incomplete ratios -----------------------------------------
// I_x(a, b) for b < min(eps, eps*a) and x <= 0.5.
double beta_ratio_small_b(double a, double b, double x, double eps);
// P(a, x) and Q(a, x) for a <= 1, given r = e^-x x^a / Gamma(a).
void gamma_ratio_small_a(double a, double x, double r, double& p, double& q, double eps);

}  // namespace tallix::random
