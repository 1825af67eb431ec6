// Update matrices held panel-packed: their formation by blocks, their
// storage size, and the factorisation of one supernode with its update.
#include <algorithm>

#include "dense/blas_calls.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal_variants/stack_factor.h"

namespace tallix::kivrapak {

// C := alpha A A' + beta C on the lower triangle of C, held panel-packed with np panels of d
// columns, for A n x k with leading dimension lda; panel by panel, the diagonal tile by SYRK and
// each tile below it by GEMM, over k in chunks of at most d columns.
void panel_syrk(std::int32_t n, std::int32_t k, double alpha, const double* A, std::int32_t lda, double beta,
                double* C, std::int32_t d, std::int32_t np) {
    const std::int64_t dd = d;
    // All d*d*np(np+1)/2 stored values are scaled (d = 4, np = 3: 96), in pieces of at most 2^30
    // so each count fits scal's 32-bit argument; beta = 1 skips this.
    if (beta != 1.0) {
        const std::int64_t length = dd * dd * (std::int64_t{np} * (np + 1) / 2);
        for (std::int64_t at = 0; at < length; at += 1 << 30)
            detail::scal(static_cast<std::int32_t>(std::min<std::int64_t>(length - at, 1 << 30)), beta, C + at);
    }
    const std::int64_t kb = (std::int64_t{k} + d - 1) / d;
    for (std::int64_t v = 0; v < np; ++v) {
        // nbv trims the last panel to the rows that exist (n = 10, d = 4, v = 2: 2 rows); ld is
        // d(np - v) because panel v holds every tile from its diagonal down.
        const std::int64_t nbv = std::min(dd, n - v * dd), ld = dd * (np - v);
        double* panel = C + sx2::panel_start(np, d, v);
        const double* Av = A + v * dd;
        for (std::int64_t kk = 0; kk < kb; ++kk) {
            const std::int64_t kw = std::min(dd, k - kk * dd), col = kk * dd * lda;
            dense::blas::syrk('L', 'N', nbv, kw, alpha, Av + col, lda, 1.0, panel, ld);
            for (std::int64_t i = v + 1; i < np; ++i) {
                const std::int64_t nbi = std::min(dd, n - i * dd);
                dense::blas::gemm('N', 'T', nbi, nbv, kw, alpha, A + i * dd + col, lda, Av + col, lda, 1.0,
                                  panel + (i - v) * dd, ld);
            }
        }
    }
}

// size is 1 when m < 1 so the storage is never empty, m*m below thr, otherwise np panels of d
// stored packed; np stays 0 outside the packed case.
void update_storage_size(std::int32_t m, std::int32_t d, std::int32_t thr, std::int32_t& np, std::int64_t& size) {
    np = 0;
    if (m < 1) {
        size = 1;
    } else if (m < thr) {
        size = std::int64_t{m} * m;
    } else {
        np = static_cast<std::int32_t>(sx2::panel_count(m, d));
        size = std::int64_t{d} * d * (std::int64_t{np} * (np + 1) / 2);
    }
}

void factor_supernode_update(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, double* saved_diag,
                             bool pp, std::int32_t d, std::int32_t npu, double tol_abs, double tol_rel,
                             std::int32_t nb, logical4* iszero, std::int32_t& lost, std::int32_t& info) {
    // The diagonal is copied before kachman_diag_factor overwrites L11, and the copy is passed to
    // it as saved_diag.
    for (std::int64_t i = 0; i < w; ++i) saved_diag[i] = L11[i * w + i];
    kachman_diag_factor(w, L11, w, tol_abs, tol_rel, lost, saved_diag, iszero, nb, info);
    if (m <= 0) return;
    detail::solve_right_lower_transposed(m, w, L11, w, L21, m);
    // Zeroing them here also keeps those columns out of the update of U below.
    if (lost > 0)  // a dropped equation's column is zero in the whole factor
        for (std::int64_t c = 0; c < w; ++c)
            if (is_set(iszero[c])) std::fill_n(L21 + c * m, m, 0.0);
    // U receives U - L21 L21' on its lower triangle, panel-packed with npu panels of d when pp,
    // otherwise full with leading dimension m.
    if (pp) panel_syrk(m, w, -1.0, L21, m, 1.0, U, d, npu);
    else dense::blas::syrk('L', 'N', m, w, -1.0, L21, m, 1.0, U, m);
}

}  // namespace tallix::kivrapak
