// The supernodal factor L copied to compressed rows from explicit factor
// arrays (an sx2_factor view of the state's arrays or of copies of them),
// and the row counts of L.
//
// Row j of the copy holds column j of L, so the result is L' as an upper
// triangle in the permuted numbering: the diagonal first, then the rows
// below it inside the supernode in increasing order, then the supernode's
// off-diagonal rows in BSUB order. ia(1..neq+1) from 1, ja and a one
// element per stored entry of L (sx2_entry_count; IPAR(54) of the state).
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// Copies L. With drop_zeros, entries whose stored value equals 0.0 are
// left out (ia still advances once per column). The zero_dep forms write
// 0.0 for every entry whose row of L is marked in iszero (an empty iszero
// marks nothing; the marks are read after the zero
// test, so a marked row's non-zero value stays as an explicit 0.0).
// Returns false, writing nothing, when ia holds fewer than neq + 1 elements,
// ja or a fewer than the entries of L, or the count does not fit ia's width.
bool copy_sx2_to_csr(const sx2_factor& L, std::span<std::int32_t> ia, std::span<std::int32_t> ja,
                     std::span<double> a, bool drop_zeros = false);
bool copy_sx2_to_csr8(const sx2_factor& L, std::span<std::int64_t> ia, std::span<std::int32_t> ja,
                      std::span<double> a, bool drop_zeros = false);
bool copy_sx2_to_csr_zero_dep(const sx2_factor& L, std::span<const logical4> iszero, std::span<std::int32_t> ia,
                              std::span<std::int32_t> ja, std::span<double> a, bool drop_zeros = false);
bool copy_sx2_to_csr8_zero_dep(const sx2_factor& L, std::span<const logical4> iszero, std::span<std::int64_t> ia,
                               std::span<std::int32_t> ja, std::span<double> a, bool drop_zeros = false);

// cnt(r) = stored entries of row r of L (structure, diagonal included),
// r = 1..neq; cnt holds neq elements.
void count_sx2_row_entries(const sx2_factor& L, std::span<std::int32_t> cnt);

}  // namespace tallix::kivrapak
