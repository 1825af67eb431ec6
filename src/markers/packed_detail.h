// What the packed genotype routines share inside the module.
#pragma once


#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"
#include "dense/thread_rule.h"
#include "markers/packed_genotypes.h"

// The hot kernels are compiled for AVX-512, for AVX2 (with POPCNT and
// BMI2) and for the baseline, and the version the processor supports is
// chosen when the program starts.
#define TALLIX_MARKERS_KERNEL __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))

namespace tallix::markers::detail {

// Orientation letter of the packed kernels: 0 for 'T' or 't' (one column per
// animal), -2 for 'N' or 'n', -1 for any other letter.
constexpr std::int32_t packed_orientation_status(char orientation) {
    return orientation == 'T' || orientation == 't' ? 0 : orientation == 'N' || orientation == 'n' ? -2 : -1;
}

// Column j of a packed matrix as a row.
template <packed_word W>
std::span<const W> packed_column(dense::matrix_ref<const W> m, std::int64_t j) {
    return {m.data() + j * m.ld(), static_cast<std::size_t>(m.rows())};
}
template <packed_word W>
std::span<W> packed_column(dense::matrix_ref<W> m, std::int64_t j) {
    return {m.data() + j * m.ld(), static_cast<std::size_t>(m.rows())};
}

// 32-bit logical flag: true when its lowest bit is set.
constexpr bool flag_set(std::int32_t flag) { return (flag & 1) != 0; }

// genotype_pair_mask from 32-bit logical flags: pair k is 11 where flag k
// is `pair_when` (true or false), 00 elsewhere and after the n-th pair; every
// word of the mask is written.
template <packed_word W>
void pack_flag_mask(std::int32_t n, std::span<const std::int32_t> flags, bool pair_when, std::span<W> mask);

// The team of a kernel's region for `work` word operations.
inline int team_for(double work) { return dense::loop_threads(work); }

// The contiguous block [first, last) of n items that thread t of `team` takes
// under a static schedule (blocks of nearly equal size).
constexpr void static_block(std::int64_t n, int team, int t, std::int64_t& first, std::int64_t& last) {
    const std::int64_t base = n / team, extra = n % team;
    first = t * base + (t < extra ? t : extra);
    last = first + base + (t < extra ? 1 : 0);
}

}  // namespace tallix::markers::detail
