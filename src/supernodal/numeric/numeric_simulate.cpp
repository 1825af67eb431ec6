// The memory simulation of the left-looking factorisation: the walk of the
// kernel's batches of updates without their arithmetic, giving the length
// of the work array each thread of the kernel uses (a gathered block, then
// the scatter block of one column group).
#include <algorithm>

#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak {
namespace detail {

simulation_result simulate_schedule(const sx2_factor& L, std::int32_t ns, const update_schedule& sched) {
    simulation_result res;
    if (ns < 1) return res;
    std::vector<std::int32_t> position(static_cast<std::size_t>(L.neq));
    std::int64_t block = 0, widest = 0;
    for (std::int32_t s = 1; s <= ns; ++s) {
        if (sched.inside_chain(s)) continue;
        // A chain's block comes first in the work array; its batches, then
        // the saved diagonal of one member, follow it.
        const supernode_chain* c = sched.chain_ending_at(s);
        const supernode_shape S = c ? chain_shape(L, sched, *c) : shape_of(L, s);
        const std::int64_t at = c ? c->words() : 0;
        set_target_positions(L, sched, s, position);
        if (c) {
            block = std::max(block, at);
            widest = std::max(widest, at + c->widest);
            ++res.census.chains;
            res.census.chained += c->count;
        }
        for (const update_batch& b : sched.batches_of(s)) {
            const update_geometry up = describe_batch(L, S, sched, b, position, nullptr);
            const std::int64_t gathered = at + b.gathered_words();
            block = std::max(block, gathered);
            std::int32_t groups = 0;
            for_each_group(up, position, group_width(L, sched, s), [&](std::int32_t, std::int32_t ka, std::int32_t kb) {
                ++groups;
                if (up.kind == update_kind::scattered) block = std::max(block, gathered + scatter_words(up, ka, kb));
            });
            ++res.census.by_kind[static_cast<int>(up.kind)][S.panel ? 1 : 0];
            if (groups > 1) ++res.census.several_groups;
            if (b.gathered()) {
                ++res.census.gathered;
                res.census.gathered_updaters += b.end - b.begin;
            }
        }
        if (!c) widest = std::max<std::int64_t>(widest, S.w);  // the saved diagonal
    }
    res.scatter = block;
    res.TMP = std::max(block, widest);
    res.maxMEM = res.TMP;
    return res;
}

simulation_result simulate_numfac(const sx2_factor& L, std::int32_t ns) {
    if (ns < 1) return {};
    return simulate_schedule(L, ns, build_update_schedule(L, ns));
}

}  // namespace detail

void kivra_numfac_simulate(const sx2_factor& L, std::int32_t ns, std::int64_t& maxMEM, std::int64_t& TMP,
                           std::int64_t& LJ, std::int32_t& error) {
    const detail::simulation_result res = detail::simulate_numfac(L, ns);
    maxMEM = res.maxMEM;
    TMP = res.TMP;
    LJ = res.LJ;
    error = 0;
}

}  // namespace tallix::kivrapak
