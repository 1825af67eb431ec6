// Cyclic Jacobi eigen-decomposition of a symmetric matrix, the repair of its
// negative eigenvalues, the symmetrisation from the lower triangle and the
// printer of square matrices.
#include <cmath>
#include <vector>

#include "dense/matrix.h"
#include "itsolve/multidiag.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::multidiag {

namespace {

constexpr int jacobi_max_sweeps = 50;
// Threshold factor of the first three sweeps and the repaired eigenvalue,
// both single-precision constants.
constexpr double jacobi_threshold_factor = static_cast<double>(0.2f);
constexpr double repaired_eigenvalue = static_cast<double>(1e-10f);

// One Jacobi rotation of the pair (x, y) in the tau form.
inline void jacobi_rotate(double& x, double& y, double s, double tau) {
    const double x0 = x, y0 = y;
    x = x0 - s * (y0 + x0 * tau);
    y = y0 + s * (x0 - y0 * tau);
}

}  // namespace

void jacobi_eigen(std::span<double> a, std::int32_t n, std::int32_t np, std::span<double> d,
                  std::span<double> v, std::int32_t& nrot) {
    const dense::matrix_ref<double> A(a.data(), n, n, np);
    const dense::matrix_ref<double> V(v.data(), n, n, np);
    // b: the diagonal at the start of the sweep; z: the corrections of the sweep.
    std::vector<double> b(static_cast<std::size_t>(std::max(n, 0)));
    std::vector<double> z(b.size(), 0.0);
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < n; ++q) V(q, p) = 0.0;
        V(p, p) = 1.0;
        b[p] = d[p] = A(p, p);
    }
    nrot = 0;
    const double n_squared = static_cast<double>(n * n);

    for (int sweep = 1; sweep <= jacobi_max_sweeps; ++sweep) {
        double sm = 0.0;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q) sm += std::abs(A(p, q));
        if (sm == 0.0) return;
        const double tresh = sweep < 4 ? jacobi_threshold_factor * sm / n_squared : 0.0;

        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double g = 100.0 * std::abs(A(p, q));
                // From the fifth sweep an element negligible against both
                // diagonal elements is set to zero without a rotation.
                if (sweep > 4 && std::abs(d[p]) + g == std::abs(d[p]) && std::abs(d[q]) + g == std::abs(d[q])) {
                    A(p, q) = 0.0;
                    continue;
                }
                if (!(std::abs(A(p, q)) > tresh)) continue;
                double h = d[q] - d[p];
                double t;
                if (std::abs(h) + g == std::abs(h)) {
                    t = A(p, q) / h;  // t = 1/(2 theta) for a large theta
                } else {
                    const double theta = 0.5 * h / A(p, q);
                    t = 1.0 / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                    if (theta < 0.0) t = -t;
                }
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                const double tau = s / (1.0 + c);
                h = t * A(p, q);
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                A(p, q) = 0.0;
                // Only the upper triangle is rotated.
                for (int j = 0; j < p; ++j) jacobi_rotate(A(j, p), A(j, q), s, tau);
                for (int j = p + 1; j < q; ++j) jacobi_rotate(A(p, j), A(j, q), s, tau);
                for (int j = q + 1; j < n; ++j) jacobi_rotate(A(p, j), A(q, j), s, tau);
                for (int j = 0; j < n; ++j) jacobi_rotate(V(j, p), V(j, q), s, tau);
                ++nrot;
            }
        }
        for (int p = 0; p < n; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0.0;
        }
    }
    print("50 iterations should never happen");
}

void symmetrize_from_lower(std::span<double> a, std::int32_t n, std::int32_t np) {
    const dense::matrix_ref<double> A(a.data(), n, n, np);
    for (int i = 1; i < n; ++i)
        for (int c = 0; c < i; ++c) A(c, i) = A(i, c);
}

void repair_negative_eigenvalues(std::span<double> a, std::int32_t n, std::int32_t np, std::span<double> d,
                                 std::span<const double> v, std::int32_t& nneg) {
    symmetrize_from_lower(a, n, np);
    const dense::matrix_ref<double> A(a.data(), n, n, np);
    const dense::matrix_ref<const double> V(v.data(), n, n, np);
    nneg = 0;
    for (int i = 0; i < n; ++i) {
        if (!(d[i] < 0.0)) continue;
        // A -= d(i) v_i v_i'. The lower triangle takes the update and the
        // upper one mirrors it: v(l) d v(j) and v(j) d v(l) can round apart,
        // and A must stay exactly symmetric.
        for (int j = 0; j < n; ++j)
            for (int l = j; l < n; ++l) {
                A(l, j) -= V(l, i) * d[i] * V(j, i);
                A(j, l) = A(l, j);
            }
        d[i] = repaired_eigenvalue;
        ++nneg;
    }
}

void print_square_matrix(std::span<const double> a, std::int32_t ld, std::int32_t n, std::int32_t unit,
                         std::string_view format) {
    const dense::matrix_ref<const double> A(a.data(), n, n, ld);
    std::vector<double> row(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) row[j] = A(i, j);
        write_formatted_or_stop(unit, format, {std::span<const double>(row)});
    }
    write_formatted_or_stop(unit, "(A)", {std::string_view{}});
}

}  // namespace tallix::multidiag
