// Approximate minimum fill (AMF): the quotient-graph elimination of the
// minimum degree kernels with the pivot chosen by an approximate fill score
// (the new entries the elimination would create, less the pairs adjacent
// elements already cover, divided by the size plus one). Scores up to n
// have a bucket each, larger ones share coarse buckets. Kernel for both
// widths and the method-3 entries.
#include <algorithm>
#include <cmath>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "supernodal/ordering/long_lists.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/ordering/quotient_graph.h"

namespace tallix::kivrapak {
namespace {

using namespace detail;

// Sums and products of the scores are formed in 64 bits and stored
// saturated at the width's largest value.
template <index_width Int>
Int saturate(std::int64_t v) {
    return v > largest<Int> ? largest<Int> : static_cast<Int>(v);
}

std::int64_t add_saturated(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? largest<std::int64_t> : sum;
}

// The kernel; no_pivot is set, and n_compress = -n, when no bucket holds a
// pivot while variables remain (its drivers print the line and stop).
template <index_width Int>
int amf_kernel_impl(Int n, Int n_buckets, ordering_workspace<Int>& w, std::span<Int> fill_score_s,
                    std::span<Int> deg_head, bool& no_pivot) {
    const Int iwlen = w.iwlen;
    Int& pfree = w.pfree;
    Int& n_compress = w.n_compress;
    // deg_head holds buckets 0..n_buckets+1; hash key k lives in bucket k.
    const auto g = make_quotient_graph<Int>(n, w, one_based<Int>(deg_head.data() + 1));
    const auto node_ptr = g.node_ptr, node_len = g.node_len, ws = g.ws, sv_size = g.sv_size, elem_len = g.elem_len,
               next_link = g.next_link, degree = g.degree, mark = g.mark;
    const auto fill_score = view(fill_score_s);
    auto head = [&](Int b) -> Int& { return deg_head[static_cast<std::size_t>(b)]; };

    n_compress = 0;
    if (n <= 0) {
        pfree -= 1;
        return 0;
    }
    if (iwlen < pfree - 1) return info_order_overflow;
    const bool sizes_given = sv_size(1) >= 0;
    const Int coarse_width = std::max<Int>(1, n / 8);
    auto bucket = [&](Int w) { return w <= n ? w : std::min<Int>(n_buckets, n + (w - n) / coarse_width); };
    const Int halo_degree = -(n_buckets + 1);
    auto is_halo = [&](Int i) { return degree(i) == halo_degree; };

    // Initialisation.
    for (Int b = 0; b <= n_buckets + 1; ++b) head(b) = 0;
    for (Int i = 1; i <= n; ++i) {
        g.prev_link(i) = 0;
        mark(i) = 1;
        elem_len(i) = 0;
    }
    Int n_order = 0, total = 0;
    for (Int i = 1; i <= n; ++i) {
        if (!sizes_given) sv_size(i) = 1;
        const bool halo = node_len(i) < 0;
        if (halo) {
            node_len(i) = node_len(i) == -(n + 1) ? 0 : -node_len(i);
            if (node_len(i) == 0) node_ptr(i) = 0;
        } else if (node_len(i) >= n) {
            return info_order_trouble;
        }
        Int d = node_len(i);
        if (sizes_given) {
            d = 0;
            for (Int p = node_ptr(i); p < node_ptr(i) + node_len(i); ++p) d += sv_size(ws(p));
        }
        degree(i) = halo ? halo_degree : d;
        total += sv_size(i);
        if (!halo) n_order += sv_size(i);
    }
    Int n_elim = 0, halo_tail = 0;
    for (Int i = 1; i <= n; ++i) {
        if (is_halo(i)) {
            next_link(i) = 0;
            g.prev_link(i) = halo_tail;
            if (halo_tail != 0) next_link(halo_tail) = i;
            else head(n_buckets + 1) = i;
            halo_tail = i;
        } else if (degree(i) < 1) {
            eliminate_isolated(g, i, n_elim);
        } else {
            fill_score(i) = degree(i);
            list_push(g, i, head(bucket(degree(i))));
        }
    }
    Int mark_flag = 2, min_deg = 0, max_elem_deg = 0;
    const Int hash_mod = std::max<Int>(1, n_buckets - 1);
    workspace_use<Int> use{pfree - 1, pfree - 1};
    const double score_limit = static_cast<double>(largest<Int> - 1);

    long_lists<Int, true> longs(g, w.long_list, [&](Int i) { return !is_halo(i); });
    pivot_element<Int> el;
    while (n_elim < n_order) {
        // Pivot: the first non-empty bucket; in a coarse bucket the smallest
        // score, the first met on ties.
        Int b = min_deg;
        while (b <= n_buckets && head(b) <= 0) ++b;
        if (b > n_buckets) {
            n_compress = -n;
            no_pivot = true;
            return info_order_trouble;
        }
        min_deg = b;
        Int me = head(b);
        if (b > n) {
            for (Int i = next_link(me); i != 0; i = next_link(i)) {
                if (fill_score(i) < fill_score(me)) me = i;
            }
        }
        list_unlink(g, me, head(b));

        // Eliminate me and form its element.
        longs.pivot_chosen(me);
        const int status = form_element(
            g, me, n_elim, pfree, n_compress, use, el,
            [&](Int i, Int) {
                if (!is_halo(i)) list_unlink(g, i, head(bucket(fill_score(i))));
            },
            [&] { longs.write_back_all(); });
        if (status != 0) return status;

        // Scan 1: size of each adjacent element outside Lme; its covered
        // pairs are computed afresh in this step (the long lists' share
        // added by longs).
        count_outside_parts(g, el, mark_flag, [&](Int i) { return !longs.is_long(i); }, [&](Int e) {
            longs.first_met(e);
            fill_score(e) = 0;
            return degree(e);
        });
        longs.after_count(el, mark_flag);

        // Scan 2: external degree, covered pairs and direct neighbours.
        for (Int pme = el.pme1; pme <= el.pme2; ++pme) {
            const Int i = ws(pme);
            const Int s = -sv_size(i);
            std::int64_t covered = 0, direct = 0;
            Int ext = 0;
            long_rewrite lr;
            rewritten_list<Int> r;
            const bool kept_aside = longs.is_long(i);
            if (kept_aside) {
                if (longs.rewrite(i, me, lr)) {
                    ext = static_cast<Int>(lr.deg);
                    covered = lr.covered;
                    direct = lr.direct;
                }
            } else {
                r = rewrite_variable_list(
                    g, i, me, mark_flag, true,
                    [&](Int e, Int x) {
                        if (fill_score(e) == 0) {
                            fill_score(e) = saturate<Int>(static_cast<std::int64_t>(x) *
                                                          (2 * static_cast<std::int64_t>(degree(e)) - x - 1));
                        }
                        ext += x;
                        covered = add_saturated(covered, fill_score(e));
                    },
                    [&](Int j) {
                        ext += sv_size(j);
                        direct += sv_size(j);
                    });
                if (is_halo(i)) {
                    elem_len(i) = r.p3 - r.p1 + 1;
                    put_element_first(g, i, me, r.p1, r.p3, r.pn);
                    continue;
                }
            }
            if (ext == 0) {
                mass_eliminate(g, el, i, n_elim);
                continue;
            }
            if (degree(i) >= ext) {
                degree(i) = ext;
            } else {
                covered = 0;
                direct = 0;
            }
            fill_score(i) = saturate<Int>(add_saturated(covered, 2 * static_cast<std::int64_t>(s) * direct));
            if (kept_aside) hash_insert(g, i, static_cast<Int>(lr.key % hash_mod) + 1);
            else relink_variable(g, i, me, r, hash_mod);
        }
        longs.element_formed(me, el.elem_deg);
        advance_mark_flag(g, el, max_elem_deg, mark_flag);

        // Supervariables; the merged variable keeps the larger score.
        longs.before_detection();
        detect_supervariables(g, el.pme1, el.pme2, mark_flag, [&](Int i) { return !is_halo(i); },
                              [&](Int a, Int c) {
                                  fill_score(a) = std::max(fill_score(a), fill_score(c));
                                  longs.merged(a, c);
                              });
        longs.after_detection();

        // Final degrees and fill scores.
        const Int n_left = n_order - n_elim;
        const Int end = restore_element_variables(g, el, [&](Int i, Int s) {
            if (is_halo(i)) return;
            const double old = static_cast<double>(degree(i)), dd = static_cast<double>(el.elem_deg),
                         ds = static_cast<double>(s), left = static_cast<double>(n_left);
            const double own = old * (old + 2 * dd - 1) - static_cast<double>(fill_score(i));
            double raw = own;
            if (degree(i) + el.elem_deg <= n_left) {
                degree(i) = degree(i) + el.elem_deg - s;
            } else {
                degree(i) = n_left - s;
                raw = std::min((left - ds) * (left - ds - 1) - (dd - ds) * (dd - ds - 1), own);
            }
            double score = raw / (ds + 1);
            Int rounded = largest<Int> - 1;
            if (score < score_limit) {
                rounded = static_cast<Int>(std::round(score));
            } else {
                score /= static_cast<double>(n);
                if (score < score_limit) rounded = static_cast<Int>(std::round(score));
            }
            fill_score(i) = std::max<Int>(rounded, 1);
            const Int bi = bucket(fill_score(i));
            list_push(g, i, head(bi));
            min_deg = std::min(min_deg, bi);
        });
        finish_element(g, el, end, pfree, use);
    }

    // Halo variables: one last block absorbing every live element.
    if (n_elim < total) {
        Int b = min_deg;
        while (b <= n_buckets + 1 && head(b) <= 0) ++b;
        if (b > n_buckets + 1) {
            n_compress = -(n + 1);
            return info_order_trouble;
        }
        const Int me = head(b);
        const Int first = n_elim + 1;
        Int halo_ct = 0;
        for (Int j = 1; j <= n; ++j) {
            if (node_ptr(j) > 0 && elem_len(j) < 0) {
                node_ptr(j) = -me;
            } else if (is_halo(j)) {
                n_elim += sv_size(j);
                elem_len(j) = 0;
                sv_size(j) = 0;
                node_ptr(j) = -me;
                ++halo_ct;
            }
        }
        elem_len(me) = -first;
        node_ptr(me) = 0;
        sv_size(me) = halo_ct;
        if (n_elim != total) {
            n_compress = -(n + 1);
            return info_order_trouble;
        }
    }

    return number_and_close(g, sizes_given, total, pfree, use);
}

// The drivers' answer to the kernel: no pivot prints its line and stops the
// run; otherwise the kernel's status.
template <index_width Int>
int run_amf_kernel(Int n, Int n_buckets, ordering_workspace<Int>& w, std::span<Int> fill_score,
                   std::span<Int> deg_head) {
    bool no_pivot = false;
    const int status = amf_kernel_impl<Int>(n, n_buckets, w, fill_score, deg_head, no_pivot);
    if (no_pivot) stop(free_line_of("AMF internal error"));
    return status;
}

// Method-3 entry: 2n score buckets, unit sizes; the graph's pointer array
// serves as node_ptr and is overwritten.
template <index_width Int>
int amf_order_impl(std::int32_t n, std::span<Int> xadj, std::span<const std::int32_t> adj,
                   std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return run_ordering_kernel<Int>(n, xadj, adj, perm, iperm, [n](ordering_workspace<Int>& w) {
        const auto nn = static_cast<std::size_t>(n);
        const scratch<Int> fill_score(nn), deg_head(2 * nn + 2);
        return run_amf_kernel<Int>(n, 2 * static_cast<Int>(n), w, fill_score, deg_head);
    });
}

}  // namespace

int amf_kernel(std::int32_t n, std::int32_t n_buckets, ordering_workspace<std::int32_t>& w,
               std::span<std::int32_t> fill_score, std::span<std::int32_t> deg_head) {
    return run_amf_kernel<std::int32_t>(n, n_buckets, w, fill_score, deg_head);
}

int amf_kernel8(std::int64_t n, std::int64_t n_buckets, ordering_workspace<std::int64_t>& w,
                std::span<std::int64_t> fill_score, std::span<std::int64_t> deg_head) {
    return run_amf_kernel<std::int64_t>(n, n_buckets, w, fill_score, deg_head);
}

int amf_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
              std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return amf_order_impl<std::int32_t>(n, xadj, adj, perm, iperm);
}

int amf_order8(std::int32_t n, std::span<std::int64_t> xadj, std::span<const std::int32_t> adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    return amf_order_impl<std::int64_t>(n, xadj, adj, perm, iperm);
}

}  // namespace tallix::kivrapak
