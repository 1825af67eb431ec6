// Approximate minimum degree ordering (Amestoy, Davis and Duff 1996): the
// kernel for 4-byte and 8-byte work arrays and the method-1 entries.
#include <algorithm>

#include "supernodal/ordering/long_lists.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/ordering/quotient_graph.h"

namespace tallix::kivrapak {
namespace {

using namespace detail;

template <index_width Int>
int amd_kernel_impl(Int n, ordering_workspace<Int>& w, std::span<Int> deg_head_s) {
    const Int iwlen = w.iwlen;
    Int& pfree = w.pfree;
    Int& n_compress = w.n_compress;
    const auto g = make_quotient_graph<Int>(n, w, view(deg_head_s));
    const auto head = view(deg_head_s);
    const auto node_len = g.node_len, ws = g.ws, sv_size = g.sv_size, elem_len = g.elem_len,
               prev_link = g.prev_link, degree = g.degree, mark = g.mark;

    // Initialisation: sizes 1, degrees the list lengths; isolated vertices
    // are eliminated at once in increasing order, the others pushed on the
    // degree list of their degree.
    n_compress = 0;
    if (iwlen < pfree - 1) return info_order_overflow;
    Int mark_flag = 2, min_deg = 1, n_elim = 0, max_elem_deg = 0;
    const Int hash_mod = std::max<Int>(1, n - 1);
    workspace_use<Int> use{pfree - 1, pfree - 1};
    for (Int i = 1; i <= n; ++i) {
        if (node_len(i) < 0 || node_len(i) >= n) return info_order_trouble;
        prev_link(i) = 0;
        head(i) = 0;
        sv_size(i) = 1;
        mark(i) = 1;
        elem_len(i) = 0;
        degree(i) = node_len(i);
    }
    for (Int i = 1; i <= n; ++i) {
        if (degree(i) <= 0) eliminate_isolated(g, i, n_elim);
        else list_push(g, i, head(degree(i)));
    }

    long_lists<Int> longs(g, w.long_list, [](Int) { return true; });
    pivot_element<Int> el;
    while (n_elim < n) {
        // Pivot: head of the lowest non-empty degree list.
        Int d = min_deg;
        while (d <= n && head(d) <= 0) ++d;
        if (d > n) return info_order_trouble;
        min_deg = d;
        const Int me = head(d);
        list_unlink(g, me, head(d));

        // me becomes an element with the variable list Lme.
        longs.pivot_chosen(me);
        const int status = form_element(
            g, me, n_elim, pfree, n_compress, use, el, [&](Int i, Int) { list_unlink(g, i, head(degree(i))); },
            [&] { longs.write_back_all(); });
        if (status != 0) return status;

        // |Le \ Lme| for every element adjacent to Lme, relative to mark_flag
        // (the long lists' share added by longs).
        count_outside_parts(g, el, mark_flag, [&](Int i) { return !longs.is_long(i); }, [&](Int e) {
            longs.first_met(e);
            return degree(e);
        });
        longs.after_count(el, mark_flag);

        // Approximate degrees, aggressive absorption, mass elimination, hash keys.
        for (Int pme = el.pme1; pme <= el.pme2; ++pme) {
            const Int i = ws(pme);
            Int deg = 0;
            long_rewrite lr;
            rewritten_list<Int> r;
            const bool kept_aside = longs.is_long(i);
            if (kept_aside) {
                if (longs.rewrite(i, me, lr)) deg = static_cast<Int>(lr.deg);
            } else {
                r = rewrite_variable_list(
                    g, i, me, mark_flag, true, [&](Int, Int x) { deg += x; }, [&](Int j) { deg += sv_size(j); });
            }
            if (deg == 0) {
                mass_eliminate(g, el, i, n_elim);
                continue;
            }
            degree(i) = std::min(degree(i), deg);
            if (kept_aside) hash_insert(g, i, static_cast<Int>(lr.key % hash_mod) + 1);
            else relink_variable(g, i, me, r, hash_mod);
        }
        longs.element_formed(me, el.elem_deg);
        advance_mark_flag(g, el, max_elem_deg, mark_flag);

        // Supervariables.
        longs.before_detection();
        detect_supervariables(g, el.pme1, el.pme2, mark_flag, [](Int) { return true; },
                              [&](Int a, Int c) { longs.merged(a, c); });
        longs.after_detection();

        // Final degrees and the element's final list.
        const Int n_left = n - n_elim;
        const Int end = restore_element_variables(g, el, [&](Int i, Int s) {
            const Int dnew = std::min<Int>(degree(i) + el.elem_deg - s, n_left - s);
            list_push(g, i, head(dnew));
            min_deg = std::min(min_deg, dnew);
            degree(i) = dnew;
        });
        finish_element(g, el, end, pfree, use);
    }
    return number_and_close(g, false, n, pfree, use);
}

// Method-1 entry for either width: the graph's own pointer array serves as
// node_ptr and comes back holding the assembly tree.
template <index_width Int>
int amd_order_impl(std::int32_t n, std::span<Int> xadj, std::span<const std::int32_t> adj,
                   std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return run_ordering_kernel<Int>(n, xadj, adj, perm, iperm, [n](ordering_workspace<Int>& w) {
        const scratch<Int> deg_head(static_cast<std::size_t>(n));
        return amd_kernel_impl<Int>(n, w, deg_head);
    });
}

}  // namespace

int amd_kernel(std::int32_t n, ordering_workspace<std::int32_t>& w, std::span<std::int32_t> deg_head) {
    return amd_kernel_impl<std::int32_t>(n, w, deg_head);
}

int amd_kernel8(std::int64_t n, ordering_workspace<std::int64_t>& w, std::span<std::int64_t> deg_head) {
    return amd_kernel_impl<std::int64_t>(n, w, deg_head);
}

int amd_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
              std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return amd_order_impl<std::int32_t>(n, xadj, adj, perm, iperm);
}

int amd_order8(std::int32_t n, std::span<std::int64_t> xadj, std::span<const std::int32_t> adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return amd_order_impl<std::int64_t>(n, xadj, adj, perm, iperm);
}

}  // namespace tallix::kivrapak
