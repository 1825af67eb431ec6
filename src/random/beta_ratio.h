// The regularized incomplete beta function I_x(a, b) and its complement,
// each to full relative accuracy.
//
// beta_ratio and its methods follow DiDonato and Morris (1992), "Algorithm
// 708: Significant digit computation of the incomplete beta function
// ratios", ACM TOMS 18, 360-373. Pure functions; they may run on any thread.
#pragma once

#include <cstdint>

namespace tallix::random {

// w = I_x(a, b) and w1 = 1 - I_x(a, b); y = 1 - x is given separately so
// that the smaller of the two is exact. ierr (with w = w1 = 0): 1 a or b
// negative, infinite or NaN, 2 a = b = 0, 3 x outside [0, 1], 4 y outside [0, 1],
// 5 |x + y - 1| > 3 * 2^-52, 6 x = 0 and a = 0, 7 y = 0 and b = 0.
void beta_ratio(double a, double b, double x, double y, double& w, double& w1, std::int32_t& ierr);

// The methods beta_ratio chooses among, each valid in its own region:
// 1 - I_x(a, b) for a <= min(eps, eps*b), b*x <= 1, x <= 0.5.
double beta_ratio_small_a(double a, double b, double x, double eps);
// I_x(a, b) by its power series, for b <= 1 or b*x <= 0.7.
double beta_ratio_power_series(double a, double b, double x, double eps);
// I_x(a, b) - I_x(a + n, b) for a positive integer n.
double beta_ratio_shift(double a, double b, double x, double y, std::int32_t n, double eps);
// Adds the asymptotic expansion of I_x(a, b) for large a and b <= 1 to w;
// ierr 0 when it added, 1 when the expansion cannot be computed (w unchanged).
void beta_ratio_large_a(double a, double b, double x, double y, double& w, double eps, std::int32_t& ierr);
// I_x(a, b) by its continued fraction, a, b > 1, lambda = (a + b) y - b >= 0.
double beta_ratio_continued_fraction(double a, double b, double x, double y, double lambda, double eps);
// I_x(a, b) by the asymptotic expansion for a, b >= 15, lambda >= 0.
double beta_ratio_asymptotic(double a, double b, double lambda, double eps);
// x^a y^b / B(a, b).
double beta_power_term(double a, double b, double x, double y);
// e^mu x^a y^b / B(a, b), the factor e^mu carried without overflow.
double beta_power_term_scaled(std::int32_t mu, double a, double b, double x, double y);

}  // namespace tallix::random
