// Clearing the entries of flagged equations in a block of right-hand sides
// or solutions, and in-place sorts of integer keys.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/solver_array.h"

namespace tallix::kivrapak {

// X holds m values for each of n equations with leading dimension ld: row
// i, X(i, 1..m) ld apart, or with trans column i, m adjacent values from
// (i-1)*ld. Every equation whose flag (bit 0) is set gets its m values
// cleared.
void zero_flagged_rows(bool trans, std::int32_t n, std::int32_t m, std::span<double> X, std::int32_t ld,
                       std::span<const logical4> flags);

// a(1..n) ascending in place: a quicksort without recursion (median-of-three
// pivot, the larger part waiting) that leaves ranges of up to 21 elements
// to one closing insertion pass (platform/quicksort.h). Not stable.
void sort_i4(std::int32_t n, std::span<std::int32_t> a);
// keys(1..n) ascending, each 8-byte companion item moved with its key.
void sort_i8_with_i8(std::int32_t n, std::span<std::int64_t> keys, std::span<std::int64_t> companion);

}  // namespace tallix::kivrapak
