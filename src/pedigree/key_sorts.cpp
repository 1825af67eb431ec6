// Sorts of integer keys that move a companion array along: a quicksort that
// leaves short parts to one closing insertion pass, and the insertion sort.
// Positions index the arrays directly (entry 0 present).
#include "pedigree/pedigreesub_detail.h"
#include "platform/quicksort.h"

namespace tallix::pedigreesub {

void insertion_sort_i4_with_i4(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> key,
                               std::span<std::int32_t> companion) {
    insertion_sort_range<0>(lo, hi, key.data(), companion.data());
}

// Middle-entry pivot; parts with hi - lo <= 10 wait for the insertion pass
// over the whole range, which decides the final order of equal keys.
void sort_keys_carry(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> key, std::span<std::int32_t> carry) {
    quicksort_range<quicksort_rule{quicksort_pivot::middle_entry, 10, 0}>(lo, hi, key.data(), carry.data());
}

}  // namespace tallix::pedigreesub
