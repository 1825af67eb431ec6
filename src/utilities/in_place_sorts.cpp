// In-place quicksorts of integer keys with companions.
#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "platform/stop.h"
#include "platform/text.h"
#include "utilities/sorting.h"

namespace tallix::utilities {

namespace {

// No companion: exchanges touch the keys alone.
struct no_companion {
    void swap(std::int64_t, std::int64_t) {}
    int get(std::int64_t) const { return 0; }
    void set(std::int64_t, int) {}
};

template <class C>
struct companion_of {
    C* data;  // 1-based positions: data[p - 1]
    void swap(std::int64_t p, std::int64_t q) { std::swap(data[p - 1], data[q - 1]); }
    C get(std::int64_t p) const { return data[p - 1]; }
    void set(std::int64_t p, C v) { data[p - 1] = v; }
};

// Whole-array procedure on positions 1..n of k (k[p - 1]).
template <class K, class C>
void sort_whole(std::int64_t n, K* k1, C c) {
    if (n < 2) return;
    auto k = [k1](std::int64_t p) -> K& { return k1[p - 1]; };
    auto exchange = [&](std::int64_t p, std::int64_t q) {
        std::swap(k(p), k(q));
        c.swap(p, q);
    };
    // The part sorted next is never larger than half its parent range.
    std::array<std::pair<std::int64_t, std::int64_t>, 64> stack;
    int depth = 0;
    stack[depth++] = {1, n};
    while (depth > 0) {
        const auto [lo, hi] = stack[--depth];
        if (hi - lo > 20) {
            const std::int64_t mid = (lo + hi) / 2;
            K p;
            if (k(lo) < k(hi))
                p = k(mid) < k(lo) ? k(lo) : std::min(k(mid), k(hi));
            else
                p = k(mid) < k(hi) ? k(hi) : std::min(k(mid), k(lo));
            std::int64_t i = lo - 1, j = hi + 1;
            while (true) {
                do --j; while (k(j) > p);
                do ++i; while (k(i) < p);
                if (i >= j) break;
                exchange(i, j);
            }
            if (j - lo + 1 <= hi - j) {
                stack[depth++] = {j + 1, hi};
                stack[depth++] = {lo, j};
            } else {
                stack[depth++] = {lo, j};
                stack[depth++] = {j + 1, hi};
            }
        } else if (hi > lo) {
            for (std::int64_t q = lo + 1; q <= hi; ++q)
                for (std::int64_t t = q; t > lo && k(t) < k(t - 1); --t) exchange(t, t - 1);
        }
    }
}

template <class C>
void insertion_range(std::int64_t first, std::int64_t last, std::int32_t* a1, C c) {
    auto a = [a1](std::int64_t p) -> std::int32_t& { return a1[p - 1]; };
    for (std::int64_t q = first + 1; q <= last; ++q) {
        const std::int32_t v = a(q);
        const auto cv = c.get(q);
        std::int64_t t = q - 1;
        for (; t >= first && a(t) > v; --t) {
            a(t + 1) = a(t);
            c.set(t + 1, c.get(t));
        }
        a(t + 1) = v;
        c.set(t + 1, cv);
    }
}

template <class C>
void quicksort_range(std::int64_t first, std::int64_t last, std::int32_t* a1, C c) {
    auto a = [a1](std::int64_t p) -> std::int32_t& { return a1[p - 1]; };
    if (last - first > 32) {
        // The larger part waits on the stack (when over 32 entries) and the
        // smaller one is partitioned next, so the stack never fills.
        std::array<std::pair<std::int64_t, std::int64_t>, 64> stack;
        int depth = 0;
        std::int64_t lo = first, hi = last;
        while (true) {
            const std::int32_t p = a((lo + hi) / 2);
            std::int64_t i = lo, j = hi;
            while (true) {
                while (a(i) < p) ++i;
                while (p < a(j)) --j;
                if (i >= j) break;
                std::swap(a(i), a(j));
                c.swap(i, j);
                ++i;
                --j;
            }
            const std::pair left{lo, i - 1}, right{j + 1, hi};
            const std::int64_t left_count = i - lo, right_count = hi - j;
            if (left_count > right_count) {
                if (left_count > 32) stack[depth++] = left;
                std::tie(lo, hi) = right;
            } else {
                if (right_count > 32) stack[depth++] = right;
                std::tie(lo, hi) = left;
            }
            if (hi - lo > 32) continue;
            if (depth == 0) break;
            std::tie(lo, hi) = stack[--depth];
        }
    }
    insertion_range(first, last, a1, c);
}

void check_range(std::int64_t first, std::int64_t last, std::size_t size, std::string_view routine) {
    if (last >= first && (first < 1 || static_cast<std::size_t>(last) > size))
        stop(std::string(routine) + ": positions " + i0(first) + " to " + i0(last) + " outside the array");
}

template <class Ptr, class V>
void sort_rows(std::int32_t n, std::span<const Ptr> ia, std::span<std::int32_t> ja, std::span<V> values,
               const std::int32_t* map) {
    for (std::int32_t r = 1; r <= n; ++r) {
        const std::int64_t lo = ia[r - 1], hi = static_cast<std::int64_t>(ia[r]) - 1;
        if (map)
            for (std::int64_t q = lo; q <= hi; ++q) ja[q - 1] = map[ja[q - 1] - 1];
        if (hi - lo + 1 >= 2) sort_whole(hi - lo + 1, ja.data() + lo - 1, companion_of<V>{values.data() + lo - 1});
    }
}

template <class K, class C>
void sort_with(std::int32_t n, std::span<K> keys, std::span<C> companion) {
    if (n > 0 && (static_cast<std::size_t>(n) > keys.size() || static_cast<std::size_t>(n) > companion.size()))
        stop("in-place sort: " + i0(n) + " entries asked of shorter arrays");
    sort_whole(n, keys.data(), companion_of<C>{companion.data()});
}

}  // namespace

void sort_i4_with_i4(std::int32_t n, std::span<std::int32_t> keys, std::span<std::int32_t> companion) {
    sort_with(n, keys, companion);
}
void sort_i4_with_i4(std::int32_t n, std::span<std::int32_t> keys, std::span<float> companion) {
    sort_with(n, keys, companion);
}
void sort_i4_with_r8(std::int32_t n, std::span<std::int32_t> keys, std::span<double> companion) {
    sort_with(n, keys, companion);
}
void sort_i4_with_r8(std::int32_t n, std::span<std::int32_t> keys, std::span<std::int64_t> companion) {
    sort_with(n, keys, companion);
}
void sort_i8_with_i4(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int32_t> companion) {
    sort_with(n, keys, companion);
}
void sort_i8_with_i4(std::int32_t n, std::span<std::int64_t> keys, std::span<float> companion) {
    sort_with(n, keys, companion);
}
void sort_i8_with_r8(std::int32_t n, std::span<std::int64_t> keys, std::span<double> companion) {
    sort_with(n, keys, companion);
}
void sort_i8_with_r8(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int64_t> companion) {
    sort_with(n, keys, companion);
}

void sort_ija_rows(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                   std::span<double> values) {
    sort_rows(n, ia, ja, values, nullptr);
}
void sort_ija_rows_i4(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                      std::span<float> values) {
    sort_rows(n, ia, ja, values, nullptr);
}
void sort_ija8_rows(std::int32_t n, std::span<const std::int64_t> ia, std::span<std::int32_t> ja,
                    std::span<double> values) {
    sort_rows(n, ia, ja, values, nullptr);
}
void sort_ija8_rows_i4(std::int32_t n, std::span<const std::int64_t> ia, std::span<std::int32_t> ja,
                       std::span<float> values) {
    sort_rows(n, ia, ja, values, nullptr);
}
void renumber_sort_ija_rows(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                            std::span<double> values, std::span<const std::int32_t> map) {
    sort_rows(n, ia, ja, values, map.data());
}

void insertion_sort_i4_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> a) {
    check_range(first, last, a.size(), "insertion_sort_i4_range");
    insertion_range(first, last, a.data(), no_companion{});
}
void insertion_sort_i4_range_with_i4(std::int32_t first, std::int32_t last, std::span<std::int32_t> a,
                                     std::span<std::int32_t> companion) {
    check_range(first, last, std::min(a.size(), companion.size()), "insertion_sort_i4_range_with_i4");
    insertion_range(first, last, a.data(), companion_of<std::int32_t>{companion.data()});
}
void quicksort_i4_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> a) {
    check_range(first, last, a.size(), "quicksort_i4_range");
    quicksort_range(first, last, a.data(), no_companion{});
}
void quicksort_i4_range_with_i4(std::int32_t first, std::int32_t last, std::span<std::int32_t> a,
                                std::span<std::int32_t> companion) {
    check_range(first, last, std::min(a.size(), companion.size()), "quicksort_i4_range_with_i4");
    quicksort_range(first, last, a.data(), companion_of<std::int32_t>{companion.data()});
}

}  // namespace tallix::utilities
