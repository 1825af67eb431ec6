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
    S.last_col = S.first + S.w - 1;
    return S;
}

namespace {

// The cost model of the grouping, in multiply-adds at the BLAS's rate.
// Subtracting a value at an indexed place of the target costs about as much
// as scatter_cost of them, a multiply-add of the plain loops loop_cost, a
// word of a gathered block (zeroed, then copied) gather_cost, and one more
// set of BLAS calls call_cost.
constexpr double scatter_cost = 16.0;
constexpr double loop_cost = 4.0;
constexpr double gather_cost = 2.0;
constexpr double call_cost = 4096.0;
// Targets at least this wide take batches: an update of a narrower one
// subtracts few values for the rows it walks, and weighing it would cost
// about as much as it saves. Updaters at most batch_member_width wide join
// batches, batches grow to at most this width (the BLAS's full rate is
// reached well before it) and this many words.
constexpr std::int32_t batch_target_width = 16;
constexpr std::int32_t batch_member_width = 32;
constexpr std::int32_t batch_width = 128;
constexpr std::int64_t batch_words = std::int64_t{1} << 20;

// Chains: members at most chain_member_width wide; a chain's block at most
// chain_block_words words and at most chain_fill times the words its
// members store (the rest are zeros the block computes on).
constexpr std::int32_t chain_member_width = 16;
constexpr std::int64_t chain_block_words = std::int64_t{1} << 21;
constexpr double chain_fill = 2.0;

// The chains of L, from the structure alone: paths of the supernodal tree
// whose members are narrow and of the ordinary layout, each member the
// child with the most rows among its parent's narrow children (so a chain
// follows the long path, not a leaf hanging from it), each from a
// supernode not yet in a chain up its parents while the block stays within
// its bounds.
void find_chains(const sx2_factor& L, std::int32_t ns, update_schedule& sched) {
    sched.chain_of.assign(static_cast<std::size_t>(ns), 0);
    const auto member = [&](std::int32_t s) {
        const supernode_shape S = shape_of(L, s);
        return S.m > 0 && !S.panel && S.w <= chain_member_width;
    };
    const auto parent = [&](std::int32_t s) { return L.sol2snode[L.BSUB[shape_of(L, s).rows_at] - 1]; };
    std::vector<std::int32_t> heaviest(static_cast<std::size_t>(ns) + 1, 0);  // the narrow child with most rows
    for (std::int32_t s = 1; s <= ns; ++s)
        if (member(s)) {
            std::int32_t& h = heaviest[parent(s)];
            if (h == 0 || shape_of(L, s).m >= shape_of(L, h).m) h = s;
        }
    std::vector<std::int32_t> mark(static_cast<std::size_t>(L.neq), 0);
    std::int32_t stamp = 0;
    std::vector<std::int32_t> rows, members;  // the union of the members' rows, as met; the members
    for (std::int32_t s = 1; s <= ns; ++s) {
        if (sched.chain_of[s - 1] != 0 || !member(s)) continue;
        ++stamp;
        rows.clear();
        members.clear();
        std::int64_t stored = 0, within = 0;  // words the members store; rows of the union among their columns
        std::int32_t w = 0, widest = 0;
        for (std::int32_t p = s, below = 0; p != 0; below = p, p = shape_of(L, p).m > 0 ? parent(p) : 0) {
            if (sched.chain_of[p - 1] != 0 || !member(p) || (below != 0 && heaviest[p] != below)) break;
            const supernode_shape P = shape_of(L, p);
            std::int64_t fresh = 0, now_within = 0;
            for (std::int32_t c = P.first; c <= P.last(); ++c) now_within += mark[c - 1] == stamp ? 1 : 0;
            const std::int32_t* own = L.BSUB.data() + P.rows_at;
            for (std::int64_t t = 0; t < P.m; ++t)
                if (mark[own[t] - 1] != stamp) ++fresh;
            const std::int64_t width = std::int64_t{w} + P.w;
            const std::int64_t beyond = static_cast<std::int64_t>(rows.size()) + fresh - within - now_within;
            const std::int64_t words = width * (width + beyond);
            const std::int64_t stored_now = stored + std::int64_t{P.w} * (P.w + P.m);
            if (p != s && (words > chain_block_words || static_cast<double>(words) > chain_fill * stored_now)) break;
            for (std::int64_t t = 0; t < P.m; ++t)
                if (mark[own[t] - 1] != stamp) {
                    mark[own[t] - 1] = stamp;
                    rows.push_back(own[t]);
                }
            within += now_within;
            stored = stored_now;
            w = static_cast<std::int32_t>(width);
            widest = std::max(widest, P.w);
            members.push_back(p);
        }
        if (members.size() < 2) continue;
        supernode_chain c;
        c.members_at = static_cast<std::int64_t>(sched.chain_members.size());
        c.count = static_cast<std::int32_t>(members.size());
        c.last = members.back();
        c.w = w;
        c.widest = widest;
        std::sort(rows.begin(), rows.end());
        const auto beyond = std::upper_bound(rows.begin(), rows.end(), L.snode[c.last] - 1);
        c.rows_at = static_cast<std::int64_t>(sched.chain_rows.size());
        c.m = rows.end() - beyond;
        sched.chain_rows.insert(sched.chain_rows.end(), beyond, rows.end());
        sched.chain_members.insert(sched.chain_members.end(), members.begin(), members.end());
        sched.chains.push_back(c);
        for (const std::int32_t p : members) sched.chain_of[p - 1] = static_cast<std::int32_t>(sched.chains.size());
    }
}

// Values of the r x i lower trapezoid an update subtracts.
double trapezoid(double r, double i) { return i * (2.0 * r - i + 1.0) / 2.0; }

// The cost of one updater applied alone, as the kernel would.
double separate_cost(double r, double i, std::int32_t u) {
    const double values = trapezoid(r, i), work = values * u;
    if (work <= static_cast<double>(small_update_work) || u <= narrow_update_width)
        return values * scatter_cost + work * loop_cost;
    return values * scatter_cost + work + call_cost;
}
// The cost of a gathered batch of r rows (i of them target columns), u wide.
double gathered_cost(double r, double i, std::int32_t u) {
    const double values = trapezoid(r, i);
    return values * (scatter_cost + u) + gather_cost * r * u + call_cost;
}

// Walks F's off-diagonal rows by target: fn(target, offset of its first row).
template <class Fn>
void for_each_target(const sx2_factor& L, std::int32_t F, Fn&& fn) {
    const supernode_shape S = shape_of(L, F);
    const std::int32_t* rows = L.BSUB.data() + S.rows_at;
    for (std::int64_t t = 0; t < S.m;) {
        const std::int32_t target = L.sol2snode[rows[t] - 1];
        fn(target, static_cast<std::int32_t>(t));
        const std::int32_t last = L.snode[target] - 1;
        while (t < S.m && rows[t] <= last) ++t;
    }
}

// Groups the updaters of one target at a time, greedily in increasing
// order, into two open batches: an updater joins the one it saves the most
// on (the batch with it costs no more than the batch and the updater
// apart), or else replaces the cheaper of the two, which is closed. So a
// batch of large, nearly equal row sets stays open while small updaters
// with other rows pass by in the other. Wider updaters are batches of their
// own, in their place.
class batch_builder {
public:
    batch_builder(const sx2_factor& L, update_schedule& sched) : L_(L), sched_(sched) {
        for (open_batch& o : open_) o.mark.assign(static_cast<std::size_t>(L.neq), -1);
    }

    // The updaters of a target of w columns, the last one last.
    void target(std::int32_t w, std::int32_t last, std::span<const update_source> updaters) {
        last_ = last;
        const bool narrow_target = w < batch_target_width;
        for (const update_source src : updaters) {
            const supernode_shape F = shape_of(L_, src.F);
            if (narrow_target || F.w > batch_member_width) {
                single(src);
                continue;
            }
            const std::int32_t* rows = L_.BSUB.data() + F.rows_at + src.t0;
            const auto r = static_cast<std::int32_t>(F.m - src.t0);
            const auto i = static_cast<std::int32_t>(std::upper_bound(rows, rows + r, last_) - rows);
            const double apart = separate_cost(r, i, F.w);
            open_batch* best = nullptr;
            double best_saving = 0.0;
            for (open_batch& o : open_) {
                if (o.members.empty()) continue;
                std::int64_t fresh = 0, fresh_cols = 0;
                for (std::int32_t k = 0; k < r; ++k)
                    if (o.mark[rows[k] - 1] != o.stamp) {
                        ++fresh;
                        if (rows[k] <= last_) ++fresh_cols;
                    }
                const std::int64_t R = static_cast<std::int64_t>(o.rows.size()) + fresh;
                const std::int32_t U = o.u + F.w;
                if (U > batch_width || R * U > batch_words) continue;
                const double saving =
                    o.cost + apart - gathered_cost(static_cast<double>(R), static_cast<double>(o.i + fresh_cols), U);
                if (saving >= 0.0 && (best == nullptr || saving > best_saving)) {
                    best = &o;
                    best_saving = saving;
                }
            }
            if (best == nullptr) {
                best = open_[0].cost <= open_[1].cost ? &open_[0] : &open_[1];
                close(*best);
            }
            join(*best, src, rows, r, F.w, apart);
        }
        for (open_batch& o : open_) close(o);
    }

private:
    struct open_batch {
        std::vector<std::int64_t> mark;  // stamp of the batch that holds the row
        std::int64_t stamp = 0;
        std::vector<update_source> members;
        std::vector<std::int32_t> rows;  // as met
        std::int64_t i = 0;              // rows that are target columns
        std::int32_t u = 0;
        double cost = 0.0;
    };

    void join(open_batch& o, update_source src, const std::int32_t* rows, std::int32_t r, std::int32_t w,
              double apart) {
        if (o.members.empty()) o.stamp = ++stamps_;
        for (std::int32_t k = 0; k < r; ++k)
            if (o.mark[rows[k] - 1] != o.stamp) {
                o.mark[rows[k] - 1] = o.stamp;
                o.rows.push_back(rows[k]);
                if (rows[k] <= last_) ++o.i;
            }
        o.u += w;
        o.members.push_back(src);
        o.cost = o.members.size() > 1 ? gathered_cost(static_cast<double>(o.rows.size()), static_cast<double>(o.i), o.u)
                                      : apart;
    }

    void single(update_source src) {
        update_batch b;
        b.begin = static_cast<std::int64_t>(sched_.sources.size());
        b.end = b.begin + 1;
        b.u = shape_of(L_, src.F).w;
        sched_.sources.push_back(src);
        sched_.batches.push_back(b);
    }

    void close(open_batch& o) {
        if (o.members.size() == 1) single(o.members[0]);
        if (o.members.size() > 1) {
            update_batch b;
            b.begin = static_cast<std::int64_t>(sched_.sources.size());
            b.end = b.begin + static_cast<std::int64_t>(o.members.size());
            b.rows_at = static_cast<std::int64_t>(sched_.batch_rows.size());
            b.r = static_cast<std::int32_t>(o.rows.size());
            b.u = o.u;
            std::sort(o.rows.begin(), o.rows.end());
            sched_.sources.insert(sched_.sources.end(), o.members.begin(), o.members.end());
            sched_.batch_rows.insert(sched_.batch_rows.end(), o.rows.begin(), o.rows.end());
            sched_.batches.push_back(b);
            sched_.tallest_batch = std::max(sched_.tallest_batch, b.r);
        }
        o.members.clear();
        o.rows.clear();
        o.i = 0;
        o.u = 0;
        o.cost = 0.0;
    }

    const sx2_factor& L_;
    update_schedule& sched_;
    open_batch open_[2];
    std::int64_t stamps_ = 0;
    std::int32_t last_ = 0;  // the target's last column
};

// How an update whose geometry holds everything else reaches the target.
update_kind kind_of(const update_geometry& up, std::span<const std::int32_t> position) {
    const std::int64_t work = std::int64_t{up.u} * (std::int64_t{up.i} * (2 * std::int64_t{up.r} - up.i + 1) / 2);
    const bool columns_unbroken = position[up.rows[up.i - 1] - 1] - position[up.rows[0] - 1] == up.i - 1;
    const bool rows_unbroken =
        up.i == up.r || position[up.rows[up.r - 1] - 1] - position[up.rows[up.i] - 1] == up.r - up.i - 1;
    if (work <= small_update_work) return update_kind::small;
    if (columns_unbroken && rows_unbroken) return update_kind::direct;
    if (up.u <= narrow_update_width) return update_kind::small;
    return update_kind::scattered;
}

}  // namespace

update_schedule build_update_schedule(const sx2_factor& L, std::int32_t ns) {
    update_schedule sched;
    find_chains(L, ns, sched);
    // The target that takes s's updates: the last member of its chain, or s.
    const auto unit = [&](std::int32_t s) {
        return sched.chain_of[s - 1] == 0 ? s : sched.chains[sched.chain_of[s - 1] - 1].last;
    };
    // Calls fn(target, t0) once for each target F updates, with F's first
    // row inside it; none inside F's own chain.
    const auto for_each_unit = [&](std::int32_t F, auto&& fn) {
        const std::int32_t own = unit(F);
        std::int32_t previous = 0;
        for_each_target(L, F, [&](std::int32_t s, std::int32_t t0) {
            const std::int32_t u = unit(s);
            if (u == previous || u == own) return;
            previous = u;
            fn(u, t0);
        });
    };
    std::vector<std::int64_t> first(static_cast<std::size_t>(ns) + 1, 0);
    for (std::int32_t F = 1; F <= ns; ++F) for_each_unit(F, [&](std::int32_t s, std::int32_t) { ++first[s]; });
    for (std::int32_t s = 1; s <= ns; ++s) first[s] += first[s - 1];
    std::vector<update_source> by_target(static_cast<std::size_t>(first[ns]));
    std::vector<std::int64_t> next(first.begin(), first.end() - 1);
    for (std::int32_t F = 1; F <= ns; ++F)
        for_each_unit(F, [&](std::int32_t s, std::int32_t t0) { by_target[next[s - 1]++] = {F, t0}; });

    sched.first = std::move(first);
    sched.sources.reserve(by_target.size());
    sched.batch_first.assign(static_cast<std::size_t>(ns) + 1, 0);
    batch_builder builder(L, sched);
    for (std::int32_t s = 1; s <= ns; ++s) {
        const supernode_chain* c = sched.chain_ending_at(s);
        builder.target(c ? c->w : L.snode[s] - L.snode[s - 1], L.snode[s] - 1,
                       {by_target.data() + sched.first[s - 1], by_target.data() + sched.first[s]});
        sched.batch_first[s] = static_cast<std::int64_t>(sched.batches.size());
    }
    return sched;
}

supernode_shape chain_shape(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c) {
    supernode_shape S;
    S.first = L.snode[sched.members_of(c).front() - 1];
    S.w = c.w;
    S.m = c.m;
    S.last_col = L.snode[c.last] - 1;
    return S;
}

void set_target_positions(const sx2_factor& L, const update_schedule& sched, std::int32_t s,
                          std::span<std::int32_t> position) {
    const supernode_chain* c = sched.chain_ending_at(s);
    if (c == nullptr) {
        const supernode_shape S = shape_of(L, s);
        for (std::int32_t k = 0; k < S.w; ++k) position[S.first - 1 + k] = k;
        set_row_positions(L, S, position);
        return;
    }
    std::int32_t local = 0;
    for (const std::int32_t p : sched.members_of(*c))
        for (std::int32_t col = L.snode[p - 1]; col < L.snode[p]; ++col) position[col - 1] = local++;
    set_positions(sched.chain_rows.data() + c->rows_at, c->m, position);
}

void set_positions(const std::int32_t* rows, std::int64_t m, std::span<std::int32_t> position) {
    for (std::int64_t t = 0; t < m; ++t) position[rows[t] - 1] = static_cast<std::int32_t>(t);
}

void set_row_positions(const sx2_factor& L, const supernode_shape& S, std::span<std::int32_t> position) {
    set_positions(L.BSUB.data() + S.rows_at, S.m, position);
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
    up.kind = kind_of(up, position);
    return up;
}

update_geometry describe_batch(const sx2_factor& L, const supernode_shape& S, const update_schedule& sched,
                               const update_batch& b, std::span<const std::int32_t> position, const double* G) {
    if (!b.gathered()) return describe_update(L, S, sched.sources[b.begin], position);
    update_geometry up;
    up.u = b.u;
    up.ldA = b.r;
    up.r = b.r;
    up.rows = sched.batch_rows.data() + b.rows_at;
    up.A = G;
    up.i = static_cast<std::int32_t>(std::upper_bound(up.rows, up.rows + up.r, S.last()) - up.rows);
    up.kind = kind_of(up, position);
    return up;
}

void gather_batch(const sx2_factor& L, const update_schedule& sched, const update_batch& b, std::int32_t from,
                  double* G) {
    const std::int32_t* rows = sched.batch_rows.data() + b.rows_at;
    const std::int64_t ld = b.r;
    double* column = G;  // the first column of the updater
    for (std::int64_t k = b.begin; k < b.end; ++k) {
        const update_source src = sched.sources[k];
        const supernode_shape F = shape_of(L, src.F);
        const std::int32_t* own = L.BSUB.data() + F.rows_at + src.t0;
        const std::int32_t* own_end = L.BSUB.data() + F.rows_at + F.m;
        const std::int32_t* start = std::lower_bound(own, own_end, rows[from]);
        const double* A = L.ELNZ.data() + F.block_at + std::int64_t{F.w} * F.w;
        for (std::int32_t j = 0; j < F.w; ++j, column += ld) {
            std::fill(column + from, column + ld, 0.0);
            const double* a = A + j * F.m;
            std::int32_t p = from;
            for (const std::int32_t* t = start; t < own_end; ++t) {
                while (rows[p] < *t) ++p;
                column[p] = a[t - (L.BSUB.data() + F.rows_at)];
            }
        }
    }
}

void gather_positions(const update_geometry& up, std::span<const std::int32_t> position, std::int32_t from,
                      std::span<std::int32_t> pos) {
    for (std::int32_t k = from; k < up.r; ++k) pos[k] = position[up.rows[k] - 1];
}

std::pair<std::int32_t, std::int32_t> group_rows(const update_geometry& up, std::span<const std::int32_t> position,
                                                 std::int32_t d, std::int32_t q) {
    const std::int64_t lo = std::int64_t{q} * d, hi = lo + d;
    const std::int32_t* end = up.rows + up.i;
    const auto before = [&](std::int64_t bound) {
        return [&position, bound](std::int32_t row) { return position[row - 1] < bound; };
    };
    const auto ka = static_cast<std::int32_t>(std::partition_point(up.rows, end, before(lo)) - up.rows);
    const auto kb = static_cast<std::int32_t>(std::partition_point(up.rows + ka, end, before(hi)) - up.rows);
    return {ka, kb};
}

std::int32_t group_width(const sx2_factor& L, const update_schedule& sched, std::int32_t s) {
    return sched.chain_ending_at(s) ? chain_group_width : L.d;
}

}  // namespace tallix::kivrapak::detail
