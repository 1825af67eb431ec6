// Quotient minimum degree (George and Liu 1981): one node of minimum degree
// at a time, found by a threshold search over the nodes not yet ordered,
// on a quotient graph kept in the caller's adjacency list; nodes that
// become indistinguishable are merged into supernodes.
#include <algorithm>

#include "supernodal/ordering/ordering_detail.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using detail::one_based;
using detail::view;

// One-based views shared by the helpers. A negative degree marks an eliminated node. In adj a zero
// ends a node's list, and a negative entry -k continues it in node k's segment. sn_link chains the
// members of a supernode, and the chain's head holds the merged count in sn_size.
struct qmd_arrays {
    one_based<const std::int32_t> xadj;
    one_based<std::int32_t> adj, degree, mark, sn_size, sn_link;
};

// Reachable set of root through eliminated nodes: uneliminated neighbours
// and the nodes of adjacent eliminated supernodes (mark 1); the eliminated
// ones met are listed in nbr_set (mark -1).
void qmd_reach(const qmd_arrays& a, std::int32_t root, std::int32_t& reach_ct, one_based<std::int32_t> reach_set,
               std::int32_t& nbr_ct, one_based<std::int32_t> nbr_set) {
    // The caller clears the marks this sets.
    reach_ct = 0;
    nbr_ct = 0;
    for (std::int32_t i = a.xadj(root); i < a.xadj(root + 1); ++i) {
        const std::int32_t x = a.adj(i);
        if (x == 0) return;
        if (a.mark(x) != 0) continue;
        // An uneliminated neighbour joins the reach directly.
        if (a.degree(x) >= 0) {
            reach_set(++reach_ct) = x;
            a.mark(x) = 1;
            continue;
        }
        // An unmarked eliminated neighbour is recorded, and its node list is walked across linked
        // segments; mark -1 keeps it from being walked twice.
        a.mark(x) = -1;
        nbr_set(++nbr_ct) = x;
        std::int32_t link = x;
        for (bool more = true; more;) {
            more = false;
            for (std::int32_t j = a.xadj(link); j < a.xadj(link + 1); ++j) {
                const std::int32_t y = a.adj(j);
                // A negative entry moves the walk to the segment of node -y.
                if (y < 0) {
                    link = -y;
                    more = true;
                    break;
                }
                if (y == 0) break;
                if (a.mark(y) != 0) continue;
                reach_set(++reach_ct) = y;
                a.mark(y) = 1;
            }
        }
    }
}

// Merges the nodes of the list (mark 1) that become indistinguishable
// through the eliminated supernodes nbr(1..nbr_ct); deg0 is the list's size.
void qmd_merge(const qmd_arrays& a, std::int32_t deg0, std::int32_t nbr_ct, one_based<std::int32_t> nbr,
               one_based<std::int32_t> reach_work, one_based<std::int32_t> overlap) {
    // qmd_update left all of these at -1. Clearing them first means that, on nbr(k)'s turn, only
    // nbr(k) among them reads as marked, so a node next to another of them fails the adjacency
    // test.
    for (std::int32_t k = 1; k <= nbr_ct; ++k) a.mark(nbr(k)) = 0;
    for (std::int32_t k = 1; k <= nbr_ct; ++k) {
        a.mark(nbr(k)) = -1;
        std::int32_t reach_ct = 0, overlap_ct = 0, deg1 = 0;
        std::int32_t link = nbr(k);
        for (bool more = true; more;) {
            more = false;
            for (std::int32_t j = a.xadj(link); j < a.xadj(link + 1); ++j) {
                const std::int32_t x = a.adj(j);
                if (x < 0) {
                    link = -x;
                    more = true;
                    break;
                }
                if (x == 0) break;
                // Outside nodes reached by nbr(k) add their sizes to deg1. List nodes it reaches
                // (mark 1) become overlap candidates, marked 2.
                if (a.mark(x) == 0) {
                    reach_work(++reach_ct) = x;
                    deg1 += a.sn_size(x);
                    a.mark(x) = 1;
                } else if (a.mark(x) == 1) {
                    overlap(++overlap_ct) = x;
                    a.mark(x) = 2;
                }
            }
        }
        std::int32_t head = 0, merged_size = 0;
        for (std::int32_t o = 1; o <= overlap_ct; ++o) {
            const std::int32_t node = overlap(o);
            bool all_marked = true;
            // A candidate merges only if every entry of its adjacency is marked; one unmarked
            // neighbour keeps it apart.
            for (std::int32_t j = a.xadj(node); j < a.xadj(node + 1) && all_marked; ++j) {
                all_marked = a.mark(a.adj(j)) != 0;
            }
            if (!all_marked) {
                // Back to 1, so a later nbr(k) can test it again.
                a.mark(node) = 1;
                continue;
            }
            merged_size += a.sn_size(node);
            a.mark(node) = -1;
            std::int32_t last = node;
            while (a.sn_link(last) > 0) last = a.sn_link(last);
            // The candidate's chain is spliced in front of the previous head, so head ends as the
            // last merged node with every member on its chain.
            a.sn_link(last) = head;
            head = node;
        }
        // The head carries the merged size and degree, and mark 2 makes qmd_update keep that
        // degree. The other members keep -1 and drop out of later searches.
        if (head > 0) {
            a.sn_size(head) = merged_size;
            a.degree(head) = deg0 + deg1 - 1;
            a.mark(head) = 2;
        }
        // Restores the marks for the next k; overlap nodes keep 1, 2 or -1.
        a.mark(nbr(k)) = 0;
        for (std::int32_t r = 1; r <= reach_ct; ++r) a.mark(reach_work(r)) = 0;
    }
}

// New degrees of the list's nodes after an elimination; merges first.
void qmd_update(const qmd_arrays& a, std::int32_t list_ct, one_based<std::int32_t> list,
                one_based<std::int32_t> reach_work, one_based<std::int32_t> nbr_work) {
    if (list_ct <= 0) return;
    std::int32_t deg0 = 0, nbr_ct = 0;
    for (std::int32_t k = 1; k <= list_ct; ++k) {
        const std::int32_t node = list(k);
        deg0 += a.sn_size(node);
        for (std::int32_t j = a.xadj(node); j < a.xadj(node + 1); ++j) {
            const std::int32_t x = a.adj(j);
            if (x == 0) break;
            // The pivot (still marked 1) and the eliminated nodes met in its reach (marked -1) are
            // skipped, since their nodes are this list.
            if (a.mark(x) != 0 || a.degree(x) >= 0) continue;
            a.mark(x) = -1;
            nbr_work(++nbr_ct) = x;
        }
    }
    // Overlap scratch starts just past the gathered entries in the same array.
    if (nbr_ct > 0) qmd_merge(a, deg0, nbr_ct, nbr_work, reach_work, one_based<std::int32_t>(&nbr_work(nbr_ct + 1)));
    for (std::int32_t k = 1; k <= list_ct; ++k) {
        const std::int32_t node = list(k);
        if (a.mark(node) > 1 || a.mark(node) < 0) continue;
        a.mark(node) = 2;
        std::int32_t reach_ct = 0, nb_ct = 0;
        qmd_reach(a, node, reach_ct, reach_work, nb_ct, nbr_work);
        // List nodes stay marked, so the reach counts only outside nodes. Minus one drops the node
        // itself. Example: list sizes 1, 1, 2 give deg0 4; an outside reach of size 3 gives degree
        // 6.
        std::int32_t deg1 = deg0;
        for (std::int32_t r = 1; r <= reach_ct; ++r) {
            deg1 += a.sn_size(reach_work(r));
            a.mark(reach_work(r)) = 0;
        }
        a.degree(node) = deg1 - 1;
        for (std::int32_t b = 1; b <= nb_ct; ++b) a.mark(nbr_work(b)) = 0;
    }
}

// The eliminated pivot's segment receives its reachable set, continuing in
// the segments of its eliminated neighbours; each reachable node gets the
// pivot in place of its first absorbed neighbour.
void qmd_quotient(const qmd_arrays& a, std::int32_t root, std::int32_t reach_ct, one_based<std::int32_t> reach_set,
                  one_based<std::int32_t> nbr_set) {
    // r counts the reach nodes stored, and b counts the absorbed neighbours whose segments are
    // borrowed.
    std::int32_t r = 0, b = 0, node = root;
    for (bool stored = false; !stored;) {
        // Each segment's last slot is kept for a zero terminator or a link.
        const std::int32_t start = a.xadj(node), stop = a.xadj(node + 1) - 2;
        for (std::int32_t j = start; j <= stop && !stored; ++j) {
            a.adj(j) = reach_set(++r);
            if (r >= reach_ct) {
                a.adj(j + 1) = 0;
                stored = true;
            }
        }
        if (stored) break;
        // A full segment continues in the segment it already links to, or else it borrows the next
        // absorbed neighbour's segment and links to it.
        const std::int32_t link = a.adj(stop + 1);
        if (link < 0) {
            node = -link;
        } else {
            node = nbr_set(++b);
            a.adj(stop + 1) = -node;
        }
    }
    for (std::int32_t k = 1; k <= reach_ct; ++k) {
        const std::int32_t y = reach_set(k);
        if (a.mark(y) < 0) continue;
        for (std::int32_t j = a.xadj(y); j < a.xadj(y + 1); ++j) {
            if (a.mark(a.adj(j)) < 0) {
                a.adj(j) = root;
                break;
            }
        }
    }
}

}  // namespace

// Fills perm (position to node) and iperm (node to position). subscript_bound gets the sum of each
// pivot's degree at elimination. Returns info_order_trouble when the search finds no candidate.
int qmd_ordering(std::int32_t n, std::span<const std::int32_t> xadj_s, std::span<std::int32_t> adj_s,
                 std::span<std::int32_t> perm_s, std::span<std::int32_t> iperm_s, std::span<std::int32_t> degree_s,
                 std::span<std::int32_t> mark_s, std::span<std::int32_t> reach_set_s,
                 std::span<std::int32_t> nbr_set_s, std::span<std::int32_t> sn_size_s,
                 std::span<std::int32_t> sn_link_s, std::int64_t& subscript_bound) {
    subscript_bound = 0;
    if (n <= 0) return 0;
    const qmd_arrays a{view(xadj_s), view(adj_s), view(degree_s),
                       view(mark_s),    view(sn_size_s),  view(sn_link_s)};
    const auto perm = view(perm_s);
    const auto iperm = view(iperm_s);
    const auto reach_set = view(reach_set_s);
    const auto nbr_set = view(nbr_set_s);

    std::int32_t min_deg = n;
    for (std::int32_t node = 1; node <= n; ++node) {
        perm(node) = iperm(node) = node;
        a.mark(node) = 0;
        a.sn_size(node) = 1;
        a.sn_link(node) = 0;
        // The initial degree counts every entry in the node's segment.
        a.degree(node) = a.xadj(node + 1) - a.xadj(node);
        min_deg = std::min(min_deg, a.degree(node));
    }
    // search is the position to resume from, and threshold is the largest degree accepted. min_deg
    // gathers the smallest degree passed over, for use as the next threshold.
    std::int32_t num = 0, search = 1, threshold = min_deg;
    min_deg = n;
    while (num < n) {
        // Threshold search from the search position over the unordered nodes.
        search = std::max(search, num + 1);
        std::int32_t pivot = 0;
        // Positions after num hold the unordered nodes. The first one at or below threshold is
        // taken, and it need not have the smallest degree.
        for (std::int32_t j = search; j <= n; ++j) {
            const std::int32_t node = perm(j);
            if (a.mark(node) < 0) continue;
            if (a.degree(node) <= threshold) {
                pivot = node;
                search = j;
                break;
            }
            min_deg = std::min(min_deg, a.degree(node));
        }
        // Rescans from the start with the smallest degree seen. Example: threshold 2 with
        // remaining degrees 5, 3, 4 restarts at threshold 3. Both values at n mean no candidate
        // was seen.
        if (pivot == 0) {
            if (min_deg >= n && threshold >= n) return info_order_trouble;
            search = 1;
            threshold = min_deg;
            min_deg = n;
            continue;
        }
        subscript_bound += a.degree(pivot);
        // The pivot stays marked through the update, so list nodes' reaches skip its segment,
        // which still holds its old list.
        a.mark(pivot) = 1;
        std::int32_t reach_ct = 0, nbr_ct = 0;
        qmd_reach(a, pivot, reach_ct, reach_set, nbr_ct, nbr_set);
        // Each chain member takes the next position, and the node there moves to the member's old
        // one. Example: member at position 7, num 3; perm(3)'s node moves to 7.
        for (std::int32_t node = pivot; node > 0; node = a.sn_link(node)) {
            ++num;
            const std::int32_t from = iperm(node), other = perm(num);
            perm(from) = other;
            iperm(other) = from;
            perm(num) = node;
            iperm(node) = num;
            a.degree(node) = -1;
        }
        if (reach_ct <= 0) continue;
        // The work arrays are the tails of reach_set and nbr_set past their filled entries.
        qmd_update(a, reach_ct, reach_set, one_based<std::int32_t>(&reach_set(reach_ct + 1)),
                   one_based<std::int32_t>(&nbr_set(nbr_ct + 1)));
        // From here on, later reaches treat the pivot as eliminated and walk its segment.
        a.mark(pivot) = 0;
        for (std::int32_t k = 1; k <= reach_ct; ++k) {
            const std::int32_t node = reach_set(k);
            if (a.mark(node) < 0) continue;
            a.mark(node) = 0;
            const std::int32_t d = a.degree(node);
            min_deg = std::min(min_deg, d);
            // The old threshold becomes min_deg. Example: threshold 4 and a node at position 9 now
            // of degree 2 give threshold 2 and search 9.
            if (d <= threshold) {
                min_deg = threshold;
                threshold = d;
                search = iperm(node);
            }
        }
        // Without unabsorbed eliminated neighbours, the pivot's segment is left as it is.
        if (nbr_ct > 0) qmd_quotient(a, pivot, reach_ct, reach_set, nbr_set);
    }
    return 0;
}

}  // namespace tallix::kivrapak
