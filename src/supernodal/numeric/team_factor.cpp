// The factorisation of one large supernode by column panels on a team of
// threads, with the same BLAS calls in the same order on any team: the
// left-looking panel order of the panel-packed kernels, run as a pipeline.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak::detail {
namespace {

// The column panels of a diagonal block: panel J holds columns J*b ..
// J*b + width(J) - 1 from its diagonal down, column-major with leading
// dimension ld(J); rows of panel K at or below panel J's first row start at
// base(K) + (J - K)*b. A panel-packed block keeps surplus rows below row w
// that its solves compute on.
struct panel_grid {
    double* T = nullptr;
    std::int32_t w = 0, b = 0, np = 0;
    bool packed = false;
    double* base(std::int32_t J) const {
        return packed ? T + sx2::panel_start(np, b, J) : T + std::int64_t{J} * b * (std::int64_t{w} + 1);
    }
    std::int64_t ld(std::int32_t J) const { return packed ? std::int64_t{b} * (np - J) : w; }
    std::int32_t width(std::int32_t J) const { return std::min(b, w - J * b); }
    // Columns an update of panel J writes (a panel-packed panel is b wide).
    std::int32_t update_width(std::int32_t J) const { return packed ? b : width(J); }
    // Rows below the diagonal block of panel J that its solve reaches.
    std::int64_t below(std::int32_t J) const { return ld(J) - (packed ? b : J * std::int64_t{b} + b); }
};

// Panel J less the product of the finished panel K < J over rows J*b .. w-1.
void subtract_panel(const panel_grid& g, std::int32_t J, std::int32_t K) {
    const double* Q = g.base(K) + std::int64_t{J - K} * g.b;
    dense::blas::gemm('N', 'T', g.w - std::int64_t{J} * g.b, g.update_width(J), g.b, -1.0, Q, g.ld(K), Q, g.ld(K), 1.0,
                      g.base(J), g.ld(J));
}

enum : int { pending = 0, finished = 1, failed = 2 };

}  // namespace

std::int32_t factor_on_team(const sx2_factor& L, const supernode_shape& S, const kernel_options& opt,
                            const double* diag, std::int32_t team, std::int32_t& lost,
                            std::vector<std::int32_t>& dropped) {
    panel_grid g;
    g.T = L.ELNZ.data() + S.block_at;
    g.w = S.w;
    g.packed = S.panel;
    g.b = S.panel ? L.d : std::max(1, opt.panel_team_width);
    g.np = static_cast<std::int32_t>(sx2::panel_count(S.w, g.b));
    logical4* marks = opt.kachman ? opt.iszero.data() + (S.first - 1) : nullptr;

    const auto state = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(g.np));
    std::vector<std::vector<std::int32_t>> dropped_in(static_cast<std::size_t>(g.np));
    std::atomic<std::int32_t> next{0}, info{0};
    // Each thread takes the next panel; a panel waits for the panels before
    // it one at a time, in order, so that its updates keep their order.
    const std::int32_t panel_team = std::max(1, std::min(team, g.np));
#pragma omp parallel num_threads(panel_team) if (panel_team > 1)
    for (std::int32_t J = next++; J < g.np; J = next++) {
        bool ok = true;
        for (std::int32_t K = 0; K < J && ok; ++K) {
            int seen;
            while ((seen = state[K].load(std::memory_order_acquire)) == pending) std::this_thread::yield();
            ok = seen == finished;
            if (ok) subtract_panel(g, J, K);
        }
        double* P = g.base(J);
        const std::int64_t ld = g.ld(J);
        const std::int32_t bs = g.width(J), col0 = J * g.b;
        std::vector<std::int32_t>& mine = dropped_in[J];
        if (ok && opt.kachman) {
            kachman_columns(bs, P, static_cast<std::int32_t>(ld), opt.tol_abs, opt.tol_rel, diag + col0, marks + col0,
                            mine);
        } else if (ok) {
            const std::int32_t pivot = potrf_lower(bs, P, static_cast<std::int32_t>(ld));
            if (pivot != 0) {
                std::int32_t none = 0;
                info.compare_exchange_strong(none, col0 + pivot);
                ok = false;
            }
        }
        if (ok && J + 1 < g.np) {
            double* B = P + (g.packed ? g.b : bs);
            solve_right_lower_transposed(g.below(J), bs, P, ld, B, ld);
            for (const std::int32_t c : mine) std::fill_n(B + c * ld, g.below(J), 0.0);
        }
        state[J].store(ok ? finished : failed, std::memory_order_release);
    }
    if (info != 0) return info;
    const std::size_t before = dropped.size();
    for (std::int32_t J = 0; J < g.np; ++J)
        for (const std::int32_t c : dropped_in[J]) dropped.push_back(J * g.b + c);
    lost = static_cast<std::int32_t>(dropped.size() - before);

    if (S.m > 0) {
        double* O = g.T + std::int64_t{S.w} * S.w;
        const std::int64_t pieces = (S.m + team_solve_rows - 1) / team_solve_rows;
        const auto solve_team = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min<std::int64_t>(team, pieces)));
#pragma omp parallel for num_threads(solve_team) if (solve_team > 1) schedule(dynamic, 1)
        for (std::int64_t p = 0; p < pieces; ++p) {
            const std::int64_t r0 = p * team_solve_rows, rows = std::min(team_solve_rows, S.m - r0);
            solve_right_lower_transposed(rows, S.w, g.T, S.w, O + r0, S.m);
            for (const std::int32_t c : dropped) std::fill_n(O + c * S.m + r0, rows, 0.0);
        }
    }
    return 0;
}

}  // namespace tallix::kivrapak::detail
