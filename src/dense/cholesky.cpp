// The generalized Cholesky factorization and its eight named forms.
//
// The factorization is blocked and left-looking: for each panel of columns the
// contributions of the columns left of it are subtracted with SYRK and GEMM,
// the diagonal block is factorized by the row-by-row rule with its pivot
// tests, and the part of the panel below the diagonal block is solved with
// TRSM. Within a block the pivots are exactly those of the unblocked rule;
// only the order in which the terms of each sum are added differs.
#include "dense/cholesky.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dense/blas_calls.h"
#include "dense/detail.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::dense {

namespace detail {

namespace {

// Columns per panel of the blocked factorization.
constexpr std::int64_t panel_width = 64;

// Row-by-row generalized Cholesky of the diagonal block w(k0 .. k0+jb-1,
// k0 .. k0+jb-1), whose entries already hold A minus the contributions of the
// columns left of k0. A dropped pivot i zeroes column i from the diagonal down
// (over the whole matrix) and, unless the options keep it, row i left of the
// diagonal (over the whole matrix), and is listed in `dropped`.
template <class T>
void factor_diagonal_block(matrix_ref<T> w, std::int64_t k0, std::int64_t jb, const chol_options& options,
                           std::int32_t& rank, std::vector<std::int64_t>& dropped) {
    const std::int64_t n = w.rows();
    const std::int64_t k1 = k0 + jb;
    for (std::int64_t i = k0; i < k1; ++i) {
        T d = w(i, i);
        for (std::int64_t c = k0; c < i; ++c) d -= w(i, c) * w(i, c);
        // The test is tol > |d|: a pivot of magnitude tol is not dropped.
        if (options.pivot_tol > static_cast<double>(std::abs(d))) {
            if (!options.keep_dropped_rows)
                for (std::int64_t c = 0; c < i; ++c) w(i, c) = T{0};
            for (std::int64_t r = i; r < n; ++r) w(r, i) = T{0};
            dropped.push_back(i);
            continue;
        }
        if (d < T{0}) stop(free_line_of(" Matrix not semipositive-definite, row ", static_cast<std::int32_t>(i + 1)));
        const T lii = std::sqrt(d);
        w(i, i) = lii;
        ++rank;
        for (std::int64_t r = i + 1; r < k1; ++r) {
            T s = w(r, i);
            for (std::int64_t c = k0; c < i; ++c) s -= w(r, c) * w(i, c);
            w(r, i) = s / lii;
        }
    }
}

}  // namespace

template <class T>
std::int32_t gen_cholesky(matrix_ref<T> w, const chol_options& options) {
    const std::int64_t n = w.rows();
    const std::int64_t ld = w.ld();
    const std::int64_t width = options.row_by_row ? std::max<std::int64_t>(n, 1) : panel_width;
    std::int32_t rank = 0;
    std::vector<std::int64_t> dropped;
    std::vector<T> kept_rows;
    for (std::int64_t k0 = 0; k0 < n; k0 += width) {
        const std::int64_t jb = std::min(width, n - k0);
        const std::int64_t below = n - k0 - jb;
        if (k0 > 0) {
            // Panel -= (its rows of the columns left of it) · (block rows of those columns)'.
            blas::syrk('L', 'N', jb, k0, T{-1}, &w(k0, 0), ld, T{1}, &w(k0, k0), ld);
            if (below > 0)
                blas::gemm('N', 'T', below, jb, k0, T{-1}, &w(k0 + jb, 0), ld, &w(k0, 0), ld, T{1},
                           &w(k0 + jb, k0), ld);
        }
        dropped.clear();
        factor_diagonal_block(w, k0, jb, options, rank, dropped);
        if (below > 0) {
            // L21 = A21 · L11^-T. A dropped pivot has a zero column in L11 and
            // in A21, and a zero row in L11 (a kept row waits aside meanwhile);
            // a unit diagonal in its place makes the solve leave that column
            // zero and decouples it from the others.
            kept_rows.clear();
            for (const std::int64_t i : dropped) {
                if (options.keep_dropped_rows)
                    for (std::int64_t c = k0; c < i; ++c) kept_rows.push_back(std::exchange(w(i, c), T{0}));
                w(i, i) = T{1};
            }
            blas::trsm('R', 'L', 'T', 'N', below, jb, T{1}, &w(k0, k0), ld, &w(k0 + jb, k0), ld);
            auto kept = kept_rows.begin();
            for (const std::int64_t i : dropped) {
                if (options.keep_dropped_rows)
                    for (std::int64_t c = k0; c < i; ++c) w(i, c) = *kept++;
                w(i, i) = T{0};
            }
        }
    }
    for (std::int64_t j = 1; j < n; ++j) std::fill_n(&w(0, j), j, T{0});
    return rank;
}

template std::int32_t gen_cholesky<double>(matrix_ref<double> w, const chol_options& options);
template std::int32_t gen_cholesky<float>(matrix_ref<float> w, const chol_options& options);

}  // namespace detail

namespace {

template <class T>
void chol_inplace(matrix_ref<T> a, std::int32_t* rank, const chol_options& options = {}) {
    detail::require_columns("chol", a);
    const std::int32_t r = detail::gen_cholesky(a, options);
    if (rank) *rank = r;
}

template <class T>
matrix<T> chol_fn(matrix_ref<const T> a) {
    detail::require_columns("chol_fn", a);
    matrix<T> l = detail::leading_square(a);
    detail::gen_cholesky<T>(l);
    return l;
}

// The factor of a packed matrix goes back as U = L': the lower triangle of the
// work matrix column by column is the packed upper triangle row by row.
template <class T>
void chol_packed(std::span<T> p, std::int32_t* rank) {
    matrix<T> w = detail::unpacked<T>(p);
    const std::int32_t r = detail::gen_cholesky<T>(w);
    detail::pack_symm<T>(w, p);
    if (rank) *rank = r;
}

template <class T>
std::vector<T> chol_packed_fn(std::span<const T> p) {
    std::vector<T> u(p.begin(), p.end());
    chol_packed<T>(u, nullptr);
    return u;
}

}  // namespace

void chol_r8(matrix_ref<double> a, std::int32_t* rank, const chol_options& options) { chol_inplace(a, rank, options); }
void chol_r4(matrix_ref<float> a, std::int32_t* rank) { chol_inplace(a, rank); }
matrix<double> chol_fn_r8(matrix_ref<const double> a) { return chol_fn(a); }
matrix<float> chol_fn_r4(matrix_ref<const float> a) { return chol_fn(a); }
void chol_packed_r8(std::span<double> p, std::int32_t* rank) { chol_packed(p, rank); }
void chol_packed_r4(std::span<float> p, std::int32_t* rank) { chol_packed(p, rank); }
std::vector<double> chol_packed_fn_r8(std::span<const double> p) { return chol_packed_fn(p); }
std::vector<float> chol_packed_fn_r4(std::span<const float> p) { return chol_packed_fn(p); }

}  // namespace tallix::dense
