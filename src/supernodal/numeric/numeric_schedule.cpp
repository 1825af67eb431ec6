// The updates of the left-looking factorisation: which supernodes update
// which, and the geometry of one update (its rows, its column groups and
// how it reaches the target), shared by the memory simulation and the
// kernels so that the two agree word for word.
#include <algorithm>

#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak::detail {

supernode_shape shape_of(const sx2_factor& L, std::int32_t s) {
    supernode_shape S;
    S.first = L.snode[s - 1];
    S.w = L.snode[s] - S.first;
    S.rows_at = L.XBSUB[s - 1] - 1;
    S.m = L.XBSUB[s] - L.XBSUB[s - 1];
    S.block_at = L.EXTLNZ[s - 1] - 1;
    S.panel = sx2::is_panel_packed(S.w, S.m, L.d);
    return S;
}

update_schedule build_update_schedule(const sx2_factor& L, std::int32_t ns) {
    update_schedule sched;
    sched.first.assign(static_cast<std::size_t>(ns) + 1, 0);
    // Walks F's off-diagonal rows by target: fn(target, offset of its first row).
    const auto for_each_target = [&](std::int32_t F, auto&& fn) {
        const supernode_shape S = shape_of(L, F);
        const std::int32_t* rows = L.BSUB.data() + S.rows_at;
        for (std::int64_t t = 0; t < S.m;) {
            const std::int32_t target = L.sol2snode[rows[t] - 1];
            fn(target, static_cast<std::int32_t>(t));
            const std::int32_t last = L.snode[target] - 1;
            while (t < S.m && rows[t] <= last) ++t;
        }
    };
    for (std::int32_t F = 1; F <= ns; ++F) for_each_target(F, [&](std::int32_t s, std::int32_t) { ++sched.first[s]; });
    for (std::int32_t s = 1; s <= ns; ++s) sched.first[s] += sched.first[s - 1];
    sched.sources.resize(static_cast<std::size_t>(sched.first[ns]));
    std::vector<std::int64_t> next(sched.first.begin(), sched.first.end() - 1);
    for (std::int32_t F = 1; F <= ns; ++F)
        for_each_target(F, [&](std::int32_t s, std::int32_t t0) { sched.sources[next[s - 1]++] = {F, t0}; });
    return sched;
}

void set_row_positions(const sx2_factor& L, const supernode_shape& S, std::span<std::int32_t> position) {
    const std::int32_t* rows = L.BSUB.data() + S.rows_at;
    for (std::int64_t t = 0; t < S.m; ++t) position[rows[t] - 1] = static_cast<std::int32_t>(t);
}

update_geometry describe_update(const sx2_factor& L, const supernode_shape& S, update_source src,
                                std::span<const std::int32_t> position) {
    const supernode_shape F = shape_of(L, src.F);
    update_geometry up;
    up.u = F.w;
    up.ldA = F.m;
    up.r = static_cast<std::int32_t>(F.m - src.t0);
    up.rows = L.BSUB.data() + F.rows_at + src.t0;
    up.A = L.ELNZ.data() + F.block_at + std::int64_t{F.w} * F.w + src.t0;
    up.i = static_cast<std::int32_t>(std::upper_bound(up.rows, up.rows + up.r, S.last()) - up.rows);
    const std::int64_t work = std::int64_t{up.u} * (std::int64_t{up.i} * (2 * std::int64_t{up.r} - up.i + 1) / 2);
    const bool columns_unbroken = up.rows[up.i - 1] - up.rows[0] == up.i - 1;
    const bool rows_unbroken =
        up.i == up.r || position[up.rows[up.r - 1] - 1] - position[up.rows[up.i] - 1] == up.r - up.i - 1;
    if (work <= small_update_work)
        up.kind = update_kind::small;
    else if (columns_unbroken && rows_unbroken)
        up.kind = update_kind::direct;
    else if (up.u <= narrow_update_width)
        up.kind = update_kind::small;
    else
        up.kind = update_kind::scattered;
    return up;
}

void gather_positions(const update_geometry& up, const supernode_shape& S, std::span<const std::int32_t> position,
                      std::int32_t from, std::span<std::int32_t> pos) {
    const std::int32_t split = std::max(from, up.i);
    for (std::int32_t k = from; k < split; ++k) pos[k] = up.rows[k] - S.first;
    for (std::int32_t k = split; k < up.r; ++k) pos[k] = position[up.rows[k] - 1];
}

std::pair<std::int32_t, std::int32_t> group_rows(const update_geometry& up, std::int32_t first, std::int32_t d,
                                                 std::int32_t q) {
    const std::int64_t lo = first + std::int64_t{q} * d, hi = lo + d;
    const std::int32_t* end = up.rows + up.i;
    const auto ka = static_cast<std::int32_t>(std::lower_bound(up.rows, end, lo) - up.rows);
    const auto kb = static_cast<std::int32_t>(std::lower_bound(up.rows + ka, end, hi) - up.rows);
    return {ka, kb};
}

}  // namespace tallix::kivrapak::detail
