// The work sizes of the stack-based factorisation, from the structure
// alone: the same walk of pending updates, pushes and pops as the kernels.
#include <algorithm>
#include <vector>

#include "supernodal_variants/assembly.h"
#include "supernodal_variants/stack_factor.h"

namespace tallix::kivrapak {

// Walks the supernodes in order 1..ns, as the kernels do. It records the widest supernode, the
// largest update, the peak of the current update plus the one still pending, the deepest stack,
// and the furthest index and value end any stacked entry reaches.
void kivra_numfac_simulate_stack(std::span<const std::int64_t> XBSUB, std::int32_t ns,
                                 std::span<const std::int32_t> snode, std::span<const std::int32_t> snode_parent,
                                 std::int32_t d, std::int32_t threshold, stack_work_sizes& sizes,
                                 std::int32_t& error) {
    // error stays 1 only when the stack cannot be allocated. The stack has ns + 1 slots so that
    // slot 0 can act as the base the first push reads idx_last and val_last from.
    error = 1;
    std::vector<update_entry> stack;
    if (!allocated_with_status([&] { stack.resize(static_cast<std::size_t>(std::max(ns, 0)) + 1); })) return;
    error = 0;
    sizes = {};
    std::int64_t top = 0, pending = -1;  // the pending update's size, -1 when none
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int64_t w = snode[s] - snode[s - 1], m = XBSUB[s] - XBSUB[s - 1];
        const std::int32_t p = snode_parent[s - 1];
        // A supernode with a parent makes an m x m update and a root makes none. From threshold
        // rows on, the update is held as the packed triangle of q panels of d x d instead, for
        // example q = 3 and d = 4 give 6 x 16 = 96.
        std::int64_t u = p > 0 ? m * m : 0;
        if (m >= threshold) {  // held panel-packed
            const std::int64_t q = sx2::panel_count(m, d);
            u = q * (q + 1) / 2 * d * d;
        }
        sizes.max_width = std::max(sizes.max_width, w);
        sizes.max_update = std::max(sizes.max_update, u);
        // The update left pending by the previous supernode is still alive while this one is
        // formed, so both count towards the peak.
        sizes.peak = std::max(sizes.peak, pending >= 0 ? u + pending : u);
        while (top > 0 && stack[top].target == s) --top;
        pending = -1;
        // A panel-packed supernode neither leaves a pending update nor pushes one.
        if (sx2::is_panel_packed(w, m, d)) continue;
        // A parent that is the very next supernode takes the update on the next step, so it is
        // only kept pending and never stacked.
        if (p == s + 1) {
            pending = u;
        } else if (p > 0 && m > 0) {
            const update_entry& below = stack[top];
            // A stacked update continues the ranges of the entry below it. It takes m index
            // positions and the m(m+1)/2 values of a packed triangle, so m = 3 adds 3 indices and
            // 6 values.
            stack[++top] = {p, below.idx_last + 1, below.idx_last + m, below.val_last + 1,
                            below.val_last + m * (m + 1) / 2};
            sizes.max_depth = std::max(sizes.max_depth, top);
            sizes.max_index_storage = std::max(sizes.max_index_storage, stack[top].idx_last);
            sizes.max_value_storage = std::max(sizes.max_value_storage, stack[top].val_last);
        }
    }
}

}  // namespace tallix::kivrapak
