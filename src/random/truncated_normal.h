// Normal deviates restricted to an interval, alone or as elements of a
// normal vector. An element i of a vector sampler is truncated when
// upper(i) > lower(i); equal or reversed bounds leave it untruncated.
// Covariance matrices are n x n, column-major, both triangles stored,
// symmetric and positive semidefinite. The samplers check the lengths and
// orders of their arguments and stop when they disagree.
#pragma once

#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::random {

// A deviate of N(mean, var) truncated to [a, b] (a <= b, var > 0; a bound
// may be infinite), by inversion of the distribution function from one
// uniform. An interval on one side of the mean where the inversion would
// lose the resolution of its uniform (one-sided intervals from 2.9331
// standard deviations out, or intervals of too small a probability) is
// drawn instead by Robert's (1995) exponential rejection, two uniforms a
// trial.
double GEN_TRUNC_NORMAL(double a, double b, double mean = 0.0, double var = 1.0);

// x ~ N(mean, V) with its first element confined to [lower, upper]
// (V(1,1) > 0): one uniform, then n - 1 normal deviates.
std::vector<double> GEN_MV_NORMAL_TRUNC_FIRST(double lower, double upper, std::span<const double> mean,
                                              dense::matrix_ref<const double> v);

// Element by element in the given order, each from its conditional
// distribution given the elements before it.
std::vector<double> GEN_MV_TRUNC_NORMAL_SEQ(std::span<const double> lower, std::span<const double> upper,
                                            std::span<const double> mean, dense::matrix_ref<const double> v);

// As GEN_MV_TRUNC_NORMAL_SEQ, with the leading untruncated elements drawn
// jointly by GEN_MV_NORMAL.
std::vector<double> GEN_MV_TRUNC_NORMAL_BLOCK(std::span<const double> lower, std::span<const double> upper,
                                              std::span<const double> mean, dense::matrix_ref<const double> v);

// GEN_MV_TRUNC_NORMAL_BLOCK after reordering the elements so that the
// untruncated ones lead (in their order) and the truncated ones follow (in
// reverse order); the result is in the caller's order.
std::vector<double> GEN_MV_TRUNC_NORMAL(std::span<const double> lower, std::span<const double> upper,
                                        std::span<const double> mean, dense::matrix_ref<const double> v);

}  // namespace tallix::random
