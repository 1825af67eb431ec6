// Adjacency graphs and permuted structures of compressed rows, and copies
// through index vectors.
#include <algorithm>
#include <vector>

#include "supernodal/solver_array.h"
#include "supernodal/utils/csr_structures.h"

namespace tallix::kivrapak {
namespace {

// Lists filled in two passes over the same entries: pairs(visit) calls
// visit(owner, value) for each list entry in order; the first pass counts
// them in cnt (zero on entry), starts() turns the counts into the list
// starts ptr and clears cnt, the second pass places the values.
template <class Ptr, class Count, class Pairs, class Starts>
void lists_in_two_passes(std::span<Ptr> ptr, std::span<std::int32_t> adj, std::vector<Count>& cnt, Pairs&& pairs,
                         Starts&& starts) {
    // First pass: only the owners matter, and each visit adds one to its list's count; owners are
    // 1-based, so the count of owner v sits at cnt[v - 1].
    pairs([&](std::int64_t owner, std::int32_t) { ++cnt[owner - 1]; });
    // starts must leave cnt at zero, because the second pass reuses cnt as the number of values
    // already placed in each list.
    starts();
    // Second pass: the value goes to the 1-based slot ptr(owner) + placed, so each list keeps the
    // order of the visits; e.g. with ptr(2) = 4, owner 2's first value lands in adj[3] and its
    // next in adj[4].
    pairs([&](std::int64_t owner, std::int32_t value) { adj[ptr[owner - 1] + cnt[owner - 1]++ - 1] = value; });
}

// ptr(1) = 1, ptr(v+1) = ptr(v) + cnt(v) for v = 1..n; cnt cleared.
template <class Ptr, class Count>
void running_starts(std::int32_t n, std::span<Ptr> ptr, std::vector<Count>& cnt) {
    ptr[0] = 1;
    for (std::int32_t v = 1; v <= n; ++v) {
        // Example: counts {2, 0, 3} give ptr {1, 3, 3, 6}, and ptr(n+1) - 1 is the total length of
        // the lists.
        ptr[v] = static_cast<Ptr>(ptr[v - 1] + cnt[v - 1]);
        cnt[v - 1] = 0;
    }
}

}  // namespace

// Each stored entry off the diagonal adds c to row i's list and i to row c's list, so an entry
// stored in both triangles puts each neighbour into both lists twice.
void build_graph84(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                   std::span<std::int32_t> xadj, std::span<std::int32_t> adj, std::int32_t* status) {
    if (status) *status = 0;
    // xadj and adj are cleared before the allocation, so on a failed allocation they hold zeros
    // and status is 1.
    std::fill_n(xadj.begin(), std::max(n, 0) + 1, 0);
    std::fill(adj.begin(), adj.end(), 0);
    std::vector<std::int32_t> cnt;
    if (!allocated_with_status([&] { cnt.assign(static_cast<std::size_t>(std::max(n, 0)), 0); })) {
        if (status) *status = 1;
        return;
    }
    const auto pairs = [&](auto&& visit) {
        for (std::int64_t i = 1; i <= n; ++i)
            for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
                const std::int32_t c = ja[k - 1];
                if (c == i || c < 1 || c > n) continue;
                visit(i, c);
                visit(c, static_cast<std::int32_t>(i));
            }
    };
    lists_in_two_passes(xadj, adj, cnt, pairs, [&] { running_starts(n, xadj, cnt); });
}

// Graph of the equations with map(i) > 0, renumbered by the map: an entry whose column maps to
// zero or to the row's own number is dropped, and every other entry adds both directions. cnt has
// n places, so the map's numbers must lie in 1..n.
void build_mapped_graph48(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                          std::span<const std::int32_t> map, std::span<std::int64_t> xadj,
                          std::span<std::int32_t> adj) {
    std::vector<std::int64_t> cnt(static_cast<std::size_t>(std::max(n, 0)), 0);
    const auto pairs = [&](auto&& visit) {
        for (std::int64_t i = 1; i <= n; ++i) {
            const std::int32_t m = map[i - 1];
            if (m <= 0) continue;
            for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
                const std::int32_t c = map[ja[k - 1] - 1];
                if (c <= 0 || c == m) continue;
                visit(std::min(m, c), std::max(m, c));
                visit(std::max(m, c), std::min(m, c));
            }
        }
    };
    // The starts in the order of the equations kept, numbered by the map.
    const auto starts = [&] {
        xadj[0] = 1;
        for (std::int64_t i = 1; i <= n; ++i)
            if (const std::int32_t m = map[i - 1]; m > 0) {
                // xadj(m+1) is built from xadj(m), so the kept equations must be numbered 1, 2, 3
                // ... in increasing i; e.g. map {1, 0, 2} sets xadj(2) at i = 1, then xadj(3) from
                // it at i = 3.
                xadj[m] = xadj[m - 1] + cnt[m - 1];
                cnt[m - 1] = 0;
            }
    };
    lists_in_two_passes(xadj, adj, cnt, pairs, starts);
}

// Each entry (i, j) becomes entry (min, max) of the numbers p gives them, so the output is the
// upper triangle of the permuted pattern; e.g. p = {2, 1} sends entry (1, 2) to row 1, column 2.
// Columns within a row stay in visit order, unsorted.
void permute_upper_structure(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const std::int32_t> p, std::span<std::int32_t> ia_out,
                             std::span<std::int32_t> ja_out) {
    std::vector<std::int32_t> cnt(static_cast<std::size_t>(std::max(n, 0)), 0);
    const auto pairs = [&](auto&& visit) {
        for (std::int64_t i = 1; i <= n; ++i)
            for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
                const std::int32_t pi = p[i - 1], pj = p[ja[k - 1] - 1];
                visit(std::min(pi, pj), std::max(pi, pj));
            }
    };
    lists_in_two_passes(ia_out, ja_out, cnt, pairs, [&] { running_starts(n, ia_out, cnt); });
}

void gather_by_index(std::int32_t n, std::span<const std::int32_t> idx, std::span<const double> x,
                     std::span<double> y) {
    // idx is 1-based: y(k) = x(idx(k)).
    for (std::int32_t k = 0; k < n; ++k) y[k] = x[idx[k] - 1];
}

void scatter_by_index(std::int32_t n, std::span<const std::int32_t> idx, std::span<const double> x,
                      std::span<double> y) {
    // When idx names the same place twice, the later k wins.
    for (std::int32_t k = 0; k < n; ++k) y[idx[k] - 1] = x[k];
}

void scatter_matrix_by_index(bool trans, std::int32_t n, std::int32_t m, std::span<const std::int32_t> idx,
                             dense::matrix_ref<const double> A, dense::matrix_ref<double> B) {
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t t = 0; t < m; ++t) {
            // Transposed, column i of A goes to column idx(i) of B; otherwise row i goes to row
            // idx(i).
            if (trans) B(t, idx[i] - 1) = A(t, i);
            else B(idx[i] - 1, t) = A(i, t);
        }
}

void scatter_matrix_by_index_ld(bool trans, std::int32_t n, std::int32_t ld, std::int32_t m,
                                std::span<const std::int32_t> idx, std::span<const double> A, std::span<double> B) {
    // Both spans are seen as matrices of ld rows with as many whole columns as their sizes hold;
    // ld <= 0 gives no columns.
    const auto columns_of = [ld](std::size_t size) { return ld > 0 ? static_cast<std::int64_t>(size) / ld : 0; };
    const dense::matrix_ref<const double> from(A.data(), ld, columns_of(A.size()), ld);
    const dense::matrix_ref<double> to(B.data(), ld, columns_of(B.size()), ld);
    // Transposed, whole columns of ld values; otherwise rows of m values.
    scatter_matrix_by_index(trans, n, trans ? ld : m, idx, from, to);
}

}  // namespace tallix::kivrapak
