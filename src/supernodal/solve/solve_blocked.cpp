// Blocked substitution passes for several right-hand sides held in a
// column-major work array: each panel of a panel-packed supernode is solved
// with one triangular solve over all right-hand sides, and its effect on the
// rest of the supernode applied by matrix products (DTRSM and DGEMM in the
// lower pass, the masked DTRSM and DGEMM in the upper pass); every other
// supernode goes column by column under the zero rule. The BLAS runs on the
// calling thread, so that the solutions do not follow the thread count.
#include <algorithm>

#include "dense/blas_calls.h"
#include "supernodal/solve/solve.h"
#include "supernodal/solve/solve_detail.h"

namespace tallix::kivrapak {
namespace {

// Panel S (from 0) of a panel-packed supernode: equations c .. c + nb - 1,
// its block at ELNZ index a (0-based) with leading dimension ld.
struct blocked_panel {
    std::int64_t c, nb, a, ld;
};
blocked_panel panel_of(const sx2_factor& L, const detail::supernode_shape& S, std::int64_t np, std::int64_t p) {
    const std::int64_t d = L.d;
    return {S.first + p * d, std::min(d, S.w - p * d), S.block_at + sx2::panel_start(np, d, p), d * (np - p)};
}

// The work array by equation: W(j, k) (trans false) or W(k, j) (trans true).
detail::rhs_block work_rows(bool trans, std::int32_t nrhs, std::span<double> W, std::int64_t ldw) {
    return trans ? detail::rhs_block{W.data(), ldw, 1, nrhs} : detail::rhs_block{W.data(), 1, ldw, nrhs};
}
// Where the values of equation j start (rhs k = 1).
double* work_at(bool trans, std::span<double> W, std::int64_t ldw, std::int64_t j) {
    return W.data() + (trans ? (j - 1) * ldw : j - 1);
}

bool blocked_refused(const sx2_factor& L, std::int32_t nrhs, std::int32_t& flag) {
    flag = L.neq < 1 || nrhs < 1 ? 1 : 0;
    return flag != 0;
}

}  // namespace

void solve_sx2_lower_blocked(const sx2_factor& L, bool trans, std::int32_t nrhs, std::span<double> W, std::int64_t ldw,
                             bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& flag) {
    if (blocked_refused(L, nrhs, flag)) return;
    const dense::blas_thread_scope one_thread(1);
    const char diag = isLDL ? 'U' : 'N';
    const std::int64_t d = L.d;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        if (S.w <= 0) continue;
        if (!S.panel) {
            detail::lower_columns(L, S, work_rows(trans, nrhs, W, ldw), isLDL, iszero, {}, false);
            continue;
        }
        const std::int64_t np = sx2::panel_count(S.w, d);
        for (std::int64_t p = 0; p < np; ++p) {
            const blocked_panel P = panel_of(L, S, np, p);
            const double* A = L.ELNZ.data() + P.a;
            double* Wc = work_at(trans, W, ldw, P.c);
            const std::int64_t below = S.w - (p + 1) * d;
            if (!trans) {
                dense::blas::trsm('L', 'L', 'N', diag, P.nb, nrhs, 1.0, A, P.ld, Wc, ldw);
                if (p < np - 1)
                    dense::blas::gemm('N', 'N', below, nrhs, P.nb, -1.0, A + d, P.ld, Wc, ldw, 1.0, Wc + d, ldw);
            } else {
                dense::blas::trsm('R', 'L', 'T', diag, nrhs, P.nb, 1.0, A, P.ld, Wc, ldw);
                if (p < np - 1)
                    dense::blas::gemm('N', 'T', nrhs, below, P.nb, -1.0, Wc, ldw, A + d, P.ld, 1.0, Wc + d * ldw, ldw);
            }
        }
    }
    const detail::rhs_block rows = work_rows(trans, nrhs, W, ldw);
    for (std::int64_t j = 1; j <= L.neq; ++j)
        if (detail::marked(iszero, j)) rows.zero(j);
}

void solve_sx2_diagonal_blocked(const sx2_factor& L, bool trans, std::int32_t nrhs, matrix_view<double> W, bool isLDL,
                                std::int32_t ns, std::span<const logical4> iszero, std::int32_t& flag) {
    flag = 0;
    if (!isLDL) return;
    if (blocked_refused(L, nrhs, flag)) return;
    const detail::rhs_block rows = trans ? detail::rhs_block{W.data, W.col_inc, W.row_inc, nrhs}
                                         : detail::rhs_block{W.data, W.row_inc, W.col_inc, nrhs};
    detail::diagonal_columns(L, ns, rows, iszero, {});
}

void solve_sx2_upper_blocked(const sx2_factor& L, bool trans, std::int32_t nrhs, std::span<double> W, std::int64_t ldw,
                             bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& flag) {
    if (blocked_refused(L, nrhs, flag)) return;
    const dense::blas_thread_scope one_thread(1);
    const char diag = isLDL ? 'U' : 'N';
    const std::int64_t d = L.d;
    for (std::int32_t s = ns; s >= 1; --s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        if (S.w <= 0) continue;
        if (!S.panel) {
            detail::upper_columns(L, S, work_rows(trans, nrhs, W, ldw), isLDL, iszero, {});
            continue;
        }
        const std::int64_t np = sx2::panel_count(S.w, d);
        for (std::int64_t p = np - 1; p >= 0; --p) {
            const blocked_panel P = panel_of(L, S, np, p);
            double* Wc = work_at(trans, W, ldw, P.c);
            const logical4* mask = iszero.data() + (P.c - 1);
            const auto nb = static_cast<std::int32_t>(P.nb), ld = static_cast<std::int32_t>(P.ld);
            const auto ldw32 = dense::blas::to_int(ldw);
            if (!trans)
                dtrsm_masked('L', 'L', 'T', diag, nb, nrhs, 1.0, L.ELNZ.data() + P.a, ld, Wc, ldw32, mask);
            else
                dtrsm_masked('R', 'L', 'N', diag, nrhs, nb, 1.0, L.ELNZ.data() + P.a, ld, Wc, ldw32, mask);
            for (std::int64_t k = p - 1; k >= 0; --k) {
                const blocked_panel K = panel_of(L, S, np, k);
                const double* A = L.ELNZ.data() + K.a + (p - k) * d;
                double* Wk = work_at(trans, W, ldw, K.c);
                if (!trans)
                    dense::blas::gemm('T', 'N', d, nrhs, P.nb, -1.0, A, K.ld, Wc, ldw, 1.0, Wk, ldw);
                else
                    dense::blas::gemm('N', 'N', nrhs, d, P.nb, -1.0, Wc, ldw, A, K.ld, 1.0, Wk, ldw);
            }
        }
    }
}

}  // namespace tallix::kivrapak
