// A small dense oracle for tests, independent of the library's dense module:
// Gaussian elimination with partial pivoting on matrices held as rows.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace tallix::testing {

using dense_rows = std::vector<std::vector<double>>;

// Solves M x = b; the log of |det M| in log_det when asked for.
inline std::vector<double> dense_solve(dense_rows m, std::vector<double> b, double* log_det = nullptr) {
    const std::size_t n = m.size();
    double ld = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::abs(m[i][k]) > std::abs(m[p][k])) p = i;
        }
        std::swap(m[k], m[p]);
        std::swap(b[k], b[p]);
        ld += std::log(std::abs(m[k][k]));
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = m[i][k] / m[k][k];
            for (std::size_t j = k; j < n; ++j) m[i][j] -= f * m[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (std::size_t k = n; k-- > 0;) {
        double v = b[k];
        for (std::size_t j = k + 1; j < n; ++j) v -= m[k][j] * x[j];
        x[k] = v / m[k][k];
    }
    if (log_det) *log_det = ld;
    return x;
}

// The inverse of a non-singular M, column by column.
inline dense_rows dense_inverse(const dense_rows& m) {
    const std::size_t n = m.size();
    dense_rows inv(n, std::vector<double>(n));
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> e(n, 0.0);
        e[j] = 1.0;
        const std::vector<double> col = dense_solve(m, e);
        for (std::size_t i = 0; i < n; ++i) inv[i][j] = col[i];
    }
    return inv;
}

}  // namespace tallix::testing
