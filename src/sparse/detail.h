// What the files of the sparse module share: slot addressing of hash tables,
// slot searches, refusals, generation stamps and the parallel thresholds.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "sparse/sparsem.h"

namespace tallix::sparsem::detail {

inline constexpr std::int64_t int32_limit = std::numeric_limits<std::int32_t>::max();

// Prints one free-format line and stops.
template <class... T>
[[noreturn]] void refuse(const T&... items) {
    print(items...);
    stop();
}

// The two-line element-limit report of a 32-bit structure, then stop.
[[noreturn]] void too_many_elements(std::string_view first_line, std::int64_t actual);

// Truncation toward zero of a stored index; values out of the 64-bit range
// and NaN give the most negative integer.
inline std::int64_t trunc_index(double x) {
    if (!(x >= -0x1p63 && x < 0x1p63)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Row, column and value of slot s (1-based) of a hash table.
inline double slot_row(const sparse_hashm& A, std::int64_t s) { return A.table[3 * (s - 1)]; }
inline double slot_col(const sparse_hashm& A, std::int64_t s) { return A.table[3 * (s - 1) + 1]; }
inline double slot_value(const sparse_hashm& A, std::int64_t s) { return A.table[3 * (s - 1) + 2]; }
inline double& slot_value(sparse_hashm& A, std::int64_t s) { return A.table[3 * (s - 1) + 2]; }

// Every slot in use of a hash table (row entry not 0.0; NaN counts as in
// use), in slot order: visit(i, j, value) with row and column truncated.
template <class Visit>
void for_each_slot(const sparse_hashm& A, Visit&& visit) {
    for (std::int64_t k = 1; k <= A.hash_size; ++k)
        if (slot_row(A, k) != 0.0) visit(trunc_index(slot_row(A, k)), trunc_index(slot_col(A, k)), slot_value(A, k));
}

// Adds the symmetric matrix held in the upper rows of S into D: each entry
// (i, j) with i <= j <= D.n at (i, j) and, off the diagonal, at (j, i);
// entries below the diagonal or beyond D's order are left out.
template <class Ptr>
void add_upper_rows(densem& D, const basic_ija<Ptr>& S);
// Adds every slot in use of A into D at (i, j), and at (j, i) too when A is
// upper-stored; slots with indices outside 1..D.n are left out.
void add_hash_slots(densem& D, const sparse_hashm& A);

// Slot of (i, j) under the module's hash mode: mode 1 claims a free slot,
// mode 0 finds. Returns the slot, 0 (absent, mode 0) or -1.
std::int64_t search_slot(sparse_hashm& A, std::int32_t i, std::int32_t j, std::int32_t mode);
// Find-only search; reads A only (safe from several threads).
std::int64_t find_slot(const sparse_hashm& A, std::int32_t i, std::int32_t j);

// The hash find of get_hashm without its status check: 0 for a column below
// the row of an upper-stored matrix, for an absent element and for a failed
// search.
double find_value(const sparse_hashm& A, std::int32_t i, std::int32_t j);
// Stops with the "not ready" message of the finds when A's status is not 1.
void require_ready_for_find(const sparse_hashm& A);

// A new value for a generation stamp.
std::uint64_t next_generation();

// Resets a compressed matrix to its defaults (tag of its width).
template <class Ptr>
void reset_compressed(basic_ija<Ptr>& A);

// Allocates fresh arrays for n rows and nnz elements on a reset matrix.
template <class Ptr>
void allocate_compressed(basic_ija<Ptr>& A, std::int32_t n, std::int64_t nnz);

// Routine name for the width, e.g. width_name<Ptr>("CONVERT_HASH_IJA") gives
// "CONVERT_HASH_IJA" or "CONVERT_HASH_IJA8".
template <class Ptr>
std::string width_name(std::string_view base) {
    return std::string(base) + (sizeof(Ptr) == 8 ? "8" : "");
}

// Number of rows of a compressed matrix's columns: ncols, or n when square.
template <class Ptr>
std::int32_t column_count(const basic_ija<Ptr>& A) {
    return A.ncols > 0 ? A.ncols : A.n;
}

// Element counts from which the parallel loops of QUADR_IJA and the block
// traces run on several threads (settable by tests).
std::int64_t& trace_parallel_limit();
std::int64_t& quadr_parallel_threshold();

}  // namespace tallix::sparsem::detail
