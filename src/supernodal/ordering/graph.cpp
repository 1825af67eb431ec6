// Structure checks, graph sizing and the symmetric adjacency graphs built
// from a compressed-row triangle, in the input numbering (ordering graphs)
// and in a permuted numbering (graphs of the permuted matrix).
#include <algorithm>
#include <vector>

#include "platform/stop.h"
#include "supernodal/ordering/ordering_detail.h"
#include "supernodal/input_check.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/solver_array.h"

namespace tallix::kivrapak {
namespace {

using detail::one_based;
using detail::view;

// The codes of check_ia_ja from the first fault of the structure.
std::int32_t ia_ja_code(const csr_fault& f) {
    // Fault kinds map to codes: 0 for none, -1 for negative_order, short_ia and first_start, the
    // negated position for row_start, found + 1 for short_ja, and the position for any other kind.
    switch (f.kind) {
        case csr_fault_kind::none: return 0;
        case csr_fault_kind::negative_order:
        case csr_fault_kind::short_ia:
        case csr_fault_kind::first_start: return -1;
        case csr_fault_kind::row_start: return static_cast<std::int32_t>(-f.position);
        case csr_fault_kind::short_ja: return static_cast<std::int32_t>(f.found + 1);
        default: return static_cast<std::int32_t>(f.position);
    }
}

// Counts two slots per stored entry off the diagonal, one for each end. Out-of-range columns and
// repeats are still counted, so in the input numbering this is never less than what build_graph
// writes. A row 1 holding columns 1 and 2 gives 2.
template <class IaInt>
std::int64_t graph_size_impl(std::int32_t n, std::span<const IaInt> ia_s, std::span<const std::int32_t> ja_s) {
    if (n < 1) return 0;
    const auto ia = view(ia_s);
    const auto ja = view(ja_s);
    std::int64_t glen = 0;
    for (std::int64_t i = 1; i <= n; ++i) {
        for (std::int64_t k = ia(i); k < ia(i + 1); ++k) {
            if (ja(k) != i) glen += 2;
        }
    }
    return glen;
}

// One builder for the whole family. With `iperm` empty the graph is in the
// input numbering and columns outside 1..n are skipped; otherwise vertex
// iperm(i) stands for row i and no range test is made. Every stored
// off-diagonal entry gives each end to the other's list, in the order the
// row scan meets them; repeated neighbours are then dropped. count_v: n
// entries of scratch.
template <class IaInt, class PtrInt>
void build_graph(std::int32_t n, std::span<const IaInt> ia_s, std::span<const std::int32_t> ja_s,
                 std::span<const std::int32_t> iperm_s, std::span<PtrInt> ptr_s, std::span<std::int32_t> adj_s,
                 std::span<PtrInt> count_v) {
    const auto ia = view(ia_s);
    const auto ja = view(ja_s);
    const auto ptr = view(ptr_s);
    const auto adj = view(adj_s);
    // An empty iperm span selects the input numbering; any other span is read as the renumbering
    // of rows and columns.
    const bool permuted = !iperm_s.empty();
    const auto iperm = view(iperm_s);
    // ptr(1) is set before the n < 1 return so that an empty graph still has a valid pointer
    // array.
    ptr(1) = 1;
    if (n < 1) return;

    // count is used twice: as degrees in the first pass, then as fill cursors in the second.
    std::fill(count_v.begin(), count_v.end(), PtrInt{0});
    const one_based<PtrInt> count(count_v.data());
    // Both passes go through this one scan with the same filters, so the slots placed match the
    // slots counted. A different filter in either pass would write past a vertex's range.
    auto for_each_edge = [&](auto&& visit) {
        for (std::int64_t i = 1; i <= n; ++i) {
            for (std::int64_t k = ia(i); k < ia(i + 1); ++k) {
                const std::int32_t c = ja(k);
                if (permuted) {
                    const std::int32_t a = iperm(i), b = iperm(c);
                    // The diagonal is tested after renumbering. The ends are ordered only for the
                    // call, since each end still gets the other in its list.
                    if (a != b) visit(std::min(a, b), std::max(a, b));
                } else if (c != i && c >= 1 && c <= n) {
                    visit(static_cast<std::int32_t>(i), c);
                }
            }
        }
    };
    for_each_edge([&](std::int32_t a, std::int32_t b) { ++count(a); ++count(b); });
    // Prefix sums of the degrees: counts (2, 1, 1) give ptr = (1, 3, 4, 5). count is then reset to
    // serve as the offset of the next free slot.
    for (std::int64_t v = 1; v <= n; ++v) {
        ptr(v + 1) = ptr(v) + count(v);
        count(v) = 0;
    }
    for_each_edge([&](std::int32_t a, std::int32_t b) {
        adj(ptr(a) + count(a)++) = b;
        adj(ptr(b) + count(b)++) = a;
    });
    // count is handed on as scratch for the removal of repeated neighbours.
    drop_repeated_neighbours<PtrInt>(n, ptr, adj, count);
}

// The graph of the permuted matrix, its scratch allocated without a status.
template <class IaInt, class PtrInt>
void build_permuted_graph_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                               std::span<const std::int32_t> iperm, std::span<PtrInt> ptr,
                               std::span<std::int32_t> adj) {
    // max(n, 0) keeps a negative n to an empty scratch; build_graph then only sets ptr(1).
    std::vector<PtrInt> count(static_cast<std::size_t>(std::max(n, 0)));
    build_graph<IaInt, PtrInt>(n, ia, ja, iperm, ptr, adj, count);
}

// The ordering graph, its scratch allocated with a status: 1 (the outputs
// left cleared) when it cannot be had, else 0.
template <class IaInt, class PtrInt>
std::int32_t build_ordering_graph_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                                       std::span<PtrInt> xadj, std::span<std::int32_t> adj) {
    // n + 1 pointer entries are zeroed, or just the first for a negative n, along with all of adj.
    std::fill(xadj.begin(), xadj.begin() + (n >= 0 ? n + 1 : 1), PtrInt{0});
    std::fill(adj.begin(), adj.end(), 0);
    solver_array<PtrInt> count;
    if (!count.allocate(std::max(n, 0))) return 1;
    build_graph<IaInt, PtrInt>(n, ia, ja, {}, xadj, adj, count.span());
    return 0;
}

}  // namespace

// Both checks share the same code mapping and differ only in the width of ia.
std::int32_t check_ia_ja(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja) {
    return ia_ja_code(find_csr_fault(n, ia, ja));
}
std::int32_t check_ia_ja8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja) {
    return ia_ja_code(find_csr_fault8(n, ia, ja));
}

// Sizes for the ordering graph, with 32-bit or 64-bit row starts.
std::int64_t get_size_for_graph_robust(std::int32_t n, std::span<const std::int32_t> ia,
                                       std::span<const std::int32_t> ja) {
    return graph_size_impl<std::int32_t>(n, ia, ja);
}
std::int64_t get_size_for_graph_robust8(std::int32_t n, std::span<const std::int64_t> ia,
                                        std::span<const std::int32_t> ja) {
    return graph_size_impl<std::int64_t>(n, ia, ja);
}

// Both arguments are ignored: every call goes to stop with a message naming
// get_size_for_graph_robust.
void get_size_for_graph(std::int32_t, std::int32_t) {
    stop({"This function (get_size_for_graph) is obsolete.",
          "You have to use new function [get_size_for_graph_robust(n,ia,ja) ]."});
}

// Builds the graph in the input numbering with 32-bit row starts and 32-bit pointers. Returns 0,
// or 1 when the scratch cannot be allocated.
std::int32_t build_ordering_graph(std::int32_t n, std::span<const std::int32_t> ia,
                                  std::span<const std::int32_t> ja, std::span<std::int32_t> xadj,
                                  std::span<std::int32_t> adj) {
    return build_ordering_graph_impl<std::int32_t, std::int32_t>(n, ia, ja, xadj, adj);
}
std::int32_t build_ordering_graph8(std::int32_t n, std::span<const std::int32_t> ia,
                                   std::span<const std::int32_t> ja, std::span<std::int64_t> xadj,
                                   std::span<std::int32_t> adj) {
    return build_ordering_graph_impl<std::int32_t, std::int64_t>(n, ia, ja, xadj, adj);
}
// Builds the input-numbering graph from 64-bit row starts into 64-bit pointers.
std::int32_t build_adjacency_graph8(std::int32_t n, std::span<const std::int64_t> ia,
                                    std::span<const std::int32_t> ja, std::span<std::int64_t> xadj,
                                    std::span<std::int32_t> adj) {
    return build_ordering_graph_impl<std::int64_t, std::int64_t>(n, ia, ja, xadj, adj);
}

// The permuted variants follow ia width, then xadj width: no suffix is 32 and 32, 48 is 32 and 64,
// 8 is 64 and 64, and 84 is 64 and 32. None of them reports a status.
void build_permuted_graph(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                          std::span<const std::int32_t> iperm, std::span<std::int32_t> xadj,
                          std::span<std::int32_t> adj) {
    build_permuted_graph_impl<std::int32_t, std::int32_t>(n, ia, ja, iperm, xadj, adj);
}
void build_permuted_graph48(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                            std::span<const std::int32_t> iperm, std::span<std::int64_t> xadj,
                            std::span<std::int32_t> adj) {
    build_permuted_graph_impl<std::int32_t, std::int64_t>(n, ia, ja, iperm, xadj, adj);
}
void build_permuted_graph8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                           std::span<const std::int32_t> iperm, std::span<std::int64_t> xadj,
                           std::span<std::int32_t> adj) {
    build_permuted_graph_impl<std::int64_t, std::int64_t>(n, ia, ja, iperm, xadj, adj);
}
void build_permuted_graph84(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                            std::span<const std::int32_t> iperm, std::span<std::int32_t> xadj,
                            std::span<std::int32_t> adj) {
    build_permuted_graph_impl<std::int64_t, std::int32_t>(n, ia, ja, iperm, xadj, adj);
}

}  // namespace tallix::kivrapak
