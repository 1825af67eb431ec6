// Sorts of integer keys that move a companion array along: a quicksort that
// leaves short parts to one closing insertion pass, and the insertion sort.
#include <utility>

#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub {

void insertion_sort_i4_with_i4(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> key,
                               std::span<std::int32_t> companion) {
    for (std::int32_t i = lo + 1; i <= hi; ++i) {
        const std::int32_t k = key[i];
        const std::int32_t c = companion[i];
        std::int32_t j = i - 1;
        for (; j >= lo && key[j] > k; --j) {
            key[j + 1] = key[j];
            companion[j + 1] = companion[j];
        }
        key[j + 1] = k;
        companion[j + 1] = c;
    }
}

// Partitions around the key in the middle of the part; the larger of the two
// sides is stacked (when longer than 10) and the smaller taken next, so the
// stack holds at most about log2(hi - lo) parts. Parts of up to 11 entries
// are left to the insertion pass over the whole range, which decides the
// final order of equal keys.
void sort_keys_carry(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> key, std::span<std::int32_t> carry) {
    struct part {
        std::int32_t lo, hi;
    };
    part stack[64];
    int depth = 0;
    std::int32_t l = lo;
    std::int32_t h = hi;
    for (bool more = h - l >= 11; more;) {
        const std::int32_t pivot = key[static_cast<std::int32_t>((std::int64_t{l} + h) / 2)];
        std::int32_t i = l;
        std::int32_t j = h;
        for (;;) {
            while (key[i] < pivot) ++i;
            while (key[j] > pivot) --j;
            if (j <= i) break;
            std::swap(key[i], key[j]);
            std::swap(carry[i], carry[j]);
            ++i;
            --j;
        }
        if (h - j < i - l) {
            if (i - l > 10) stack[depth++] = {l, i - 1};
            l = j + 1;
        } else {
            if (h - j > 10) stack[depth++] = {j + 1, h};
            h = i - 1;
        }
        if (h - l < 11) {
            more = depth > 0;
            if (more) {
                --depth;
                l = stack[depth].lo;
                h = stack[depth].hi;
            }
        }
    }
    insertion_sort_i4_with_i4(lo, hi, key, carry);
}

}  // namespace tallix::pedigreesub
