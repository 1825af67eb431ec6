// Sorts of a range of a 32-bit integer array: a quicksort that leaves
// short ranges to one final insertion pass, and straight insertion.
#include "platform/quicksort.h"
#include "supernodal/utils/csr_utils.h"

namespace tallix::kivrapak {

void insertion_sort_int_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> x) {
    insertion_sort_range<1>(first, last, x.data());
}

// Middle-entry pivot; ranges with hi - lo <= 10 wait for the insertion pass.
void sort_int_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> x) {
    quicksort_range<quicksort_rule{quicksort_pivot::middle_entry, 10, 1}>(first, last, x.data());
}

}  // namespace tallix::kivrapak
