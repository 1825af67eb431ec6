// Double-precision draws of the random-draws module and the normal
// distribution in the form the samplers use. Every draw takes its deviates
// from the current virtual generator (generator.h, deviates.h) and widens
// them, so a uniform has the resolution of a single-precision value.
// Absent optional arguments take their defaults at every call; nothing is
// remembered between calls. ln(1 + a) is log_one_plus of special_functions.h.
#pragma once

#include <cstdint>

namespace tallix::random {

// Seeds the current generator with (seed, seed), seed in 1..2147483398 (a
// seed outside stops). The constants are stored again and one uniform is
// discarded first, so that on a fresh process the default seeding of all 32
// generators happens before, not after, this seeding.
void SET_RANDOM_SEED(std::int32_t seed);

// Uniform in (0, 1): random_uniform01 widened.
double GEN_UNIFORM01();
// a + u (b - a) for one uniform u.
double GEN_UNIFORM(double a = 0.0, double b = 1.0);
// An integer in lo..hi; hi < lo stops. Up to 2^24 integers in the range:
// lo + floor(u (hi - lo + 1)) for one uniform u. Wider ranges, where u's 24
// bits would leave most integers out: from two integers of the generator
// (two more in the rare redraw), every integer with the same probability.
std::int32_t GEN_INT_UNIFORM(std::int32_t lo, std::int32_t hi);
// mean + sqrt(var) * normal_deviate(); the mean alone (no deviate taken)
// when var <= 0. A mean that is not finite, or a variance that is NaN or
// +infinity, stops.
double GEN_NORMAL(double mean = 0.0, double var = 1.0);
// s * chi-square(df), and 1/(s * chi-square(df)); df >= 1 (else a stop).
double GEN_SCALED_CHISQ(double s, std::int32_t df);
double GEN_INV_SCALED_CHISQ(double s, std::int32_t df);

// e^(-x^2/2) / sqrt(2 pi).
double NORMAL_DENSITY(double x);
// P(X <= x) for X ~ N(mean, sd^2); sd <= 0 stops.
double NORMALCDF(double x, double mean = 0.0, double sd = 1.0);
// x with P(X <= x) = p. p is first clamped into [1e-10, 0.9999999999] (the
// lower limit as the single-precision 1e-10) and the clamped value is
// written back. sd <= 0 stops.
double NORMAL_INVCDF(double& p, double mean = 0.0, double sd = 1.0);
// Phi(x), or ln Phi(x) when log_p is true, by Cody's regions; far tails give
// the limits 1 and 0 (0 and -infinity for the logarithm), no small result is
// replaced by 0. x = NaN stops, as NORMALCDF does.
double NORMAL_LOWER_TAIL(double x, bool log_p = false);

}  // namespace tallix::random
