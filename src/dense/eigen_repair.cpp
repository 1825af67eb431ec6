// Eigen-decomposition and the eigenvalue repairs of symmetric matrices.
#include "dense/eigen_repair.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/cholesky.h"
#include "dense/detail.h"
#include "dense/lapack90.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::dense {

namespace {

// The label, then the values in G13.5 without separators, at most 900 to a
// line; further lines carry no label.
void print_eigenvalue_line(std::string_view label, std::span<const double> w) {
    print_formatted("(A,900G13.5:/(900G13.5))", {label, w});
}

// A := V·diag(w)·V' on the leading n x n block of A: the columns of V scaled
// by w, then one product with V'.
void rebuild(matrix_ref<double> a, const matrix<double>& v, std::span<const double> w) {
    const std::int64_t n = v.rows();
    if (n == 0) return;
    matrix<double> t(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) t(i, j) = v(i, j) * w[j];
    blas::gemm('N', 'T', n, n, n, 1.0, t.data(), t.ld(), v.data(), v.ld(), 0.0, a.data(), a.ld());
}

// Indices j (0-based, increasing) for which the sum of the squares of row j
// and of column j is not zero (a NaN is not zero; elements whose squares
// underflow to zero count as zero).
std::vector<std::int64_t> nonzero_rows_and_columns(matrix_ref<const double> a) {
    const std::int64_t n = a.rows();
    std::vector<double> squares(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) {
            const double sq = a(i, j) * a(i, j);
            squares[i] += sq;
            squares[j] += sq;
        }
    std::vector<std::int64_t> kept;
    for (std::int64_t j = 0; j < n; ++j)
        if (squares[j] != 0.0) kept.push_back(j);
    return kept;
}

}  // namespace

void eigen_r8(matrix_ref<const double> a, std::span<double> w, matrix_ref<double> v) {
    detail::require_length("eigen_r8", "V (rows)", v.rows(), a.rows());
    detail::require_length("eigen_r8", "V (columns)", v.cols(), a.cols());
    matrix_ref<double> vv = v.block(0, 0, a.rows(), a.cols());
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i) vv(i, j) = a(i, j);
    LA_SYEV(vv, w, 'v');
}

void eigen_r4(matrix_ref<const float> a, std::span<float> w, matrix_ref<float> v) {
    matrix<double> c = detail::widened_leading_square("eigen_r4", a);
    const std::int64_t n = c.rows();
    detail::require_length("eigen_r4", "V (rows)", v.rows(), n);
    detail::require_length("eigen_r4", "V (columns)", v.cols(), n);
    std::vector<double> wd(w.begin(), w.end());
    LA_SYEV(c, wd, 'v');
    std::transform(wd.begin(), wd.end(), w.begin(), [](double x) { return static_cast<float>(x); });
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) v(i, j) = static_cast<float>(c(i, j));
}

void fix_positive_definite_r8(matrix_ref<double> a, std::optional<std::string_view> message, double floor,
                              bool* status, std::optional<bool> verbose) {
    detail::require_columns("fix_positive_definite_r8", a);
    const std::int64_t n = a.rows();
    if (status) *status = false;

    // Index pairs of a row and column whose squares sum to zero take no part:
    // the rest is checked and repaired on its own (one level deep, since the
    // reduced matrix has no such pair left).
    const std::vector<std::int64_t> kept = nonzero_rows_and_columns(a);
    const auto m = static_cast<std::int64_t>(kept.size());
    if (m < n) {
        matrix<double> b(m, m);
        for (std::int64_t c = 0; c < m; ++c)
            for (std::int64_t r = 0; r < m; ++r) b(r, c) = a(kept[r], kept[c]);
        fix_positive_definite_r8(b, message, floor, status, verbose);
        for (std::int64_t c = 0; c < m; ++c)
            for (std::int64_t r = 0; r < m; ++r) a(kept[r], kept[c]) = b(r, c);
        return;
    }

    std::vector<double> w(static_cast<std::size_t>(n));
    matrix<double> v(n, n);
    eigen_r8(a.block(0, 0, n, n), w, v);
    const double lmin = n == 0 ? std::numeric_limits<double>::max() : *std::min_element(w.begin(), w.end());
    if (!(floor > lmin)) {
        if (verbose) print_eigenvalue_line("  eigenvalues", w);
        return;
    }

    if (verbose) print_eigenvalue_line("  eigenvalues", w);
    if (status) *status = true;
    const double lmax = *std::max_element(w.begin(), w.end());
    if (lmax != 0.0) {
        // The floor bounds the ratio to the largest eigenvalue.
        const double raised = floor * lmax;
        for (double& x : w)
            if (x / lmax < floor) x = raised;
    } else {
        // No ratio exists: the negative eigenvalues go to floor·0 = 0 and the
        // zero ones stay, with no 0/0 on the way.
        for (double& x : w)
            if (x < 0.0) x = 0.0;
    }
    if (message) print(*message);
    if (verbose) print_eigenvalue_line("  eigenvalues after", w);
    rebuild(a, v, w);
}

void shrink_eigenvalues_r8(matrix_ref<double> a, std::optional<bool> verbose) {
    matrix<double> v = copy_of(matrix_ref<const double>(a));
    const std::int64_t n = a.rows();
    std::vector<double> w(static_cast<std::size_t>(n));
    LA_SYEV(v, w, 'v');
    if (verbose) print_eigenvalue_line("  eigenvalues", w);
    if (std::all_of(w.begin(), w.end(), [](double x) { return x <= dense_pivot_tol; })) {
        print("all eigenvalues were close to zero, set to small value 1d-2");
        std::fill(w.begin(), w.end(), 0.01);
    }
    if (n > 0) {
        // 0.99 and 0.01 as single-precision constants.
        const double mean = std::accumulate(w.begin(), w.end(), 0.0) / static_cast<double>(n);
        for (double& x : w) x = 0.9900000095367432 * x + 0.009999999776482582 * mean;
    }
    rebuild(a, v, w);
    if (verbose) print_eigenvalue_line("  eigenvalues", w);
}

}  // namespace tallix::dense
