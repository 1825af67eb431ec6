// Kronecker products, products of packed symmetric matrices with vectors,
// exact symmetry tests and traces. Each member computes in its own precision
// and changes none of its arguments.
#pragma once

#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::dense {

// K = B ⊗ A: block (k, l) of K, of A's shape, is B(k, l) times A, so that
// K((k-1)·rA + i, (l-1)·cA + j) = B(k, l)·A(i, j). Note the order: the second
// argument supplies the coefficients.
matrix<double> kronecker_r8(matrix_ref<const double> a, matrix_ref<const double> b);
matrix<float> kronecker_r4(matrix_ref<const float> a, matrix_ref<const float> b);

// y = P·x for the symmetric matrix in upper-packed P, whose order is the
// length n of x (P holds at least n(n+1)/2 elements).
std::vector<double> matvec_packed_r8(std::span<const double> p, std::span<const double> x);
std::vector<float> matvec_packed_r4(std::span<const float> p, std::span<const float> x);

// True when A(i, j) == A(j, i) exactly for every i <= j (n = rows of A); a
// NaN anywhere makes it false, +0 and -0 are equal.
bool is_symmetric_r8(matrix_ref<const double> a);
bool is_symmetric_r4(matrix_ref<const float> a);

// A(1,1) + ... + A(m,m), m = min(rows, cols).
double trace_r8(matrix_ref<const double> a);
float trace_r4(matrix_ref<const float> a);

}  // namespace tallix::dense
