// The dense kernels of one supernode: the Cholesky factor of its diagonal
// block under the Kachman rule (unblocked, blocked left-looking, and panel by
// panel in the panel-packed layout), the plain panel-wise Cholesky factor,
// and the conversion of a finished factor to LDL' form.
#include <algorithm>
#include <cmath>

#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak {
namespace detail {
namespace {

// Panel v of a panel-packed block (np panels of d) less the products of
// the earlier panels: from its diagonal block down to row w, the whole d x d
// square of the diagonal block included.
void subtract_earlier_panels(std::int32_t w, double* A, std::int32_t d, std::int32_t np, std::int32_t v) {
    const std::int64_t f = std::int64_t{d} * (np - v);
    double* P = A + sx2::panel_start(np, d, v);
    for (std::int32_t k = 0; k < v; ++k) {
        const double* Q = A + sx2::panel_start(np, d, k) + std::int64_t{v - k} * d;
        const std::int64_t fk = std::int64_t{d} * (np - k);
        dense::blas::gemm('N', 'T', w - std::int64_t{v} * d, d, d, -1.0, Q, fk, Q, fk, 1.0, P, f);
    }
}

// Rows 0..rows-1 of the columns dropped since dropped[from], each column
// starting at A + column * lda.
void clear_dropped(double* A, std::int64_t lda, std::int64_t rows, const std::vector<std::int32_t>& dropped,
                   std::size_t from) {
    for (std::size_t k = from; k < dropped.size(); ++k) std::fill_n(A + dropped[k] * lda, rows, 0.0);
}

}  // namespace

// Columns 0..n-1 of the n x n block A (lda) by the Kachman rule, each from
// the finished columns to its left inside the block: the reduced pivot
// (DDOT), the column below it less the finished columns times the pivot's
// row (DGEMV, column by column) and scaled by the reciprocal of the root
// (DSCAL); or a dropped pivot: 1.0, zeros below, marked. Appends dropped
// columns. The block is at most nb (or a panel) wide: plain loops, which
// also keep the library's own threads out of these short level-2 steps.
std::int32_t kachman_columns(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                             const double* diag, logical4* iszero, std::vector<std::int32_t>& dropped) {
    std::int32_t lost = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        double* pivot = A + i + std::int64_t{i} * lda;
        double t = *pivot;
        for (std::int32_t k = 0; k < i; ++k) t -= A[i + std::int64_t{k} * lda] * A[i + std::int64_t{k} * lda];
        if (diag[i] > tol_abs && t > tol_rel * diag[i]) {
            const double l = std::sqrt(t), scale = 1.0 / l;
            *pivot = l;
            for (std::int32_t k = 0; k < i; ++k) {
                const double* col = A + std::int64_t{k} * lda;
                const double a = col[i];
                for (std::int32_t r = i + 1; r < n; ++r) pivot[r - i] -= col[r] * a;
            }
            for (std::int32_t r = i + 1; r < n; ++r) pivot[r - i] *= scale;
        } else {
            *pivot = 1.0;
            std::fill_n(pivot + 1, n - i - 1, 0.0);
            iszero[i] = true4;
            dropped.push_back(i);
            ++lost;
        }
    }
    return lost;
}

std::int32_t kachman_block(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                           const double* diag, logical4* iszero, std::int32_t nb, std::vector<std::int32_t>& dropped) {
    if (n < 1) return 0;
    if (nb <= 1 || nb >= n) return kachman_columns(n, A, lda, tol_abs, tol_rel, diag, iszero, dropped);
    std::int32_t lost = 0;
    for (std::int32_t jb = 0; jb < n; jb += nb) {
        const std::int32_t bs = std::min(nb, n - jb), rest = n - jb - bs;
        double* Ajj = A + jb + std::int64_t{jb} * lda;
        if (jb > 0) dense::blas::syrk('L', 'N', bs, jb, -1.0, A + jb, lda, 1.0, Ajj, lda);
        const std::size_t from = dropped.size();
        const std::int32_t block_lost =
            kachman_columns(bs, Ajj, lda, tol_abs, tol_rel, diag + jb, iszero + jb, dropped);
        for (std::size_t k = from; k < dropped.size(); ++k) dropped[k] += jb;
        lost += block_lost;
        if (rest > 0) {
            if (jb > 0)
                dense::blas::gemm('N', 'T', rest, bs, jb, -1.0, A + jb + bs, lda, A + jb, lda, 1.0, Ajj + bs, lda);
            solve_right_lower_transposed(rest, bs, Ajj, lda, Ajj + bs, lda);
            clear_dropped(A + jb + bs, lda, rest, dropped, from);
        }
    }
    return lost;
}

std::int32_t kachman_panels(std::int32_t w, double* A, std::int32_t d, std::int32_t np, double tol_abs, double tol_rel,
                            const double* diag, logical4* iszero, std::vector<std::int32_t>& dropped) {
    std::int32_t lost = 0;
    for (std::int32_t v = 0; v < np; ++v) {
        const std::int32_t jb = v * d, bs = std::min(d, w - jb);
        const std::int64_t f = std::int64_t{d} * (np - v);
        double* P = A + sx2::panel_start(np, d, v);
        subtract_earlier_panels(w, A, d, np, v);
        const std::size_t from = dropped.size();
        lost += kachman_columns(bs, P, static_cast<std::int32_t>(f), tol_abs, tol_rel, diag + jb, iszero + jb, dropped);
        if (v + 1 < np) {
            solve_right_lower_transposed(f - d, bs, P, f, P + d, f);
            clear_dropped(P + d, f, f - d, dropped, from);
        }
        for (std::size_t k = from; k < dropped.size(); ++k) dropped[k] += jb;
    }
    return lost;
}

}  // namespace detail

void kachman_diag_factor(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                         std::int32_t& lost, const double* diag, logical4* iszero, std::int32_t nb,
                         std::int32_t& info) {
    std::vector<std::int32_t> dropped;
    lost = detail::kachman_block(n, A, lda, tol_abs, tol_rel, diag, iszero, nb, dropped);
    info = 0;
}

void kachman_diag_factor_unblocked(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                                   std::int32_t& lost, const double* diag, logical4* iszero, std::int32_t& info) {
    std::vector<std::int32_t> dropped;
    lost = detail::kachman_block(n, A, lda, tol_abs, tol_rel, diag, iszero, 1, dropped);
    info = 0;
}

void kachman_diag_factor_panel(std::int32_t w, double* A, std::int32_t d, std::int32_t np, std::int32_t& info,
                               double tol_abs, double tol_rel, std::int32_t& lost, const double* diag,
                               logical4* iszero) {
    std::vector<std::int32_t> dropped;
    lost = detail::kachman_panels(w, A, d, np, tol_abs, tol_rel, diag, iszero, dropped);
    info = 0;
}

void cholesky_diag_factor_panel(std::int32_t w, double* A, std::int32_t d, std::int32_t np, std::int32_t& info) {
    info = 0;
    for (std::int32_t v = 0; v < np; ++v) {
        const std::int32_t jb = v * d, bs = std::min(d, w - jb);
        const std::int64_t f = std::int64_t{d} * (np - v);
        double* P = A + sx2::panel_start(np, d, v);
        detail::subtract_earlier_panels(w, A, d, np, v);
        info = detail::potrf_lower(bs, P, static_cast<std::int32_t>(f));
        if (info != 0) return;
        if (v + 1 < np) detail::solve_right_lower_transposed(f - d, bs, P, f, P + d, f);
    }
}

void zero_flagged_diagonal(std::int32_t n, double* A, std::int32_t lda, std::span<const logical4> flags) {
    for (std::int32_t i = 0; i < n; ++i) {
        double& a = A[i + std::int64_t{i} * lda];
        if (is_set(flags[i]) && a != 0.0) a = 0.0;
    }
}

void cholesky_to_ldl(const sx2_factor& L, std::int32_t ns) {
#pragma omp parallel for schedule(dynamic, 256) if (L.ELNZ.size() > 4000000)
    for (std::int32_t s = 1; s <= ns; ++s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        for (std::int32_t c = 0; c < S.w; ++c) {
            double* col = detail::column_base(L, S, c);
            const double l = col[c];
            if (!(l > 0.0)) continue;
            col[c] = l * l;
            if (c + 1 < S.w) detail::scal(S.w - 1 - c, 1.0 / l, col + c + 1);
            if (S.m > 0) detail::scal(static_cast<std::int32_t>(S.m), 1.0 / l, detail::row_base(L, S, c));
        }
    }
}

}  // namespace tallix::kivrapak
