// Table kernels of the hash solver: compaction of the occupied columns and
// a quicksort of columns by key rows.
#include <algorithm>
#include <utility>

#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Columns 1..size of an m-row column-major table.
template <class I>
struct column_table {
    std::span<double> data;
    I m;
    double* column(I k) const { return data.data() + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(m); }
};

template <class I>
void compact(std::span<double> table, I size, I m, I count) {
    const column_table<I> t{table, m};
    I e = 1, f = 1;
    for (I step = 0; step < count; ++step) {
        I g = e;
        while (g <= size && *t.column(g) != 0.0) ++g;  // first free column (NaN counts as occupied)
        I k = f;
        while (k <= size && *t.column(k) == 0.0) ++k;  // first occupied column
        if (k > size) break;
        if (g > k) {
            ++k;
        } else {
            std::copy_n(t.column(k), m, t.column(g));
            std::fill_n(t.column(k), m, 0.0);
        }
        e = g;
        f = k;
    }
}

// Quicksort of columns 1..count by the truncated key rows (Key: the integer
// width of the comparison). The larger part of each partition waits on the
// stack, so the stack never holds more than log2(count) ranges.
template <class Key, class I>
void quicksort_columns(std::span<double> table, I m, I count, I moved, std::span<const std::int32_t> keys) {
    const column_table<I> t{table, m};
    auto key_of = [&](const double* column, std::size_t r) {
        return static_cast<Key>(detail::trunc_index(column[keys[r] - 1]));
    };
    auto compare = [&](const double* column, const std::vector<Key>& pivot) {  // <0, 0, >0
        for (std::size_t r = 0; r < keys.size(); ++r) {
            const Key v = key_of(column, r);
            if (v != pivot[r]) return v < pivot[r] ? -1 : 1;
        }
        return 0;
    };
    std::vector<Key> pivot(keys.size());
    std::vector<std::pair<I, I>> pending;
    if (count >= 2) pending.emplace_back(1, count);
    while (!pending.empty()) {
        auto [lo, hi] = pending.back();
        pending.pop_back();
        while (lo < hi) {
            const double* mid = t.column(lo + (hi - lo) / 2);
            for (std::size_t r = 0; r < keys.size(); ++r) pivot[r] = key_of(mid, r);
            I l = lo, i = hi;
            for (;;) {
                while (compare(t.column(l), pivot) < 0) ++l;
                while (compare(t.column(i), pivot) > 0) --i;
                if (l > i) break;
                std::swap_ranges(t.column(l), t.column(l) + moved, t.column(i));
                ++l;
                --i;
                if (l > i) break;
            }
            // Parts lo..i and l..hi: keep the smaller, push the larger.
            if (i - lo < hi - l) {
                if (l < hi) pending.emplace_back(l, hi);
                hi = i;
            } else {
                if (lo < i) pending.emplace_back(lo, i);
                lo = l;
            }
        }
    }
}

}  // namespace

void compact_slots(std::span<double> table, std::int64_t size, std::int64_t m, std::int64_t count) {
    compact<std::int64_t>(table, size, m, count);
}

void compact_slots4(std::span<double> table, std::int32_t size, std::int32_t m, std::int32_t count) {
    compact<std::int32_t>(table, size, m, count);
}

void sort_slots(std::span<double> table, std::int64_t, std::int64_t m, std::int64_t count, std::int64_t moved,
                std::span<const std::int32_t> keys, std::int64_t nkeys) {
    quicksort_columns<std::int64_t, std::int64_t>(table, m, count, moved, keys.first(static_cast<std::size_t>(nkeys)));
}

void sort_slots4(std::span<double> table, std::int32_t, std::int32_t m, std::int32_t count, std::int32_t moved,
                 std::span<const std::int32_t> keys, std::int32_t nkeys) {
    quicksort_columns<std::int32_t, std::int32_t>(table, m, count, moved, keys.first(static_cast<std::size_t>(nkeys)));
}

}  // namespace tallix::sparsem
