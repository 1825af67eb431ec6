// Row lists and column counts of the Cholesky factor of the permuted
// matrix: the column counts from the elimination tree, then one list for
// each run of columns that share their rows (a supernode), which the other
// columns of the run hold as references into it.
#include <algorithm>
#include <cassert>
#include <numeric>
#include <string>
#include <vector>

#include "platform/format.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/symbolic/symbolic.h"

namespace tallix::kivrapak {
namespace {

// The progress lines of the uncompressed form.
struct row_index_progress {
    bool talkative = false;
    std::int64_t total = 0, threshold = 2147483648LL, gigabytes = 0;

    void column_done(std::int32_t j, std::int32_t n, std::int64_t m) {
        total += m;
        if (!talkative || total <= threshold) return;
        gigabytes += 8;
        print_formatted("(A,A,F6.2,A,A,I15,A,I6,A)",
                        {"find_row_indices:", "finished", 100.0 * j / n, "%; ", "n_elem=", total, "; approx. ",
                         gigabytes, "GB"});
        threshold += 2147483648LL;
    }
    void finished() const {
        if (!talkative) return;
        print_formatted("(A,I20,A,F6.1,A)", {"find_row_indices: elements=", total, "; approx. ",
                                             static_cast<double>(total) / 268435456.0, "GB"});
    }
};

// Column counts of L, diagonal included (Gilbert, Ng and Peyton 1994):
// in a postorder of the tree, every entry (i, j), i > j, whose column j is
// a leaf of the row subtree of i adds one to j and takes one off the least
// common ancestor of j and the previous leaf of that subtree; the counts
// are then summed up the tree. Repeated entries are found as no new leaf.
template <class PiaInt>
void column_counts(std::int32_t n, std::span<const PiaInt> pia, std::span<const std::int32_t> pja,
                   std::span<const std::int32_t> parent, std::span<std::int64_t> colcnt) {
    const auto size = static_cast<std::size_t>(n) + 1;
    std::vector<std::int32_t> post(static_cast<std::size_t>(n)), first(size, 0), max_first(size, 0),
        prev_leaf(size, 0), ancestor(size);
    postorder_tree(n, parent, post);
    for (std::int32_t k = 1; k <= n; ++k) {
        std::int32_t j = post[k - 1];
        colcnt[j - 1] = first[j] == 0 ? 1 : 0;
        for (; j != 0 && first[j] == 0; j = parent[j - 1]) first[j] = k;
    }
    for (std::int32_t i = 1; i <= n; ++i) ancestor[i] = i;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t j = post[k - 1], p = parent[j - 1];
        if (p != 0) --colcnt[p - 1];
        for (PiaInt t = pia[j - 1]; t < pia[j]; ++t) {
            const std::int32_t i = pja[t - 1];
            if (i <= j || first[j] <= max_first[i]) continue;
            max_first[i] = first[j];
            const std::int32_t previous = prev_leaf[i];
            prev_leaf[i] = j;
            ++colcnt[j - 1];
            if (previous == 0) continue;
            std::int32_t q = previous;
            while (q != ancestor[q]) q = ancestor[q];
            for (std::int32_t s = previous; s != q;) {
                const std::int32_t up = ancestor[s];
                ancestor[s] = q;
                s = up;
            }
            --colcnt[q - 1];
        }
        if (p != 0) ancestor[j] = p;
    }
    for (std::int32_t j = 1; j <= n; ++j)
        if (parent[j - 1] != 0) colcnt[parent[j - 1] - 1] += colcnt[j - 1];
}

// The lists of the factor: column counts first, then the maximal
// supernodes, whose columns share one list. The list of a supernode's
// first column is its own columns followed by the rows below them that its
// columns of the structure or its child supernodes' lists hold; each later
// column is a tail of it. This is exactly the compressed form that the
// column-by-column merge gives, since a list is the tail of the previous
// column's list precisely when the two columns belong to one supernode.
template <class PiaInt>
void supernodal_lists(std::int32_t n, std::span<const PiaInt> pia, std::span<const std::int32_t> pja,
                      std::span<const std::int32_t> parent, std::span<std::int64_t> colcnt,
                      std::span<row_index_list> lists) {
    column_counts(n, pia, pja, parent, colcnt);
    std::int32_t ns = 0;
    count_maximal_supernodes(n, parent, colcnt, ns);
    const auto nodes = static_cast<std::size_t>(ns) + 1;
    std::vector<std::int32_t> snode(nodes), sol(static_cast<std::size_t>(n) + 1),
        mark(static_cast<std::size_t>(n) + 1, 0), first_child(nodes, 0), next_child(nodes, 0), extra;
    find_maximal_supernode(n, parent, colcnt, ns, snode);
    for (std::int32_t s = 1; s <= ns; ++s)
        for (std::int32_t j = snode[s - 1]; j < snode[s]; ++j) sol[j] = s;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int32_t f = snode[s - 1], l = snode[s] - 1, w = l - f + 1;
        // The rows below l of a child's sorted list are a tail of it.
        const auto tail_of = [&](std::int32_t c) {
            const auto& idx = lists[snode[c - 1] - 1].idx;
            return std::span<const std::int32_t>(std::upper_bound(idx.begin(), idx.end(), l), idx.end());
        };
        // The child with the longest tail gives the sorted start; the rows
        // the others and the structure add are sorted and merged in.
        std::int32_t widest = 0;
        std::size_t widest_rows = 0;
        for (std::int32_t c = first_child[s]; c != 0; c = next_child[c])
            if (const std::size_t m = tail_of(c).size(); m > widest_rows) {
                widest = c;
                widest_rows = m;
            }
        row_index_list& head = lists[f - 1];
        head.count = static_cast<std::int32_t>(colcnt[f - 1]);
        head.idx.resize(static_cast<std::size_t>(head.count));
        std::iota(head.idx.begin(), head.idx.begin() + w, f);
        std::size_t filled = static_cast<std::size_t>(w);
        if (widest != 0)
            for (const std::int32_t i : tail_of(widest)) {
                mark[i] = s;
                head.idx[filled++] = i;
            }
        extra.clear();
        const auto add = [&](std::int32_t i) {
            if (i > l && mark[i] != s) {
                mark[i] = s;
                extra.push_back(i);
            }
        };
        for (std::int32_t j = f; j <= l; ++j)
            for (PiaInt t = pia[j - 1]; t < pia[j]; ++t) add(pja[t - 1]);
        for (std::int32_t c = first_child[s]; c != 0; c = next_child[c])
            if (c != widest)
                for (const std::int32_t i : tail_of(c)) add(i);
        std::sort(extra.begin(), extra.end());
        assert(filled + extra.size() == head.idx.size());
        const auto middle = head.idx.begin() + static_cast<std::ptrdiff_t>(filled);
        std::copy(extra.begin(), extra.end(), middle);
        std::inplace_merge(head.idx.begin() + w, middle, head.idx.end());
        for (std::int32_t j = f + 1; j <= l; ++j) lists[j - 1] = {head.count - (j - f), f, j - f + 1, {}};
        if (const std::int32_t p = parent[l - 1]; p != 0) {  // s is a child of p's supernode
            next_child[s] = first_child[sol[p]];
            first_child[sol[p]] = s;
        }
    }
}

// Every list explicit: the tail of its supernode's list copied out.
void expand_lists(std::int32_t n, std::span<row_index_list> lists, row_index_progress& progress) {
    for (std::int32_t j = 1; j <= n; ++j) {
        row_index_list& l = lists[j - 1];
        if (l.ref != 0) {
            const auto& head = lists[l.ref - 1].idx;
            l.idx.assign(head.begin() + (l.first - 1), head.end());
        }
        progress.column_done(j, n, l.count);
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        lists[j - 1].ref = 0;
        lists[j - 1].first = 0;
    }
    progress.finished();
}

template <class PiaInt>
void compressed_impl(std::int32_t n, std::span<const PiaInt> pia, std::span<const std::int32_t> pja,
                     std::span<const std::int32_t> parent, std::span<std::int64_t> colcnt,
                     std::span<row_index_list> lists, std::int32_t& nexpl, std::int64_t& nstored) {
    nexpl = 0;
    nstored = 0;
    free_row_index_lists(n, lists);
    if (n < 1) return;
    supernodal_lists(n, pia, pja, parent, colcnt, lists);
    for (std::int32_t j = 1; j <= n; ++j) {
        if (lists[j - 1].ref != 0) continue;
        ++nexpl;
        nstored += lists[j - 1].count;
    }
}

}  // namespace

void free_row_index_lists(std::int32_t n, std::span<row_index_list> lists) {
    const auto count = std::min<std::int64_t>(n, static_cast<std::int64_t>(lists.size()));
    for (std::int64_t k = 0; k < count; ++k) lists[k] = row_index_list{};
}

void merge_sorted_into_chain(std::int32_t m, std::span<const std::int32_t> seq, std::int32_t j,
                             std::span<std::int32_t> next) {
    std::int32_t p = j;  // the last element of the chain met so far; an entry equal to it is a repeat
    for (std::int32_t k = 0; k < m; ++k) {
        const std::int32_t s = seq[k];
        if (s <= p) continue;
        while (next[p - 1] < s) p = next[p - 1];
        if (next[p - 1] != s) {
            next[s - 1] = next[p - 1];
            next[p - 1] = s;
        }
        p = s;
    }
}

void store_row_index_list(std::span<row_index_list> lists, std::int32_t j, std::int32_t m,
                          std::span<const std::int32_t> buf, std::int32_t& stored) {
    row_index_list& l = lists[j - 1];
    if (j >= 2) {
        const std::int32_t k = lists[j - 2].ref != 0 ? lists[j - 2].ref : j - 1;
        const row_index_list& run = lists[k - 1];
        if (run.count == (j - k) + m && std::equal(buf.begin(), buf.begin() + m, run.idx.begin() + (j - k))) {
            l.count = m;
            l.ref = k;
            l.first = j - k + 1;
            l.idx = {};
            stored = 0;
            return;
        }
    }
    store_row_index_list_uncompressed(lists, j, m, buf, stored);
    l.ref = 0;
    l.first = 0;
}

void store_row_index_list_uncompressed(std::span<row_index_list> lists, std::int32_t j, std::int32_t m,
                                       std::span<const std::int32_t> buf, std::int32_t& stored) {
    row_index_list& l = lists[j - 1];
    l.count = m;
    l.idx.assign(buf.begin(), buf.begin() + m);
    stored = 1;
}

void find_row_indices_compressed(std::int32_t n, std::span<const std::int32_t> pia,
                                 std::span<const std::int32_t> pja, std::span<const std::int32_t> parent,
                                 std::span<std::int64_t> colcnt, std::span<row_index_list> lists,
                                 std::int32_t& nexpl, std::int64_t& nstored) {
    compressed_impl<std::int32_t>(n, pia, pja, parent, colcnt, lists, nexpl, nstored);
}
void find_row_indices_compressed8(std::int32_t n, std::span<const std::int64_t> pia,
                                  std::span<const std::int32_t> pja, std::span<const std::int32_t> parent,
                                  std::span<std::int64_t> colcnt, std::span<row_index_list> lists,
                                  std::int32_t& nexpl, std::int64_t& nstored) {
    compressed_impl<std::int64_t>(n, pia, pja, parent, colcnt, lists, nexpl, nstored);
}

void find_row_indices(std::int32_t n, std::span<const std::int32_t> pia, std::span<const std::int32_t> pja,
                      std::span<const std::int32_t> parent, std::span<std::int64_t> colcnt,
                      std::span<row_index_list> lists, std::int32_t verbose) {
    std::int32_t nexpl = 0;
    std::int64_t nstored = 0;
    compressed_impl<std::int32_t>(n, pia, pja, parent, colcnt, lists, nexpl, nstored);
    row_index_progress progress;
    progress.talkative = verbose >= 3 || verbose <= -3;
    expand_lists(n, lists, progress);
}

void print_row_indices_stats(std::span<const row_index_list> lists, std::optional<bool> totals_only) {
    std::int64_t uncompressed = 0, compressed = 0;
    for (const auto& l : lists) {
        uncompressed += l.count;
        if (!l.idx.empty()) compressed += l.count;
    }
    const auto total_line = [](std::string_view label, std::int64_t total) {
        print_formatted("(A40,I18,A,F8.3,A)",
                        {label, total, ";", static_cast<double>(total) / 268435456.0, " GB"});
    };
    total_line("   > compressed row_indices elements =  ", compressed);
    total_line("   > uncompressed row_indices elements =", uncompressed);
    if (totals_only.value_or(false)) return;
    for (std::size_t i = 1; i <= lists.size(); ++i) {
        const row_index_list& l = lists[i - 1];
        print_formatted("(A,I5,A,(100I4))", {"row i=", static_cast<std::int32_t>(i),
                                             l.ref == 0 ? "; parent idx=" : "; kids   idx=",
                                             list_rows(lists, static_cast<std::int32_t>(i))});
    }
}

}  // namespace tallix::kivrapak
