// Generalised inverses with rank and log-determinant: ginv2 (Cholesky in
// natural order), dkmxhf (sweeps on the largest pivot, packed storage) with
// its reporting driver, and invrt (Gauss-Jordan).
#include "dense/generalised_inverses.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/detail.h"
#include "dense/packed.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::dense {

namespace {

// A count printed as a 32-bit integer when it fits, else as a 64-bit one.
out_item count_item(std::int64_t v) {
    if (v <= std::numeric_limits<std::int32_t>::max()) return out_item(static_cast<std::int32_t>(v));
    return out_item(v);
}

// Columns of the Cholesky factor of ginv2 formed at a time.
constexpr std::int64_t ginv2_panel = 128;

// 0-based offset of (i, j), i <= j, 0-based, in an upper-packed array of order n.
std::int64_t offset(std::int64_t i, std::int64_t j, std::int64_t n) { return i * n - i * (i + 1) / 2 + j; }

}  // namespace

void ginv2(std::span<double> a_values, std::int32_t n, double tolerance, std::int32_t& rank) {
    detail::require_length("ginv2", "A", static_cast<std::int64_t>(a_values.size()), std::int64_t{n} * n);
    const double start = cpu_seconds();
    matrix_ref<double> a(a_values.data(), n, n);
    const int lda = detail::ld_of(n);
    std::vector<std::int64_t> dropped;

    // Left-looking Cholesky into the lower triangle, a panel of columns at a
    // time: the columns left of the panel reach it by one product, then its
    // own columns one by one. A pivot below the tolerance as it stands
    // leaves its column zero, so it adds nothing to the columns after it.
    for (std::int64_t j0 = 0; j0 < n; j0 += ginv2_panel) {
        const std::int64_t width = std::min<std::int64_t>(ginv2_panel, n - j0);
        if (j0 > 0) {
            blas::gemm('N', 'T', n - j0, width, j0, -1.0, &a(j0, 0), lda, &a(j0, 0), lda, 1.0, &a(j0, j0), lda);
        }
        for (std::int64_t j = j0; j < j0 + width; ++j) {
            for (std::int64_t k = j0; k < j; ++k) {
                const double ajk = a(j, k);
                for (std::int64_t i = j; i < n; ++i) a(i, j) -= a(i, k) * ajk;
            }
            const double d = a(j, j);
            if (std::abs(d) < tolerance) {
                for (std::int64_t i = j; i < n; ++i) a(i, j) = 0.0;
                dropped.push_back(j);
                continue;
            }
            if (d < 0.0) stop(free_line_of("ginv2: Negative pivot:", static_cast<std::int32_t>(j + 1), d));
            const double ljj = std::sqrt(d);
            a(j, j) = ljj;
            for (std::int64_t i = j + 1; i < n; ++i) a(i, j) /= ljj;
        }
    }
    rank = n - static_cast<std::int32_t>(dropped.size());

    // X = L^-1 in place, a dropped pivot taken as 1 (its column of L is zero
    // below it, so its row of X feeds no other row), then its row and column
    // of X set to zero; then X'X on the lower triangle.
    for (const std::int64_t j : dropped) a(j, j) = 1.0;
    blas::trtri('L', 'N', n, a.data(), lda);
    for (const std::int64_t j : dropped)
        for (std::int64_t c = 0; c <= j; ++c) a(j, c) = 0.0;
    blas::lauum('L', n, a.data(), lda);
    mirror_lower_to_upper(a);
    print_formatted("(A,F0.3)", {"    Inverse by ginv2 elapsed time: ", cpu_seconds() - start});
}

void dkmxhf(std::span<double> p, double& log_det, double tolerance, std::int32_t& rank, std::int32_t n,
            bool print_switch) {
    detail::require_length("dkmxhf", "P", static_cast<std::int64_t>(p.size()), packed_length(n));
    if (n < 1) {
        log_det = 0.0;
        rank = 0;
        return;
    }
    if (n == 1) {
        if (p[0] > tolerance) {
            log_det = std::log(p[0]);
            p[0] = 1.0 / p[0];
            rank = 1;
        } else {
            p[0] = 0.0;
            rank = 0;
            log_det = 0.0;
        }
        return;
    }

    std::vector<std::int32_t> step(static_cast<std::size_t>(n), 0);  // 0: not yet chosen
    std::vector<double> d(static_cast<std::size_t>(n));               // current diagonal
    std::vector<double> col(static_cast<std::size_t>(n));             // pivot column
    for (std::int64_t i = 0; i < n; ++i) d[i] = p[offset(i, i, n)];
    log_det = 0.0;
    std::int32_t negative = 0;
    rank = n;

    for (std::int32_t s = 1; s <= n; ++s) {
        // The unchosen row with the largest |d|; the lowest row on ties; never a zero.
        std::int64_t k = -1;
        double largest = 0.0;
        for (std::int64_t i = 0; i < n; ++i)
            if (step[i] == 0 && std::abs(d[i]) > largest) {
                largest = std::abs(d[i]);
                k = i;
            }
        if (k < 0 || !(std::abs(d[k]) > tolerance)) {
            rank = s - 1;
            break;
        }
        const double piv = d[k];
        if (print_switch && std::abs(piv) < 1e-5) print("small pivot ", s, piv);
        step[k] = s;
        log_det += std::log(std::abs(piv));
        if (piv < 0.0) {
            ++negative;
            if (print_switch)
                print("negative pivot, ignore sign for log det", s, static_cast<std::int32_t>(k + 1), piv);
        }

        // Sweep on k: (i,j) -= a(i)·a(j)·q for i <= j, both not k; a(i) *= q; d(k) = -q.
        const double q = 1.0 / piv;
        for (std::int64_t i = 0; i < n; ++i) col[i] = i < k ? p[offset(i, k, n)] : i > k ? p[offset(k, i, n)] : 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            if (i == k || col[i] == 0.0) continue;
            d[i] -= col[i] * col[i] * q;
            double* row = &p[offset(i, 0, n)];  // row[j] is element (i, j) for j >= i
            for (std::int64_t j = i + 1; j < n; ++j)
                if (j != k) row[j] -= col[i] * col[j] * q;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            if (i < k) p[offset(i, k, n)] = col[i] * q;
            else if (i > k) p[offset(k, i, n)] = col[i] * q;
        }
        d[k] = -q;
    }

    if (rank == n) {
        for (std::int64_t i = 0; i < n; ++i) {
            p[offset(i, i, n)] = -d[i];
            for (std::int64_t j = i + 1; j < n; ++j) p[offset(i, j, n)] = -p[offset(i, j, n)];
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            if (step[i] == 0) {
                d[i] = 0.0;
                for (std::int64_t j = i; j < n; ++j) p[offset(i, j, n)] = 0.0;
                continue;
            }
            p[offset(i, i, n)] = -d[i];
            for (std::int64_t j = i + 1; j < n; ++j)
                p[offset(i, j, n)] = step[j] == 0 ? 0.0 : -p[offset(i, j, n)];
        }
        if (print_switch)
            print_formatted("(A,I5,A,I5)", {"Generalised inverse of matrix with order =", n, "   and rank =", rank});
    }
    if (print_switch && negative > 0) {
        print("no. of negative pivots =", negative);
        if (negative % 2 == 1) print("dkmxhf : uneven no. of negative pivots", " - log determinant not correct !");
    }
}

void ginv_with_report(std::span<double> a_values, std::int32_t n, std::int32_t& rank, double& log_det,
                      double tolerance) {
    detail::require_length("ginv_with_report", "A", static_cast<std::int64_t>(a_values.size()),
                           std::int64_t{n} * n);
    const std::int64_t nn = std::max(n, 0);
    const matrix_ref<double> a(a_values.data(), nn, nn);
    std::vector<double> p(static_cast<std::size_t>(packed_length(nn)));
    for (std::int64_t i = 0, k = 0; i < nn; ++i)
        for (std::int64_t j = i; j < nn; ++j) p[k++] = a(i, j);
    const auto elements = static_cast<std::int64_t>(p.size());
    print_items({count_item(elements), "elements in matrix"});
    dkmxhf(p, log_det, tolerance, rank, n, true);
    const auto nonzero = static_cast<std::int64_t>(std::count_if(p.begin(), p.end(), [](double x) { return x != 0.0; }));
    print("Inversion done");
    print("Rank of matrix                  =", rank);
    print("Log determinant                 =", log_det);
    print_items({"No. of non-zero elements        =", count_item(nonzero)});
    for (std::int64_t i = 0, k = 0; i < nn; ++i)
        for (std::int64_t j = i; j < nn; ++j, ++k) a(i, j) = a(j, i) = p[k];
}

void invrt(std::span<double> a_values, std::int32_t ld, std::int32_t n) {
    if (n > ld) stop(free_line_of("MATRIX DIMENSION IN INVRT LARGER THAN DECLARED"));
    if (n < 1) return;
    detail::require_length("invrt", "A", static_cast<std::int64_t>(a_values.size()),
                           std::int64_t{ld} * (n - 1) + n);
    const matrix_ref<double> a(a_values.data(), n, n, ld);
    for (std::int64_t i = 0; i < n; ++i) {
        double c = a(i, i);
        if (std::abs(c) < 1e-12) {
            c = 1e-12;
            a(i, i) = c;
            print("Matrix not positive definite (diagonal=0) in subr invrt");
        }
        const double r = 1.0 / c;
        for (std::int64_t q = 0; q < n; ++q) a(q, i) *= r;
        a(i, i) = r;
        for (std::int64_t k = 0; k < n; ++k) {
            const double e = a(i, k);
            if (k == i || e == 0.0) continue;
            for (std::int64_t q = 0; q < n; ++q) a(q, k) -= a(q, i) * e;
            a(i, k) = -e / c;
        }
    }
}

}  // namespace tallix::dense
