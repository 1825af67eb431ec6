// In-place quicksort of a range of keys with an optional companion array
// moved along, without recursion, finished by one straight-insertion pass
// over the whole range; and that insertion sort on its own.
//
// Positions first..last address the arrays through an index base: position
// p is element key[p - base] (and carry[p - base]). The companion is never
// compared; every exchange or shift of a key moves the companion entry at
// the same position with it.
//
// Partitioning (Hoare's scheme): i scans up from lo while key(i) < p, j
// down from hi while p < key(j); when i < j the two entries are exchanged
// and both scans go on one position further, otherwise the scan ends (i is
// then j or j + 1). A rule fixes the pivot and where the range splits:
//
//  - middle_entry: p = key((lo + hi) / 2). The parts are lo..i-1 and
//    j+1..hi; an entry where both scans stopped together stays where it is.
//    The larger part waits on the stack when it has more than short_range
//    entries and the smaller is partitioned next while hi - lo > short_range
//    (so a part of exactly short_range + 1 entries is partitioned when it
//    waited and left to the insertion pass when it did not).
//  - median_of_three: p = the median of the values key(lo), key((lo+hi)/2)
//    and key(hi) (nothing moves to choose it). The parts are lo..j and
//    j+1..hi. Every part with hi - lo > short_range is partitioned.
//
// The first range is partitioned only when last - first > short_range. The
// insertion pass moves each entry left past every entry with a strictly
// greater key; partitioning has left every entry within its part, so the
// pass sorts exactly the short parts and the order of equal keys is the
// rule's own. The stack holds 64 ranges: only one part waits per split and
// it is the larger one, so the depth stays below log2 of the range length.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tallix {

enum class quicksort_pivot { middle_entry, median_of_three };

struct quicksort_rule {
    quicksort_pivot pivot;
    std::int64_t short_range;  // ranges with hi - lo <= short_range wait for the insertion pass
    std::int64_t base;         // position p is element p - base of the arrays
};

// key[first-base .. last-base] ascending by straight insertion (stable);
// nothing happens when last <= first.
template <std::int64_t Base, class Key, class Carry = void>
void insertion_sort_range(std::int64_t first, std::int64_t last, Key* key, Carry* carry = nullptr) {
    for (std::int64_t q = first + 1; q <= last; ++q) {
        const Key v = key[q - Base];
        std::int64_t t = q - 1;
        if constexpr (std::is_void_v<Carry>) {
            for (; t >= first && key[t - Base] > v; --t) key[t + 1 - Base] = key[t - Base];
        } else {
            const Carry c = carry[q - Base];
            for (; t >= first && key[t - Base] > v; --t) {
                key[t + 1 - Base] = key[t - Base];
                carry[t + 1 - Base] = carry[t - Base];
            }
            carry[t + 1 - Base] = c;
        }
        key[t + 1 - Base] = v;
    }
}

// key[first-base .. last-base] ascending by the quicksort of `Rule` and the
// closing insertion pass. Not stable.
template <quicksort_rule Rule, class Key, class Carry = void>
void quicksort_range(std::int64_t first, std::int64_t last, Key* key, Carry* carry = nullptr) {
    constexpr std::int64_t base = Rule.base;
    constexpr std::int64_t short_range = Rule.short_range;
    constexpr bool middle = Rule.pivot == quicksort_pivot::middle_entry;
    // A waiting part is partitioned when popped, so it waits only if it needs it.
    constexpr std::int64_t waits_above = middle ? short_range : short_range + 1;
    const auto k = [key](std::int64_t p) -> Key& { return key[p - base]; };
    if (last - first > short_range) {
        std::array<std::pair<std::int64_t, std::int64_t>, 64> waiting;
        std::size_t depth = 0;
        std::int64_t lo = first, hi = last;
        while (true) {
            const std::int64_t mid = (lo + hi) / 2;
            Key p = k(mid);
            if constexpr (!middle) {
                const Key x = k(lo), z = k(hi);
                p = std::max(std::min(x, p), std::min(std::max(x, p), z));
            }
            std::int64_t i = lo, j = hi;
            while (true) {
                while (k(i) < p) ++i;
                while (p < k(j)) --j;
                if (i >= j) break;
                std::swap(k(i), k(j));
                if constexpr (!std::is_void_v<Carry>) std::swap(carry[i - base], carry[j - base]);
                ++i;
                --j;
            }
            const std::int64_t left_hi = middle ? i - 1 : j;
            const std::int64_t left_count = left_hi - lo + 1, right_count = hi - j;
            if (left_count > right_count) {
                if (left_count > waits_above) waiting[depth++] = {lo, left_hi};
                lo = j + 1;
            } else {
                if (right_count > waits_above) waiting[depth++] = {j + 1, hi};
                hi = left_hi;
            }
            if (hi - lo > short_range) continue;
            if (depth == 0) break;
            std::tie(lo, hi) = waiting[--depth];
        }
    }
    insertion_sort_range<base>(first, last, key, carry);
}

}  // namespace tallix
