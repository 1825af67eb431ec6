// Children lists, levels and statistics of forests given by parent arrays.
#include <algorithm>
#include <vector>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "supernodal/utils/trees.h"

namespace tallix::kivrapak {
namespace {

// The depth-first walk of both level rules, as the recursion "set the
// node's level, then walk each child in order" with an explicit stack of
// frames (node, its level, its next child), so that deep trees need no call
// stack and the grouped walk prints its lines in the recursion's order.
void walk_levels(std::span<const std::int32_t> xkids, std::span<const std::int32_t> kids, std::int32_t start,
                 std::span<std::int32_t> level, std::int32_t start_level, std::int32_t& maxlevel, bool grouped) {
    // next is the 1-based position in kids of the node's next child to walk; it runs up to
    // xkids(node+1), one past the node's last child.
    struct frame {
        std::int32_t node, lev, next;
    };
    std::vector<frame> stack;
    const auto enter = [&](std::int32_t node, std::int32_t lev) {
        // A level ≥ 0 marks a node as visited, so level must start at -1 for every node the walk
        // may reach. A node met again, as through a cycle of parent links, keeps its first level
        // and is not walked twice. Child or start entries ≤ 0 are skipped.
        if (node <= 0 || level[node - 1] >= 0) return;
        level[node - 1] = lev;
        maxlevel = std::max(maxlevel, lev);
        stack.push_back({node, lev, xkids[node - 1]});
    };
    enter(start, start_level);
    while (!stack.empty()) {
        // top is a reference into stack. It is advanced and read before enter, whose push_back may
        // reallocate the vector and leave top dangling.
        frame& top = stack.back();
        const std::int32_t node = top.node, end = xkids[node];
        if (top.next >= end) {
            stack.pop_back();
            continue;
        }
        const std::int32_t child = kids[top.next - 1];
        ++top.next;
        std::int32_t child_level = top.lev + 1;
        if (grouped) {
            // nk counts the node's children. With a single child the level is not raised, so under
            // the grouped rule a chain of only children 3→2→1 gets level 0 throughout, against 0,
            // 1, 2 in the plain walk.
            const std::int32_t nk = end - xkids[node - 1];
            if (nk <= 1) {
                print_formatted("(A,2I8)", {"one child:", node, child});
                child_level = top.lev;
            }
            print_formatted("(2I6,I8,2I6)", {node, child, nk, end, xkids[node - 1]});
        }
        enter(child, child_level);
    }
}

}  // namespace

void count_tree_kids(std::int32_t n, std::span<const std::int32_t> parent, std::span<std::int32_t> nkids,
                     std::int32_t* nroots) {
    std::fill_n(nkids.begin(), std::max(n, 0), 0);
    std::int32_t roots = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        if (parent[k] >= 1) ++nkids[parent[k] - 1];
        else ++roots;
    }
    if (nroots) *nroots = roots;
}

void tree_kids_start(std::int32_t n, std::span<const std::int32_t> nkids, std::span<std::int32_t> xkids) {
    xkids[0] = 1;
    // xkids needs n+1 entries. For example nkids = (0, 2, 0) gives xkids = (1, 1, 3, 3): node 2's
    // children fill kids(1..2), and xkids(n+1) - 1 is the total number of children.
    for (std::int32_t k = 0; k < n; ++k) xkids[k + 1] = xkids[k] + nkids[k];
}

void fill_tree_kids(std::int32_t n, std::span<const std::int32_t> parent, std::span<const std::int32_t> xkids,
                    std::span<std::int32_t> kids) {
    // taken(p) counts the children already placed for p. Scanning k upward puts each parent's
    // children in increasing order and fills exactly the slots tree_kids_start reserved.
    std::vector<std::int32_t> taken(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (std::int32_t k = 1; k <= n; ++k)
        if (const std::int32_t p = parent[k - 1]; p >= 1) kids[xkids[p - 1] + taken[p - 1]++ - 1] = k;
}

void assign_levels_dfs(std::span<const std::int32_t> xkids, std::span<const std::int32_t> kids, std::int32_t node,
                       std::span<std::int32_t> level, std::int32_t lev, std::int32_t& maxlevel) {
    walk_levels(xkids, kids, node, level, lev, maxlevel, false);
}

void assign_levels_dfs_group(std::span<const std::int32_t> xkids, std::span<const std::int32_t> kids,
                             std::int32_t node, std::span<std::int32_t> level, std::int32_t lev,
                             std::int32_t& maxlevel) {
    walk_levels(xkids, kids, node, level, lev, maxlevel, true);
}

void build_tree_levels(std::int32_t n, std::span<const std::int32_t> parent, std::span<std::int32_t> nkids,
                       std::span<std::int32_t> xkids, std::span<std::int32_t> kids, std::span<std::int32_t> level,
                       std::int32_t& nroots, std::int32_t& maxlevel, std::optional<std::int32_t> method) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    std::fill_n(kids.begin(), count, 0);
    // -1 marks an unvisited node. walk_levels relies on it, and nodes that no root reaches keep
    // it.
    std::fill_n(level.begin(), count, -1);
    nroots = 0;
    maxlevel = 0;
    count_tree_kids(n, parent, nkids);
    tree_kids_start(n, nkids, xkids);
    fill_tree_kids(n, parent, xkids, kids);
    // Without method the plain walk is used; any value other than 1 also gives the plain walk.
    const bool grouped = method.value_or(0) == 1;
    for (std::int32_t k = 1; k <= n; ++k) {
        if (parent[k - 1] >= 1) continue;
        ++nroots;
        if (grouped) print_formatted("(A)", {"dfs group"});
        // Each root starts a fresh walk at level 0, so levels are depths within each tree.
        walk_levels(xkids, kids, k, level, 0, maxlevel, grouped);
    }
}

void print_tree_statistics(std::int32_t n, std::span<const std::int32_t> parent) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    std::vector<std::int32_t> nkids(count + 1), xkids(count + 1), kids(count), level(count);
    std::int32_t nroots = 0, maxlevel = 0;
    build_tree_levels(n, parent, nkids, xkids, kids, level, nroots, maxlevel);

    // maxlevel bounds every level assigned, so maxlevel+1 counters suffice. Levels of -1 are
    // skipped, so the printed total can fall below n.
    std::vector<std::int64_t> on_level(static_cast<std::size_t>(maxlevel) + 1, 0);
    for (const std::int32_t lev : level)
        if (lev >= 0) ++on_level[lev];
    print_formatted("(A)", {"Tree Statistics:"});
    print_formatted("(A)", {" Levels:"});
    std::int64_t total = 0;
    for (std::int32_t lev = 0; lev <= maxlevel; ++lev) {
        print_formatted("(A,I5,A,I10)", {"  level ", lev, " :", on_level[lev]});
        total += on_level[lev];
    }
    print_formatted("(A,2I10)", {"  Total:", n, total});

    // This is the first node in numbering order at the greatest level. Its level is ≥ 0, so it was
    // reached from a root, and following its parent links ends there, which ends the path loop.
    // With n = 0, level is empty and no example is printed.
    const auto deepest = std::find(level.begin(), level.end(), maxlevel);
    if (deepest != level.end()) {
        const std::int32_t example = static_cast<std::int32_t>(deepest - level.begin()) + 1;
        print_formatted("(A,I10)", {" Example node=", example});
        std::vector<std::int32_t> path;
        for (std::int32_t k = example; k > 0; k = parent[k - 1]) path.push_back(k);
        print_formatted("(*(I6))", {path});
    }
    for (std::size_t k = 0; k < count; ++k) write_free(120, nkids[k]);
}

}  // namespace tallix::kivrapak
