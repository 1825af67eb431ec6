// Approximate minimum degree with quasi-dense rows (QAMD): rows whose
// degree reaches a limit derived from the average and the largest list
// length wait in a dense list outside the degree counts; quasi-dense ones
// return to the degree lists with exact degrees when nothing else is left
// (a restart under a raised limit), fully dense ones are eliminated last as
// one block. Kernel for both widths and the method-2 entries.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "supernodal/orderings.h"
#include "supernodal/quotient_graph.h"

namespace tallix::kivrapak {
namespace {

using namespace detail;

// Orders n nodes whose weighted count is total, using the quotient graph stored in ws. pfree is
// the first free ws slot on entry and the peak workspace used on return.
template <index_width Int>
int qamd_kernel_impl(Int total, Int dense_mode, Int dense_param, std::span<Int> dense_in_s, Int n, Int iwlen,
                     std::span<Int> node_ptr_s, Int& pfree, std::span<Int> node_len_s, std::span<Int> ws_s,
                     std::span<Int> sv_size_s, std::span<Int> elem_len_s, std::span<Int> prev_link_s,
                     Int& n_compress, std::span<Int> degree_s, std::span<Int> deg_head_s,
                     std::span<Int> next_link_s, std::span<Int> mark_s) {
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
    // Local aliases address the same storage as the quotient_graph views passed to the shared
    // helpers.
    const auto node_ptr = g.node_ptr, node_len = g.node_len, ws = g.ws, sv_size = g.sv_size, elem_len = g.elem_len,
               prev_link = g.prev_link, next_link = g.next_link, degree = g.degree, mark = g.mark;
    const auto head = view(deg_head_s);
    const auto dense_in = view(dense_in_s);

    n_compress = 0;
    if (n <= 0) {
        // Keeps pfree equal to the workspace in use, the meaning it has on return.
        pfree -= 1;
        return 0;
    }
    if (iwlen < pfree - 1) return info_order_overflow;
    // A negative first size means no sizes were supplied, and every node then weighs 1.
    const bool sizes_given = sv_size(1) >= 0;

    // 1. Dense limit from the average and the largest list length.
    Int dense_limit = total;
    if (dense_param >= 1) {
        Int longest = 0;
        for (Int i = 1; i <= n; ++i) longest = std::max(longest, node_len(i));
        const Int t = std::max(std::min(n, dense_param), longest);
        // a is the truncated average list length. Example: n 100 with 500 stored entries, a
        // longest list of 40 and dense_param 1 give a = 5, t = 40 and a limit of 50 + 3 + 1 = 54.
        const auto a = static_cast<Int>(std::trunc(static_cast<double>(pfree - 1) / static_cast<double>(n)));
        dense_limit = 10 * a + (t - a) / 10 + 1;
    }
    // A limit outside 2..total becomes total, which only catches rows whose degree plus size
    // reaches total. A negative limit is kept and sends every row to the degree lists.
    if (dense_limit >= 0 && (dense_limit > total || dense_limit < 2)) dense_limit = total;

    // 2. Initialisation.
    Int mark_flag = 2, min_deg = 1, n_elim = 0, n_dense = 0, n_full_dense = 0, dense_tail = 0, max_elem_deg = 0;
    // Kept at least 1 so the hash modulus is never zero when n is 1.
    const Int hash_mod = std::max<Int>(1, n - 1);
    Int ws_used = pfree - 1, ws_peak = pfree - 1;
    for (Int i = 1; i <= n; ++i) {
        if (node_len(i) < 0 || node_len(i) >= n) return info_order_trouble;
        dense_in(i) = 0;
        prev_link(i) = 0;
        mark(i) = 1;
        elem_len(i) = 0;
    }
    // List total is shared with the dense rows.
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
        // Fully dense rows are appended, so they always follow every quasi-dense row in the dense
        // list.
        next_link(i) = 0;
        prev_link(i) = dense_tail;
        if (dense_tail != 0) next_link(dense_tail) = i;
        else head(total) = i;
        dense_tail = i;
    };
    auto push_dense = [&](Int i) {
        list_push(g, i, head(total));
        // A row pushed into an empty dense list is also its tail, so later appends go behind it.
        if (dense_tail == 0) dense_tail = i;
    };
    for (Int i = 1; i <= n; ++i) {
        const Int d = degree(i);
        // A node without weighted neighbours is numbered at once: n_elim grows by its size and
        // elem_len stores minus the new count.
        if (d < 1) {
            n_elim += sv_size(i);
            elem_len(i) = -n_elim;
            node_ptr(i) = 0;
            mark(i) = 0;
        } else if (dense_limit < 0 || d + sv_size(i) < dense_limit) {
            list_push(g, i, head(d));
        } else {
            ++n_dense;
            // A degree plus size equal to every variable left makes the row fully dense, encoded
            // as total+1. A quasi-dense row stores d + total + 1, so any degree above total+1
            // marks it, and subtracting total+1 recovers d.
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

    while (n_elim < total) {
        // 3. Pivot: head of the lowest non-empty list.
        Int d = min_deg;
        while (d <= total && head(d) <= 0) ++d;
        // Variables remain, yet every list is empty.
        if (d > total) return info_order_trouble;
        min_deg = d;
        const Int me = head(d);

        // Reaching the dense list with a quasi-dense head means every other variable is gone or
        // dense. Since quasi-dense rows precede fully dense ones, the walk below stops at the
        // first fully dense row.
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
                    // Follows absorption links (negative node_ptr) to the live entry that replaced
                    // x, marking each step so a chain is walked once per row.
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
                    // Elements are kept ahead of variables; when an element follows variables, the
                    // first variable moves to the end to free its slot. The element's dense count
                    // drops by q's size, and its unmarked variables add to q's exact degree.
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
                // Lists start at 1, so a row with nothing left outside counts as degree 1.
                if (deg == 0) deg = dense_in(q) = 1;
                // Mode 1 keeps the approximate degree stored in the encoding instead of the exact
                // one.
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
                // Mode 2 raises the limit to the larger of twice the old limit and the midpoint of
                // the restored degree-plus-size range. Example: old limit 54 with range 60..100
                // gives max(108, 80) = 108, which is kept only if it is below n_dense and
                // otherwise becomes total.
                const Int t = std::max<Int>(2 * dense_limit, min_dense + (max_dense - min_dense) / 2);
                dense_limit = t < n_dense ? t : total;
            }
            // The quasi-dense rows have left the dense set, so only fully dense ones stay counted.
            n_dense = n_full_dense;
            continue;
        }

        if (d == total) {
            // 5. Only fully dense rows remain: one last block.
            if (n_dense != n_full_dense) stop(free_line_of("Internal ERROR quasi dense rows remains"));
            // Every live element and every fully dense row becomes part of me; count sums all
            // numbered sizes and must reach total.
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
                stop({free_line_of("Internal ERROR 2 detected in QAMD"),
                      free_line_of("NEL not equal to N: N, NEL =", static_cast<std::int32_t>(n),
                                   static_cast<std::int32_t>(count))});
            }
            n_elim = count;
            break;
        }

        // 6. Eliminate me and form its element Lme.
        list_unlink(g, me, head(d));
        const Int elen_me = elem_len(me);
        Int piv_size = sv_size(me);
        // me's first variable takes the next position, and its negated size flags it as the
        // current pivot.
        elem_len(me) = -(n_elim + 1);
        sv_size(me) = -piv_size;
        n_elim += piv_size;
        Int elem_deg = 0;
        dense_in(me) = 0;
        Int pme1 = 0, pme2 = 0, new_mem = 0;
        // The callback flags each member of the new element by negating its size and sums
        // elem_deg. It unlinks non-dense members from their lists and counts dense ones into
        // dense_in(me) instead.
        const int status = build_element(g, me, elen_me, pfree, n_compress, pme1, pme2, new_mem, [&](Int i) {
            const Int nvi = sv_size(i);
            elem_deg += nvi;
            sv_size(i) = -nvi;
            if (degree(i) > total) dense_in(me) += nvi;
            else list_unlink(g, i, head(degree(i)));
        });
        if (status != 0) return status;
        // A nonzero new_mem means the element was built in fresh workspace, so the peak is updated
        // for the value returned in pfree.
        if (new_mem != 0) {
            ws_used += new_mem;
            ws_peak = std::max(ws_peak, ws_used);
        }
        degree(me) = elem_deg;
        node_ptr(me) = pme1;
        node_len(me) = pme2 - pme1 + 1;

        // 8. Scan 1: non-dense size of each adjacent element outside Lme.
        mark_guard(g, mark_flag, n);
        // Scan 1: for each element e adjacent to a non-dense Lme variable, mark(e) - mark_flag
        // becomes e's non-dense weight outside Lme. Example: degree 10, dense_in 2 and Lme members
        // of sizes 1 and 3 leave 8 - 1 - 3 = 4.
        for (Int pme = pme1; pme <= pme2; ++pme) {
            const Int i = ws(pme);
            const Int eln = elem_len(i);
            if (degree(i) > total || eln <= 0) continue;
            const Int s = -sv_size(i);
            for (Int p = node_ptr(i); p < node_ptr(i) + eln; ++p) {
                const Int e = ws(p);
                if (mark(e) >= mark_flag) mark(e) -= s;
                else if (mark(e) != 0) mark(e) = degree(e) - dense_in(e) + mark_flag - s;
            }
        }

        // 9. Scan 2: degrees, absorption, mass elimination, hash keys.
        const bool all_dense_in_me = dense_in(me) == n_dense;
        for (Int pme = pme1; pme <= pme2; ++pme) {
            const Int i = ws(pme);
            if (degree(i) > total) continue;
            const Int p1 = node_ptr(i);
            const Int p2 = p1 + elem_len(i) - 1;
            Int pn = p1;
            std::int64_t hash = 0;
            Int deg = 0;
            for (Int p = p1; p <= p2; ++p) {
                const Int e = ws(p);
                // If x > 0, e reaches non-dense weight outside Lme and is counted. If x is 0, e
                // lies inside Lme: it is absorbed into me when all dense variables are in me, and
                // otherwise kept because it may still reach dense ones. Entries not raised in scan
                // 1 are dropped.
                const Int x = mark(e) - mark_flag;
                if (x > 0) {
                    deg += x;
                    ws(pn++) = e;
                    hash += e;
                } else if (x == 0) {
                    if (all_dense_in_me) {
                        node_ptr(e) = -me;
                        mark(e) = 0;
                    } else {
                        ws(pn++) = e;
                        hash += e;
                    }
                }
            }
            const Int p3 = pn;
            const Int p4 = p1 + node_len(i);
            for (Int p = p2 + 1; p < p4; ++p) {
                const Int j = ws(p);
                // Lme members (negative size) and merged variables (size 0) are dropped from the
                // variable part.
                if (sv_size(j) <= 0) continue;
                ws(pn++) = j;
                hash += j;
                if (degree(j) <= total) deg += sv_size(j);
            }
            // Nothing outside me remains, so i is eliminated together with me, and its weight
            // moves from elem_deg to the pivot count.
            if (deg == 0 && all_dense_in_me) {
                node_ptr(i) = -me;
                const Int s = -sv_size(i);
                elem_deg -= s;
                piv_size += s;
                n_elim += s;
                sv_size(i) = 0;
                elem_len(i) = 0;
            } else {
                // The approximate degree never rises; it adds the dense variables outside me to
                // the non-dense external weight. elem_len grows by one for me, which goes to the
                // front, and the entry sum becomes the supervariable hash key.
                degree(i) = std::min<Int>(degree(i), deg + n_dense - dense_in(me));
                elem_len(i) = p3 - p1 + 1;
                put_element_first(g, i, me, p1, p3, pn);
                hash_insert(g, i, static_cast<Int>(hash % hash_mod) + 1);
            }
        }
        degree(me) = elem_deg;
        max_elem_deg = std::max(max_elem_deg, elem_deg);
        // mark_flag jumps past every value scan 1 could have written, since max_elem_deg is the
        // largest element degree so far.
        mark_flag += max_elem_deg;
        mark_guard(g, mark_flag, n);

        // 10. Supervariables among the non-dense variables.
        detect_supervariables(
            g, pme1, pme2, mark_flag, [&](Int i) { return degree(i) <= total; }, [](Int, Int) {});

        // 11. Final degrees; variables may become dense here.
        const Int n_left = total - n_elim;
        Int p = pme1;
        for (Int pme = pme1; pme <= pme2; ++pme) {
            const Int i = ws(pme);
            // Entries already restored or merged away (size 0) are skipped and dropped from me's
            // list; the kept ones are compacted from pme1.
            if (sv_size(i) >= 0) continue;
            const Int s = -sv_size(i);
            sv_size(i) = s;
            ws(p++) = i;
            if (degree(i) > total) continue;
            // Example: degree 5, elem_deg 8, 10 variables left and size 2 give min(13, 10) - 2 =
            // 8.
            const Int dnew = std::min<Int>(degree(i) + elem_deg, n_left) - s;
            // Full means at most two elements and a degree covering every variable left.
            const bool full = elem_len(i) <= 2 && dnew + s == n_left;
            if (dense_mode == 1 || dense_limit < 0 || dnew + s < dense_limit || (!full && dense_limit == total)) {
                degree(i) = dnew;
                list_push(g, i, head(dnew));
                min_deg = std::min(min_deg, dnew);
                continue;
            }
            // The variable becomes dense, so its elements' dense counts and n_dense grow by its
            // size.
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
            // Ensures the next pivot search reaches the dense list.
            min_deg = std::min(min_deg, total);
        }
        // me's size now holds the pivot weight plus the element degree.
        sv_size(me) = piv_size + elem_deg;
        node_len(me) = p - pme1;
        // An empty element keeps no storage and has its mark cleared.
        if (node_len(me) == 0) {
            node_ptr(me) = 0;
            mark(me) = 0;
        }
        if (new_mem != 0) {
            // me's compacted list ends before p, so free space resumes there.
            pfree = p;
            ws_used += node_len(me) - new_mem;
        }
    }

    // 12. Numbering.
    if (const int status = number_nodes(g); status != 0) return status;
    // When sizes are given and total exceeds n, positions are compacted to the weighted count.
    if (sizes_given && total > n) {
        if (const int status = store_compacted_positions(g, total); status != 0) return status;
    } else {
        store_positions(g);
    }
    pfree = ws_peak;
    return 0;
}

// Method-2 entry: total n, dense mode 2, dense parameter 1, unit sizes; the
// graph's pointer array serves as node_ptr and is overwritten.
template <index_width Int>
int qamd_order_impl(std::int32_t n, std::span<Int> graph_ptr, std::span<const std::int32_t> graph_adj,
                    std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    if (n < 1) return 0;
    // graph_ptr holds one-based pointers, so entry n is the first slot after the last list.
    Int pfree = graph_ptr[n];
    Int iwlen = 0;
    // Fails when the required workspace size does not fit in Int.
    if (!workspace_length<Int>(pfree, n, iwlen)) return info_order_overflow;
    const auto nn = static_cast<std::size_t>(n);
    const scratch<Int> ws(static_cast<std::size_t>(iwlen)), node_len(nn), dense_in(nn), elem_len(nn), degree(nn),
        sv_size(nn), next_link(nn), deg_head(nn), mark(nn);
    load_graph<Int, Int>(n, graph_ptr, graph_adj, node_len, ws);
    // A negative first size tells the kernel that every node has size 1.
    sv_size[0] = -1;
    Int n_compress = 0;
    int status = 0;
    // With 32-bit indices perm itself serves as prev_link; with 64-bit indices a temporary does,
    // and it is narrowed into perm afterwards.
    if constexpr (sizeof(Int) == sizeof(std::int32_t)) {
        status = qamd_kernel_impl<Int>(n, 2, 1, dense_in, n, iwlen, graph_ptr, pfree, node_len, ws, sv_size,
                                       elem_len, perm, n_compress, degree, deg_head, next_link, mark);
    } else {
        const scratch<Int> prev_link(nn);
        status = qamd_kernel_impl<Int>(n, 2, 1, dense_in, n, iwlen, graph_ptr, pfree, node_len, ws, sv_size,
                                       elem_len, prev_link, n_compress, degree, deg_head, next_link, mark);
        for (std::size_t k = 0; k < nn; ++k) perm[k] = static_cast<std::int32_t>(prev_link[k]);
    }
    // iperm is derived only after the kernel succeeds.
    if (status == 0) invert_permutation(n, perm, iperm);
    return status;
}

}  // namespace

int qamd_kernel(std::int32_t total, std::int32_t dense_mode, std::int32_t dense_param,
                std::span<std::int32_t> dense_in, std::int32_t n, std::int32_t iwlen,
                std::span<std::int32_t> node_ptr, std::int32_t& pfree, std::span<std::int32_t> node_len,
                std::span<std::int32_t> ws, std::span<std::int32_t> sv_size, std::span<std::int32_t> elem_len,
                std::span<std::int32_t> prev_link, std::int32_t& n_compress, std::span<std::int32_t> degree,
                std::span<std::int32_t> deg_head, std::span<std::int32_t> next_link,
                std::span<std::int32_t> mark) {
    // 32-bit entry to the shared kernel.
    return qamd_kernel_impl<std::int32_t>(total, dense_mode, dense_param, dense_in, n, iwlen, node_ptr, pfree,
                                          node_len, ws, sv_size, elem_len, prev_link, n_compress, degree, deg_head,
                                          next_link, mark);
}

int qamd_kernel8(std::int64_t total, std::int64_t dense_mode, std::int64_t dense_param,
                 std::span<std::int64_t> dense_in, std::int64_t n, std::int64_t iwlen,
                 std::span<std::int64_t> node_ptr, std::int64_t& pfree, std::span<std::int64_t> node_len,
                 std::span<std::int64_t> ws, std::span<std::int64_t> sv_size, std::span<std::int64_t> elem_len,
                 std::span<std::int64_t> prev_link, std::int64_t& n_compress, std::span<std::int64_t> degree,
                 std::span<std::int64_t> deg_head, std::span<std::int64_t> next_link,
                 std::span<std::int64_t> mark) {
    // 64-bit entry to the shared kernel.
    return qamd_kernel_impl<std::int64_t>(total, dense_mode, dense_param, dense_in, n, iwlen, node_ptr, pfree,
                                          node_len, ws, sv_size, elem_len, prev_link, n_compress, degree, deg_head,
                                          next_link, mark);
}

int qamd_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    // xadj is overwritten by the kernel.
    return qamd_order_impl<std::int32_t>(n, xadj, adj, perm, iperm);
}

int qamd_order8(std::int32_t n, std::span<std::int64_t> graph_ptr, std::span<const std::int32_t> graph_adj,
                std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    // 64-bit pointers, 32-bit adjacency and permutations.
    return qamd_order_impl<std::int64_t>(n, graph_ptr, graph_adj, perm, iperm);
}

}  // namespace tallix::kivrapak
