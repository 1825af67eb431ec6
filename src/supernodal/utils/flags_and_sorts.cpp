// Clearing flagged equations and sorting integer keys.
#include "supernodal/utils/flags_and_sorts.h"

#include <algorithm>
#include <utility>

namespace tallix::kivrapak {
namespace {

// The quicksort on positions 1..n; swap(u, v) exchanges two positions (and
// whatever travels with them).
template <class Key, class Swap>
void quicksort_keys(std::int32_t n, std::span<Key> a, Swap&& swap) {
    if (n < 2) return;
    const auto at = [&](std::int64_t k) -> Key& { return a[k - 1]; };
    std::pair<std::int64_t, std::int64_t> stack[32];
    int waiting = 0;
    stack[waiting++] = {1, n};
    while (waiting > 0) {
        const auto [lo, hi] = stack[--waiting];
        if (hi - lo <= 20) {
            for (std::int64_t t = lo + 1; t <= hi; ++t)
                for (std::int64_t u = t; u > lo && at(u) < at(u - 1); --u) swap(u, u - 1);
            continue;
        }
        const Key x = at(lo), y = at((lo + hi) / 2), z = at(hi);
        const Key p = std::max(std::min(x, y), std::min(std::max(x, y), z));  // median of three
        std::int64_t i = lo - 1, j = hi + 1;
        for (;;) {
            do --j;
            while (at(j) > p);
            do ++i;
            while (at(i) < p);
            if (i >= j) break;
            swap(i, j);
        }
        if (j - lo < hi - j) {
            stack[waiting++] = {j + 1, hi};
            stack[waiting++] = {lo, j};
        } else {
            stack[waiting++] = {lo, j};
            stack[waiting++] = {j + 1, hi};
        }
    }
}

}  // namespace

void zero_flagged_rows(bool trans, std::int32_t n, std::int32_t m, std::span<double> X, std::int32_t ld,
                       std::span<const logical4> flags) {
    for (std::int64_t i = 0; i < n; ++i) {
        if (!is_set(flags[i])) continue;
        for (std::int64_t t = 0; t < m; ++t) X[trans ? i * ld + t : i + t * ld] = 0.0;
    }
}

void sort_i4(std::int32_t n, std::span<std::int32_t> a) {
    quicksort_keys(n, a, [&](std::int64_t u, std::int64_t v) { std::swap(a[u - 1], a[v - 1]); });
}

void sort_i8_with_i8(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int64_t> companion) {
    quicksort_keys(n, keys, [&](std::int64_t u, std::int64_t v) {
        std::swap(keys[u - 1], keys[v - 1]);
        std::swap(companion[u - 1], companion[v - 1]);
    });
}

}  // namespace tallix::kivrapak
