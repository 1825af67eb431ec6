// In-place ascending sorts of integer keys with a companion array moved
// along (its entries are exchanged with the keys, never compared). Not
// stable. Positions that users pass (first, last, row starts) are 1-based.
//
//  - Whole-array sorts: quicksort with a median-of-three pivot, the smaller
//    part sorted first, insertion sort for ranges of at most 21 entries.
//  - Row sorts of compressed-row matrices: the column numbers of each row in
//    ascending order, the row's values moving with them. ia[r - 1] is the
//    1-based start of row r in ja and the values; ia holds n + 1 starts.
//  - Range sorts of positions first..last: quicksort with the middle entry as
//    pivot that leaves ranges of up to 33 entries alone, then one insertion
//    pass; or insertion sort alone.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::utilities {

// Whole-array sorts of keys[0 .. n-1]; 4-byte (_i4) or 8-byte (_r8) companions.
void sort_i4_with_i4(std::int32_t n, std::span<std::int32_t> keys, std::span<std::int32_t> companion);
void sort_i4_with_i4(std::int32_t n, std::span<std::int32_t> keys, std::span<float> companion);
void sort_i4_with_r8(std::int32_t n, std::span<std::int32_t> keys, std::span<double> companion);
void sort_i4_with_r8(std::int32_t n, std::span<std::int32_t> keys, std::span<std::int64_t> companion);
void sort_i8_with_i4(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int32_t> companion);
void sort_i8_with_i4(std::int32_t n, std::span<std::int64_t> keys, std::span<float> companion);
void sort_i8_with_r8(std::int32_t n, std::span<std::int64_t> keys, std::span<double> companion);
void sort_i8_with_r8(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int64_t> companion);

// Row sorts of n rows.
void sort_ija_rows(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                   std::span<double> values);
void sort_ija_rows_i4(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                      std::span<float> values);
void sort_ija8_rows(std::int32_t n, std::span<const std::int64_t> ia, std::span<std::int32_t> ja,
                    std::span<double> values);
void sort_ija8_rows_i4(std::int32_t n, std::span<const std::int64_t> ia, std::span<std::int32_t> ja,
                       std::span<float> values);
// Replaces each column number c by map[c - 1], then sorts the rows.
void renumber_sort_ija_rows(std::int32_t n, std::span<const std::int32_t> ia, std::span<std::int32_t> ja,
                            std::span<double> values, std::span<const std::int32_t> map);

// Range sorts of array positions first..last (1-based).
void insertion_sort_i4_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> a);
void insertion_sort_i4_range_with_i4(std::int32_t first, std::int32_t last, std::span<std::int32_t> a,
                                     std::span<std::int32_t> companion);
void quicksort_i4_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> a);
void quicksort_i4_range_with_i4(std::int32_t first, std::int32_t last, std::span<std::int32_t> a,
                                std::span<std::int32_t> companion);

}  // namespace tallix::utilities
