// The per-supernode steps of the selected inversion as routines of their
// own: the pivots to Cholesky form of a root, the adjustments of Z2 and
// Z1 by T1 = -L11, the inverse pivots, and one supernode of a Cholesky
// factor to LDL' form.
#include <cmath>

#include "dense/blas_calls.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal_variants/selinv_variants.h"

namespace tallix::kivrapak {
namespace {

// Column c of a block whose columns run contiguously from their diagonal
// (at diag_at(c), 0-based) for len(c) values: pivot p > 0 to sqrt(p), the
// rest multiplied by it.
template <class DiagAt>
void pivots_to_cholesky(std::int64_t w, double* A, DiagAt&& diag_at) {
    for (std::int64_t c = 0; c < w; ++c) {
        double* diag = A + diag_at(c);
        if (!(diag[0] > 0.0)) continue;
        const double root = std::sqrt(diag[0]);
        diag[0] = root;
        if (w - c - 1 >= 1) detail::scal(static_cast<std::int32_t>(w - c - 1), root, diag + 1);
    }
}

}  // namespace

void ldl_to_ll_full(std::int32_t w, double* A) {
    pivots_to_cholesky(w, A, [w](std::int64_t c) { return c * (w + 1); });
}
void ldl_to_ll_panel(std::int32_t w, std::int32_t np, std::int32_t d, double* A) {
    pivots_to_cholesky(w, A, [np, d](std::int64_t c) { return sx2::panel_offset(c, c, np, d); });
}

void adjust_Z2(std::int32_t noff, std::int32_t w, const double* T1, double* Z2) {
    const std::int64_t n = noff;
    for (std::int64_t j = w - 1; j >= 1; --j)
        dense::blas::gemm('N', 'N', n, 1, w - j, 1.0, Z2 + j * n, n, T1 + (j - 1) * w + j, w, 1.0, Z2 + (j - 1) * n, n);
}

void add_inv_D(std::int32_t w, double* Z1, const double* D) {
    for (std::int64_t j = 0; j < w; ++j)
        if (D[j] > 0.0) Z1[j * (w + 1)] += 1.0 / D[j];
}

void adjust_Z1(std::int32_t w, const double* T1, double* Z1) {
    const std::int64_t ww = w;
    for (std::int64_t j = ww - 1; j >= 1; --j) {
        const double* t1 = T1 + (j - 1) * ww + j;
        for (std::int64_t i = ww; i >= j + 1; --i) {
            double* zij = Z1 + (j - 1) * ww + (i - 1);
            dense::blas::gemm('N', 'N', 1, 1, ww - j, 1.0, Z1 + j * ww + (i - 1), ww, t1, ww, 1.0, zij, ww);
            Z1[(i - 1) * ww + (j - 1)] = *zij;
        }
        dense::blas::gemm('T', 'N', 1, 1, ww - j, 1.0, Z1 + (j - 1) * ww + j, ww, t1, ww, 1.0, Z1 + (j - 1) * (ww + 1), ww);
    }
}

void cholesky_to_ldl_snode(const sx2_factor& L, std::int32_t s) {
    const detail::supernode_shape S = detail::shape_of(L, s);
    for (std::int64_t j = 0; j < S.w; ++j) {
        double* diag = detail::column_base(L, S, j) + j;
        const double l = diag[0];
        if (!(l > 0.0)) continue;
        diag[0] = l * l;
        if (S.w - 1 - j >= 1) detail::scal(static_cast<std::int32_t>(S.w - 1 - j), 1.0 / l, diag + 1);
        if (!S.panel && S.m >= 1) detail::scal(static_cast<std::int32_t>(S.m), 1.0 / l, detail::row_base(L, S, j));
    }
}

}  // namespace tallix::kivrapak
