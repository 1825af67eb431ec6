// Chains of narrow supernodes factorised as one dense block: the gather of
// the members' values into the block, its factorisation member by member,
// and the scatter back into the members' storage.
#include <algorithm>

#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak::detail {
namespace {

// Calls fn(member's value, block's value) for every value a member of chain
// c stores: its diagonal block and its off-diagonal rows, the rows among
// the chain's columns in the block's diagonal block, the others at their
// places beyond (position as set_target_positions sets it).
template <class Fn>
void for_each_member_value(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c,
                           std::span<const std::int32_t> position, const sx2_factor& B, Fn&& fn) {
    const supernode_shape C = chain_shape(L, sched, c);
    for (const std::int32_t p : sched.members_of(c)) {
        const supernode_shape P = shape_of(L, p);
        const std::int32_t a = position[P.first - 1];
        const std::int32_t* rows = L.BSUB.data() + P.rows_at;
        for (std::int32_t j = 0; j < P.w; ++j) {
            double* own = column_base(L, P, j);
            double* col = column_base(B, C, a + j);
            for (std::int32_t r = j; r < P.w; ++r) fn(own[r], col[a + r]);
            double* own_rows = row_base(L, P, j);
            double* beyond = row_base(B, C, a + j);
            for (std::int64_t t = 0; t < P.m; ++t) {
                const std::int32_t row = rows[t];
                fn(own_rows[t], row <= C.last() ? col[position[row - 1]] : beyond[position[row - 1]]);
            }
        }
    }
}

}  // namespace

void gather_chain(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c,
                  std::span<const std::int32_t> position, const sx2_factor& B) {
    std::fill(B.ELNZ.begin(), B.ELNZ.end(), 0.0);
    for_each_member_value(L, sched, c, position, B, [](double& own, double& block) { block = own; });
}

void scatter_chain(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c,
                   std::span<const std::int32_t> position, const sx2_factor& B) {
    for_each_member_value(L, sched, c, position, B, [](double& own, double& block) { own = block; });
}

std::int32_t factor_chain(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c,
                          const sx2_factor& B, const kernel_options& opt, double* diag, std::int32_t& lost) {
    using dense::blas::gemm;
    using dense::blas::syrk;
    const std::int64_t W = c.w, M = c.m;
    double* Bd = B.ELNZ.data();  // W x W, leading dimension W
    double* Bo = Bd + W * W;     // M x W, leading dimension M
    // Columns [k0, k0 + k) subtract their products from columns [a, a + w)
    // over every row from a down.
    const auto subtract = [&](std::int64_t a, std::int64_t w, std::int64_t k0, std::int64_t k) {
        syrk('L', 'N', w, k, -1.0, Bd + a + k0 * W, W, 1.0, Bd + a + a * W, W);
        if (W > a + w)
            gemm('N', 'T', W - a - w, w, k, -1.0, Bd + a + w + k0 * W, W, Bd + a + k0 * W, W, 1.0, Bd + a + w + a * W,
                 W);
        if (M > 0) gemm('N', 'T', M, w, k, -1.0, Bo + k0 * M, M, Bd + a + k0 * W, W, 1.0, Bo + a * M, M);
    };
    const std::span<const std::int32_t> members = sched.members_of(c);
    std::vector<std::int32_t> dropped;
    lost = 0;
    std::int64_t c0 = 0;  // the first column of the panel
    for (std::size_t k0 = 0; k0 < members.size();) {
        // The panel: whole members from k0, at least chain_panel_width wide.
        std::size_t k1 = k0;
        std::int64_t c1 = c0;
        while (k1 < members.size() && (k1 == k0 || c1 - c0 < chain_panel_width))
            c1 += L.snode[members[k1]] - L.snode[members[k1] - 1], ++k1;
        if (c0 > 0) subtract(c0, c1 - c0, 0, c0);
        for (std::int64_t a = c0; k0 < k1; ++k0) {
            const std::int32_t p = members[k0];
            const std::int64_t w = L.snode[p] - L.snode[p - 1];
            if (a > c0) subtract(a, w, c0, a - c0);
            double* D = Bd + a + a * W;
            dropped.clear();
            if (opt.kachman) {
                for (std::int64_t j = 0; j < w; ++j) diag[j] = D[j * (W + 1)];
                lost += kachman_columns(static_cast<std::int32_t>(w), D, static_cast<std::int32_t>(W), opt.tol_abs,
                                        opt.tol_rel, diag, opt.iszero.data() + (L.snode[p - 1] - 1), dropped);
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
            a += w;
        }
        c0 = c1;
    }
    return 0;
}

}  // namespace tallix::kivrapak::detail
