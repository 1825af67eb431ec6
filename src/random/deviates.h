// Single-precision deviates of the random-number module, built on the
// current virtual generator (generator.h). Each follows a published method
// step by step, because the order in which uniforms are taken decides the
// stream: the same seeds and the same calls give the same numbers.
//
// Every value here is single precision; the double-precision draws
// (draws.h) widen them.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::random {

// Standard normal: algorithm FL with m = 5 of Ahrens and Dieter (1973).
float normal_deviate();

// Exponential of mean 1: algorithm SA of Ahrens and Dieter (1972).
float standard_exponential_deviate();

// Gamma of shape a and scale 1: algorithm GS of Ahrens and Dieter (1974)
// below shape 1, algorithm GD of Ahrens and Dieter (1982) from shape 1 on.
// The constants of the last shapes seen are cached (one cache for every
// gamma deviate). A shape that is not positive stops.
float standard_gamma_deviate(float a);

// sd * normal_deviate() + av.
float scaled_normal_deviate(float av, float sd);

// standard_gamma_deviate(r) / a: rate a, shape r. A rate that is not
// positive stops.
float gamma_deviate(float a, float r);

// Chi-square with df > 0 degrees of freedom: 2 * standard_gamma_deviate(df/2).
float GENCHI(float df);

// low + (high - low) * u, low <= high.
float GENUNF(float low, float high);

// Integer uniformly distributed on low..high (high - low <= 2147483561), by
// rejection on random_int; low == high takes no number.
std::int32_t IGNUIN(std::int32_t low, std::int32_t high);

// Multivariate normal set-up: parm (p(p+3)/2 + 1 values) receives p, the
// mean meanv (p values) and the upper Cholesky factor R of covm (p x p,
// column-major; factorised in place in its upper triangle, strict lower
// triangle untouched) row by row, so that covm = R'R.
void SETGMN(std::span<const float> meanv, std::span<float> covm, std::int32_t p, std::span<float> parm);

// One vector x = mean + R' * work from the parameters of SETGMN; work
// (p values) receives the p normal deviates taken in order.
void multivariate_normal_deviate(std::span<const float> parm, std::span<float> x, std::span<float> work);

// SETGMN and multivariate_normal_deviate on storage of their own; covm is
// overwritten as by SETGMN.
void draw_multivariate_normal(std::span<const float> meanv, std::span<float> covm, std::int32_t p, std::span<float> x);

// Upper Cholesky factor of the leading n x n block of a (leading dimension
// lda, column-major), in place, column by column (LINPACK's SPOFA); the
// inner products are SDOT's. info = 0 on success, else the order of the first
// leading minor that is not positive definite (the factor is then
// incomplete).
void cholesky_upper_r4(std::span<float> a, std::int32_t lda, std::int32_t n, std::int32_t& info);

}  // namespace tallix::random
