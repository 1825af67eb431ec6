// Elimination tree of a graph, its postorder and the renumbering by it,
// the inverse of a permutation, and the wall-clock time between two counts
// of the counting clock.
#include <vector>

#include "supernodal/ordering/ordering_detail.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using detail::one_based;
using detail::view;

// Liu's algorithm with path compression: for each vertex j in turn, climb
// from every lower neighbour i to the root of its current subtree and hang
// that root below j. Neighbours above j are ignored, so both directions and
// repeats may be present.
template <class PtrInt>
void elimination_tree_impl(std::int32_t n, std::span<const PtrInt> ptr_s, std::span<const std::int32_t> adj_s,
                           std::span<std::int32_t> parent_s) {
    // With no vertices there is nothing to do, and parent is left as it was.
    if (n < 1) return;
    const auto ptr = view(ptr_s);
    const auto adj = view(adj_s);
    const auto parent = view(parent_s);
    // ancestor(i) is the scratch forest of path compression: 0 while i is the root of its current
    // subtree, otherwise a vertex further up toward that root. The true tree edges go into parent
    // only.
    std::vector<std::int32_t> ancestor_v(static_cast<std::size_t>(n), 0);
    const one_based<std::int32_t> ancestor(ancestor_v.data());
    for (std::int32_t j = 1; j <= n; ++j) {
        parent(j) = 0;
        ancestor(j) = 0;
        for (PtrInt p = ptr(j); p < ptr(j + 1); ++p) {
            std::int32_t i = adj(p);
            if (i >= j) continue;
            // Each vertex passed on the climb is pointed straight at j, which shortens later
            // climbs. Meeting ancestor(i) == j means this subtree was already joined to j through
            // an earlier neighbour, so the climb stops there.
            while (ancestor(i) != 0 && ancestor(i) != j) {
                const std::int32_t next = ancestor(i);
                ancestor(i) = j;
                i = next;
            }
            // Only a root gets a parent. With edges 1-2 and 1-3: at j = 2 vertex 1 is a root, so
            // parent(1) = 2; at j = 3 the climb from 1 passes to 2, which is a root, so parent(2)
            // = 3, giving the chain 1, 2, 3.
            if (ancestor(i) == 0) {
                ancestor(i) = j;
                parent(i) = j;
            }
        }
    }
}

bool in_range(std::int32_t v, std::int32_t n) { return v >= 1 && v <= n; }

}  // namespace

void elimination_tree(std::int32_t n, std::span<const std::int32_t> xadj,
                      std::span<const std::int32_t> adj, std::span<std::int32_t> parent) {
    elimination_tree_impl<std::int32_t>(n, xadj, adj, parent);
}
void elimination_tree8(std::int32_t n, std::span<const std::int64_t> xadj,
                       std::span<const std::int32_t> adj, std::span<std::int32_t> parent) {
    elimination_tree_impl<std::int64_t>(n, xadj, adj, parent);
}

void postorder_tree(std::int32_t n, std::span<const std::int32_t> parent_s, std::span<std::int32_t> post_s) {
    if (n < 1) return;
    const auto parent = view(parent_s);
    const auto post = view(post_s);
    std::vector<std::int32_t> first_child_v(static_cast<std::size_t>(n), 0), sibling_v(first_child_v),
        stack_v(first_child_v);
    const one_based<std::int32_t> first_child(first_child_v.data()), sibling(sibling_v.data()),
        stack(stack_v.data());
    for (std::int32_t k = 1; k <= n; ++k) post(k) = 0;
    // Scanning j downward and pushing each child on the front of its parent's list leaves every
    // child list in increasing order. For example, children 2 and 5 of p give first_child(p) = 2
    // and sibling(2) = 5.
    for (std::int32_t j = n; j >= 1; --j) {
        const std::int32_t p = parent(j);
        if (p > 0) {
            sibling(j) = first_child(p);
            first_child(p) = j;
        }
    }
    std::int32_t k = 0;
    for (std::int32_t root = 1; root <= n; ++root) {
        if (parent(root) > 0) continue;
        std::int32_t top = 1;
        stack(top) = root;
        while (top > 0) {
            const std::int32_t v = stack(top);
            // first_child(v) serves as a cursor that moves to the next sibling as each child is
            // pushed, so v is numbered only after its last subtree is done.
            const std::int32_t child = first_child(v);
            if (child != 0) {
                first_child(v) = sibling(child);
                stack(++top) = child;
            } else {
                --top;
                post(++k) = v;
            }
        }
    }
}

void apply_postorder(std::int32_t n, std::span<std::int32_t> parent_s, std::span<std::int32_t> post_s,
                     std::span<std::int32_t> perm_s, std::span<std::int32_t> iperm_s) {
    if (n < 1) return;
    const auto parent = view(parent_s);
    const auto post = view(post_s);
    const auto perm = view(perm_s);
    const auto iperm = view(iperm_s);
    std::vector<std::int32_t> inverse_v(static_cast<std::size_t>(n), 0), buffer_v(inverse_v);
    const one_based<std::int32_t> inverse(inverse_v.data()), buffer(buffer_v.data());
    for (std::int32_t k = 1; k <= n; ++k) {
        if (in_range(post(k), n)) inverse(post(k)) = k;
    }
    // A tree with root 1 and children 2 and 3 gives post = (2, 3, 1), inverse = (3, 1, 2), buffer
    // = (1, 1, 0) and the new parent (3, 3, 0); a root's 0 fails in_range and stays 0.
    for (std::int32_t k = 1; k <= n; ++k) buffer(k) = in_range(post(k), n) ? parent(post(k)) : 0;
    for (std::int32_t k = 1; k <= n; ++k) parent(k) = in_range(buffer(k), n) ? inverse(buffer(k)) : 0;
    // New position k takes the perm entry of the old vertex post(k). After that, post is reset to
    // the identity, since the tree is now numbered in postorder.
    for (std::int32_t k = 1; k <= n; ++k) buffer(k) = in_range(post(k), n) ? perm(post(k)) : 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        perm(k) = buffer(k);
        post(k) = k;
    }
    for (std::int32_t k = 1; k <= n; ++k) {
        if (in_range(perm(k), n)) iperm(perm(k)) = k;
    }
}

void invert_permutation(std::int32_t n, std::span<const std::int32_t> perm_s, std::span<std::int32_t> iperm_s) {
    const auto perm = view(perm_s);
    const auto iperm = view(iperm_s);
    // A value of perm outside 1..n is skipped, leaving that iperm entry untouched; when a value
    // repeats, the last i holding it wins.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (in_range(perm(i), n)) iperm(perm(i)) = i;
    }
}

}  // namespace tallix::kivrapak
