// AMD after splitting off dense rows (method 5): dense-row detection with
// lazy degree buckets, the graph of the kept rows, the AMD kernel on it and
// the merge that places the dense rows last; and the unsupported method 11.
#include <cmath>
#include <vector>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/ordering/quotient_graph.h"

namespace tallix::kivrapak {
namespace {

using namespace detail;

// Orders a graph after moving its dense rows aside. split_impl marks a row dense when its degree,
// reduced as earlier dense rows are taken out, stays above trunc(dense_factor·√n). It numbers the
// kept rows 1..nsparse in new_index, with 0 for dense rows, and when any row is dense it rebuilds
// xadj/adj in place as the graph of the kept rows. amdpre_order then runs the AMD kernel on that
// graph through order_kept_rows, and merge_dense_order maps the kernel's order back to original
// rows and puts the dense rows last. The split must come first, since the kernel reads the rebuilt
// arrays.
std::int32_t dense_threshold(double dense_factor, std::int32_t n) {
    return static_cast<std::int32_t>(std::trunc(dense_factor * std::sqrt(static_cast<double>(n))));
}

// Builds the symmetric graph of the kept rows in two passes over ia/ja. The first pass counts each
// kept pair at both ends and turns the counts into xadj; the second pass fills adj, using count
// again as the offset within each row. For example, counts 2,1,1 give xadj 1,3,4,5.
template <class PtrInt>
void build_reduced_graph_impl(std::int32_t n, std::span<const std::int32_t> ia_s,
                              std::span<const std::int32_t> ja_s, std::span<const std::int32_t> new_index_s,
                              std::span<PtrInt> xadj_s, std::span<std::int32_t> adj_s) {
    const auto ia = view(ia_s);
    const auto ja = view(ja_s);
    const auto new_index = view(new_index_s);
    const auto xadj = view(xadj_s);
    const auto adj = view(adj_s);
    xadj(1) = 1;
    if (n < 1) return;
    std::vector<PtrInt> count_v(static_cast<std::size_t>(n), 0);
    const one_based<PtrInt> count(count_v.data());
    auto for_each_pair = [&](auto&& visit) {
        for (std::int32_t i = 1; i <= n; ++i) {
            const std::int32_t a = new_index(i);
            if (a <= 0) continue;
            for (std::int64_t p = ia(i); p < ia(i + 1); ++p) {
                const std::int32_t b = new_index(ja(p));
                if (b > 0 && b != a) visit(std::min(a, b), std::max(a, b));
            }
        }
    };
    for_each_pair([&](std::int32_t lo, std::int32_t hi) { ++count(lo), ++count(hi); });
    std::int32_t kept = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t a = new_index(i);
        if (a <= 0) continue;
        // This prefix sum works only because new indices rise with i, so row a+1 is met right
        // after row a; kept ends as the largest new index.
        xadj(a + 1) = xadj(a) + count(a);
        // Clears count so the second pass can use it as each row's fill offset.
        count(a) = 0;
        kept = std::max(kept, a);
    }
    for_each_pair([&](std::int32_t lo, std::int32_t hi) {
        adj(xadj(lo) + count(lo)++) = hi;
        adj(xadj(hi) + count(hi)++) = lo;
    });
    // A pair listed from both endpoints in ia/ja is written twice, so repeats are removed here.
    drop_repeated_neighbours<PtrInt>(kept, xadj, adj, count);
}

// Steps of the split: candidates above the threshold in degree buckets
// (last in, first out), detection from the highest degree down with lazy
// moves of rows whose degree fell, renumbering of the kept rows, and the
// reduced graph when rows are dense.
template <class PtrInt>
void split_impl(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                std::span<PtrInt> xadj_s, std::span<std::int32_t> adj_s,
                std::span<std::int32_t> new_index_s, std::span<std::int32_t> dense_list_s, double dense_factor,
                std::int32_t& ndense, std::int32_t& nsparse, std::int32_t verbose) {
    ndense = 0;
    nsparse = 0;
    if (n < 1) return;
    const auto xadj = view(xadj_s);
    const auto adj = view(adj_s);
    const auto new_index = view(new_index_s);
    const auto dense_list = view(dense_list_s);
    // For example, dense_factor 1.5 and n = 100 give trunc(15) = 15, so only rows of degree 16 or
    // more are candidates.
    const std::int32_t threshold = dense_threshold(dense_factor, n);
    const auto nn = static_cast<std::size_t>(n);
    std::vector<std::int32_t> deg_v(nn), head_v(nn, 0), next_v(nn, 0);
    // The vector has n+1 entries so it can be indexed directly by the 1-based row number.
    std::vector<bool> dense(nn + 1, false);
    const one_based<std::int32_t> deg(deg_v.data()), head(head_v.data()), next(next_v.data());
    auto push = [&](std::int32_t r, std::int32_t d) {
        next(r) = head(d);
        head(d) = r;
    };
    bool candidate = false;
    for (std::int32_t i = 1; i <= n; ++i) {
        // Degrees come from the caller's full graph in xadj, before any reduction.
        deg(i) = static_cast<std::int32_t>(xadj(i + 1) - xadj(i));
        if (deg(i) > threshold) {
            push(i, deg(i));
            candidate = true;
        }
    }
    std::int32_t found = 0;
    if (candidate && n >= threshold + 1) {
        for (std::int32_t k = n; k >= threshold + 1; --k) {
            while (head(k) != 0) {
                const std::int32_t r = head(k);
                head(k) = next(r);
                // Buckets are updated lazily. A row whose degree fell to the threshold or below is
                // dropped. A row whose degree fell but still exceeds the threshold is pushed into
                // its current lower bucket, which the descending scan reaches later. For example,
                // a row pushed at 20 that lost two dense neighbours moves to bucket 18.
                if (deg(r) <= threshold) continue;
                if (deg(r) < k) {
                    push(r, deg(r));
                    continue;
                }
                dense[r] = true;
                dense_list(++found) = r;
                // Taking r out lowers its neighbours' degrees, so rows met later may no longer be
                // dense.
                for (PtrInt p = xadj(r); p < xadj(r + 1); ++p) --deg(adj(p));
            }
        }
    }
    // Kept rows are numbered in their original order.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (dense[i]) {
            new_index(i) = 0;
            ++ndense;
        } else {
            new_index(i) = ++nsparse;
        }
    }
    // With no dense row, xadj/adj stay the original graph and new_index is the identity.
    if (ndense > 0) {
        build_reduced_graph_impl<PtrInt>(n, ia, ja, new_index_s, xadj_s, adj_s);
        if (std::abs(verbose) > 2) print("found a reduced graph");
    }
}

void print_statistics(const char* width, std::int32_t ndense, std::int32_t nsparse, std::int64_t pfree,
                      std::int64_t iwlen) {
    print("Statistics for reduced graph: ", width);
    print_formatted("(a,i10)", {"ndense  = ", ndense});
    print_formatted("(a,i10)", {"nsparse = ", nsparse});
    // The kernel runs on the nsparse kept rows, so that count is printed as n.
    print_formatted("(a,i10)", {"n       = ", nsparse});
    print_formatted("(a,i10)", {"nnz     = ", pfree - 1});
    print_formatted("(a,i10)", {"pfree   = ", pfree});
    print_formatted("(a,i10)", {"iwlen   = ", iwlen});
}

// The AMD kernel on the first m rows of the graph, through the method
// entries' own preparation: with 4-byte work arrays the caller's xadj,
// perm and iperm serve as node_ptr, prev_link and elem_len; with 8-byte ones
// the pointers are widened first and the result narrowed.
template <index_width Int>
int order_kept_rows(std::int32_t m, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
                    std::span<std::int32_t> perm, std::span<std::int32_t> iperm, std::int32_t ndense,
                    std::int32_t verbose) {
    const auto run = [&](std::span<Int> node_ptr) {
        return run_ordering_kernel<Int>(m, node_ptr, adj, perm, iperm, [&](ordering_workspace<Int>& w) {
            if (std::abs(verbose) > 2)
                print_statistics(sizeof(Int) == 8 ? "int(8)" : "int(4)", ndense, m, w.pfree, w.iwlen);
            const scratch<Int> deg_head(static_cast<std::size_t>(m));
            // The kernel is reached through the public entry for the matching width.
            if constexpr (sizeof(Int) == sizeof(std::int32_t)) return amd_kernel(m, w, deg_head);
            else return amd_kernel8(m, w, deg_head);
        });
    };
    if constexpr (sizeof(Int) == sizeof(std::int32_t)) {
        return run(xadj);
    } else {
        // With 8-byte work arrays, the kernel gets a widened copy of the first m+1 pointers, so
        // the caller's xadj is not handed to it.
        const scratch<Int> node_ptr(static_cast<std::size_t>(m) + 1);
        copy_widen<Int, std::int32_t>(std::span<const std::int32_t>(xadj.first(static_cast<std::size_t>(m) + 1)),
                                      node_ptr);
        return run(node_ptr);
    }
}

}  // namespace

void build_reduced_graph(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const std::int32_t> new_index, std::span<std::int32_t> xadj,
                         std::span<std::int32_t> adj) {
    build_reduced_graph_impl<std::int32_t>(n, ia, ja, new_index, xadj, adj);
}

void split_dense_rows(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<std::int32_t> xadj, std::span<std::int32_t> adj,
                      std::span<std::int32_t> new_index, std::span<std::int32_t> dense_list, double dense_factor,
                      std::int32_t* ndense, std::int32_t* nsparse, std::int32_t verbose) {
    // Either output pointer may be null, in which case that count is dropped.
    std::int32_t nd = 0, ns = 0;
    split_impl<std::int32_t>(n, ia, ja, xadj, adj, new_index, dense_list, dense_factor, nd, ns, verbose);
    if (ndense) *ndense = nd;
    if (nsparse) *nsparse = ns;
}

void split_dense_rows8(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                       std::span<std::int64_t> xadj, std::span<std::int32_t> adj,
                       std::span<std::int32_t> new_index, std::span<std::int32_t> dense_list, double dense_factor,
                       std::int32_t* ndense, std::int32_t* nsparse, std::int32_t verbose) {
    std::int32_t nd = 0, ns = 0;
    split_impl<std::int64_t>(n, ia, ja, xadj, adj, new_index, dense_list, dense_factor, nd, ns, verbose);
    if (ndense) *ndense = nd;
    if (nsparse) *nsparse = ns;
}

void merge_dense_order(std::int32_t n, std::span<const std::int32_t> new_index_s,
                       std::span<const std::int32_t> dense_list_s, std::span<std::int32_t> perm_s,
                       std::span<std::int32_t> iperm_s, std::int32_t ndense, std::int32_t nsparse) {
    const auto new_index = view(new_index_s);
    const auto dense_list = view(dense_list_s);
    const auto perm = view(perm_s);
    const auto iperm = view(iperm_s);
    // Clears perm so that only positions set below hold rows.
    for (std::int32_t i = 1; i <= n; ++i) perm(i) = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        // For the kept rows, iperm holds each row's position from the kernel. For example, if
        // original row 5 is kept row 3 and iperm(3) = 1, then perm(1) = 5.
        if (new_index(i) > 0) perm(iperm(new_index(i))) = i;
    }
    // Dense rows fill positions nsparse+1..n in reverse order of detection, so the first row
    // found, met at the highest degree, is ordered last. For example, dense_list (r1, r2) gives r2
    // then r1.
    for (std::int32_t j = 1; j <= ndense; ++j) perm(nsparse + j) = dense_list(ndense + 1 - j);
    // iperm is rebuilt from the complete perm.
    invert_permutation(n, perm_s, iperm_s);
}

int amdpre_order(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                 std::span<std::int32_t> xadj, std::span<std::int32_t> adj, std::span<std::int32_t> perm,
                 std::span<std::int32_t> iperm, double dense_factor, std::int32_t* ndense, std::int32_t verbose,
                 std::int32_t int_kind) {
    // ndense reads 0 on every early or failing return.
    if (ndense) *ndense = 0;
    if (n < 1) return 0;
    // perm and iperm are indexed from 0 here.
    for (std::int32_t i = 0; i < n; ++i) perm[i] = iperm[i] = 0;
    const auto nn = static_cast<std::size_t>(n);
    std::vector<std::int32_t> new_index(nn), dense_list(nn);
    std::int32_t nd = 0, ns = 0;
    split_impl<std::int32_t>(n, ia, ja, xadj, adj, new_index, dense_list, dense_factor, nd, ns, verbose);
    int status = 0;
    // If every row is dense, the kernel is skipped and merge_dense_order alone fills the order.
    if (ns > 0) {
        // An int_kind of 8 selects 8-byte work arrays; any other value selects 4-byte ones.
        status = int_kind == 8 ? order_kept_rows<std::int64_t>(ns, xadj, adj, perm, iperm, nd, verbose)
                               : order_kept_rows<std::int32_t>(ns, xadj, adj, perm, iperm, nd, verbose);
    }
    // A failing kernel status is returned before merging, leaving ndense at 0.
    if (status != 0) return status;
    // With no dense rows, the kernel's perm and iperm on the original graph are already the
    // result.
    if (nd > 0) merge_dense_order(n, new_index, dense_list, perm, iperm, nd, ns);
    if (ndense) *ndense = nd;
    return 0;
}

void amdpre0_order(std::int32_t n, std::span<const std::int32_t>, std::span<const std::int32_t>,
                   std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    // Only the first entries are zeroed before the run is stopped.
    if (n >= 1) perm[0] = iperm[0] = 0;
    print("original amdpre:");
    print("Not supported in this version.");
    stop();
}

}  // namespace tallix::kivrapak
