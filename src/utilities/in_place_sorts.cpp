// In-place quicksorts of integer keys with companions: the module's named
// sorts over the platform's quicksort (platform/quicksort.h).
#include <algorithm>
#include <string>

#include "platform/quicksort.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "utilities/sorting.h"

namespace tallix::utilities {

namespace {

// Whole-array sorts: median-of-three pivot, ranges of at most 21 entries
// left to the insertion pass.
constexpr quicksort_rule whole_array_sort{quicksort_pivot::median_of_three, 20, 1};
// Range quicksorts: middle-entry pivot, ranges with hi - lo <= 32 left to
// the insertion pass.
constexpr quicksort_rule range_quicksort{quicksort_pivot::middle_entry, 32, 1};

// An empty range (last < first) passes without a check. Otherwise the positions are 1-based and
// must lie within 1..size.
void check_range(std::int64_t first, std::int64_t last, std::size_t size, std::string_view routine) {
    if (last >= first && (first < 1 || static_cast<std::size_t>(last) > size))
        stop(std::string(routine) + ": positions " + i0(first) + " to " + i0(last) + " outside the array");
}

template <class Ptr, class V>
void sort_rows(std::int32_t n, std::span<const Ptr> ia, std::span<std::int32_t> ja, std::span<V> values,
               const std::int32_t* map) {
    for (std::int32_t r = 1; r <= n; ++r) {
        // ia holds 1-based start positions: row r runs from ia[r-1] to ia[r] - 1 in ja and values.
        // For example, ia = {1, 4, 4} gives row 1 positions 1..3 and leaves row 2 empty.
        const std::int64_t lo = ia[r - 1], hi = static_cast<std::int64_t>(ia[r]) - 1;
        // With a map, each column number c of the row becomes map[c-1] before sorting, so the row
        // ends up sorted by its new numbers. Single-entry rows are renumbered but not sorted.
        if (map)
            for (std::int64_t q = lo; q <= hi; ++q) ja[q - 1] = map[ja[q - 1] - 1];
        // The values move with their column numbers, so each (column, value) pair stays together.
        if (hi - lo + 1 >= 2) quicksort_range<whole_array_sort>(lo, hi, ja.data(), values.data());
    }
}

template <class K, class C>
void sort_with(std::int32_t n, std::span<K> keys, std::span<C> companion) {
    // n of 0 or less skips the size check. Otherwise both arrays must hold n entries, because the
    // keys and their companions are swapped in step.
    if (n > 0 && (static_cast<std::size_t>(n) > keys.size() || static_cast<std::size_t>(n) > companion.size()))
        stop("in-place sort: " + i0(n) + " entries asked of shorter arrays");
    // Positions 1..n cover the whole leading part of both arrays.
    quicksort_range<whole_array_sort>(1, n, keys.data(), companion.data());
}

}  // namespace

void sort_i4_with_i4(std::int32_t n, std::span<std::int32_t> keys, std::span<std::int32_t> companion) {
    sort_with(n, keys, companion);
}
// The overloads share one name across companion types: the same key sort also carries a float
// companion.
void sort_i4_with_i4(std::int32_t n, std::span<std::int32_t> keys, std::span<float> companion) {
    sort_with(n, keys, companion);
}
void sort_i4_with_r8(std::int32_t n, std::span<std::int32_t> keys, std::span<double> companion) {
    sort_with(n, keys, companion);
}
// This overload carries a 64-bit integer companion under the same name as the double one.
void sort_i4_with_r8(std::int32_t n, std::span<std::int32_t> keys, std::span<std::int64_t> companion) {
    sort_with(n, keys, companion);
}
void sort_i8_with_i4(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int32_t> companion) {
    sort_with(n, keys, companion);
}
// The 64-bit key sorts come in the same pairs of companion types as the 32-bit ones.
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
    // Row sorting without a map: the column numbers stay as they are.
    sort_rows(n, ia, ja, values, nullptr);
}
void sort_ija_rows_i4(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                      std::span<float> values) {
    sort_rows(n, ia, ja, values, nullptr);
}
void sort_ija8_rows(std::int32_t n, std::span<const std::int64_t> ia, std::span<std::int32_t> ja,
                    std::span<double> values) {
    // The same row sort with 64-bit row starts, for arrays whose positions exceed 32 bits.
    sort_rows(n, ia, ja, values, nullptr);
}
void sort_ija8_rows_i4(std::int32_t n, std::span<const std::int64_t> ia, std::span<std::int32_t> ja,
                       std::span<float> values) {
    sort_rows(n, ia, ja, values, nullptr);
}
void renumber_sort_ija_rows(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                            std::span<double> values, std::span<const std::int32_t> map) {
    // map must cover every column number that appears in ja.
    sort_rows(n, ia, ja, values, map.data());
}

// Sorts positions first..last (1-based) of a in place, leaving the rest of the array untouched.
void insertion_sort_i4_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> a) {
    check_range(first, last, a.size(), "insertion_sort_i4_range");
    insertion_sort_range<1>(first, last, a.data());
}
void insertion_sort_i4_range_with_i4(std::int32_t first, std::int32_t last, std::span<std::int32_t> a,
                                     std::span<std::int32_t> companion) {
    // The range is checked against the shorter array, since both arrays are permuted together.
    check_range(first, last, std::min(a.size(), companion.size()), "insertion_sort_i4_range_with_i4");
    insertion_sort_range<1>(first, last, a.data(), companion.data());
}
void quicksort_i4_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> a) {
    check_range(first, last, a.size(), "quicksort_i4_range");
    // Range sorts use the middle-entry pivot and a larger insertion cutoff than the whole-array
    // sorts.
    quicksort_range<range_quicksort>(first, last, a.data());
}
void quicksort_i4_range_with_i4(std::int32_t first, std::int32_t last, std::span<std::int32_t> a,
                                std::span<std::int32_t> companion) {
    // The companion receives the same swaps as a, so paired values stay aligned.
    check_range(first, last, std::min(a.size(), companion.size()), "quicksort_i4_range_with_i4");
    quicksort_range<range_quicksort>(first, last, a.data(), companion.data());
}

}  // namespace tallix::utilities
