// Dense kernels of the selected inversion around one supernode: cutting the
// marked equations out of the factor and marking their diagonal afterwards,
// gathering C (the inverse at the supernode's off-diagonal rows) from the
// later supernodes, and forming Z2 = C T2 with C whole or in panels.
#include <algorithm>

#include "supernodal/numeric/numeric_detail.h"
#include "supernodal/selinv/selinv.h"
#include "supernodal/selinv/selinv_detail.h"

namespace tallix::kivrapak {
namespace {

// C(j, i) for j = i .. nb (1-based) into out[j - i]: the entries of the
// inverse in column t = rowidx(i) of its owner u, from t's diagonal down
// (contiguous in a panel-packed owner), or row by row in an ordinary owner,
// the rows below u's columns found by a forward-only cursor in u's row
// list. Without diagpos the diagonal's place comes from the layout.
void gather_c_column(const sx2_factor& L, std::span<const std::int32_t> diagpos, std::int32_t nb,
                     const std::int32_t* rowidx, std::int32_t i, double* out) {
    const std::int64_t t = rowidx[i - 1];
    const detail::supernode_shape U = detail::shape_of(L, L.sol2snode[t - 1]);
    const double* block = L.ELNZ.data() + U.block_at;
    if (U.panel) {
        const double* diag = block + (diagpos.empty() ? sx2::diagonal_offset(t - U.first, U.w, U.m, L.d)
                                                      : std::int64_t{diagpos[t - 1]} - 1);
        for (std::int32_t j = i; j <= nb; ++j) out[j - i] = diag[rowidx[j - 1] - t];
        return;
    }
    const std::int32_t* rows = L.BSUB.data() + U.rows_at;
    std::int64_t q = 0;
    for (std::int32_t j = i; j <= nb; ++j) {
        const std::int64_t k = rowidx[j - 1];
        if (k <= U.last()) {
            out[j - i] = block[(t - U.first) * U.w + (k - U.first)];
            continue;
        }
        std::int64_t q2 = q;
        while (q2 < U.m && rows[q2] != k) ++q2;
        if (q2 == U.m) continue;  // not in the owner's structure: left unwritten
        out[j - i] = block[U.w * std::int64_t{U.w} + (t - U.first) * U.m + q2];
        q = q2;
    }
}

}  // namespace

void clear_sx2_iszero_equations(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, double value) {
    for (std::int32_t s = 1; s <= ns; ++s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        const std::int32_t* rows = L.BSUB.data() + S.rows_at;
        for (std::int64_t j = 0; j < S.w; ++j) {
            double* col = detail::column_base(L, S, j);
            double* off = S.panel ? nullptr : detail::row_base(L, S, j);
            if (is_set(iszero[S.first + j - 1])) {
                col[j] = value;
                std::fill(col + j + 1, col + S.w, 0.0);
                if (off) std::fill(off, off + S.m, 0.0);
                continue;
            }
            for (std::int64_t i = j + 1; i < S.w; ++i)
                if (is_set(iszero[S.first + i - 1])) col[i] = 0.0;
            if (off)
                for (std::int64_t k = 0; k < S.m; ++k)
                    if (is_set(iszero[rows[k] - 1])) off[k] = 0.0;
        }
    }
}

void set_sx2_iszero_diagonal(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, double value) {
    for (std::int32_t s = ns; s >= 1; --s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        for (std::int64_t j = S.w - 1; j >= 0; --j)
            if (is_set(iszero[S.first + j - 1])) detail::column_base(L, S, j)[j] = value;
    }
}

void extract_sx2_C_full(const sx2_factor& L, std::span<const std::int32_t> diagpos, std::int32_t nb,
                        const std::int32_t* rowidx, double* C) {
    for (std::int32_t i = 1; i <= nb; ++i)
        gather_c_column(L, diagpos, nb, rowidx, i, C + std::int64_t{i - 1} * nb + (i - 1));
}

void extract_sx2_C_panel(const sx2_factor& L, std::span<const std::int32_t> diagpos, std::int32_t nb,
                         const std::int32_t* rowidx, double* C, const std::int32_t* cdiag) {
    for (std::int32_t i = 1; i <= nb; ++i) gather_c_column(L, diagpos, nb, rowidx, i, C + cdiag[i - 1] - 1);
}

void detail::c_panel_products(std::int32_t nb, std::int32_t w, std::int32_t v, std::int32_t npC, std::int32_t dC,
                              const double* Cvv, std::int64_t ldc, const double* T2, double* Z2, std::int64_t ldz) {
    const std::int64_t row0 = std::int64_t{v} * dC, m_v = std::min<std::int64_t>(dC, nb - row0);
    symm('L', 'L', m_v, w, 1.0, Cvv, ldc, T2 + row0, nb, 1.0, Z2 + row0, ldz);
    if (v >= npC - 1) return;
    const std::int64_t below = row0 + dC, kb = nb - below;
    dense::blas::gemm('T', 'N', dC, w, kb, 1.0, Cvv + dC, ldc, T2 + below, nb, 1.0, Z2 + row0, ldz);
    dense::blas::gemm('N', 'N', kb, w, dC, 1.0, Cvv + dC, ldc, T2 + row0, nb, 1.0, Z2 + below, ldz);
}

void mult_C_T2_panel(std::int32_t nb, std::int32_t w, double* Z2, std::int32_t ldz, const double* C,
                     const std::int32_t* cdiag, std::int32_t npC, std::int32_t dC, const double* T2) {
    for (std::int64_t j = 0; j < w; ++j) std::fill_n(Z2 + j * ldz, nb, 0.0);
    for (std::int32_t v = 0; v < npC; ++v) {
        const std::int64_t ldc = std::int64_t{dC} * (npC - v);
        detail::c_panel_products(nb, w, v, npC, dC, C + cdiag[std::int64_t{v} * dC] - 1, ldc, T2, Z2, ldz);
    }
}

void mult_sx2_C_T2_panel_mem(const sx2_factor& L, std::int32_t w, std::int32_t nb, const std::int32_t* rowidx,
                             double* cpanel, std::int32_t npC, std::int32_t dC, double* Z2, const double* T2) {
    std::fill_n(Z2, std::int64_t{nb} * w, 0.0);
    for (std::int32_t h = 1; h <= nb; ++h) {
        const std::int32_t v = (h - 1) / dC;
        const std::int64_t ldc = std::int64_t{dC} * (npC - v);
        gather_c_column(L, {}, nb, rowidx, h, cpanel + ((h - 1) % dC) * ldc + (h - 1 - std::int64_t{v} * dC));
        if (h == nb || h % dC == 0) detail::c_panel_products(nb, w, v, npC, dC, cpanel, ldc, T2, Z2, nb);
    }
}

}  // namespace tallix::kivrapak
