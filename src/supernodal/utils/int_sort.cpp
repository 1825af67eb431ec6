// Sorts of a range of a 32-bit integer array: a quicksort that leaves
// short ranges to one final insertion pass, and straight insertion.
#include <array>
#include <tuple>
#include <utility>

#include "supernodal/utils/csr_utils.h"

namespace tallix::kivrapak {

void insertion_sort_int_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> x) {
    for (std::int64_t k = std::int64_t{first} + 1; k <= last; ++k) {
        const std::int32_t t = x[k - 1];
        std::int64_t i = k - 1;
        for (; i >= first && x[i - 1] > t; --i) x[i] = x[i - 1];
        x[i] = t;
    }
}

void sort_int_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> x) {
    constexpr std::int64_t short_range = 10;  // ranges with hi - lo <= 10 wait for the insertion pass
    if (std::int64_t{last} - first > short_range) {
        std::array<std::pair<std::int64_t, std::int64_t>, 64> stack;
        std::size_t depth = 0;
        std::int64_t lo = first, hi = last;
        while (true) {
            const std::int32_t v = x[(lo + hi) / 2 - 1];
            std::int64_t i = lo, j = hi;
            while (true) {
                while (x[i - 1] < v) ++i;
                while (v < x[j - 1]) --j;
                if (i >= j) break;
                std::swap(x[i - 1], x[j - 1]);
                ++i;
                --j;
            }
            if (i - lo > hi - j) {
                if (i - lo > short_range) stack[depth++] = {lo, i - 1};
                lo = j + 1;
            } else {
                if (hi - j > short_range) stack[depth++] = {j + 1, hi};
                hi = i - 1;
            }
            if (hi - lo > short_range) continue;
            if (depth == 0) break;
            std::tie(lo, hi) = stack[--depth];
        }
    }
    insertion_sort_int_range(first, last, x);
}

}  // namespace tallix::kivrapak
