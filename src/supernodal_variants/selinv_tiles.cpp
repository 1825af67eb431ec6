// Panel-packed kernels of the alternative selected inversions: the tiled
// inverse of a wide root (Cholesky factor to the lower triangle of
// inv(L L') by whole d x d tiles), the tile rule, a product with a
// panel-packed symmetric matrix, and the gathers and product of C that
// take every position from the layout.
#include <algorithm>
#include <vector>

#include "dense/blas_calls.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal/selinv/selinv_detail.h"
#include "supernodal_variants/selinv_variants.h"

namespace tallix::kivrapak {
namespace {

// Tile (a, b) (1-based) of a panel-packed triangle: its first value and
// its leading dimension.
struct tile_ref {
    double* at;
    std::int64_t ld;
};
tile_ref tile_of(double* A, std::int64_t np, std::int64_t d, std::int64_t a, std::int64_t b) {
    return {A + sx2::panel_start(np, d, b - 1) + (a - b) * d, (np - b + 1) * d};
}

}  // namespace

void panel_block_position(std::int32_t np, std::int32_t d, std::int32_t a, std::int32_t b, std::int32_t& pos,
                          std::int32_t& ld) {
    if (a < b) {
        pos = 0;
        ld = 0;
        return;
    }
    pos = (((b - 1) * (2 * np - b + 2) / 2) * d + a - b) * d + 1;
    ld = (np - b + 1) * d;
}

void potri_panel_tiled(std::int32_t w, std::int32_t np, std::int32_t d, double* A, std::int32_t& info) {
    info = 0;
    const std::int64_t dd = d;
    // X_bb = inv(L_bb), on the true width of each panel.
    for (std::int64_t b = 1; b <= np; ++b) {
        const tile_ref t = tile_of(A, np, d, b, b);
        info = detail::trtri_lower(std::min<std::int64_t>(w - (b - 1) * dd, dd), t.at, t.ld);
        if (info != 0) return;
    }
    // X_ab = -X_aa sum_{k=b}^{a-1} L_ak X_kb, panel by panel.
    for (std::int64_t b = 1; b < np; ++b) {
        const tile_ref xbb = tile_of(A, np, d, b, b);
        for (std::int64_t a = b + 1; a <= np; ++a) {
            const tile_ref ab = tile_of(A, np, d, a, b);
            detail::trmm('R', 'L', 'N', 'N', dd, dd, -1.0, xbb.at, xbb.ld, ab.at, ab.ld);
            for (std::int64_t k = b + 1; k < a; ++k) {
                const tile_ref ak = tile_of(A, np, d, a, k), kb = tile_of(A, np, d, k, b);
                dense::blas::gemm('N', 'N', dd, dd, dd, -1.0, ak.at, ak.ld, kb.at, kb.ld, 1.0, ab.at, ab.ld);
            }
            const tile_ref xaa = tile_of(A, np, d, a, a);
            detail::trmm('L', 'L', 'N', 'N', dd, dd, 1.0, xaa.at, xaa.ld, ab.at, ab.ld);
        }
    }
    // Z_ab = sum_{k=a}^{np} X_ka' X_kb; the diagonal tile's own term by
    // DLAUUM, which forms the lower triangle of X_bb' X_bb in place.
    for (std::int64_t b = 1; b <= np; ++b) {
        for (std::int64_t a = b; a <= np; ++a) {
            const tile_ref ab = tile_of(A, np, d, a, b);
            if (a == b) {
                info = detail::lauum_lower(dd, ab.at, ab.ld);
                if (info != 0) return;
            } else {
                const tile_ref xaa = tile_of(A, np, d, a, a);
                detail::trmm('L', 'L', 'T', 'N', dd, dd, 1.0, xaa.at, xaa.ld, ab.at, ab.ld);
            }
            for (std::int64_t k = a + 1; k <= np; ++k) {
                const tile_ref ka = tile_of(A, np, d, k, a), kb = tile_of(A, np, d, k, b);
                dense::blas::gemm('T', 'N', dd, dd, dd, 1.0, ka.at, ka.ld, kb.at, kb.ld, 1.0, ab.at, ab.ld);
            }
        }
    }
}

void potri_panel(std::int32_t w, double* A, std::int32_t np, std::int32_t d, double* work, std::int32_t& info) {
    trtri_panel(w, A, np, d, work, info);
    if (info == 0) lauum_panel(w, A, np, d, info);
}

void symm_panel(std::int32_t m, std::int32_t n, double alpha, const double* A, const double* B, std::int32_t ldb,
                double* C, std::int32_t ldc, std::int32_t npA, std::int32_t dA) {
    for (std::int64_t j = 0; j < n; ++j) std::fill_n(C + j * ldc, m, 0.0);
    const std::int64_t p_d = dA;
    for (std::int64_t p = npA - 1; p >= 0; --p) {
        const std::int64_t row0 = p * p_d, m_p = std::min<std::int64_t>(m - row0, p_d), ld_p = p_d * (npA - p);
        const double* panel = A + sx2::panel_start(npA, dA, p);
        if (p < npA - 1) {
            const std::int64_t below = m - row0 - p_d;
            dense::blas::gemm('N', 'N', below, n, m_p, alpha, panel + p_d, ld_p, B + row0, ldb, 1.0, C + row0 + p_d, ldc);
            dense::blas::gemm('T', 'N', m_p, n, below, alpha, panel + p_d, ld_p, B + row0 + p_d, ldb, 1.0, C + row0, ldc);
        }
        detail::symm('L', 'L', m_p, n, alpha, panel, ld_p, B + row0, ldb, 1.0, C + row0, ldc);
    }
}

void extract_sx2_C_full_direct(const sx2_factor& L, std::int32_t noff, const std::int32_t* R, double* C) {
    extract_sx2_C_full(L, {}, noff, R, C);
}

void extract_sx2_C_panel_direct(const sx2_factor& L, std::int32_t noff, const std::int32_t* R, double* C,
                                std::int32_t npC, std::int32_t dC) {
    std::vector<std::int32_t> cdiag(static_cast<std::size_t>(std::max(noff, 0)));
    for (std::int32_t j = 0; j < noff; ++j) cdiag[j] = static_cast<std::int32_t>(sx2::panel_offset(j, j, npC, dC) + 1);
    extract_sx2_C_panel(L, {}, noff, R, C, cdiag.data());
}

void mult_C_T2_panel_direct(std::int32_t noff, std::int32_t w, double* Z2, std::int32_t ldz, const double* C,
                            std::int32_t npC, std::int32_t dC, const double* T2) {
    for (std::int64_t j = 0; j < w; ++j) std::fill_n(Z2 + j * ldz, noff, 0.0);
    for (std::int32_t v = 0; v < npC; ++v)
        detail::c_panel_products(noff, w, v, npC, dC, C + sx2::panel_start(npC, dC, v), std::int64_t{dC} * (npC - v),
                                 T2, Z2, ldz);
}

}  // namespace tallix::kivrapak
