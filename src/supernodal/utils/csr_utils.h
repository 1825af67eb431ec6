// Stand-alone routines of the solver package for its users: sorts of
// integer ranges, the arithmetic of a panel-packed triangle, and look-ups
// and checks on compressed rows (upper triangle, row starts ia(1..n+1)
// from 1, column numbers ja, values a). Positions and indices are 1-based.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::kivrapak {

// ---- Sorts ------------------------------------------------------------------------
// x(first) .. x(last) ascending in place (1-based positions); nothing when
// first >= last. Quicksort with an explicit stack of 64 ranges, short
// ranges left to a final insertion pass; and straight insertion.
void sort_int_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> x);
void insertion_sort_int_range(std::int32_t first, std::int32_t last, std::span<std::int32_t> x);

// ---- Panel-packed triangle of order n, panel size d --------------------------------
// np = ceil(n / d) block columns; block column bj holds blocks bj..np
// column-major with leading dimension (np - bj + 1)*d; length
// d*d*np*(np+1)/2. Blocks above the block diagonal have no storage.

std::int32_t panel_count(std::int32_t n, std::int32_t d);
// The 32-bit length; 0 when np <= 0.
std::int32_t panel_packed_size(std::int32_t n, std::int32_t d);
// First position and leading dimension of block (bi, bj); both 0 when bi < bj.
void panel_packed_block(std::int32_t np, std::int32_t d, std::int32_t bi, std::int32_t bj, std::int64_t& start,
                        std::int32_t& ld);
// Position and leading dimension of element (i, j); pos and ld 0 above the
// block diagonal, pos 0 when the block start is not positive.
void panel_packed_position(std::int32_t np, std::int32_t d, std::int32_t i, std::int32_t j, std::int64_t& pos,
                           std::int32_t& ld);
// The same sum always formed, block start and ld counted 0 above the block
// diagonal (there pos = (i - 1) mod d and ld = 0).
void panel_packed_offset(std::int32_t np, std::int32_t d, std::int32_t i, std::int32_t j, std::int64_t& pos,
                         std::int32_t& ld);
void set_panel_packed_element(double value, std::span<double> P, std::int32_t np, std::int32_t d, std::int32_t i,
                              std::int32_t j);
double get_panel_packed_element(std::span<const double> P, std::int32_t np, std::int32_t d, std::int32_t i,
                                std::int32_t j);
// Position of (i, j), i >= j, in a lower triangle of order n packed by
// columns (LAPACK's lower packed layout).
std::int32_t lower_packed_index(std::int32_t i, std::int32_t j, std::int32_t n);

// ---- Compressed-row look-ups and checks -----------------------------------------
// The element (i, j), i <= j, of the upper triangle: the first position k
// of row i with ja(k) = j; 0.0 and position 0 when absent or i > j.
double get_csr_element(std::int32_t i, std::int32_t j, std::span<const std::int32_t> ia,
                       std::span<const std::int32_t> ja, std::span<const double> a, std::int32_t& pos);
double get_csr_element8(std::int32_t i, std::int32_t j, std::span<const std::int64_t> ia,
                        std::span<const std::int32_t> ja, std::span<const double> a, std::int64_t& pos);
std::int32_t find_csr_element(std::int32_t i, std::int32_t j, std::span<const std::int32_t> ia,
                              std::span<const std::int32_t> ja);
std::int64_t find_csr_element8(std::int32_t i, std::int32_t j, std::span<const std::int64_t> ia,
                               std::span<const std::int32_t> ja);
// The first position, rows in order, whose column is below 1; 0 if none.
void find_nonpositive_column(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::int32_t& pos);
// code: 0 sound; -j when ia(j) <= 0 or ia(j+1) - 1 <= 0; k for the first
// column index outside 1..n at position k.
void check_csr_structure(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::int32_t& code);
// Counts equations without entries (empty), with a zero diagonal as their
// only entry (zero), and every other stored entry (entries); a row whose
// only entry is off the diagonal stops the run ("not a MME").
void check_mme_diagonal(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                        std::span<const double> a, std::int32_t& empty, std::int32_t& zero, std::int32_t& entries);

}  // namespace tallix::kivrapak
