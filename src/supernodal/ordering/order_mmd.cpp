// Multiple minimum degree (Liu 1985): a batch of independent pivots of
// degree up to the minimum plus a tolerance is eliminated before one shared
// degree update; the quotient graph lives in the caller's adjacency list;
// indistinguishable nodes merge into supernodes. The degrees are exact; in
// the late, nearly complete stage they are counted on bit rows of the
// elimination graph instead of by walks of long element lists, and not at
// all once the graph is complete. Method-4 entry.
#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <vector>

#include "supernodal/ordering/ordering_detail.h"
#include "supernodal/ordering/orderings.h"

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
    one_based<const std::int32_t> xadj;
    one_based<std::int32_t> adj, forward, backward, deg_head, sn_size, elem_link, mark;
    std::int32_t max_tag;
};

void reset_marks(const mmd_arrays& a) {
    for (std::int32_t i = 1; i <= a.n; ++i) {
        if (a.mark(i) < a.max_tag) a.mark(i) = 0;
    }
}

void push_degree_list(const mmd_arrays& a, std::int32_t node, std::int32_t deg) {
    const std::int32_t first = a.deg_head(deg);
    a.forward(node) = first;
    a.deg_head(deg) = node;
    if (first > 0) a.backward(first) = node;
    a.backward(node) = -deg;
}

void mmd_init(const mmd_arrays& a) {
    for (std::int32_t node = 1; node <= a.n; ++node) {
        a.deg_head(node) = 0;
        a.sn_size(node) = 1;
        a.mark(node) = 0;
        a.elem_link(node) = 0;
    }
    for (std::int32_t node = 1; node <= a.n; ++node) {
        push_degree_list(a, node, a.xadj(node + 1) - a.xadj(node) + 1);
    }
}

// Flagged nodes (backward link 0) and merged or outmatched ones (-max_tag)
// are in no degree list. A limit of n or less is also a degree: the head of
// list max_tag has the backward link -max_tag as well.
bool in_degree_list(const mmd_arrays& a, std::int32_t y) {
    const std::int32_t before = a.backward(y);
    if (before == 0) return false;
    return before != -a.max_tag || (a.max_tag <= a.n && a.deg_head(a.max_tag) == y);
}

// Walks the reachable list of element e (links followed, 0 ends it).
template <class Visit>
void walk_element(const mmd_arrays& a, std::int32_t e, Visit&& visit) {
    std::int32_t link = e;
    for (bool more = true; more;) {
        more = false;
        for (std::int32_t i = a.xadj(link); i < a.xadj(link + 1); ++i) {
            const std::int32_t x = a.adj(i);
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

// The nodes whose lists are long from the start (the rows of a fixed effect
// joined to most of the equations, the dense rows of a grid). Purging such
// a list at every elimination that reaches the node, and walking it at every
// degree update, costs its length each time; here the list is kept aside as
// a queue in list order with its entries' membership, and the node's
// neighbours in the elimination graph as a set with their total size, which
// is its exact degree. An elimination touches only what it changes: the
// entries it marks leave the list, the pivot is appended, the reachable set
// joins the neighbours. The list is written back into its segment whenever
// the kernel reads it (when the node is eliminated, when the bit rows of
// the late stage are built) and for good once it is short.
class long_node_lists {
public:
    static constexpr int max_slots = 32;

    // The (at most 32) longest lists of at least min_len entries (0: 10
    // sqrt(n), at least 16).
    long_node_lists(const mmd_arrays& a, std::int32_t min_len) : a_(a) {
        if (min_len <= 0) min_len = std::max(16, static_cast<std::int32_t>(10 * std::sqrt(static_cast<double>(a.n))));
        std::vector<std::int32_t> chosen;
        for (std::int32_t v = 1; v <= a.n; ++v)
            if (a.xadj(v + 1) - a.xadj(v) >= min_len) chosen.push_back(v);
        if (chosen.empty()) return;
        std::stable_sort(chosen.begin(), chosen.end(), [&](std::int32_t u, std::int32_t v) {
            return a.xadj(u + 1) - a.xadj(u) > a.xadj(v + 1) - a.xadj(v);
        });
        if (chosen.size() > max_slots) chosen.resize(max_slots);
        slot_of_.assign(static_cast<std::size_t>(a.n) + 1, -1);
        in_nodes_.assign(static_cast<std::size_t>(a.n) + 1, 0);
        in_elements_.assign(static_cast<std::size_t>(a.n) + 1, 0);
        neighbours_.assign(static_cast<std::size_t>(a.n) + 1, 0);
        slots_.resize(chosen.size());
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const std::int32_t d = chosen[k];
            slot& l = slots_[k];
            l.node = d;
            slot_of_[d] = static_cast<int>(k);
            for (std::int32_t i = a.xadj(d); i < a.xadj(d + 1) && a.adj(i) != 0; ++i) {
                const std::int32_t z = a.adj(i);
                l.list.push_back(z);
                in_nodes_[z] |= bit(static_cast<int>(k));
                neighbours_[z] |= bit(static_cast<int>(k));
                l.count += 1;
                l.weight += a.sn_size(z);
            }
        }
    }

    bool is_long(std::int32_t v) const { return !slots_.empty() && slot_of_[v] >= 0; }

    // Degree of long node x: its size and its neighbours' sizes.
    std::int64_t degree(std::int32_t x) const { return a_.sn_size(x) + slots_[slot_of_[x]].weight; }

    // p is about to be eliminated: it leaves every set of neighbours, and
    // its own list, when kept aside, is written back for good.
    void pivot(std::int32_t p) {
        if (slots_.empty()) return;
        if (is_long(p)) retire(slot_of_[p], true);
        leaves(p);
    }

    // y is merged into x: y's size moves to x in the sets of neighbours, y
    // leaves at the lists' next purge, and y's own list is dropped.
    void merged(std::int32_t x, std::int32_t y) {
        if (slots_.empty()) return;
        const std::int64_t sy = a_.sn_size(y);
        for (std::uint32_t b = neighbours_[x]; b != 0; b &= b - 1) slots_[std::countr_zero(b)].weight += sy;
        leaves(y);
        for (std::uint32_t b = in_nodes_[y]; b != 0; b &= b - 1) slots_[std::countr_zero(b)].stale.push_back(y);
        if (is_long(y)) retire(slot_of_[y], false);
    }

    // The purge of long node y's list in the elimination of p (its
    // reachable set in p's segment, its elements chained from `elements`):
    // the entries the elimination marked leave the list, the live nodes
    // reached join y's neighbours. Returns the entries kept. The pivot is
    // appended unless nothing is kept; a list left short is written back
    // (without the pivot, which the caller appends) and kept aside no more.
    std::int32_t purge(std::int32_t y, std::int32_t p, std::int32_t elements, bool& kept_aside) {
        const int k = slot_of_[y];
        slot& l = slots_[k];
        auto drop = [&](std::vector<std::uint32_t>& in, std::int32_t z) {
            if ((in[z] & bit(k)) == 0) return;
            in[z] &= ~bit(k);
            l.count -= 1;
        };
        drop(in_nodes_, p);
        for (std::int32_t e = elements; e > 0; e = a_.elem_link(e)) drop(in_elements_, e);
        for (const std::int32_t z : l.stale) drop(in_nodes_, z);
        l.stale.clear();
        walk_element(a_, p, [&](std::int32_t z) {
            drop(in_nodes_, z);
            if (z == y || a_.sn_size(z) <= 0 || (neighbours_[z] & bit(k)) != 0) return;
            neighbours_[z] |= bit(k);
            l.weight += a_.sn_size(z);
        });
        const auto kept = static_cast<std::int32_t>(l.count);
        kept_aside = kept >= short_list;
        if (!kept_aside) {
            retire(k, true);
            return kept;
        }
        l.list.push_back(-p);
        in_elements_[p] |= bit(k);
        l.count += 1;
        if (l.list.size() > 64 && static_cast<std::int64_t>(l.list.size()) > 2 * l.count)
            std::erase_if(l.list, [&](std::int32_t z) { return !present(z, k); });
        return kept;
    }

    // Before the bit rows of the late stage are built from the lists.
    void write_back_all() {
        for (std::size_t k = 0; k < slots_.size(); ++k)
            if (slots_[k].node != 0) write_back(static_cast<int>(k));
    }

private:
    static constexpr std::int32_t short_list = 16;
    struct slot {
        std::int32_t node = 0;
        std::deque<std::int32_t> list;  // nodes, and elements as -e
        std::int64_t count = 0, weight = 0;
        std::vector<std::int32_t> stale;  // merged nodes still in the list
    };
    static std::uint32_t bit(int k) { return std::uint32_t{1} << k; }

    // Queue entry z (a node, or an element as -e; an element's number was a
    // node's first) is still in list k.
    bool present(std::int32_t z, int k) const {
        return ((z < 0 ? in_elements_[-z] : in_nodes_[z]) & bit(k)) != 0;
    }

    // v is eliminated or merged: it leaves the sets of neighbours.
    void leaves(std::int32_t v) {
        for (std::uint32_t b = neighbours_[v]; b != 0; b &= b - 1) slots_[std::countr_zero(b)].weight -= a_.sn_size(v);
        neighbours_[v] = 0;
    }

    // The list's entries in its segment, ended by 0 when shorter.
    void write_back(int k) {
        slot& l = slots_[k];
        std::int32_t i = a_.xadj(l.node);
        for (const std::int32_t z : l.list)
            if (present(z, k)) a_.adj(i++) = z < 0 ? -z : z;
        if (i < a_.xadj(l.node + 1)) a_.adj(i) = 0;
    }

    void retire(int k, bool keep_list) {
        slot& l = slots_[k];
        if (keep_list) write_back(k);
        for (const std::int32_t z : l.list) (z < 0 ? in_elements_[-z] : in_nodes_[z]) &= ~bit(k);
        for (std::int32_t v = 1; v <= a_.n; ++v) neighbours_[v] &= ~bit(k);
        slot_of_[l.node] = -1;
        l = slot{};
    }

    const mmd_arrays& a_;
    std::vector<int> slot_of_;
    std::vector<std::uint32_t> in_nodes_, in_elements_, neighbours_;
    std::vector<slot> slots_;
};

// Eliminates p with tag t: its reachable set is stored in p's segment and,
// when that is full, in the segments of the elements it absorbs (linked by
// negative entries); every reachable node leaves its degree list and is
// either merged into p or flagged for the degree update with p appended.
void mmd_eliminate(const mmd_arrays& a, long_node_lists& longs, std::int32_t p, std::int32_t t) {
    a.mark(p) = t;
    std::int32_t elements = 0;
    std::int32_t r = a.xadj(p), limit = a.xadj(p + 1) - 1;
    for (std::int32_t i = a.xadj(p); i < a.xadj(p + 1); ++i) {
        const std::int32_t x = a.adj(i);
        if (x == 0) break;
        if (a.mark(x) >= t) continue;
        a.mark(x) = t;
        if (a.forward(x) < 0) {
            a.elem_link(x) = elements;
            elements = x;
        } else {
            a.adj(r++) = x;
        }
    }
    for (std::int32_t e = elements; e > 0; e = a.elem_link(e)) {
        a.adj(limit) = -e;
        std::int32_t link = e;
        bool done = false;
        while (!done) {
            const std::int32_t start = a.xadj(link), stop = a.xadj(link + 1);
            done = true;
            for (std::int32_t j = start; j < stop; ++j) {
                const std::int32_t y = a.adj(j);
                if (y < 0) {
                    link = -y;
                    done = false;
                    break;
                }
                if (y == 0) break;
                if (a.mark(y) >= t || a.forward(y) < 0) continue;
                a.mark(y) = t;
                while (r >= limit) {
                    const std::int32_t next = -a.adj(limit);
                    r = a.xadj(next);
                    limit = a.xadj(next + 1) - 1;
                }
                a.adj(r++) = y;
            }
        }
    }
    if (r <= limit) a.adj(r) = 0;

    std::int32_t link = p;
    for (bool more = true; more;) {
        more = false;
        for (std::int32_t i = a.xadj(link); i < a.xadj(link + 1); ++i) {
            const std::int32_t y = a.adj(i);
            if (y < 0) {
                link = -y;
                more = true;
                break;
            }
            if (y == 0) break;
            if (in_degree_list(a, y)) {
                const std::int32_t before = a.backward(y), after = a.forward(y);
                if (after > 0) a.backward(after) = before;
                if (before > 0) a.forward(before) = after;
                else a.deg_head(-before) = after;
            }
            const std::int32_t start = a.xadj(y), end = a.xadj(y + 1);
            std::int32_t kept = start;
            bool kept_aside = false;
            if (longs.is_long(y)) {
                kept += longs.purge(y, p, elements, kept_aside);
            } else {
                for (std::int32_t j = start; j < end; ++j) {
                    const std::int32_t z = a.adj(j);
                    if (z == 0) break;
                    if (a.mark(z) < t) a.adj(kept++) = z;
                }
            }
            if (kept == start) {
                longs.merged(p, y);
                a.sn_size(p) += a.sn_size(y);
                a.sn_size(y) = 0;
                a.mark(y) = a.max_tag;
                a.forward(y) = -p;
                a.backward(y) = -a.max_tag;
            } else {
                a.forward(y) = kept - start + 1;
                a.backward(y) = 0;
                if (kept_aside) continue;
                a.adj(kept++) = p;
                if (kept < end) a.adj(kept) = 0;
            }
        }
    }
}

// Set bits of a & b over `words` words, counted in the registers (the build
// targets no particular processor, where std::popcount calls a library
// routine for every word).
std::int64_t and_count(const std::uint64_t* a, const std::uint64_t* b, std::int32_t words) {
    std::int64_t count = 0;
    for (std::int32_t k = 0; k < words; ++k) {
        std::uint64_t v = a[k] & b[k];
        v -= (v >> 1) & 0x5555555555555555u;
        v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        count += static_cast<std::int64_t>((v * 0x0101010101010101u) >> 56);
    }
    return count;
}

// The late stage of the elimination, on bit sets. On a pedigree the last
// few thousand nodes (tens of thousands on a million animals) turn into a
// nearly complete graph, still eliminated a few nodes at a time, and every
// elimination updates hundreds of nodes, each by walking a dozen elements
// about as long as the stage: the walks, not the eliminations, then take
// almost all of the time. Once the walks of an update visit, per updated
// node, more than twice as many nodes as a bit row has words, and the rows
// fit in the budget (1 GB: a budget of the graph's own bytes made the late
// stage of a 300,000-animal mixed-model system five times slower), the
// elimination graph of the live nodes is also kept as one bit
// row per node (its neighbours, not itself), and the sizes as bit planes.
// The quotient graph still drives every step; the rows only count: the row of a live node x
// holds exactly the live nodes that the degree update reaches from x (its
// direct neighbours and the members of its elements), so the weighted count
// of the row is the degree the walks would give, at a few words per 64
// nodes. Rows are renumbered whenever half of them have died, and dropped
// for good once the graph is complete (every degree is then the weight
// left, with no count at all).
constexpr std::int64_t neighbour_row_budget = std::int64_t{1} << 30;

class neighbour_rows {
public:
    explicit neighbour_rows(std::int64_t budget_bytes) : budget_(budget_bytes) {}

    bool active() const { return words_ > 0; }

    // A degree update by walks of x's list that visited `visits` nodes.
    void walked(std::int64_t visits) {
        ++walk_updates_;
        walk_visits_ += visits;
    }

    // At the start of a batch: the rows are set up once the walks of the
    // last update visited more nodes than the rows would take words (one
    // row count per update, and about one row join per updated node).
    // before_enter() puts every list kept aside back in place.
    template <class BeforeEnter>
    void consider(const mmd_arrays& a, std::int64_t live_weight, BeforeEnter&& before_enter) {
        const std::int64_t words = live_weight / 64 + 1;
        if (!active() && !complete_ && live_weight * words * 8 <= budget_ &&
            walk_visits_ > 2 * walk_updates_ * words) {
            before_enter();
            enter(a);
        }
        walk_updates_ = walk_visits_ = 0;
    }

    // The live nodes form one clique: the rows are no longer needed.
    void graph_complete() {
        *this = neighbour_rows{budget_};
        complete_ = true;
    }

    // Rows from the quotient graph: direct live neighbours and the live
    // members of the elements of every live node.
    void enter(const mmd_arrays& a) {
        local_.assign(static_cast<std::size_t>(a.n) + 1, -1);
        nodes_.clear();
        for (std::int32_t v = 1; v <= a.n; ++v) {
            if (!is_live(a, v)) continue;
            local_[v] = static_cast<std::int32_t>(nodes_.size());
            nodes_.push_back(v);
        }
        layout(static_cast<std::int32_t>(nodes_.size()));
        for (const std::int32_t x : nodes_) {
            std::uint64_t* row = row_of(x);
            auto add = [&](std::int32_t w) {
                if (w != x && is_live(a, w)) set_bit(row, local_[w]);
            };
            for (std::int32_t i = a.xadj(x); i < a.xadj(x + 1); ++i) {
                const std::int32_t z = a.adj(i);
                if (z == 0) break;
                if (is_live(a, z)) add(z);
                else if (a.sn_size(z) > 0) walk_element(a, z, add);
            }
        }
        set_sizes(a);
    }

    // After p is eliminated: every live member of its reachable set becomes
    // adjacent to all the others; p and the nodes merged into it leave.
    void eliminated(const mmd_arrays& a, std::int32_t p) {
        std::fill(members_.begin(), members_.end(), 0);
        walk_element(a, p, [&](std::int32_t y) {
            if (is_live(a, y)) set_bit(members_.data(), local_[y]);
            else resized(y, 0);
        });
        resized(p, 0);
        for (std::int32_t k = 0; k < words_; ++k) {
            for (std::uint64_t bits = members_[k]; bits != 0; bits &= bits - 1) {
                const std::int32_t i = 64 * k + std::countr_zero(bits);
                std::uint64_t* row = rows_.data() + static_cast<std::size_t>(i) * words_;
                for (std::int32_t j = 0; j < words_; ++j) row[j] |= members_[j];
                row[k] &= ~(std::uint64_t{1} << (i % 64));
            }
        }
        if (2 * live_ <= static_cast<std::int32_t>(nodes_.size()) && words_ > 1) renumber(a);
    }

    // sn_size(x) changed (0: x was merged or eliminated).
    void resized(std::int32_t x, std::int32_t size) {
        const std::int32_t i = local_[x];
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        for (std::int32_t b = 0; b < max_planes; ++b) {
            std::uint64_t& word = planes_[static_cast<std::size_t>(b) * words_ + i / 64];
            word = (size >> b) & 1 ? word | bit : word & ~bit;
        }
        plane_ct_ = std::max(plane_ct_, static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(size))));
        if (size == 0) --live_;
    }

    // Total size of the live neighbours of x.
    std::int64_t neighbour_weight(std::int32_t x) const {
        const std::uint64_t* row = rows_.data() + static_cast<std::size_t>(local_[x]) * words_;
        std::int64_t weight = 0;
        for (std::int32_t b = 0; b < plane_ct_; ++b)
            weight += and_count(row, planes_.data() + static_cast<std::size_t>(b) * words_, words_) << b;
        return weight;
    }

private:
    static constexpr std::int32_t max_planes = 31;

    // Uneliminated and not merged (both give a negative forward link).
    static bool is_live(const mmd_arrays& a, std::int32_t v) { return a.forward(v) >= 0; }
    static void set_bit(std::uint64_t* bits, std::int32_t i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }
    std::uint64_t* row_of(std::int32_t x) { return rows_.data() + static_cast<std::size_t>(local_[x]) * words_; }

    // Cleared rows and planes for `live` nodes.
    void layout(std::int32_t live) {
        live_ = live;
        words_ = (live + 63) / 64;
        rows_.assign(static_cast<std::size_t>(live) * words_, 0);
        planes_.assign(static_cast<std::size_t>(max_planes) * words_, 0);
        members_.assign(words_, 0);
        plane_ct_ = 0;
    }
    void set_sizes(const mmd_arrays& a) {
        for (const std::int32_t x : nodes_) resized(x, a.sn_size(x));
    }

    // Rows for the nodes still live only, their bits carried over.
    void renumber(const mmd_arrays& a) {
        const std::vector<std::int32_t> old_nodes = std::move(nodes_);
        const std::vector<std::uint64_t> old_rows = std::move(rows_);
        const std::int32_t old_words = words_;
        std::vector<std::int32_t> new_row(old_nodes.size(), -1);
        nodes_.clear();
        for (std::size_t i = 0; i < old_nodes.size(); ++i) {
            const std::int32_t v = old_nodes[i];
            if (is_live(a, v)) {
                new_row[i] = static_cast<std::int32_t>(nodes_.size());
                nodes_.push_back(v);
            }
            local_[v] = new_row[i];
        }
        layout(static_cast<std::int32_t>(nodes_.size()));
        for (std::size_t i = 0; i < old_nodes.size(); ++i) {
            if (new_row[i] < 0) continue;
            const std::uint64_t* old_row = old_rows.data() + i * old_words;
            std::uint64_t* row = rows_.data() + static_cast<std::size_t>(new_row[i]) * words_;
            for (std::int32_t k = 0; k < old_words; ++k) {
                for (std::uint64_t bits = old_row[k]; bits != 0; bits &= bits - 1) {
                    const std::int32_t j = new_row[64 * static_cast<std::size_t>(k) + std::countr_zero(bits)];
                    if (j >= 0) set_bit(row, j);
                }
            }
        }
        set_sizes(a);
    }

    std::int64_t budget_ = 0;
    bool complete_ = false;
    std::int64_t walk_updates_ = 0, walk_visits_ = 0;
    std::int32_t words_ = 0, live_ = 0, plane_ct_ = 0;
    std::vector<std::int32_t> local_;            // n+1: row of each live node, else -1
    std::vector<std::int32_t> nodes_;            // node of each row
    std::vector<std::uint64_t> rows_, planes_, members_;
};

// The flagged members of the element e just formed, split by list length.
struct element_reach {
    std::int64_t weight = 0;    // total size of the members
    std::int32_t pair_head = 0; // members whose purged list holds e and one other entry
    std::int32_t other_head = 0;
};

// Marks the members of e (and e itself) with mtag and queues the flagged
// ones. With every member carrying mtag (or max_tag, merged), a walk of e
// from a member could neither add nor mark: the marked e is skipped there,
// its members being counted once, through the weight.
element_reach mark_members(const mmd_arrays& a, std::int32_t e, std::int32_t mtag) {
    element_reach r;
    walk_element(a, e, [&](std::int32_t x) {
        if (a.sn_size(x) == 0) return;
        r.weight += a.sn_size(x);
        a.mark(x) = mtag;
        if (a.backward(x) != 0) return;
        std::int32_t& head = a.forward(x) == 2 ? r.pair_head : r.other_head;
        a.elem_link(x) = head;
        head = x;
    });
    a.mark(e) = mtag;
    return r;
}

// Marks the members of e and e itself with mtag again, after a reset.
void remark_members(const mmd_arrays& a, std::int32_t e, std::int32_t mtag) {
    walk_element(a, e, [&](std::int32_t x) {
        if (a.sn_size(x) > 0) a.mark(x) = mtag;
    });
    a.mark(e) = mtag;
}

// Member x of e whose list holds e and one other entry z: the degree is
// the weight of e plus that of z (a node) or of z's members (an element).
// Members of z reached a second time are x's indistinguishable twins,
// merged into x, or outmatched (skipped by this update).
std::int64_t pair_degree(const mmd_arrays& a, neighbour_rows& dense, long_node_lists& longs, std::int32_t x,
                         std::int32_t e, std::int64_t weight, std::int32_t tag) {
    std::int64_t deg = weight;
    const std::int32_t start = a.xadj(x);
    const std::int32_t z = a.adj(start) == e ? a.adj(start + 1) : a.adj(start);
    if (a.forward(z) >= 0) return deg + a.sn_size(z);
    walk_element(a, z, [&](std::int32_t w) {
        if (w == x || a.sn_size(w) == 0) return;
        if (a.mark(w) < tag) {
            a.mark(w) = tag;
            deg += a.sn_size(w);
        } else if (a.backward(w) == 0) {
            if (a.forward(w) == 2) {
                longs.merged(x, w);
                a.sn_size(x) += a.sn_size(w);
                a.sn_size(w) = 0;
                a.mark(w) = a.max_tag;
                a.forward(w) = -x;
                a.backward(w) = -a.max_tag;
                if (dense.active()) {
                    dense.resized(x, a.sn_size(x));
                    dense.resized(w, 0);
                }
            } else {
                a.backward(w) = -a.max_tag;
            }
        }
    });
    return deg;
}

// Any other member x of e: the weight of e plus the nodes reached from x's
// list (its direct neighbours, the members of its elements) not yet marked.
std::int64_t walked_degree(const mmd_arrays& a, neighbour_rows& dense, std::int32_t x, std::int64_t weight,
                           std::int32_t tag) {
    std::int64_t deg = weight, visits = 0;
    for (std::int32_t i = a.xadj(x); i < a.xadj(x + 1); ++i) {
        const std::int32_t z = a.adj(i);
        if (z == 0) break;
        ++visits;
        if (a.mark(z) >= tag) continue;
        a.mark(z) = tag;
        if (a.forward(z) >= 0) {
            deg += a.sn_size(z);
        } else {
            walk_element(a, z, [&](std::int32_t w) {
                ++visits;
                if (a.mark(w) < tag) {
                    a.mark(w) = tag;
                    deg += a.sn_size(w);
                }
            });
        }
    }
    dense.walked(visits);
    return deg;
}

// Degree update after a batch of eliminations; may lower mdeg.
// While the tags stay at or below mtag, the walks count exactly the live
// neighbours of x outside e: all of them when e holds every live node, and
// what the bit rows of the late stage count when they are kept.
// Tags stay below max_tag: mtag is at most max_tag - 1, and when the tag of
// a queued node would reach the limit, the marks restart (tag 1) and the
// members of e are marked again with max_tag - 1. A limit below the degrees
// thus costs more resets, not other degrees.
void mmd_update(const mmd_arrays& a, neighbour_rows& dense, long_node_lists& longs, std::int32_t batch_head,
                std::int32_t delta,
                std::int64_t live_weight, std::int32_t& mdeg, std::int32_t& tag) {
    const std::int64_t mdeg0 = static_cast<std::int64_t>(mdeg) + delta;
    for (std::int32_t e = batch_head; e > 0; e = a.elem_link(e)) {
        std::int64_t mtag = tag + mdeg0;
        if (mtag >= a.max_tag) {
            tag = 1;
            reset_marks(a);
            mtag = std::min<std::int64_t>(tag + mdeg0, a.max_tag - 1);
        }
        auto mtag32 = static_cast<std::int32_t>(mtag);
        const element_reach r = mark_members(a, e, mtag32);
        auto next_tag = [&] {
            if (++tag < a.max_tag) return;
            tag = 1;
            reset_marks(a);
            mtag32 = a.max_tag - 1;
            remark_members(a, e, mtag32);
        };
        const bool complete = r.weight == live_weight;
        if (complete) dense.graph_complete();
        auto place = [&](std::int32_t x, std::int64_t deg) {
            const auto d = static_cast<std::int32_t>(deg - a.sn_size(x) + 1);
            push_degree_list(a, x, d);
            mdeg = std::min(mdeg, d);
        };
        for (std::int32_t x = r.pair_head; x > 0; x = a.elem_link(x)) {
            if (a.backward(x) != 0) continue;
            next_tag();
            place(x, pair_degree(a, dense, longs, x, e, r.weight, tag));
        }
        for (std::int32_t x = r.other_head; x > 0; x = a.elem_link(x)) {
            if (a.backward(x) != 0) continue;
            next_tag();
            if (tag > mtag32) {
                // The walk then counts the members of e a second time.
                place(x, longs.is_long(x) ? r.weight + longs.degree(x) : walked_degree(a, dense, x, r.weight, tag));
            } else if (longs.is_long(x)) {
                place(x, longs.degree(x));
            }
            else if (complete) place(x, r.weight);
            else if (dense.active()) place(x, dense.neighbour_weight(x) + a.sn_size(x));
            else place(x, walked_degree(a, dense, x, r.weight, tag));
        }
        tag = mtag32;
    }
}

// Positions: merged nodes follow their representative's elimination
// number, in increasing node order.
void mmd_number(const mmd_arrays& a) {
    for (std::int32_t node = 1; node <= a.n; ++node) {
        a.backward(node) = a.sn_size(node) <= 0 ? a.forward(node) : -a.forward(node);
    }
    for (std::int32_t node = 1; node <= a.n; ++node) {
        if (a.backward(node) > 0) continue;
        std::int32_t root = node;
        while (a.backward(root) <= 0) root = -a.backward(root);
        const std::int32_t num = a.backward(root) + 1;
        a.forward(node) = -num;
        a.backward(root) = num;
        for (std::int32_t father = node, next = -a.backward(father); next > 0; next = -a.backward(father)) {
            a.backward(father) = -root;
            father = next;
        }
    }
    for (std::int32_t node = 1; node <= a.n; ++node) {
        const std::int32_t num = -a.forward(node);
        a.forward(node) = num;
        a.backward(num) = node;
    }
}

}  // namespace

int GENMMD(std::int32_t n, std::span<const std::int32_t> xadj, std::span<std::int32_t> adj,
           std::span<std::int32_t> iperm, std::span<std::int32_t> perm, std::int32_t delta,
           std::span<std::int32_t> deg_head, std::span<std::int32_t> sn_size, std::span<std::int32_t> elem_link,
           std::span<std::int32_t> mark, std::int32_t max_tag, std::int64_t& subscript_bound,
           std::int32_t long_list) {
    if (n <= 0) return 0;
    const mmd_arrays a{n,         view(xadj), view(adj),  view(iperm), view(perm),
                       view(deg_head), view(sn_size), view(elem_link), view(mark), max_tag};
    for (std::int32_t node = 1; node <= n; ++node) {
        const std::int32_t len = a.xadj(node + 1) - a.xadj(node);
        if (len < 0 || len >= n) return info_order_trouble;
    }
    // Tags run from 1 to max_tag - 1.
    if (max_tag < 2) return info_order_overflow;
    subscript_bound = 0;
    mmd_init(a);

    // Nodes without neighbours are numbered first, from the head of list 1.
    std::int32_t num = 1;
    for (std::int32_t node = a.deg_head(1); node > 0;) {
        const std::int32_t next = a.forward(node);
        a.mark(node) = max_tag;
        a.forward(node) = -num;
        ++num;
        node = next;
    }
    if (num <= n) {
        std::int32_t tag = 1, mdeg = 2;
        a.deg_head(1) = 0;
        neighbour_rows dense(neighbour_row_budget);
        long_node_lists longs(a, long_list);
        bool finished = false;
        while (!finished) {
            while (mdeg <= n && a.deg_head(mdeg) <= 0) ++mdeg;
            if (mdeg > n) return info_order_trouble;
            dense.consider(a, static_cast<std::int64_t>(n) - num + 1, [&] { longs.write_back_all(); });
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
                subscript_bound += mdeg + a.sn_size(node) - 2;
                if (num + a.sn_size(node) > n) {
                    finished = true;
                    break;
                }
                if (++tag >= max_tag) {
                    tag = 1;
                    reset_marks(a);
                }
                longs.pivot(node);
                mmd_eliminate(a, longs, node, tag);
                if (dense.active()) dense.eliminated(a, node);
                num += a.sn_size(node);
                a.elem_link(node) = batch;
                batch = node;
                if (delta < 0) break;
            }
            if (finished || num > n) break;
            const std::int64_t live_weight = static_cast<std::int64_t>(n) - num + 1;
            mmd_update(a, dense, longs, batch, delta, live_weight, mdeg, tag);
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
    const detail::scratch<std::int32_t> deg_head(nn), sn_size(nn), elem_link(nn), mark(nn);
    std::int64_t bound = 0;
    const int status =
        GENMMD(n, xadj, adj, iperm, perm, delta, deg_head, sn_size, elem_link, mark, 2147483647, bound);
    if (nofsub) *nofsub = bound;
    return status;
}

}  // namespace tallix::kivrapak
