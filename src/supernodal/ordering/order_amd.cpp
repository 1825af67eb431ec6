// Approximate minimum degree ordering (Amestoy, Davis and Duff 1996): the
// kernel for 4-byte and 8-byte work arrays and the method-1 entries.
#include <algorithm>

#include "supernodal/ordering/orderings.h"
#include "supernodal/ordering/quotient_graph.h"

namespace tallix::kivrapak {
namespace {

using namespace detail;

template <index_width Int>
int amd_kernel_impl(Int n, Int iwlen, std::span<Int> node_ptr_s, Int& pfree, std::span<Int> node_len_s,
                    std::span<Int> ws_s, std::span<Int> sv_size_s, std::span<Int> elem_len_s,
                    std::span<Int> prev_link_s, Int& n_compress, std::span<Int> degree_s,
                    std::span<Int> deg_head_s, std::span<Int> next_link_s, std::span<Int> mark_s) {
    const auto g = make_quotient_graph<Int>(n, iwlen, node_ptr_s, node_len_s, ws_s, sv_size_s, elem_len_s,
                                            prev_link_s, degree_s, next_link_s, mark_s, view(deg_head_s));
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
        const int status = form_element(g, me, n_elim, pfree, n_compress, use, el,
                                        [&](Int i, Int) { list_unlink(g, i, head(degree(i))); });
        if (status != 0) return status;

        // |Le \ Lme| for every element adjacent to Lme, relative to mark_flag.
        count_outside_parts(g, el, mark_flag, [](Int) { return true; }, [&](Int e) { return degree(e); });

        // Approximate degrees, aggressive absorption, mass elimination, hash keys.
        for (Int pme = el.pme1; pme <= el.pme2; ++pme) {
            const Int i = ws(pme);
            Int deg = 0;
            const auto r = rewrite_variable_list(
                g, i, me, mark_flag, true, [&](Int, Int x) { deg += x; }, [&](Int j) { deg += sv_size(j); });
            if (deg == 0) {
                mass_eliminate(g, el, i, n_elim);
            } else {
                degree(i) = std::min(degree(i), deg);
                relink_variable(g, i, me, r, hash_mod);
            }
        }
        advance_mark_flag(g, el, max_elem_deg, mark_flag);

        // Supervariables.
        detect_supervariables(g, el.pme1, el.pme2, mark_flag, [](Int) { return true; }, [](Int, Int) {});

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
int amd_order_impl(std::int32_t n, std::span<Int> graph_ptr, std::span<const std::int32_t> graph_adj,
                   std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return run_ordering_kernel<Int>(n, graph_ptr, graph_adj, perm, iperm, [n](kernel_arrays<Int>& a) {
        const scratch<Int> deg_head(static_cast<std::size_t>(n));
        return amd_kernel_impl<Int>(n, a.iwlen, a.node_ptr, a.pfree, a.node_len, a.ws, a.sv_size, a.elem_len,
                                    a.prev_link, a.n_compress, a.degree, deg_head, a.next_link, a.mark);
    });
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

int amd_order8(std::int32_t n, std::span<std::int64_t> graph_ptr, std::span<const std::int32_t> graph_adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return amd_order_impl<std::int64_t>(n, graph_ptr, graph_adj, perm, iperm);
}

}  // namespace tallix::kivrapak
