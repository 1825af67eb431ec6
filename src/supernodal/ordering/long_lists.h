// The variables of the approximate minimum degree kernel whose lists are
// long from the start (the rows of a fixed effect joined to most of the
// equations, the dense rows of a grid). Rewriting such a list at every
// pivot step that reaches it costs the length of the list each time; here
// the list is kept aside instead, as two queues (elements, variables) in
// list order, with the sums the approximate degree and the hash key take
// over the entries still alive, and each step touches only the entries it
// changes. Every decision is the one the rewrite would make: the degree,
// the element and list lengths, the hash key, the order of the list (the
// new element first, the first kept element and the first kept variable
// moved to the ends), and the elements absorbed. The list is written back
// into the workspace whenever the workspace reads it: before a compression,
// before a supervariable comparison, and when the variable becomes the
// pivot.
//
// For the approximate minimum fill kernel (Fill) the sums also give the
// pairs the kept elements cover, sum over e of x (2 |Le| - x - 1) with
// x = |Le \ Lme|: a polynomial in the sizes of the long lists of Lme over
// the elements no ordinary list meets, from the element counts of every
// triple of long lists; elements so large that the product saturates are
// counted one by one.
//
// Entries leave a queue in two stages. An element that is absorbed, or a
// variable that is merged, eliminated or joins the pivot's element, leaves
// the sums at once; it stays in the list (its membership bit set) until
// the rewrite the plain kernel would make next, so that the list written
// back is always the one the plain kernel holds.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "supernodal/ordering/quotient_graph.h"

namespace tallix::kivrapak::detail {

// What the rewrite of a long list gives: the approximate degree term (the
// outside parts of its elements plus the sizes of its variables), the sizes
// of its variables, and (Fill) the pairs its kept elements cover.
struct long_rewrite {
    std::int64_t deg = 0, direct = 0, covered = 0, key = 0;
};

template <index_width Int, bool Fill = false>
class long_lists {
public:
    static constexpr int max_slots = 64;

    // Takes the (at most 64) longest lists of at least min_len entries at the
    // start among the variables eligible(i) (min_len 0: 10 sqrt(n), at
    // least 16). The sizes of the variables must be set.
    template <class Eligible>
    long_lists(const quotient_graph<Int>& g, Int min_len, Eligible&& eligible) : g_(g) {
        if (min_len <= 0) min_len = std::max<Int>(16, static_cast<Int>(10 * std::sqrt(static_cast<double>(g.n))));
        std::vector<Int> chosen;
        for (Int i = 1; i <= g.n; ++i)
            if (g.node_len(i) >= min_len && eligible(i)) chosen.push_back(i);
        if (chosen.empty()) return;
        std::stable_sort(chosen.begin(), chosen.end(),
                         [&](Int a, Int b) { return g.node_len(a) > g.node_len(b); });
        if (chosen.size() > max_slots) chosen.resize(max_slots);
        slot_of_.assign(static_cast<std::size_t>(g.n) + 1, -1);
        var_bits_.assign(static_cast<std::size_t>(g.n) + 1, 0);
        elem_bits_.assign(static_cast<std::size_t>(g.n) + 1, 0);
        slots_.resize(chosen.size());
        if constexpr (Fill) triples_.assign(chosen.size() * chosen.size() * chosen.size(), 0);
        for (std::size_t s = 0; s < chosen.size(); ++s) {
            const Int d = chosen[s];
            slot_of_[d] = static_cast<int>(s);
            slot& l = slots_[s];
            l.node = d;
            const Int p = g.node_ptr(d);
            for (Int q = p; q < p + g.node_len(d); ++q) {
                const Int j = g.ws(q);
                l.vars.push_back(j);
                var_bits_[j] |= bit(static_cast<int>(s));
                l.var_weight += g.sv_size(j);
                l.var_count += 1;
                l.var_ids += j;
            }
        }
    }

    bool any() const { return !slots_.empty(); }
    bool is_long(Int i) const { return any() && slot_of_[i] >= 0; }

    // ---- Events of a pivot step, in the kernel's order --------------------

    // The pivot me is chosen: a long list is written back and set aside
    // (me becomes an element), and the elements of me, which the new element
    // absorbs, leave the sums.
    void pivot_chosen(Int me) {
        if (!any()) return;
        if (is_long(me)) {
            write_back(slot_of_[me]);
            retire(slot_of_[me]);
        }
        const Int p = g_.node_ptr(me);
        for (Int q = p; q < p + g_.elem_len(me); ++q) element_leaves(g_.ws(q));
    }

    // Before a compression of the workspace: every long list is written back.
    void write_back_all() {
        for (std::size_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].node != 0) write_back(static_cast<int>(s));
    }

    // An element first met in this step's count of outside parts (by a
    // variable of an ordinary list).
    void first_met(Int e) {
        if (any() && elem_bits_[e] != 0) touched_.push_back(e);
    }

    // After the count of outside parts over the ordinary lists of Lme:
    // adds the long lists' share to the elements met, absorbs into me the
    // elements left with nothing outside Lme, drops the variables of Lme
    // (and me) from the long lists, and forms the sums of the elements met.
    void after_count(const pivot_element<Int>& el, Int mark_flag) {
        in_lme_ = 0;
        if (!any()) return;
        for (Int pme = el.pme1; pme <= el.pme2; ++pme) {
            const Int i = g_.ws(pme);
            if (is_long(i)) in_lme_ |= bit(slot_of_[i]);
        }
        const Int me = el.me;
        drop_variable(me, var_bits_[me], -g_.sv_size(me));
        for (Int pme = el.pme1; pme <= el.pme2 && in_lme_ != 0; ++pme) {
            const Int j = g_.ws(pme);
            drop_variable(j, var_bits_[j] & in_lme_, -g_.sv_size(j));
        }
        for (const Int e : touched_) {
            for (std::uint64_t b = elem_bits_[e] & in_lme_; b != 0; b &= b - 1)
                g_.mark(e) -= size_of(std::countr_zero(b));
            if (g_.mark(e) == mark_flag) absorb(e, me);
        }
        if (in_lme_ != 0) {
            for (const Int e : all_long_) {
                const std::uint64_t b = elem_bits_[e];
                if (g_.mark(e) != 0 && b != 0 && (b & ~in_lme_) == 0 && outside_long(e) == 0) absorb(e, me);
            }
            std::erase_if(all_long_, [&](Int e) { return g_.mark(e) == 0; });
        }
        for (std::uint64_t b = in_lme_; b != 0; b &= b - 1) {
            slot& l = slots_[std::countr_zero(b)];
            l.met_x = l.met_degree = 0;
            l.met_poly = l.met_covered = 0;
            std::fill(l.met_pairs, l.met_pairs + max_slots, 0);
        }
        for (const Int e : touched_) {
            if (g_.mark(e) == 0) continue;
            const std::uint64_t b = elem_bits_[e] & in_lme_;
            const std::int64_t x = g_.mark(e) - mark_flag;
            for (std::uint64_t b1 = b; b1 != 0; b1 &= b1 - 1) {
                slot& l = slots_[std::countr_zero(b1)];
                l.met_x += x;
                l.met_degree += g_.degree(e);
                for (std::uint64_t b2 = b; b2 != 0; b2 &= b2 - 1) l.met_pairs[std::countr_zero(b2)] += 1;
            }
            if constexpr (Fill) {
                const std::int64_t deg = g_.degree(e);
                const __int128 poly = is_big(e) ? 0 : element_poly(deg, long_share(e));
                for (std::uint64_t b1 = b; b1 != 0; b1 &= b1 - 1) {
                    slot& l = slots_[std::countr_zero(b1)];
                    l.met_poly += poly;
                    l.met_covered += covered_pairs(x, deg);
                }
            }
        }
        if constexpr (Fill) {
            // Large elements no ordinary list met, counted one by one.
            std::erase_if(big_, [&](Int e) { return g_.mark(e) == 0 || elem_bits_[e] == 0; });
            for (const Int e : big_) {
                const std::uint64_t b = elem_bits_[e] & in_lme_;
                if (b == 0 || g_.mark(e) >= mark_flag) continue;
                const std::int64_t deg = g_.degree(e), x = deg - long_share(e);
                for (std::uint64_t b1 = b; b1 != 0; b1 &= b1 - 1)
                    slots_[std::countr_zero(b1)].met_covered += covered_pairs(x, deg);
            }
        }
        touched_.clear();
        for (std::uint64_t b = in_lme_; b != 0; b &= b - 1) settle(std::countr_zero(b));
    }

    // The rewrite of long list i of Lme (see long_rewrite). Returns false
    // when nothing is left outside Lme (i is then mass-eliminated by the
    // caller and set aside here); otherwise the list's order takes the
    // step's rotation and the lengths are set as the rewrite would leave
    // them; key is the hash sum of the kept entries.
    bool rewrite(Int i, Int me, long_rewrite& r) {
        const int s = slot_of_[i];
        slot& l = slots_[s];
        std::int64_t d = l.met_x + (l.elem_degree - l.met_degree) + l.var_weight;
        for (std::uint64_t b = in_lme_; b != 0; b &= b - 1) {
            const int t = std::countr_zero(b);
            d -= size_of(t) * (l.pairs[t] - l.met_pairs[t]);
        }
        r.deg = d;
        r.direct = l.var_weight;
        if constexpr (Fill) {
            // Over the elements no ordinary list met: sum of (deg^2 - deg) less
            // sum of (S^2 - S), S the sizes of the element's long lists in Lme.
            __int128 covered = l.elem_poly;
            for (std::uint64_t b1 = in_lme_; b1 != 0; b1 &= b1 - 1) {
                const int t = std::countr_zero(b1);
                const __int128 st = size_of(t);
                covered += st * triple(s, t, t);
                for (std::uint64_t b2 = in_lme_; b2 != 0; b2 &= b2 - 1) {
                    const int u = std::countr_zero(b2);
                    covered -= st * size_of(u) * triple(s, t, u);
                }
            }
            covered += l.met_covered - l.met_poly;
            r.covered = covered > largest<std::int64_t> ? largest<std::int64_t> : static_cast<std::int64_t>(covered);
        }
        if (d == 0) {
            in_lme_ &= ~bit(s);
            retire(s);
            return false;
        }
        rotate_first_to_back(l.elems, l.elem_count, elem_bits_, s);
        rotate_first_to_back(l.vars, l.var_count, var_bits_, s);
        l.elems.push_front(me);
        g_.elem_len(i) = static_cast<Int>(l.elem_count + 1);
        g_.node_len(i) = static_cast<Int>(l.elem_count + 1 + l.var_count);
        r.key = l.elem_ids + l.var_ids;
        return true;
    }

    // After the rewrites: the new element me (of total size elem_deg) joins
    // every long list of Lme still there.
    void element_formed(Int me, Int elem_deg) {
        const std::uint64_t b = in_lme_;
        if (b == 0) return;
        elem_bits_[me] = b;
        count_element(me, elem_deg, 1);
        new_element_ = me;
    }

    // Before the supervariable detection: a long list of Lme is written
    // back when its hash bucket holds another variable (the detection reads
    // the lists of a bucket of two or more).
    void before_detection() {
        for (std::uint64_t b = in_lme_; b != 0; b &= b - 1) {
            const int s = std::countr_zero(b);
            const Int d = slots_[s].node;
            const Int head = g_.hash_head(g_.prev_link(d));
            const Int first = head < 0 ? -head : head > 0 ? g_.prev_link(head) : 0;
            if (first != d || g_.next_link(d) != 0) write_back(s);
        }
    }

    // Variable c is merged into a (sizes still negated).
    void merged(Int a, Int c) {
        if (!any()) return;
        const Int sc = -g_.sv_size(c);
        drop_variable(c, var_bits_[c], sc);
        for (std::uint64_t b = var_bits_[a]; b != 0; b &= b - 1) slots_[std::countr_zero(b)].var_weight += sc;
        if (is_long(c)) {
            in_lme_ &= ~bit(slot_of_[c]);
            retire(slot_of_[c]);
        }
        if (is_long(a)) grown_ |= bit(slot_of_[a]);
    }

    // After the supervariable detection: the elements whose members are all
    // long lists are recorded, for the absorption of later steps.
    void after_detection() {
        if (new_element_ != 0) {
            if (outside_long(new_element_) == 0) all_long_.push_back(new_element_);
            new_element_ = 0;
        }
        for (std::uint64_t b = grown_; b != 0; b &= b - 1) {
            const slot& l = slots_[std::countr_zero(b)];
            if (l.node == 0) continue;
            for (const Int e : l.elems)
                if ((elem_bits_[e] & bit(std::countr_zero(b))) != 0 && g_.mark(e) != 0 && outside_long(e) == 0)
                    all_long_.push_back(e);
        }
        grown_ = 0;
    }

private:
    struct slot {
        Int node = 0;
        std::deque<Int> elems, vars;
        // Over the elements alive in the list: their count, degrees, numbers,
        // and per other slot the count of those in both lists; over the
        // variables alive: count, sizes, numbers.
        std::int64_t elem_count = 0, elem_degree = 0, elem_ids = 0;
        std::int64_t pairs[max_slots] = {};
        std::int64_t var_count = 0, var_weight = 0, var_ids = 0;
        // Entries gone from the sums but still in the list.
        std::vector<Int> gone_elems, gone_vars;
        // This step's elements met by ordinary lists: their outside parts,
        // their degrees, and per slot the count of those in both lists.
        std::int64_t met_x = 0, met_degree = 0;
        std::int64_t met_pairs[max_slots] = {};
        // Fill: sum of (deg^2 - deg) over the elements alive (but the large
        // ones); this step's elements met: their polynomial terms and their
        // covered pairs (with the large elements no ordinary list met).
        __int128 elem_poly = 0, met_poly = 0, met_covered = 0;
    };

    static std::uint64_t bit(int s) { return std::uint64_t{1} << s; }
    std::int64_t size_of(int s) const {
        const Int v = g_.sv_size(slots_[s].node);
        return v < 0 ? -v : v;
    }

    // The sizes of the long lists of e (of those in Lme), and the degree of
    // e less the sizes of its long lists: its ordinary part.
    std::int64_t sizes(std::uint64_t b) const {
        std::int64_t total = 0;
        for (; b != 0; b &= b - 1) total += size_of(std::countr_zero(b));
        return total;
    }
    std::int64_t long_share(Int e) const { return sizes(elem_bits_[e] & in_lme_); }
    std::int64_t outside_long(Int e) const { return g_.degree(e) - sizes(elem_bits_[e]); }

    // Fill: x (2 deg - x - 1) saturated as the kernel stores it, and its
    // polynomial form (deg^2 - deg) - (S^2 - S) with x = deg - S, exact for
    // the elements of degree up to big_degree.
    static constexpr std::int64_t big_degree = sizeof(Int) == 4 ? 46340 : 3037000499;
    bool is_big(Int e) const { return g_.degree(e) > big_degree; }
    static std::int64_t covered_pairs(std::int64_t x, std::int64_t deg) {
        const std::int64_t v = x * (2 * deg - x - 1);
        return v > largest<Int> ? largest<Int> : v;
    }
    static __int128 element_poly(std::int64_t deg, std::int64_t share) {
        const __int128 d = deg, sh = share;
        return d * d - d - (sh * sh - sh);
    }
    std::int64_t& triple(int s, int t, int u) {
        const auto k = slots_.size();
        return triples_[(static_cast<std::size_t>(s) * k + static_cast<std::size_t>(t)) * k + static_cast<std::size_t>(u)];
    }

    // Element e is absorbed (or about to be): it leaves the sums of its lists.
    void element_leaves(Int e) {
        count_element(e, g_.degree(e), -1);
        for (std::uint64_t b = elem_bits_[e]; b != 0; b &= b - 1) slots_[std::countr_zero(b)].gone_elems.push_back(e);
    }

    // Element e of degree deg enters (sign 1) or leaves (-1) the sums of its
    // lists.
    void count_element(Int e, std::int64_t deg, int sign) {
        const std::uint64_t b = elem_bits_[e];
        const bool big = Fill && deg > big_degree;
        if (Fill && big && sign > 0) big_.push_back(e);
        for (std::uint64_t b1 = b; b1 != 0; b1 &= b1 - 1) {
            const int s = std::countr_zero(b1);
            slot& l = slots_[s];
            l.elem_degree += sign * deg;
            l.elem_count += sign;
            l.elem_ids += sign * static_cast<std::int64_t>(e);
            for (std::uint64_t b2 = b; b2 != 0; b2 &= b2 - 1) {
                const int t = std::countr_zero(b2);
                l.pairs[t] += sign;
                if constexpr (Fill) {
                    if (big) continue;
                    for (std::uint64_t b3 = b; b3 != 0; b3 &= b3 - 1) triple(s, t, std::countr_zero(b3)) += sign;
                }
            }
            if constexpr (Fill) {
                if (!big) l.elem_poly += sign * element_poly(deg, 0);
            }
        }
    }

    void absorb(Int e, Int me) {
        g_.node_ptr(e) = -me;
        g_.mark(e) = 0;
        element_leaves(e);
    }

    // Variable j, of size sj, leaves the sums of the lists in b.
    void drop_variable(Int j, std::uint64_t b, std::int64_t sj) {
        for (; b != 0; b &= b - 1) {
            slot& l = slots_[std::countr_zero(b)];
            l.var_weight -= sj;
            l.var_count -= 1;
            l.var_ids -= j;
            l.gone_vars.push_back(j);
        }
    }

    // The list's rewrite drops what has left its sums.
    void settle(int s) {
        slot& l = slots_[s];
        for (const Int e : l.gone_elems) elem_bits_[e] &= ~bit(s);
        for (const Int j : l.gone_vars) var_bits_[j] &= ~bit(s);
        l.gone_elems.clear();
        l.gone_vars.clear();
    }

    // The first entry still in the list (of `live` entries) moves to the
    // back, dropped entries met on the way leave the queue, and the queue is
    // compacted when dropped entries make up most of it.
    static void rotate_first_to_back(std::deque<Int>& q, std::int64_t live, std::vector<std::uint64_t>& bits, int s) {
        while (!q.empty() && (bits[q.front()] & bit(s)) == 0) q.pop_front();
        if (q.empty()) return;
        q.push_back(q.front());
        q.pop_front();
        if (q.size() > 64 && static_cast<std::int64_t>(q.size()) > 2 * live)
            std::erase_if(q, [&](Int x) { return (bits[x] & bit(s)) == 0; });
    }

    // Writes the list of slot s into the workspace at its place: its
    // elements, then its variables, as the plain kernel holds them.
    void write_back(int s) {
        slot& l = slots_[s];
        std::erase_if(l.elems, [&](Int e) { return (elem_bits_[e] & bit(s)) == 0; });
        std::erase_if(l.vars, [&](Int j) { return (var_bits_[j] & bit(s)) == 0; });
        Int p = g_.node_ptr(l.node);
        for (const Int e : l.elems) g_.ws(p++) = e;
        for (const Int j : l.vars) g_.ws(p++) = j;
    }

    // The list is no longer kept aside: its bits go, its queues are freed.
    void retire(int s) {
        slot& l = slots_[s];
        for (const Int e : l.elems) elem_bits_[e] &= ~bit(s);
        for (const Int j : l.vars) var_bits_[j] &= ~bit(s);
        for (std::size_t o = 0; o < slots_.size(); ++o) {
            slots_[o].pairs[s] = 0;
            if constexpr (Fill) {
                for (std::size_t t = 0; t < slots_.size(); ++t) {
                    triple(static_cast<int>(o), s, static_cast<int>(t)) = 0;
                    triple(static_cast<int>(o), static_cast<int>(t), s) = 0;
                }
            }
        }
        slot_of_[l.node] = -1;
        l = slot{};
    }

    const quotient_graph<Int>& g_;
    std::vector<int> slot_of_;
    std::vector<std::uint64_t> var_bits_, elem_bits_;
    std::vector<slot> slots_;
    std::vector<Int> touched_, all_long_, big_;
    std::vector<std::int64_t> triples_;
    std::uint64_t in_lme_ = 0, grown_ = 0;
    Int new_element_ = 0;
};

}  // namespace tallix::kivrapak::detail
