// Approximate minimum degree with quasi-dense rows (QAMD): rows whose
// degree reaches a limit derived from the average and the largest list
// length wait in a dense list outside the degree counts; quasi-dense ones
// return to the degree lists with exact degrees when nothing else is left
// (a restart under a raised limit), fully dense ones are eliminated last as
// one block. Kernel for both widths and the method-2 entries.
#include <algorithm>
#include <cmath>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/ordering/quotient_graph.h"

namespace tallix::kivrapak {
namespace {

using namespace detail;

// What the kernel finds wrong with its own lists at the last block; its
// drivers print the lines and stop.
struct qamd_fault {
    enum { none, quasi_dense_rows_remain, count_not_total } kind = none;
    std::int64_t count = 0;  // the variables eliminated, when not the total
};

template <index_width Int>
int qamd_kernel_impl(const qamd_settings<Int>& settings, Int n, ordering_workspace<Int>& w,
                     std::span<Int> dense_in_s, std::span<Int> deg_head_s, qamd_fault& fault) {
    const Int total = settings.total, dense_mode = settings.dense_mode, dense_param = settings.dense_param;
    const Int iwlen = w.iwlen;
    Int& pfree = w.pfree;
    Int& n_compress = w.n_compress;
    const auto g = make_quotient_graph<Int>(n, w, view(deg_head_s));
    const auto node_ptr = g.node_ptr, node_len = g.node_len, ws = g.ws, sv_size = g.sv_size, elem_len = g.elem_len,
               prev_link = g.prev_link, next_link = g.next_link, degree = g.degree, mark = g.mark;
    const auto head = view(deg_head_s);
    const auto dense_in = view(dense_in_s);

    n_compress = 0;
    if (n <= 0) {
        pfree -= 1;
        return 0;
    }
    if (iwlen < pfree - 1) return info_order_overflow;
    const bool sizes_given = sv_size(1) >= 0;

    // 1. Dense limit from the average and the largest list length.
    Int dense_limit = total;
    if (dense_param >= 1) {
        Int longest = 0;
        for (Int i = 1; i <= n; ++i) longest = std::max(longest, node_len(i));
        const Int t = std::max(std::min(n, dense_param), longest);
        const auto a = static_cast<Int>(std::trunc(static_cast<double>(pfree - 1) / static_cast<double>(n)));
        dense_limit = 10 * a + (t - a) / 10 + 1;
    }
    if (dense_limit >= 0 && (dense_limit > total || dense_limit < 2)) dense_limit = total;

    // 2. Initialisation.
    Int mark_flag = 2, min_deg = 1, n_elim = 0, n_dense = 0, n_full_dense = 0, dense_tail = 0, max_elem_deg = 0;
    const Int hash_mod = std::max<Int>(1, n - 1);
    workspace_use<Int> use{pfree - 1, pfree - 1};
    for (Int i = 1; i <= n; ++i) {
        if (node_len(i) < 0 || node_len(i) >= n) return info_order_trouble;
        dense_in(i) = 0;
        prev_link(i) = 0;
        mark(i) = 1;
        elem_len(i) = 0;
    }
    for (Int d = 1; d <= total; ++d) head(d) = 0;
    for (Int i = 1; i <= n; ++i) {
        if (sizes_given) {
            Int sum = 0;
            for (Int p = node_ptr(i); p < node_ptr(i) + node_len(i); ++p) sum += sv_size(ws(p));
            degree(i) = sum;
        } else {
            sv_size(i) = 1;
            degree(i) = node_len(i);
        }
    }
    // The dense list is list `total`: quasi-dense rows pushed at its head,
    // fully dense ones appended behind dense_tail.
    auto append_dense = [&](Int i) {
        next_link(i) = 0;
        prev_link(i) = dense_tail;
        if (dense_tail != 0) next_link(dense_tail) = i;
        else head(total) = i;
        dense_tail = i;
    };
    auto push_dense = [&](Int i) {
        list_push(g, i, head(total));
        if (dense_tail == 0) dense_tail = i;
    };
    for (Int i = 1; i <= n; ++i) {
        const Int d = degree(i);
        if (d < 1) {
            eliminate_isolated(g, i, n_elim);
        } else if (dense_limit < 0 || d + sv_size(i) < dense_limit) {
            list_push(g, i, head(d));
        } else {
            ++n_dense;
            if (d + sv_size(i) == total - n_elim) {
                ++n_full_dense;
                degree(i) = total + 1;
                append_dense(i);
            } else {
                degree(i) = d + total + 1;
                push_dense(i);
            }
        }
    }
    if (n_dense == 0) dense_limit = total;

    pivot_element<Int> el;
    while (n_elim < total) {
        // 3. Pivot: head of the lowest non-empty list.
        Int d = min_deg;
        while (d <= total && head(d) <= 0) ++d;
        if (d > total) return info_order_trouble;
        min_deg = d;
        const Int me = head(d);

        if (d == total && degree(me) > total + 1) {
            // 4. Restart: the quasi-dense rows at the head of the dense list
            // return to the degree lists with exact degrees.
            mark_guard(g, mark_flag, n_dense);
            Int min_dense = n_dense, max_dense = 0, k = 0;
            for (Int q = me; q != 0 && degree(q) > total + 1;) {
                const Int q_next = next_link(q);
                head(total) = q_next;
                if (q_next != 0) prev_link(q_next) = 0;
                else dense_tail = 0;
                const Int v = mark_flag + (++k);
                mark(q) = v;
                dense_in(q) = 0;
                const Int p1 = node_ptr(q), p_end = p1 + node_len(q);
                Int elem_end = p1, var_end = p1;
                for (Int r = p1; r < p_end; ++r) {
                    Int x = ws(r);
                    bool reached = false;
                    while (mark(x) != v) {
                        mark(x) = v;
                        if (node_ptr(x) < 0) {
                            x = -node_ptr(x);
                        } else {
                            reached = true;
                            break;
                        }
                    }
                    if (!reached) continue;
                    if (elem_len(x) < 0) {
                        dense_in(x) -= sv_size(q);
                        if (elem_end < var_end) ws(var_end) = ws(elem_end);
                        ws(elem_end++) = x;
                        ++var_end;
                        for (Int p = node_ptr(x); p < node_ptr(x) + node_len(x); ++p) {
                            const Int y = ws(p);
                            if (elem_len(y) >= 0 && mark(y) != v) {
                                mark(y) = v;
                                dense_in(q) += sv_size(y);
                            }
                        }
                    } else {
                        ws(var_end++) = x;
                        dense_in(q) += sv_size(x);
                    }
                }
                node_len(q) = var_end - p1;
                elem_len(q) = elem_end - p1;
                Int deg = dense_in(q);
                if (deg == 0) deg = dense_in(q) = 1;
                if (dense_mode == 1) deg = std::max<Int>(degree(q) - total - 1, 1);
                degree(q) = deg;
                list_push(g, q, head(deg));
                min_deg = std::min(min_deg, deg);
                min_dense = std::min(min_dense, deg + sv_size(q));
                max_dense = std::max(max_dense, deg + sv_size(q));
                q = q_next;
            }
            mark_flag += k + 1;
            if (dense_mode == 1) {
                dense_limit = total;
            } else {
                const Int t = std::max<Int>(2 * dense_limit, min_dense + (max_dense - min_dense) / 2);
                dense_limit = t < n_dense ? t : total;
            }
            n_dense = n_full_dense;
            continue;
        }

        if (d == total) {
            // 5. Only fully dense rows remain: one last block.
            if (n_dense != n_full_dense) {
                fault.kind = qamd_fault::quasi_dense_rows_remain;
                return info_order_trouble;
            }
            Int count = n_elim;
            for (Int i = 1; i <= n; ++i) {
                if (node_ptr(i) > 0 && elem_len(i) < 0) {
                    node_ptr(i) = -me;
                } else if (degree(i) == total + 1) {
                    count += sv_size(i);
                    node_ptr(i) = -me;
                    elem_len(i) = 0;
                    sv_size(i) = 0;
                }
            }
            elem_len(me) = -(n_elim + 1);
            node_ptr(me) = 0;
            sv_size(me) = n_dense;
            if (count != total) {
                fault = {qamd_fault::count_not_total, count};
                return info_order_trouble;
            }
            n_elim = count;
            break;
        }

        // 6. Eliminate me and form its element Lme; dense variables stay in
        // the dense list and count into dense_in(me).
        list_unlink(g, me, head(d));
        dense_in(me) = 0;
        const int status = form_element(g, me, n_elim, pfree, n_compress, use, el, [&](Int i, Int nvi) {
            if (degree(i) > total) dense_in(me) += nvi;
            else list_unlink(g, i, head(degree(i)));
        });
        if (status != 0) return status;

        // 8. Scan 1: non-dense size of each adjacent element outside Lme.
        count_outside_parts(
            g, el, mark_flag, [&](Int i) { return degree(i) <= total; },
            [&](Int e) { return degree(e) - dense_in(e); });

        // 9. Scan 2: degrees, absorption, mass elimination, hash keys.
        const bool all_dense_in_me = dense_in(me) == n_dense;
        for (Int pme = el.pme1; pme <= el.pme2; ++pme) {
            const Int i = ws(pme);
            if (degree(i) > total) continue;
            Int deg = 0;
            const auto r = rewrite_variable_list(
                g, i, me, mark_flag, all_dense_in_me, [&](Int, Int x) { deg += x; },
                [&](Int j) {
                    if (degree(j) <= total) deg += sv_size(j);
                });
            if (deg == 0 && all_dense_in_me) {
                mass_eliminate(g, el, i, n_elim);
            } else {
                degree(i) = std::min<Int>(degree(i), deg + n_dense - dense_in(me));
                relink_variable(g, i, me, r, hash_mod);
            }
        }
        advance_mark_flag(g, el, max_elem_deg, mark_flag);

        // 10. Supervariables among the non-dense variables.
        detect_supervariables(
            g, el.pme1, el.pme2, mark_flag, [&](Int i) { return degree(i) <= total; }, [](Int, Int) {});

        // 11. Final degrees; variables may become dense here.
        const Int n_left = total - n_elim;
        const Int end = restore_element_variables(g, el, [&](Int i, Int s) {
            if (degree(i) > total) return;
            const Int dnew = std::min<Int>(degree(i) + el.elem_deg, n_left) - s;
            const bool full = elem_len(i) <= 2 && dnew + s == n_left;
            if (dense_mode == 1 || dense_limit < 0 || dnew + s < dense_limit || (!full && dense_limit == total)) {
                degree(i) = dnew;
                list_push(g, i, head(dnew));
                min_deg = std::min(min_deg, dnew);
                return;
            }
            for (Int q = node_ptr(i); q < node_ptr(i) + elem_len(i); ++q) dense_in(ws(q)) += s;
            n_dense += s;
            if (full) {
                n_full_dense += s;
                degree(i) = total + 1;
                append_dense(i);
            } else {
                degree(i) = dnew + total + 1;
                push_dense(i);
            }
            min_deg = std::min(min_deg, total);
        });
        finish_element(g, el, end, pfree, use);
    }

    // 12. Numbering.
    return number_and_close(g, sizes_given, total, pfree, use);
}

// The drivers' answer to the kernel: a fault of its lists prints its lines
// and stops the run; otherwise the kernel's status.
template <index_width Int>
int run_qamd_kernel(const qamd_settings<Int>& settings, Int n, ordering_workspace<Int>& w, std::span<Int> dense_in,
                    std::span<Int> deg_head) {
    qamd_fault fault;
    const int status = qamd_kernel_impl<Int>(settings, n, w, dense_in, deg_head, fault);
    if (fault.kind == qamd_fault::quasi_dense_rows_remain)
        stop(free_line_of("Internal ERROR quasi dense rows remains"));
    if (fault.kind == qamd_fault::count_not_total)
        stop({free_line_of("Internal ERROR 2 detected in QAMD"),
              free_line_of("NEL not equal to N: N, NEL =", static_cast<std::int32_t>(n),
                           static_cast<std::int32_t>(fault.count))});
    return status;
}

// Method-2 entry: total n, dense mode 2, dense parameter 1, unit sizes; the
// graph's pointer array serves as node_ptr and is overwritten.
template <index_width Int>
int qamd_order_impl(std::int32_t n, std::span<Int> xadj, std::span<const std::int32_t> adj,
                    std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return run_ordering_kernel<Int>(n, xadj, adj, perm, iperm, [n](ordering_workspace<Int>& w) {
        const auto nn = static_cast<std::size_t>(n);
        const scratch<Int> dense_in(nn), deg_head(nn);
        return run_qamd_kernel<Int>({.total = n, .dense_mode = 2, .dense_param = 1}, n, w, dense_in, deg_head);
    });
}

}  // namespace

int qamd_kernel(const qamd_settings<std::int32_t>& settings, std::int32_t n, ordering_workspace<std::int32_t>& w,
                std::span<std::int32_t> dense_in, std::span<std::int32_t> deg_head) {
    return run_qamd_kernel<std::int32_t>(settings, n, w, dense_in, deg_head);
}

int qamd_kernel8(const qamd_settings<std::int64_t>& settings, std::int64_t n, ordering_workspace<std::int64_t>& w,
                 std::span<std::int64_t> dense_in, std::span<std::int64_t> deg_head) {
    return run_qamd_kernel<std::int64_t>(settings, n, w, dense_in, deg_head);
}

int qamd_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return qamd_order_impl<std::int32_t>(n, xadj, adj, perm, iperm);
}

int qamd_order8(std::int32_t n, std::span<std::int64_t> xadj, std::span<const std::int32_t> adj,
                std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return qamd_order_impl<std::int64_t>(n, xadj, adj, perm, iperm);
}

}  // namespace tallix::kivrapak
