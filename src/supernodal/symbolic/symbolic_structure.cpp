// The first steps of the symbolic factorisation: the elimination tree of
// the permuted matrix (Liu 1986) and its lower structure by columns, sorted.
#include <algorithm>
#include <vector>

#include "supernodal/ordering/orderings.h"
#include "supernodal/solver_array.h"
#include "supernodal/symbolic/symbolic.h"

namespace tallix::kivrapak {
namespace {

// The elimination tree of P A P' from the lower neighbours of every
// vertex (the only ones the tree algorithm reads), gathered by a counting
// sort with PtrInt pointers; repeats are harmless to the tree. Returns
// false when the lists cannot be allocated.
template <class PtrInt, class IaInt>
bool tree_of_permuted_matrix(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                             std::span<const std::int32_t> iperm, std::span<std::int32_t> parent,
                             std::int64_t glen) {
    solver_array<PtrInt> ptr;
    solver_array<std::int32_t> lower;
    if (!ptr.allocate(static_cast<std::int64_t>(n) + 1) || !lower.allocate(glen / 2)) return false;
    const auto for_each_edge = [&](auto&& visit) {
        for (std::int64_t i = 1; i <= n; ++i) {
            const std::int32_t a = iperm[i - 1];
            for (IaInt k = ia[i - 1]; k < ia[i]; ++k) {
                const std::int32_t b = iperm[ja[k - 1] - 1];
                if (a != b) visit(std::max(a, b), std::min(a, b));
            }
        }
    };
    // ptr[v] counts, then ends, then (filled from the end) starts of list v;
    // shifted down by one at last, so that ptr[v - 1] starts list v.
    for_each_edge([&](std::int32_t hi, std::int32_t) { ++ptr[hi]; });
    ptr[0] = 1;
    for (std::int32_t v = 1; v <= n; ++v) ptr[v] += ptr[v - 1];
    for_each_edge([&](std::int32_t hi, std::int32_t lo) { lower[--ptr[hi] - 1] = lo; });
    for (std::int32_t v = 0; v < n; ++v) ptr[v] = ptr[v + 1];
    ptr[n] = glen / 2 + 1;
    if constexpr (sizeof(PtrInt) == 8) elimination_tree8(n, ptr.span(), lower.span(), parent);
    else elimination_tree(n, ptr.span(), lower.span(), parent);
    return true;
}

template <class IaInt>
void find_tree_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                    std::span<const std::int32_t> iperm, std::span<std::int32_t> parent, std::int32_t& info) {
    info = 0;
    if (n < 1) return;
    std::int64_t glen = 0;
    for (std::int64_t i = 1; i <= n; ++i)
        for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k)
            if (ja[k - 1] != i) glen += 2;
    bool ok = false;
    if constexpr (sizeof(IaInt) == 8) ok = tree_of_permuted_matrix<std::int64_t, IaInt>(n, ia, ja, iperm, parent, glen);
    else if (glen > 2147483646) ok = tree_of_permuted_matrix<std::int64_t, IaInt>(n, ia, ja, iperm, parent, glen);
    else ok = tree_of_permuted_matrix<std::int32_t, IaInt>(n, ia, ja, iperm, parent, glen);
    if (!ok) info = 1;
}

// Counting sort of the stored entries into the columns of their smaller
// new index; an empty row gives its own diagonal.
template <class IaInt>
void permuted_structure_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                             std::span<const std::int32_t> iperm, std::span<IaInt> pia, std::span<std::int32_t> pja,
                             bool sort) {
    pia[0] = 1;
    if (n < 1) return;
    std::vector<IaInt> count(static_cast<std::size_t>(n), 0);
    auto for_each_entry = [&](auto&& visit) {
        for (std::int64_t i = 1; i <= n; ++i) {
            const std::int32_t m = iperm[i - 1];
            if (ia[i] <= ia[i - 1]) {
                visit(m, m);
                continue;
            }
            for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
                const std::int32_t a = iperm[ja[k - 1] - 1];
                visit(std::min(m, a), std::max(m, a));
            }
        }
    };
    for_each_entry([&](std::int32_t c, std::int32_t) { ++count[c - 1]; });
    for (std::int32_t j = 1; j <= n; ++j) {
        pia[j] = pia[j - 1] + count[j - 1];
        count[j - 1] = 0;
    }
    for_each_entry([&](std::int32_t c, std::int32_t r) { pja[pia[c - 1] + count[c - 1]++ - 1] = r; });
    if (sort) {
        if constexpr (sizeof(IaInt) == 8) sort_matrix_indices8(n, pia, pja);
        else sort_matrix_indices(n, pia, pja);
    }
}

template <class IaInt>
void sort_columns(std::int32_t n, std::span<const IaInt> pia, std::span<std::int32_t> pja) {
    for (std::int32_t j = 1; j <= n; ++j)
        if (pia[j] - pia[j - 1] >= 2) std::sort(pja.begin() + (pia[j - 1] - 1), pja.begin() + (pia[j] - 1));
}

}  // namespace

void find_tree(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
               std::span<const std::int32_t> iperm, std::span<std::int32_t> parent, std::int32_t& info) {
    find_tree_impl<std::int32_t>(n, ia, ja, iperm, parent, info);
}
void find_tree8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                std::span<const std::int32_t> iperm, std::span<std::int32_t> parent, std::int32_t& info) {
    find_tree_impl<std::int64_t>(n, ia, ja, iperm, parent, info);
}

void find_permuted_structure2(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                              std::span<const std::int32_t> iperm, std::span<std::int32_t> pia,
                              std::span<std::int32_t> pja, bool sort) {
    permuted_structure_impl<std::int32_t>(n, ia, ja, iperm, pia, pja, sort);
}
void find_permuted_structure2_8(std::int32_t n, std::span<const std::int64_t> ia,
                                std::span<const std::int32_t> ja, std::span<const std::int32_t> iperm,
                                std::span<std::int64_t> pia, std::span<std::int32_t> pja, bool sort) {
    permuted_structure_impl<std::int64_t>(n, ia, ja, iperm, pia, pja, sort);
}

// The columns are plain integers, so any correct sort gives the same result.
void sort_matrix_indices(std::int32_t n, std::span<const std::int32_t> pia, std::span<std::int32_t> pja) {
    sort_columns<std::int32_t>(n, pia, pja);
}
void sort_matrix_indices8(std::int32_t n, std::span<const std::int64_t> pia, std::span<std::int32_t> pja) {
    sort_columns<std::int64_t>(n, pia, pja);
}

}  // namespace tallix::kivrapak
