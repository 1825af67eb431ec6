// The quotient-graph machinery shared by the approximate minimum degree,
// quasi-dense minimum degree and approximate minimum fill kernels
// (Amestoy, Davis and Duff 1996): the arrays of variables and elements in
// one integer workspace, linked priority lists, forming a new element with
// in-place compression of the workspace, supervariable detection by hash
// buckets, the mark guard and the final numbering.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "supernodal/ordering/ordering_detail.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak::detail {

// The kernels' arrays, all of the kernel's integer width, viewed 1-based.
// `hash_head`(key) is the list head that doubles as hash bucket `key`.
template <index_width Int>
struct quotient_graph {
    Int n = 0;
    Int iwlen = 0;
    one_based<Int> node_ptr, node_len, ws, sv_size, elem_len, prev_link, next_link, degree, mark, hash_head;
};

// The workspace of n nodes viewed 1-based; hash_head is the list head
// array as the kernel indexes it.
template <index_width Int>
quotient_graph<Int> make_quotient_graph(Int n, const ordering_workspace<Int>& w, one_based<Int> hash_head) {
    return {n,
            w.iwlen,
            view(w.node_ptr),
            view(w.node_len),
            view(w.ws),
            view(w.sv_size),
            view(w.elem_len),
            view(w.prev_link),
            view(w.next_link),
            view(w.degree),
            view(w.mark),
            hash_head};
}

// Doubly linked lists through next_link/prev_link; `head` is the list's
// head slot. A list is last in, first out.
template <index_width Int>
void list_push(const quotient_graph<Int>& g, Int i, Int& head) {
    const Int first = head;
    if (first != 0) g.prev_link(first) = i;
    g.next_link(i) = first;
    g.prev_link(i) = 0;
    head = i;
}

template <index_width Int>
void list_unlink(const quotient_graph<Int>& g, Int i, Int& head) {
    const Int before = g.prev_link(i), after = g.next_link(i);
    if (after != 0) g.prev_link(after) = before;
    if (before != 0) g.next_link(before) = after;
    else head = after;
}

// Puts variable i into hash bucket `key`. An empty list slot holds the
// bucket as -first; a list whose head is b keeps the bucket's first
// variable in prev_link(b). prev_link(i) remembers the key.
template <index_width Int>
void hash_insert(const quotient_graph<Int>& g, Int i, Int key) {
    Int& slot = g.hash_head(key);
    if (slot <= 0) {
        g.next_link(i) = -slot;
        slot = -i;
    } else {
        g.next_link(i) = g.prev_link(slot);
        g.prev_link(slot) = i;
    }
    g.prev_link(i) = key;
}

// Resets the marks before mark_flag + k could leave the integer range.
template <index_width Int>
void mark_guard(const quotient_graph<Int>& g, Int& mark_flag, Int k) {
    if (mark_flag <= largest<Int> - k) return;
    for (Int x = 1; x <= g.n; ++x) {
        if (g.mark(x) != 0) g.mark(x) = 1;
    }
    mark_flag = 2;
}

// Rewritten variable list of i in p1..pn-1, elements in p1..p3-1: moves the
// first variable to the end and the first element behind the elements, and
// puts the new element me first.
template <index_width Int>
void put_element_first(const quotient_graph<Int>& g, Int i, Int me, Int p1, Int p3, Int pn) {
    g.ws(pn) = g.ws(p3);
    g.ws(p3) = g.ws(p1);
    g.ws(p1) = me;
    g.node_len(i) = pn - p1 + 1;
}

// Compacts the workspace in place: every live list (node_ptr > 0) moves to
// the front in storage order with its entries in order, then the partly
// formed element pme1..pfree-1 follows; pme1 and pfree take their new
// values. The first entry of each list is parked in node_ptr and replaced
// by -j, so that the sweep recognises where list j starts.
template <index_width Int>
void compress_workspace(const quotient_graph<Int>& g, Int& pme1, Int& pfree) {
    for (Int j = 1; j <= g.n; ++j) {
        const Int pn = g.node_ptr(j);
        if (pn > 0) {
            g.node_ptr(j) = g.ws(pn);
            g.ws(pn) = -j;
        }
    }
    Int src = 1, dst = 1;
    const Int end = pme1 - 1;
    while (src <= end) {
        const Int j = -g.ws(src);
        ++src;
        if (j <= 0) continue;
        g.ws(dst) = g.node_ptr(j);
        g.node_ptr(j) = dst;
        ++dst;
        const Int rest = g.node_len(j) - 1;
        for (Int k = 0; k < rest; ++k) g.ws(dst++) = g.ws(src++);
    }
    const Int start = dst;
    for (Int p = pme1; p < pfree; ++p) g.ws(dst++) = g.ws(p);
    pme1 = start;
    pfree = dst;
}

// Workspace the lists would occupy if no space were ever reclaimed, and its
// largest value so far; both start at pfree - 1.
template <index_width Int>
struct workspace_use {
    Int used = 0;
    Int peak = 0;
};

// The element of one pivot step: the pivot me, its element count before
// it became an element, its size with the variables mass-eliminated with
// it, the total size of its variables, and where its variable list Lme
// lies (pme1..pme2; new_mem positions taken from free space).
template <index_width Int>
struct pivot_element {
    Int me = 0, elen_me = 0, piv_size = 0, elem_deg = 0;
    Int pme1 = 0, pme2 = 0, new_mem = 0;
};

// Eliminates variable i at once, before any pivot step (no neighbours).
template <index_width Int>
void eliminate_isolated(const quotient_graph<Int>& g, Int i, Int& n_elim) {
    n_elim += g.sv_size(i);
    g.elem_len(i) = -n_elim;
    g.node_ptr(i) = 0;
    g.mark(i) = 0;
}

// Builds the variable list Lme of the new element me into el. Each
// principal variable reached (sv_size > 0) is taken once: its size counts
// into elem_deg and is negated, and take(i, size) does the kernel's own
// bookkeeping. Without adjacent elements the list is compacted in me's
// own list; otherwise it is formed in free space from the variables of
// me's elements (absorbed into me) and then me's own ones, compressing the
// workspace when it is full (after before_compress(), which puts every list
// kept aside back in place). Returns 0, or info_order_overflow when a
// compression leaves no room.
template <index_width Int, class Take, class BeforeCompress>
int build_element(const quotient_graph<Int>& g, pivot_element<Int>& el, Int& pfree, Int& n_compress, Take&& take,
                  BeforeCompress&& before_compress) {
    const Int me = el.me, elen_me = el.elen_me;
    auto take_variable = [&](Int i) {
        const Int nvi = g.sv_size(i);
        el.elem_deg += nvi;
        g.sv_size(i) = -nvi;
        take(i, nvi);
    };
    if (elen_me == 0) {
        el.pme1 = g.node_ptr(me);
        Int pme2 = el.pme1 - 1;
        const Int end = el.pme1 + g.node_len(me);
        for (Int p = el.pme1; p < end; ++p) {
            const Int i = g.ws(p);
            if (g.sv_size(i) <= 0) continue;
            take_variable(i);
            g.ws(++pme2) = i;
        }
        el.pme2 = pme2;
        el.new_mem = 0;
        return 0;
    }
    Int p = g.node_ptr(me);
    Int pme1 = pfree;
    const Int me_len0 = g.node_len(me);
    const Int own_len = me_len0 - elen_me;
    for (Int knt1 = 1; knt1 <= elen_me + 1; ++knt1) {
        Int e, pj, ln;
        if (knt1 > elen_me) {
            e = me;
            pj = p;
            ln = own_len;
        } else {
            e = g.ws(p++);
            pj = g.node_ptr(e);
            ln = g.node_len(e);
        }
        for (Int knt2 = 1; knt2 <= ln; ++knt2) {
            const Int i = g.ws(pj++);
            if (g.sv_size(i) <= 0) continue;
            if (pfree > g.iwlen) {
                g.node_ptr(me) = p;
                g.node_len(me) = me_len0 - knt1;
                if (g.node_len(me) == 0) g.node_ptr(me) = 0;
                g.node_ptr(e) = pj;
                g.node_len(e) = ln - knt2;
                if (g.node_len(e) == 0) g.node_ptr(e) = 0;
                ++n_compress;
                before_compress();
                compress_workspace(g, pme1, pfree);
                if (pfree > g.iwlen) return info_order_overflow;
                p = g.node_ptr(me);
                pj = g.node_ptr(e);
            }
            g.ws(pfree++) = i;
            take_variable(i);
        }
        if (e != me) {
            g.node_ptr(e) = -me;
            g.mark(e) = 0;
        }
    }
    el.pme1 = pme1;
    el.new_mem = pfree - pme1;
    el.pme2 = pfree - 1;
    return 0;
}

// Turns the pivot me into an element and forms its variable list: me takes
// the next elimination position, its size counts as eliminated, and Lme is
// built (build_element) and accounted in the workspace use. On return
// degree(me) is the total size of Lme and node_ptr/node_len describe it.
template <index_width Int, class Take, class BeforeCompress = decltype([] {})>
int form_element(const quotient_graph<Int>& g, Int me, Int& n_elim, Int& pfree, Int& n_compress,
                 workspace_use<Int>& use, pivot_element<Int>& el, Take&& take,
                 BeforeCompress&& before_compress = {}) {
    el = pivot_element<Int>{};
    el.me = me;
    el.elen_me = g.elem_len(me);
    el.piv_size = g.sv_size(me);
    g.elem_len(me) = -(n_elim + 1);
    g.sv_size(me) = -el.piv_size;
    n_elim += el.piv_size;
    if (const int status = build_element(g, el, pfree, n_compress, take, before_compress); status != 0)
        return status;
    if (el.new_mem != 0) {
        use.used += el.new_mem;
        use.peak = std::max(use.peak, use.used);
    }
    g.degree(me) = el.elem_deg;
    g.node_ptr(me) = el.pme1;
    g.node_len(me) = el.pme2 - el.pme1 + 1;
    return 0;
}

// For every element e adjacent to a variable of Lme chosen by select(i),
// mark(e) - mark_flag becomes the part of e outside Lme: an element first
// met in this step starts from base(e) (its size, as the kernel counts
// it), and every variable of Lme adjacent to it takes its size off.
template <index_width Int, class Select, class Base>
void count_outside_parts(const quotient_graph<Int>& g, const pivot_element<Int>& el, Int& mark_flag,
                         Select&& select, Base&& base) {
    mark_guard(g, mark_flag, g.n);
    for (Int pme = el.pme1; pme <= el.pme2; ++pme) {
        const Int i = g.ws(pme);
        const Int eln = g.elem_len(i);
        if (eln <= 0 || !select(i)) continue;
        const Int s = -g.sv_size(i);
        const Int p1 = g.node_ptr(i);
        for (Int p = p1; p < p1 + eln; ++p) {
            const Int e = g.ws(p);
            if (g.mark(e) >= mark_flag) g.mark(e) -= s;
            else if (g.mark(e) != 0) g.mark(e) = base(e) + mark_flag - s;
        }
    }
}

// Variable i of Lme with its list rewritten in place: elements in
// p1..p3-1, variables in p3..pn-1; hash is the sum of their numbers.
template <index_width Int>
struct rewritten_list {
    Int p1 = 0, p3 = 0, pn = 0;
    std::int64_t hash = 0;
};

// Rewrites the list of variable i of Lme, dropping what no longer counts.
// An element e with a part x = mark(e) - mark_flag outside Lme stays when
// x > 0 and is handed to on_element(e, x); an element with x = 0 is
// absorbed into me when absorb_covered holds, and otherwise stays with
// on_element(e, 0); an element absorbed earlier (x < 0) is dropped. A
// principal variable outside Lme stays and is handed to on_variable(j).
template <index_width Int, class OnElement, class OnVariable>
rewritten_list<Int> rewrite_variable_list(const quotient_graph<Int>& g, Int i, Int me, Int mark_flag,
                                          bool absorb_covered, OnElement&& on_element,
                                          OnVariable&& on_variable) {
    rewritten_list<Int> r;
    r.p1 = g.node_ptr(i);
    const Int p2 = r.p1 + g.elem_len(i) - 1;
    Int pn = r.p1;
    for (Int p = r.p1; p <= p2; ++p) {
        const Int e = g.ws(p);
        const Int x = g.mark(e) - mark_flag;
        if (x < 0) continue;
        if (x == 0 && absorb_covered) {
            g.node_ptr(e) = -me;
            g.mark(e) = 0;
            continue;
        }
        on_element(e, x);
        g.ws(pn++) = e;
        r.hash += e;
    }
    r.p3 = pn;
    const Int p4 = r.p1 + g.node_len(i);
    for (Int p = p2 + 1; p < p4; ++p) {
        const Int j = g.ws(p);
        if (g.sv_size(j) <= 0) continue;
        on_variable(j);
        g.ws(pn++) = j;
        r.hash += j;
    }
    r.pn = pn;
    return r;
}

// Variable i of Lme left without anything outside the element: it is
// eliminated together with the pivot.
template <index_width Int>
void mass_eliminate(const quotient_graph<Int>& g, pivot_element<Int>& el, Int i, Int& n_elim) {
    g.node_ptr(i) = -el.me;
    const Int s = -g.sv_size(i);
    el.elem_deg -= s;
    el.piv_size += s;
    n_elim += s;
    g.sv_size(i) = 0;
    g.elem_len(i) = 0;
}

// Variable i of Lme that stays: its kept elements and the new element me
// head its list, and it enters the hash bucket of its list's sum.
template <index_width Int>
void relink_variable(const quotient_graph<Int>& g, Int i, Int me, const rewritten_list<Int>& r, Int hash_mod) {
    g.elem_len(i) = r.p3 - r.p1 + 1;
    put_element_first(g, i, me, r.p1, r.p3, r.pn);
    hash_insert(g, i, static_cast<Int>(r.hash % hash_mod) + 1);
}

// After the degree update: the element's degree is the size of Lme, and the
// mark value moves past every count of this step.
template <index_width Int>
void advance_mark_flag(const quotient_graph<Int>& g, const pivot_element<Int>& el, Int& max_elem_deg,
                       Int& mark_flag) {
    g.degree(el.me) = el.elem_deg;
    max_elem_deg = std::max(max_elem_deg, el.elem_deg);
    mark_flag += max_elem_deg;
    mark_guard(g, mark_flag, g.n);
}

// Walks the variables of Lme still principal (negative size) in order,
// restores their sizes, compacts them to the front of the element's list
// and hands each to place(i, size). Returns the position after the list.
template <index_width Int, class Place>
Int restore_element_variables(const quotient_graph<Int>& g, const pivot_element<Int>& el, Place&& place) {
    Int p = el.pme1;
    for (Int pme = el.pme1; pme <= el.pme2; ++pme) {
        const Int i = g.ws(pme);
        const Int s = -g.sv_size(i);
        if (s <= 0) continue;
        g.sv_size(i) = s;
        g.ws(p++) = i;
        place(i, s);
    }
    return p;
}

// Closes the element: its front size, the length of its final list (ending
// before `end`), and the free space given back when it was formed there.
template <index_width Int>
void finish_element(const quotient_graph<Int>& g, const pivot_element<Int>& el, Int end, Int& pfree,
                    workspace_use<Int>& use) {
    const Int me = el.me;
    g.sv_size(me) = el.piv_size + el.elem_deg;
    g.node_len(me) = end - el.pme1;
    if (g.node_len(me) == 0) {
        g.node_ptr(me) = 0;
        g.mark(me) = 0;
    }
    if (el.new_mem != 0) {
        pfree = end;
        use.used += g.node_len(me) - el.new_mem;
    }
}

// Supervariable detection over the new element's variables pme1..pme2
// chosen by select(i) (still negative sizes): each hash bucket is emptied
// and walked; a later variable with the same list length, element count
// and entries after the first (me) as an earlier one is absorbed into it.
// on_merge(a, c) runs before c is absorbed into a.
template <index_width Int, class Select, class OnMerge>
void detect_supervariables(const quotient_graph<Int>& g, Int pme1, Int pme2, Int& mark_flag, Select&& select,
                           OnMerge&& on_merge) {
    for (Int pme = pme1; pme <= pme2; ++pme) {
        const Int i = g.ws(pme);
        if (g.sv_size(i) >= 0 || !select(i)) continue;
        Int& slot = g.hash_head(g.prev_link(i));
        Int a = 0;
        if (slot < 0) {
            a = -slot;
            slot = 0;
        } else if (slot > 0) {
            a = g.prev_link(slot);
            g.prev_link(slot) = 0;
        }
        while (a != 0 && g.next_link(a) != 0) {
            const Int ln = g.node_len(a), eln = g.elem_len(a);
            const Int pa = g.node_ptr(a);
            for (Int p = pa + 1; p < pa + ln; ++p) g.mark(g.ws(p)) = mark_flag;
            Int last = a;
            Int c = g.next_link(a);
            while (c != 0) {
                bool same = g.node_len(c) == ln && g.elem_len(c) == eln;
                const Int pc = g.node_ptr(c);
                for (Int p = pc + 1; same && p < pc + ln; ++p) same = g.mark(g.ws(p)) == mark_flag;
                if (same) {
                    on_merge(a, c);
                    g.node_ptr(c) = -a;
                    g.sv_size(a) += g.sv_size(c);
                    g.sv_size(c) = 0;
                    g.elem_len(c) = 0;
                    c = g.next_link(c);
                    g.next_link(last) = c;
                } else {
                    last = c;
                    c = g.next_link(c);
                }
            }
            ++mark_flag;
            a = g.next_link(a);
        }
    }
}

// Final numbering. Every variable absorbed into a supervariable or
// mass-eliminated (elem_len 0) follows node_ptr to the element that took
// it; the variables on the path take the positions from the element's
// first one upward, the element itself the next. Then elem_len(i) is the
// position of i and prev_link(k) the node in position k. Returns 0, or
// info_order_trouble when a path does not end in an element.
template <index_width Int>
int number_nodes(const quotient_graph<Int>& g) {
    for (Int i = 1; i <= g.n; ++i) {
        if (g.elem_len(i) != 0) continue;
        Int j = -g.node_ptr(i);
        while (j >= 1 && j <= g.n && g.elem_len(j) >= 0) j = -g.node_ptr(j);
        if (j < 1 || j > g.n) return info_order_trouble;
        const Int e = j;
        Int k = -g.elem_len(e);
        j = i;
        while (g.elem_len(j) >= 0) {
            const Int next = -g.node_ptr(j);
            g.node_ptr(j) = -e;
            if (g.elem_len(j) == 0) g.elem_len(j) = k++;
            j = next;
        }
        g.elem_len(e) = -k;
    }
    return 0;
}

// Positions 1..n: elem_len(i) = |elem_len(i)| and prev_link(position) = i.
template <index_width Int>
void store_positions(const quotient_graph<Int>& g) {
    for (Int i = 1; i <= g.n; ++i) {
        const Int k = g.elem_len(i) < 0 ? -g.elem_len(i) : g.elem_len(i);
        g.elem_len(i) = k;
        g.prev_link(k) = i;
    }
}

// Positions up to total > n (a graph of supervariables with given sizes):
// positions up to n are gathered in prev_link, larger ones in degree at
// position - n, then both are compacted in position order into
// prev_link(1..n) and elem_len(i) receives the compacted position.
// Returns info_order_overflow when total exceeds 2n.
template <index_width Int>
int store_compacted_positions(const quotient_graph<Int>& g, Int total) {
    if (total - g.n > g.n) return info_order_overflow;
    for (Int k = 1; k <= g.n; ++k) g.prev_link(k) = 0;
    for (Int k = 1; k <= total - g.n; ++k) g.degree(k) = 0;
    for (Int i = 1; i <= g.n; ++i) {
        const Int k = g.elem_len(i) < 0 ? -g.elem_len(i) : g.elem_len(i);
        if (k <= g.n) g.prev_link(k) = i;
        else g.degree(k - g.n) = i;
    }
    Int out = 0;
    for (Int k = 1; k <= total; ++k) {
        const Int i = k <= g.n ? g.prev_link(k) : g.degree(k - g.n);
        if (i == 0) continue;
        g.prev_link(++out) = i;
        g.elem_len(i) = out;
    }
    return 0;
}

// The numbering that closes every kernel: positions from the assembly
// tree (number_nodes), stored as pairs of inverse permutations, and pfree
// set to the peak workspace use.
template <index_width Int>
int number_and_close(const quotient_graph<Int>& g, bool sizes_given, Int total, Int& pfree,
                     const workspace_use<Int>& use) {
    if (const int status = number_nodes(g); status != 0) return status;
    if (sizes_given && total > g.n) {
        if (const int status = store_compacted_positions(g, total); status != 0) return status;
    } else {
        store_positions(g);
    }
    pfree = use.peak;
    return 0;
}

// Workspace length of the entries: max(trunc(1.25 pfree), pfree + 2 n),
// the product in double precision. False when it does not fit Int.
template <index_width Int>
bool workspace_length(std::int64_t pfree, std::int64_t n, Int& iwlen) {
    const auto scaled = static_cast<std::int64_t>(std::trunc(1.25 * static_cast<double>(pfree)));
    const std::int64_t length = std::max(scaled, pfree + 2 * n);
    if (length > largest<Int>) return false;
    iwlen = static_cast<Int>(length);
    return true;
}

// Kernel input from an ordering graph: node_len(i) = ptr(i+1) - ptr(i) and
// the lists copied into ws(1..ptr(n+1)-1).
template <index_width Int, class PtrInt>
void load_graph(std::int32_t n, std::span<const PtrInt> ptr, std::span<const std::int32_t> adj,
                std::span<Int> node_len, std::span<Int> ws) {
    for (std::int32_t i = 0; i < n; ++i) node_len[i] = static_cast<Int>(ptr[i + 1] - ptr[i]);
    const auto used = static_cast<std::size_t>(ptr[n] - 1);
    for (std::size_t p = 0; p < used; ++p) ws[p] = adj[p];
}

// Method entry shared by the minimum degree and fill kernels: sizes the
// workspace (max(trunc(1.25 pfree), pfree + 2n)), loads the graph into it
// (its pointer array serving as node_ptr, unit sizes: sv_size(1) = -1) and
// runs kernel(workspace); perm takes prev_link and iperm elem_len (used in
// place with 4-byte work arrays, narrowed from 8-byte ones). Nothing
// happens for n < 1. Returns the kernel's status, or info_order_overflow
// when the workspace length does not fit the width.
template <index_width Int, class Kernel>
int run_ordering_kernel(std::int32_t n, std::span<Int> xadj, std::span<const std::int32_t> adj,
                        std::span<std::int32_t> perm, std::span<std::int32_t> iperm, Kernel&& kernel) {
    if (n < 1) return 0;
    ordering_workspace<Int> a;
    a.pfree = xadj[static_cast<std::size_t>(n)];
    if (!workspace_length<Int>(a.pfree, n, a.iwlen)) return info_order_overflow;
    const auto nn = static_cast<std::size_t>(n);
    const scratch<Int> ws(static_cast<std::size_t>(a.iwlen)), node_len(nn), sv_size(nn), degree(nn), next_link(nn),
        mark(nn);
    load_graph<Int, Int>(n, xadj, adj, node_len, ws);
    sv_size[0] = -1;
    a.node_ptr = xadj;
    a.node_len = node_len;
    a.ws = ws;
    a.sv_size = sv_size;
    a.degree = degree;
    a.next_link = next_link;
    a.mark = mark;
    if constexpr (sizeof(Int) == sizeof(std::int32_t)) {
        a.elem_len = iperm;
        a.prev_link = perm;
        return kernel(a);
    } else {
        const scratch<Int> elem_len(nn), prev_link(nn);
        a.elem_len = elem_len;
        a.prev_link = prev_link;
        const int status = kernel(a);
        for (std::size_t k = 0; k < nn; ++k) {
            perm[k] = static_cast<std::int32_t>(prev_link[k]);
            iperm[k] = static_cast<std::int32_t>(elem_len[k]);
        }
        return status;
    }
}

}  // namespace tallix::kivrapak::detail
