// Multiple minimum degree (Liu 1985): a batch of independent pivots of
// degree up to the minimum plus a tolerance is eliminated before one shared
// degree update; the quotient graph lives in the caller's adjacency list;
// indistinguishable nodes merge into supernodes. Method-4 entry.
#include <algorithm>
#include <vector>

#include "supernodal/detail.h"
#include "supernodal/orderings.h"

namespace tallix::kivrapak {
namespace {

using detail::one_based;
using detail::view;

// The arrays of one run. forward = iperm during the run (degree-list next
// link; minus the elimination number or minus the representative once
// eliminated or merged), backward = perm (previous link, minus the degree
// at a list head, 0 when flagged for update, -max_tag when done).
struct mmd_arrays {
    std::int32_t n;
    one_based<const std::int32_t> adj_ptr;
    one_based<std::int32_t> adj_list, forward, backward, deg_head, sn_size, elem_link, mark;
    // max_tag is both the ceiling for working tags and the permanent mark of eliminated, merged
    // and isolated nodes; working tags stay below it, so every tag test skips those nodes.
    std::int32_t max_tag;
};

// Called when the running tag would reach max_tag. It zeroes every working mark but keeps the
// max_tag marks, so finished nodes stay excluded after tags restart at 1.
void reset_marks(const mmd_arrays& a) {
    for (std::int32_t i = 1; i <= a.n; ++i) {
        if (a.mark(i) < a.max_tag) a.mark(i) = 0;
    }
}

// Pushes at the head. The old head's backward now names node, and node's backward stores minus the
// list index, so an unlink can clear deg_head without a search.
void push_degree_list(const mmd_arrays& a, std::int32_t node, std::int32_t deg) {
    const std::int32_t first = a.deg_head(deg);
    a.forward(node) = first;
    a.deg_head(deg) = node;
    if (first > 0) a.backward(first) = node;
    a.backward(node) = -deg;
}

// Lists are indexed by degree plus one: a node with three neighbours starts in list 4, and a node
// without neighbours starts in list 1, which GENMMD numbers and empties before the first pivot.
void mmd_init(const mmd_arrays& a) {
    for (std::int32_t node = 1; node <= a.n; ++node) {
        a.deg_head(node) = 0;
        a.sn_size(node) = 1;
        a.mark(node) = 0;
        a.elem_link(node) = 0;
    }
    // Pushing nodes 1..n in order at the head leaves every list in decreasing node order.
    for (std::int32_t node = 1; node <= a.n; ++node) {
        push_degree_list(a, node, a.adj_ptr(node + 1) - a.adj_ptr(node) + 1);
    }
}

// Eliminates p with tag t: its reachable set is stored in p's segment and,
// when that is full, in the segments of the elements it absorbs (linked by
// negative entries); every reachable node leaves its degree list and is
// either merged into p or flagged for the degree update with p appended.
void mmd_eliminate(const mmd_arrays& a, std::int32_t p, std::int32_t t) {
    // p is marked first so it is never copied into its own reachable set.
    a.mark(p) = t;
    std::int32_t elements = 0;
    // r is the write position and limit is the last slot of the segment being filled, reserved for
    // a link to an absorbed element's segment.
    std::int32_t r = a.adj_ptr(p), limit = a.adj_ptr(p + 1) - 1;
    for (std::int32_t i = a.adj_ptr(p); i < a.adj_ptr(p + 1); ++i) {
        const std::int32_t x = a.adj_list(i);
        // A zero ends a segment shorter than its allotted space.
        if (x == 0) break;
        // Merged and finished nodes carry max_tag, above any working tag t, so this test drops
        // them too.
        if (a.mark(x) >= t) continue;
        a.mark(x) = t;
        // Neighbours with negative forward are elements and are chained through elem_link;
        // uneliminated neighbours are compacted to the front of p's segment.
        if (a.forward(x) < 0) {
            a.elem_link(x) = elements;
            elements = x;
        } else {
            a.adj_list(r++) = x;
        }
    }
    for (std::int32_t e = elements; e > 0; e = a.elem_link(e)) {
        // The reserved last slot points to e's segment, so e's storage becomes overflow space for
        // p's reachable set.
        a.adj_list(limit) = -e;
        std::int32_t link = e;
        bool done = false;
        while (!done) {
            const std::int32_t start = a.adj_ptr(link), stop = a.adj_ptr(link + 1);
            done = true;
            for (std::int32_t j = start; j < stop; ++j) {
                const std::int32_t y = a.adj_list(j);
                if (y < 0) {
                    link = -y;
                    done = false;
                    break;
                }
                if (y == 0) break;
                // Nodes already collected, and nodes that are themselves eliminated or merged, are
                // not added.
                if (a.mark(y) >= t || a.forward(y) < 0) continue;
                a.mark(y) = t;
                // p's current segment is full, so r and limit move into the segment named by its
                // link slot.
                while (r >= limit) {
                    const std::int32_t next = -a.adj_list(limit);
                    r = a.adj_ptr(next);
                    limit = a.adj_ptr(next + 1) - 1;
                }
                a.adj_list(r++) = y;
            }
        }
    }
    // Terminates the reachable list when space remains; otherwise the segment end stops every
    // reader.
    if (r <= limit) a.adj_list(r) = 0;

    std::int32_t link = p;
    for (bool more = true; more;) {
        more = false;
        for (std::int32_t i = a.adj_ptr(link); i < a.adj_ptr(link + 1); ++i) {
            const std::int32_t y = a.adj_list(i);
            if (y < 0) {
                link = -y;
                more = true;
                break;
            }
            if (y == 0) break;
            // backward 0 means already flagged by an earlier pivot of this batch, and -max_tag
            // means in no list, so only other nodes are unlinked. A negative value above -max_tag
            // marks a list head, whose deg_head entry is reset instead.
            const std::int32_t before = a.backward(y);
            if (before != 0 && before != -a.max_tag) {
                const std::int32_t after = a.forward(y);
                if (after > 0) a.backward(after) = before;
                if (before > 0) a.forward(before) = after;
                else a.deg_head(-before) = after;
            }
            const std::int32_t start = a.adj_ptr(y), end = a.adj_ptr(y + 1);
            std::int32_t kept = start;
            for (std::int32_t j = start; j < end; ++j) {
                const std::int32_t z = a.adj_list(j);
                if (z == 0) break;
                // Entries marked with t are purged from y's adjacency: p's reachable set, the
                // absorbed elements and p itself.
                if (a.mark(z) < t) a.adj_list(kept++) = z;
            }
            // Nothing outside p's reach remains, so y is indistinguishable from p. It joins p's
            // supernode and is finished, with forward set to -p.
            if (kept == start) {
                a.sn_size(p) += a.sn_size(y);
                a.sn_size(y) = 0;
                a.mark(y) = a.max_tag;
                a.forward(y) = -p;
                a.backward(y) = -a.max_tag;
            } else {
                // forward temporarily holds the purged length plus one for the appended p;
                // mmd_update treats the value 2 (one other entry besides p) as its special case.
                // backward 0 flags y for the update.
                a.forward(y) = kept - start + 1;
                a.backward(y) = 0;
                a.adj_list(kept++) = p;
                if (kept < end) a.adj_list(kept) = 0;
            }
        }
    }
}

// Walks the reachable list of element e (links followed, 0 ends it).
template <class Visit>
void walk_element(const mmd_arrays& a, std::int32_t e, Visit&& visit) {
    // A negative entry jumps to the segment of the element it names; a segment end without a link
    // also ends the walk.
    std::int32_t link = e;
    for (bool more = true; more;) {
        more = false;
        for (std::int32_t i = a.adj_ptr(link); i < a.adj_ptr(link + 1); ++i) {
            const std::int32_t x = a.adj_list(i);
            if (x < 0) {
                link = -x;
                more = true;
                break;
            }
            if (x == 0) return;
            visit(x);
        }
    }
}

// Degree update after a batch of eliminations; may lower mdeg. Returns
// info_order_overflow when the tag limit is too small for the degrees.
int mmd_update(const mmd_arrays& a, std::int32_t batch_head, std::int32_t delta, std::int32_t& mdeg,
                std::int32_t& tag) {
    // Uses 64-bit arithmetic so that tag plus mdeg plus delta cannot wrap before it is compared
    // with max_tag.
    const std::int64_t mdeg0 = static_cast<std::int64_t>(mdeg) + delta;
    for (std::int32_t e = batch_head; e > 0; e = a.elem_link(e)) {
        // mtag reserves tag values above the current tag for the per-node scans of this element.
        // If even a restart from tag 1 cannot fit below max_tag, the ordering fails.
        std::int64_t mtag = tag + mdeg0;
        if (mtag >= a.max_tag) {
            tag = 1;
            reset_marks(a);
            mtag = tag + mdeg0;
            if (mtag >= a.max_tag) return info_order_overflow;
        }
        const auto mtag32 = static_cast<std::int32_t>(mtag);
        std::int32_t q2_head = 0, qx_head = 0;
        std::int64_t deg0 = 0;
        walk_element(a, e, [&](std::int32_t x) {
            if (a.sn_size(x) == 0) return;
            // deg0 sums the sizes of all live nodes in e's reach, including the node being
            // updated; place subtracts that node's own size later.
            deg0 += a.sn_size(x);
            // Every node in e's reach gets mtag32, which is above each per-node tag used below, so
            // no scan counts these nodes twice.
            a.mark(x) = mtag32;
            // Only nodes flagged by an elimination (backward 0) are updated; those with forward 2
            // go to the cheaper two-entry pass.
            if (a.backward(x) != 0) return;
            if (a.forward(x) == 2) {
                a.elem_link(x) = q2_head;
                q2_head = x;
            } else {
                a.elem_link(x) = qx_head;
                qx_head = x;
            }
        });
        auto place = [&](std::int32_t x, std::int64_t deg) {
            // Subtracting the node's own size gives its external degree, and the +1 restores the
            // list shift: deg 7 with size 2 lands in list 6.
            const auto d = static_cast<std::int32_t>(deg - a.sn_size(x) + 1);
            push_degree_list(a, x, d);
            mdeg = std::min(mdeg, d);
        };
        // Nodes whose purged segment holds e and one other entry.
        for (std::int32_t x = q2_head; x > 0; x = a.elem_link(x)) {
            if (a.backward(x) != 0) continue;
            ++tag;
            std::int64_t deg = deg0;
            const std::int32_t start = a.adj_ptr(x);
            // The purged list holds e and one other entry in either order; z is whichever one is
            // not e.
            const std::int32_t z = a.adj_list(start) == e ? a.adj_list(start + 1) : a.adj_list(start);
            if (a.forward(z) >= 0) {
                deg += a.sn_size(z);
            } else {
                walk_element(a, z, [&](std::int32_t w) {
                    if (w == x || a.sn_size(w) == 0) return;
                    if (a.mark(w) < tag) {
                        a.mark(w) = tag;
                        deg += a.sn_size(w);
                    } else if (a.backward(w) == 0) {
                        // w is also in e's reach and flagged. With the same two-entry form it is
                        // indistinguishable from x and joins x's supernode.
                        if (a.forward(w) == 2) {
                            a.sn_size(x) += a.sn_size(w);
                            a.sn_size(w) = 0;
                            a.mark(w) = a.max_tag;
                            a.forward(w) = -x;
                            a.backward(w) = -a.max_tag;
                        } else {
                            // Otherwise w gets -max_tag, which keeps it out of this update and out
                            // of every degree list; an elimination that reaches it later flags it
                            // again with backward 0.
                            a.backward(w) = -a.max_tag;
                        }
                    }
                });
            }
            place(x, deg);
        }
        // The other flagged nodes.
        for (std::int32_t x = qx_head; x > 0; x = a.elem_link(x)) {
            if (a.backward(x) != 0) continue;
            ++tag;
            std::int64_t deg = deg0;
            for (std::int32_t i = a.adj_ptr(x); i < a.adj_ptr(x + 1); ++i) {
                const std::int32_t z = a.adj_list(i);
                if (z == 0) break;
                // The fresh tag makes each neighbour, and each node of a neighbouring element,
                // count once per x; nodes in e's reach carry mtag32 and stay uncounted.
                if (a.mark(z) >= tag) continue;
                a.mark(z) = tag;
                if (a.forward(z) >= 0) {
                    deg += a.sn_size(z);
                } else {
                    walk_element(a, z, [&](std::int32_t w) {
                        if (a.mark(w) < tag) {
                            a.mark(w) = tag;
                            deg += a.sn_size(w);
                        }
                    });
                }
            }
            place(x, deg);
        }
        // The next element of the batch starts its marks above every tag used for this one.
        tag = mtag32;
    }
    return 0;
}

// Positions: merged nodes follow their representative's elimination
// number, in increasing node order.
void mmd_number(const mmd_arrays& a) {
    for (std::int32_t node = 1; node <= a.n; ++node) {
        // Representatives receive their positive elimination number; merged nodes receive minus
        // the node they joined.
        a.backward(node) = a.sn_size(node) <= 0 ? a.forward(node) : -a.forward(node);
    }
    for (std::int32_t node = 1; node <= a.n; ++node) {
        if (a.backward(node) > 0) continue;
        std::int32_t root = node;
        while (a.backward(root) <= 0) root = -a.backward(root);
        // The representative's entry serves as a counter, so merged nodes take the numbers right
        // after it in increasing node order. Example: a root eliminated at 5 with merged nodes 3
        // and 8 gives node 3 the number 6 and node 8 the number 7; these numbers are free because
        // num advanced by the supernode size.
        const std::int32_t num = a.backward(root) + 1;
        a.forward(node) = -num;
        a.backward(root) = num;
        // Path compression: every node passed now points straight at root.
        for (std::int32_t father = node, next = -a.backward(father); next > 0; next = -a.backward(father)) {
            a.backward(father) = -root;
            father = next;
        }
    }
    // forward becomes each node's new position, and backward becomes its inverse, the node at each
    // position.
    for (std::int32_t node = 1; node <= a.n; ++node) {
        const std::int32_t num = -a.forward(node);
        a.forward(node) = num;
        a.backward(num) = node;
    }
}

}  // namespace

int GENMMD(std::int32_t n, std::span<const std::int32_t> adj_ptr, std::span<std::int32_t> adj_list,
           std::span<std::int32_t> iperm, std::span<std::int32_t> perm, std::int32_t delta,
           std::span<std::int32_t> deg_head, std::span<std::int32_t> sn_size, std::span<std::int32_t> elem_link,
           std::span<std::int32_t> mark, std::int32_t max_tag, std::int64_t& subscript_bound) {
    // An empty graph leaves every array untouched.
    if (n <= 0) return 0;
    const mmd_arrays a{n,         view(adj_ptr), view(adj_list),  view(iperm), view(perm),
                       view(deg_head), view(sn_size), view(elem_link), view(mark), max_tag};
    for (std::int32_t node = 1; node <= n; ++node) {
        const std::int32_t len = a.adj_ptr(node + 1) - a.adj_ptr(node);
        // Each adjacency length must lie in 0..n-1.
        if (len < 0 || len >= n) return info_order_trouble;
    }
    subscript_bound = 0;
    mmd_init(a);

    // Nodes without neighbours are numbered first, from the head of list 1.
    std::int32_t num = 1;
    // List 1 holds the nodes without neighbours. Because lists are in decreasing node order, the
    // highest-numbered of these nodes gets number 1.
    for (std::int32_t node = a.deg_head(1); node > 0;) {
        const std::int32_t next = a.forward(node);
        a.mark(node) = max_tag;
        a.forward(node) = -num;
        ++num;
        node = next;
    }
    if (num <= n) {
        // mdeg starts at 2 because list 1 is emptied here.
        std::int32_t tag = 1, mdeg = 2;
        a.deg_head(1) = 0;
        bool finished = false;
        while (!finished) {
            while (mdeg <= n && a.deg_head(mdeg) <= 0) ++mdeg;
            if (mdeg > n) return info_order_trouble;
            // A batch takes pivots from lists mdeg through mdeg plus delta. With delta 0 only ties
            // at the minimum are batched; with a negative delta each pivot gets its own update.
            const std::int64_t limit = static_cast<std::int64_t>(mdeg) + delta;
            std::int32_t batch = 0;
            for (;;) {
                std::int32_t node = a.deg_head(mdeg);
                while (node <= 0) {
                    ++mdeg;
                    if (mdeg > limit || mdeg > n) break;
                    node = a.deg_head(mdeg);
                }
                if (node <= 0) break;
                const std::int32_t next = a.forward(node);
                a.deg_head(mdeg) = next;
                if (next > 0) a.backward(next) = -mdeg;
                a.forward(node) = -num;
                // mdeg minus one is the external degree, so the bound grows by the external degree
                // plus the supernode size minus one.
                subscript_bound += mdeg + a.sn_size(node) - 2;
                // The pivot's supernode covers every remaining number, so no elimination or update
                // is needed.
                if (num + a.sn_size(node) > n) {
                    finished = true;
                    break;
                }
                if (++tag >= max_tag) {
                    tag = 1;
                    reset_marks(a);
                }
                mmd_eliminate(a, node, tag);
                // sn_size now includes nodes merged during this elimination, so num skips over the
                // numbers reserved for them.
                num += a.sn_size(node);
                a.elem_link(node) = batch;
                batch = node;
                if (delta < 0) break;
            }
            if (finished || num > n) break;
            if (const int status = mmd_update(a, batch, delta, mdeg, tag); status != 0) return status;
        }
    }
    mmd_number(a);
    return 0;
}

int mmd_order(std::int32_t n, std::span<const std::int32_t> xadj, std::span<std::int32_t> adj,
              std::span<std::int32_t> perm, std::span<std::int32_t> iperm, std::int32_t delta,
              std::int64_t* nofsub) {
    if (n < 1) return 0;
    const auto nn = static_cast<std::size_t>(n);
    // Each work array has length n; max_tag is the largest 32-bit value, so tag resets are rare.
    const detail::scratch<std::int32_t> deg_head(nn), sn_size(nn), elem_link(nn), mark(nn);
    std::int64_t bound = 0;
    const int status =
        GENMMD(n, xadj, adj, iperm, perm, delta, deg_head, sn_size, elem_link, mark, 2147483647, bound);
    if (nofsub) *nofsub = bound;
    return status;
}

}  // namespace tallix::kivrapak
