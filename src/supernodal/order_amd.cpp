// Approximate minimum degree ordering (Amestoy, Davis and Duff 1996): the
// kernel for 4-byte and 8-byte work arrays and the method-1 entries.
#include <algorithm>
#include <vector>

#include "supernodal/orderings.h"
#include "supernodal/quotient_graph.h"

namespace tallix::kivrapak {
namespace {

using namespace detail;

// Each pass takes a supervariable of least approximate degree from the degree lists and makes it
// an element. It builds the element's variable list in ws, then updates the degree bounds, element
// lists and hash keys of the variables it touches. number_nodes and store_positions finish the
// result. Returns 0 or an info code, and on success pfree holds the peak workspace used.
template <index_width Int>
int amd_kernel_impl(Int n, Int iwlen, std::span<Int> node_ptr_s, Int& pfree, std::span<Int> node_len_s,
                    std::span<Int> ws_s, std::span<Int> sv_size_s, std::span<Int> elem_len_s,
                    std::span<Int> prev_link_s, Int& n_compress, std::span<Int> degree_s,
                    std::span<Int> deg_head_s, std::span<Int> next_link_s, std::span<Int> mark_s) {
    const quotient_graph<Int> g{n,
                                iwlen,
                                view(node_ptr_s),
                                view(node_len_s),
                                view(ws_s),
                                view(sv_size_s),
                                view(elem_len_s),
                                view(prev_link_s),
                                view(next_link_s),
                                view(degree_s),
                                view(mark_s),
                                view(deg_head_s)};
    // head(d) is the first variable on the list of degree d, and 0 means the list is empty.
    const auto head = view(deg_head_s);
    const auto node_ptr = g.node_ptr, node_len = g.node_len, ws = g.ws, sv_size = g.sv_size, elem_len = g.elem_len,
               prev_link = g.prev_link, degree = g.degree, mark = g.mark;

    // Initialisation: sizes 1, degrees the list lengths; isolated vertices
    // are eliminated at once in increasing order, the others pushed on the
    // degree list of their degree.
    n_compress = 0;
    // The lists already fill pfree-1 words, so a shorter workspace cannot hold the input.
    if (iwlen < pfree - 1) return info_order_overflow;
    // mark_flag starts above the initial mark 1, so no variable counts as seen in the first pass.
    // A mark of 0 flags a dead node.
    Int mark_flag = 2, min_deg = 1, n_elim = 0, max_elem_deg = 0;
    // The modulus is at least 1, so for n of 1 or 2 the hash never divides by zero and every key
    // is 1.
    const Int hash_mod = std::max<Int>(1, n - 1);
    Int ws_used = pfree - 1, ws_peak = pfree - 1;
    for (Int i = 1; i <= n; ++i) {
        // In a graph of n vertices a list length of n or more, or below 0, cannot be a degree.
        if (node_len(i) < 0 || node_len(i) >= n) return info_order_trouble;
        prev_link(i) = 0;
        head(i) = 0;
        sv_size(i) = 1;
        mark(i) = 1;
        elem_len(i) = 0;
        degree(i) = node_len(i);
    }
    for (Int i = 1; i <= n; ++i) {
        // Isolated vertices take numbers 1, 2, … in index order, stored negated in elem_len.
        // node_ptr 0 and mark 0 keep them out of later passes.
        if (degree(i) <= 0) {
            elem_len(i) = -(++n_elim);
            node_ptr(i) = 0;
            mark(i) = 0;
        } else {
            list_push(g, i, head(degree(i)));
        }
    }

    while (n_elim < n) {
        // 1. Pivot: head of the lowest non-empty degree list.
        Int d = min_deg;
        while (d <= n && head(d) <= 0) ++d;
        // Every list being empty while variables remain means the lists are inconsistent.
        if (d > n) return info_order_trouble;
        min_deg = d;
        const Int me = head(d);
        list_unlink(g, me, head(d));

        // 2. me becomes an element.
        const Int elen_me = elem_len(me);
        // The negative elem_len records me's number, the first of its supervariable. n_elim then
        // advances by its size: from 4 with size 3, me is numbered 5 and n_elim becomes 7.
        elem_len(me) = -(n_elim + 1);
        Int piv_size = sv_size(me);
        n_elim += piv_size;
        sv_size(me) = -piv_size;
        Int elem_deg = 0;

        // 3.-4. Its variable list Lme.
        Int pme1 = 0, pme2 = 0, new_mem = 0;
        // Each variable of the new list is flagged by negating its size, added to the element
        // degree, and taken off its degree list, since its degree is about to change.
        const int status = build_element(g, me, elen_me, pfree, n_compress, pme1, pme2, new_mem, [&](Int i) {
            const Int nvi = sv_size(i);
            elem_deg += nvi;
            sv_size(i) = -nvi;
            list_unlink(g, i, head(degree(i)));
        });
        if (status != 0) return status;
        // A nonzero new_mem means the list was placed in fresh space at the end of ws, which
        // counts toward the peak.
        if (new_mem != 0) {
            ws_used += new_mem;
            ws_peak = std::max(ws_peak, ws_used);
        }
        degree(me) = elem_deg;
        node_ptr(me) = pme1;
        node_len(me) = pme2 - pme1 + 1;

        // 5.-6. |Le \ Lme| for every element adjacent to Lme, relative to mark_flag.
        mark_guard(g, mark_flag, n);
        for (Int pme = pme1; pme <= pme2; ++pme) {
            const Int i = ws(pme);
            const Int eln = elem_len(i);
            if (eln <= 0) continue;
            const Int nvi = -sv_size(i);
            for (Int p = node_ptr(i); p < node_ptr(i) + eln; ++p) {
                const Int e = ws(p);
                if (mark(e) >= mark_flag) mark(e) -= nvi;
                else if (mark(e) != 0) mark(e) = degree(e) + mark_flag - nvi;
            }
        }

        // 7. Approximate degrees, aggressive absorption, mass elimination, hash keys.
        for (Int pme = pme1; pme <= pme2; ++pme) {
            const Int i = ws(pme);
            const Int p1 = node_ptr(i);
            const Int p2 = p1 + elem_len(i) - 1;
            Int pn = p1;
            std::int64_t hash = 0;
            Int deg = 0;
            for (Int p = p1; p <= p2; ++p) {
                const Int e = ws(p);
                // A positive dext adds to the degree bound. Zero means Le lies inside Lme, so e is
                // absorbed into me. A negative dext is a dead element, which is dropped from the
                // list.
                const Int dext = mark(e) - mark_flag;
                if (dext > 0) {
                    deg += dext;
                    ws(pn++) = e;
                    hash += e;
                } else if (dext == 0) {
                    node_ptr(e) = -me;
                    mark(e) = 0;
                }
            }
            const Int p3 = pn;
            const Int p4 = p1 + node_len(i);
            // Only variables with positive size are kept, which excludes Lme members (negated) and
            // absorbed ones (0). They are compacted behind the kept elements.
            for (Int p = p2 + 1; p < p4; ++p) {
                const Int j = ws(p);
                const Int nvj = sv_size(j);
                if (nvj > 0) {
                    deg += nvj;
                    ws(pn++) = j;
                    hash += j;
                }
            }
            // A variable adjacent to nothing but me is eliminated together with the pivot: its
            // size moves from the element degree to the pivot size.
            if (deg == 0) {
                node_ptr(i) = -me;
                const Int nvi = -sv_size(i);
                elem_deg -= nvi;
                piv_size += nvi;
                n_elim += nvi;
                sv_size(i) = 0;
                elem_len(i) = 0;
            } else {
                // The bound only shrinks. elem_len counts the kept elements plus me, which
                // put_element_first places at the front. The key is the index sum mod hash_mod
                // plus 1: a sum of 17 with n = 10 gives 9.
                degree(i) = std::min(degree(i), deg);
                elem_len(i) = p3 - p1 + 1;
                put_element_first(g, i, me, p1, p3, pn);
                hash_insert(g, i, static_cast<Int>(hash % hash_mod) + 1);
            }
        }

        // 8.
        degree(me) = elem_deg;
        // Marks set in this pass stay below degree + flag, and every element degree is at most
        // max_elem_deg. Raising the flag by it makes the next pass treat all of them as unseen.
        max_elem_deg = std::max(max_elem_deg, elem_deg);
        mark_flag += max_elem_deg;
        mark_guard(g, mark_flag, n);

        // 9. Supervariables.
        detect_supervariables(g, pme1, pme2, mark_flag, [](Int) { return true; }, [](Int, Int) {});

        // 10. Final degrees and the element's final list.
        const Int n_left = n - n_elim;
        Int p = pme1;
        for (Int pme = pme1; pme <= pme2; ++pme) {
            const Int i = ws(pme);
            const Int s = -sv_size(i);
            if (s <= 0) continue;
            sv_size(i) = s;
            // The new degree is the smaller of the old bound plus the element's other variables,
            // and the variables left outside i. With degree 6, element degree 5, size 2 and 8 left
            // this is min(9, 6) = 6.
            const Int dnew = std::min<Int>(degree(i) + elem_deg - s, n_left - s);
            list_push(g, i, head(dnew));
            min_deg = std::min(min_deg, dnew);
            degree(i) = dnew;
            ws(p++) = i;
        }

        // 11.
        sv_size(me) = piv_size + elem_deg;
        node_len(me) = p - pme1;
        // An element with no variables left is dead.
        if (node_len(me) == 0) {
            node_ptr(me) = 0;
            mark(me) = 0;
        }
        // When Lme sits at the end of ws, the free space restarts just past its compacted list.
        if (new_mem != 0) {
            pfree = p;
            ws_used = ws_used - new_mem + node_len(me);
        }
    }

    if (const int status = number_nodes(g); status != 0) return status;
    store_positions(g);
    // The caller gets the peak words used, not the final free slot.
    pfree = ws_peak;
    return 0;
}

// Method-1 entry for either width: the graph's own pointer array serves as
// node_ptr and comes back holding the assembly tree.
template <index_width Int>
int amd_order_impl(std::int32_t n, std::span<Int> graph_ptr, std::span<const std::int32_t> graph_adj,
                   std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    // A negative n returns 0 without writing perm or iperm.
    if (n < 0) return 0;
    // Free space starts at the slot after the adjacency lists.
    Int pfree = graph_ptr[n];
    Int iwlen = 0;
    if (!workspace_length<Int>(pfree, n, iwlen)) return info_order_overflow;
    const auto nn = static_cast<std::size_t>(n);
    const scratch<Int> ws(static_cast<std::size_t>(iwlen)), node_len(nn), sv_size(nn), degree(nn), deg_head(nn),
        next_link(nn), mark(nn);
    load_graph<Int, Int>(n, graph_ptr, graph_adj, node_len, ws);
    Int n_compress = 0;
    int status = 0;
    // For 4-byte Int, iperm and perm serve directly as elem_len and prev_link, and the kernel
    // writes into them. For 8-byte Int, scratch arrays are used and narrowed to 32 bits
    // afterwards.
    if constexpr (sizeof(Int) == sizeof(std::int32_t)) {
        status = amd_kernel_impl<Int>(n, iwlen, graph_ptr, pfree, node_len, ws, sv_size, iperm, perm, n_compress,
                                      degree, deg_head, next_link, mark);
    } else {
        const scratch<Int> elem_len(nn), prev_link(nn);
        status = amd_kernel_impl<Int>(n, iwlen, graph_ptr, pfree, node_len, ws, sv_size, elem_len, prev_link,
                                      n_compress, degree, deg_head, next_link, mark);
        for (std::size_t k = 0; k < nn; ++k) {
            perm[k] = static_cast<std::int32_t>(prev_link[k]);
            iperm[k] = static_cast<std::int32_t>(elem_len[k]);
        }
    }
    return status;
}

}  // namespace

int amd_kernel(std::int32_t n, std::int32_t iwlen, std::span<std::int32_t> node_ptr, std::int32_t& pfree,
               std::span<std::int32_t> node_len, std::span<std::int32_t> ws, std::span<std::int32_t> sv_size,
               std::span<std::int32_t> elem_len, std::span<std::int32_t> prev_link, std::int32_t& n_compress,
               std::span<std::int32_t> degree, std::span<std::int32_t> deg_head,
               std::span<std::int32_t> next_link, std::span<std::int32_t> mark) {
    return amd_kernel_impl<std::int32_t>(n, iwlen, node_ptr, pfree, node_len, ws, sv_size, elem_len, prev_link,
                                         n_compress, degree, deg_head, next_link, mark);
}

int amd_kernel8(std::int64_t n, std::int64_t iwlen, std::span<std::int64_t> node_ptr, std::int64_t& pfree,
                std::span<std::int64_t> node_len, std::span<std::int64_t> ws, std::span<std::int64_t> sv_size,
                std::span<std::int64_t> elem_len, std::span<std::int64_t> prev_link, std::int64_t& n_compress,
                std::span<std::int64_t> degree, std::span<std::int64_t> deg_head,
                std::span<std::int64_t> next_link, std::span<std::int64_t> mark) {
    return amd_kernel_impl<std::int64_t>(n, iwlen, node_ptr, pfree, node_len, ws, sv_size, elem_len, prev_link,
                                         n_compress, degree, deg_head, next_link, mark);
}

int amd_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
              std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return amd_order_impl<std::int32_t>(n, xadj, adj, perm, iperm);
}

// Takes 64-bit pointers but 32-bit adjacency and outputs.
int amd_order8(std::int32_t n, std::span<std::int64_t> graph_ptr, std::span<const std::int32_t> graph_adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return amd_order_impl<std::int64_t>(n, graph_ptr, graph_adj, perm, iperm);
}

}  // namespace tallix::kivrapak
