// Chains of narrow supernodes factorised as one dense block: the gather of
// the members' values into the block, its factorisation member by member,
// and the scatter back into the members' storage.
#include <algorithm>

#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak::detail {
namespace {

// Calls fn(member column value, block column value) for every value member
// p of chain c stores: its diagonal block and its off-diagonal rows, the
// rows among the chain's columns in the block's diagonal block, the others
// at their places beyond.
template <class Fn>
void for_each_member_value(const sx2_factor& L, const supernode_chain& c, std::span<const std::int32_t> position,
                           const sx2_factor& B, Fn&& fn) {
    const supernode_shape C = chain_shape(L, c);
    for (std::int32_t p = c.first; p <= c.last; ++p) {
        const supernode_shape P = shape_of(L, p);
        const std::int32_t a = P.first - C.first;
        const std::int32_t* rows = L.BSUB.data() + P.rows_at;
        for (std::int32_t j = 0; j < P.w; ++j) {
            double* own = column_base(L, P, j);
            double* col = column_base(B, C, a + j);
            for (std::int32_t r = j; r < P.w; ++r) fn(own[r], col[a + r]);
            double* own_rows = row_base(L, P, j);
            double* beyond = C.m > 0 ? row_base(B, C, a + j) : nullptr;
            for (std::int64_t t = 0; t < P.m; ++t) {
                const std::int32_t row = rows[t];
                if (row <= C.last())
                    fn(own_rows[t], col[row - C.first]);
                else
                    fn(own_rows[t], beyond[position[row - 1]]);
            }
        }
    }
}

}  // namespace

void gather_chain(const sx2_factor& L, const supernode_chain& c, std::span<const std::int32_t> position,
                  const sx2_factor& B) {
    std::fill(B.ELNZ.begin(), B.ELNZ.end(), 0.0);
    for_each_member_value(L, c, position, B, [](double& own, double& block) { block = own; });
}

void scatter_chain(const sx2_factor& L, const supernode_chain& c, std::span<const std::int32_t> position,
                   const sx2_factor& B) {
    for_each_member_value(L, c, position, B, [](double& own, double& block) { own = block; });
}

std::int32_t factor_chain(const sx2_factor& L, const supernode_chain& c, const sx2_factor& B,
                          const kernel_options& opt, double* diag, std::int32_t& lost) {
    using dense::blas::gemm;
    using dense::blas::syrk;
    const std::int64_t W = c.w, M = c.m;
    double* Bd = B.ELNZ.data();  // W x W, leading dimension W
    double* Bo = Bd + W * W;     // M x W, leading dimension M
    const std::int32_t first_col = L.snode[c.first - 1];
    // Columns [k0, k0 + k) subtract their products from columns [a, a + w)
    // over every row from a down.
    const auto subtract = [&](std::int64_t a, std::int64_t w, std::int64_t k0, std::int64_t k) {
        syrk('L', 'N', w, k, -1.0, Bd + a + k0 * W, W, 1.0, Bd + a + a * W, W);
        if (W > a + w) gemm('N', 'T', W - a - w, w, k, -1.0, Bd + a + w + k0 * W, W, Bd + a + k0 * W, W, 1.0,
                            Bd + a + w + a * W, W);
        if (M > 0) gemm('N', 'T', M, w, k, -1.0, Bo + k0 * M, M, Bd + a + k0 * W, W, 1.0, Bo + a * M, M);
    };
    std::vector<std::int32_t> dropped;
    lost = 0;
    for (std::int32_t p = c.first; p <= c.last;) {
        // The panel: whole members from p, at least chain_panel_width wide.
        const std::int64_t c0 = L.snode[p - 1] - first_col;
        std::int32_t q = p;
        while (q < c.last && L.snode[q] - first_col - c0 < chain_panel_width) ++q;
        const std::int64_t c1 = L.snode[q] - first_col;
        if (c0 > 0) subtract(c0, c1 - c0, 0, c0);
        for (std::int32_t k = p; k <= q; ++k) {
            const std::int64_t a = L.snode[k - 1] - first_col, w = L.snode[k] - L.snode[k - 1];
            if (a > c0) subtract(a, w, c0, a - c0);
            double* D = Bd + a + a * W;
            dropped.clear();
            if (opt.kachman) {
                for (std::int64_t j = 0; j < w; ++j) diag[j] = D[j * (W + 1)];
                lost += kachman_columns(static_cast<std::int32_t>(w), D, static_cast<std::int32_t>(W), opt.tol_abs,
                                        opt.tol_rel, diag, opt.iszero.data() + (first_col - 1 + a), dropped);
            } else if (const std::int32_t info =
                           potrf_lower(static_cast<std::int32_t>(w), D, static_cast<std::int32_t>(W));
                       info != 0) {
                return static_cast<std::int32_t>(a) + info;
            }
            if (W > a + w) solve_right_lower_transposed(W - a - w, w, D, W, D + w, W);
            if (M > 0) solve_right_lower_transposed(M, w, D, W, Bo + a * M, M);
            for (const std::int32_t j : dropped) {
                std::fill(D + j * W + w, D + j * W + (W - a), 0.0);
                std::fill_n(Bo + (a + j) * M, M, 0.0);
            }
        }
        p = q + 1;
    }
    return 0;
}

}  // namespace tallix::kivrapak::detail
