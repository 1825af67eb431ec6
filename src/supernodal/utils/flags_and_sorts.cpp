// Clearing flagged equations and sorting integer keys.
#include "supernodal/utils/flags_and_sorts.h"

#include "platform/quicksort.h"

namespace tallix::kivrapak {
namespace {

// Median-of-three pivot; ranges of at most 21 entries wait for the
// insertion pass.
constexpr quicksort_rule whole_array_rule{quicksort_pivot::median_of_three, 20, 1};

}  // namespace

void zero_flagged_rows(bool trans, std::int32_t n, std::int32_t m, std::span<double> X, std::int32_t ld,
                       std::span<const logical4> flags) {
    for (std::int64_t i = 0; i < n; ++i) {
        if (!is_set(flags[i])) continue;
        for (std::int64_t t = 0; t < m; ++t) X[trans ? i * ld + t : i + t * ld] = 0.0;
    }
}

void sort_i4(std::int32_t n, std::span<std::int32_t> a) { quicksort_range<whole_array_rule>(1, n, a.data()); }

void sort_i8_with_i8(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int64_t> companion) {
    quicksort_range<whole_array_rule>(1, n, keys.data(), companion.data());
}

}  // namespace tallix::kivrapak
