// Small dense helpers of the tests: products, orthogonal matrices built from
// plane rotations, and the measures the assertions use.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dense/matrix.h"

namespace tallix::testing {

using dense::matrix;

inline matrix<double> multiply(const matrix<double>& a, const matrix<double>& b) {
    matrix<double> c(a.rows(), b.cols());
    for (std::int64_t j = 0; j < b.cols(); ++j)
        for (std::int64_t l = 0; l < a.cols(); ++l)
            for (std::int64_t i = 0; i < a.rows(); ++i) c(i, j) += a(i, l) * b(l, j);
    return c;
}

inline matrix<double> transpose(const matrix<double>& a) {
    matrix<double> t(a.cols(), a.rows());
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i) t(j, i) = a(i, j);
    return t;
}

// B' A B
inline matrix<double> congruence(const matrix<double>& a, const matrix<double>& b) {
    return multiply(transpose(b), multiply(a, b));
}

inline matrix<double> identity(std::int64_t n) {
    matrix<double> e(n, n);
    for (std::int64_t i = 0; i < n; ++i) e(i, i) = 1.0;
    return e;
}

inline matrix<double> diagonal(const std::vector<double>& d) {
    matrix<double> m(static_cast<std::int64_t>(d.size()), static_cast<std::int64_t>(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i) m(i, i) = d[i];
    return m;
}

// An orthogonal matrix: the product of the plane rotations (p, q) for every
// pair p < q, by angles that depend on `seed`.
inline matrix<double> rotation_product(std::int64_t n, double seed) {
    matrix<double> q = identity(n);
    double angle = seed;
    for (std::int64_t p = 0; p < n; ++p)
        for (std::int64_t r = p + 1; r < n; ++r) {
            angle = std::fmod(angle * 1.7 + 0.9, 3.0);
            const double c = std::cos(angle), s = std::sin(angle);
            for (std::int64_t i = 0; i < n; ++i) {
                const double x = q(i, p), y = q(i, r);
                q(i, p) = c * x + s * y;
                q(i, r) = c * y - s * x;
            }
        }
    return q;
}

// Q diag(d) Q', made exactly symmetric from its upper triangle.
inline matrix<double> with_spectrum(const std::vector<double>& d, const matrix<double>& q) {
    matrix<double> a = multiply(q, multiply(diagonal(d), transpose(q)));
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = j + 1; i < a.rows(); ++i) a(i, j) = a(j, i);
    return a;
}

inline double max_abs_difference(const matrix<double>& a, const matrix<double>& b) {
    double m = 0.0;
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i) m = std::max(m, std::abs(a(i, j) - b(i, j)));
    return m;
}

inline double max_abs_offdiagonal(const matrix<double>& a) {
    double m = 0.0;
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i)
            if (i != j) m = std::max(m, std::abs(a(i, j)));
    return m;
}

// The leading n x n part of an array with leading dimension ld (matrix m of
// a stack), as a matrix, and back.
inline matrix<double> leading(const std::vector<double>& a, std::int64_t ld, std::int64_t n, std::int64_t m = 0) {
    matrix<double> c(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) c(i, j) = a[static_cast<std::size_t>(m * ld * ld + j * ld + i)];
    return c;
}

inline void store_leading(std::vector<double>& a, std::int64_t ld, const matrix<double>& c, std::int64_t m = 0) {
    for (std::int64_t j = 0; j < c.cols(); ++j)
        for (std::int64_t i = 0; i < c.rows(); ++i) a[static_cast<std::size_t>(m * ld * ld + j * ld + i)] = c(i, j);
}

}  // namespace tallix::testing
