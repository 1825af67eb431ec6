// The single steps of one supernode update in column form, for building
// left-looking kernels on other layouts: walking a target's update list,
// gathering relative indices, column-by-column DAXPY updates into each
// storage form of the target, and relative indices into a parent's front.
//
// Terms. The target J has width w and m off-diagonal rows (h = w + m rows);
// the relative index q of one of its rows counts from its last row (last
// row 0), so the target column that is the updater's remaining row k is
// w - 1 - q_k when J has no off-diagonal rows and h - 1 - q_k in general.
// The updater F has r remaining rows rho_1 < .. < rho_r (the first i of them
// are columns of J), width u and m_F off-diagonal rows; its value in
// remaining row k and column j (from 0 here) is ELNZ(start + k + j * m_F),
// start being the 1-based position of its first remaining row in its first
// column. Positions and diagonal positions are 1-based, as in the storage.
//
// The packed trapezoid of a target (the accumulated update of an ordinary
// J): column c (from 0) takes h - c words, rows c .. w-1 of the diagonal
// block then the m off-diagonal rows, ending before word
// e(c) = (c+1)(2h - c)/2; the row of relative index q sits at e(c) - 1 - q.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::kivrapak {

// y := a*x + y over n words with unit increments.
using axpy_fn = void (*)(std::int32_t n, double a, const double* x, double* y);
void package_daxpy(std::int32_t n, double a, const double* x, double* y);  // the package's own loop
void library_daxpy(std::int32_t n, double a, const double* x, double* y);  // the BLAS library's DAXPY

// Contiguous update of a panel-packed target block (np panels of d): for
// each k < i, target column c = w - 1 - q_k, and each column j of F,
// DAXPY(r - k, -L(k, j), F's column j from row k, the block from c's diagonal).
void update_contiguous_panel(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                             std::int32_t m_F, std::span<const double> ELNZ, std::span<double> block, std::int32_t np,
                             std::int32_t d, std::span<const std::int32_t> gathered, axpy_fn axpy);
// The same for a target without off-diagonal rows in any layout whose
// columns are contiguous from their diagonals down: column c's diagonal at
// block position diagpos(c + 1) (1-based, as EXIDIAG).
void update_contiguous_indexed(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                               std::int32_t m_F, std::span<const std::int32_t> diagpos, std::span<const double> ELNZ,
                               std::span<double> block, std::span<const std::int32_t> gathered, axpy_fn axpy);
// Contiguous update of a packed lower trapezoid: for each k < i the columns
// of F are summed (with +L(k, j)) into the scatter column, which is added
// times alpha to the target from position p_k and cleared; p_0 = 1,
// p_(k+1) = p_k + h0 - k, h0 the length of the first target column.
void update_contiguous_packed(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t m_F,
                              double alpha, std::span<const double> ELNZ, std::span<double> target, std::int32_t h0,
                              std::span<double> scatter, axpy_fn axpy);
// Source and target in one array whose column c (1-based) holds lengths(c)
// values from its diagonal at position diagpos(c): target columns first ..
// first + i - 1 lose, for target k (from 1) and len = r - k + 1, the last
// len values of each source column src .. src + u - 1 times its first one.
void update_contiguous_columns(std::int32_t first, std::int32_t src, std::int32_t r, std::int32_t u, std::int32_t i,
                               std::span<const std::int32_t> diagpos, std::span<double> values,
                               std::span<const std::int32_t> lengths, axpy_fn axpy);

// gathered(t) = relative_index(BSUB(start + t)) for t = 0 .. count-1 (start
// 1-based; relative_index indexed by row, from 1).
void gather_relative_indices(std::int64_t start, std::int32_t count, std::span<const std::int32_t> BSUB,
                             std::span<const std::int32_t> relative_index, std::span<std::int32_t> gathered);

// Walks the update list of J without arithmetic: returns in count, in list
// order, its updaters and their remaining rows after J (rows up to
// last_column used), and moves each updater with rows left to the list of
// the supernode of its next row. link: heads of the lists of unprocessed
// supernodes and successors of the listed ones; remaining: per supernode.
void advance_update_list(std::int32_t J, std::span<std::int32_t> link, std::span<std::int32_t> remaining,
                         std::int32_t& count, std::span<std::int32_t> updaters, std::span<std::int32_t> remaining_after,
                         std::span<const std::int32_t> sol2snode, std::span<const std::int64_t> XBSUB,
                         std::span<const std::int32_t> BSUB, std::int32_t last_column);

// The search of the two routines below (a kernel: it reports, its callers
// decide): ridx(i) = rows(i) - first + 1 for the columns first .. first +
// w - 1, else w + the place of rows(i) in list(1..m) by linear search; a
// row outside the columns keeps its ridx when m < 1. Returns 0, or the
// first i whose row is in neither.
std::int32_t find_relative_indices(std::int32_t n, std::span<const std::int32_t> rows, std::int32_t first,
                                   std::int32_t w, std::int32_t m, std::span<const std::int32_t> list,
                                   std::span<std::int32_t> ridx);
// ridx(i) = the 1-based place of rows(i) in list(1..m), by linear search
// (rows in any order). A row not in the list prints
// "ERROR: set_relative_indices() ridx is not determined." and stops.
void set_relative_indices(std::int32_t n, std::span<const std::int32_t> rows, std::int32_t m,
                          std::span<const std::int32_t> list, std::span<std::int32_t> ridx);
// Front positions: rows(i) - first + 1 for the columns first .. first + w - 1,
// else w + its place in list(1..m); a row in neither prints
// "ERROR: set_relative_indices1() ridx is not determined." and stops
// (with m < 1 such a row keeps its ridx).
void set_relative_indices1(std::int32_t n, std::span<const std::int32_t> rows, std::int32_t first, std::int32_t w,
                           std::int32_t m, std::span<const std::int32_t> list, std::span<std::int32_t> ridx);

// Non-contiguous update of a panel-packed target: for each k < i the scatter
// column (r - k words, the columns of F summed with +L(k, j)) is subtracted
// from column c = w - 1 - q_k at the rows w - 1 - q_t, t >= k, at their panel
// positions, then cleared.
void scatter_update_to_panel(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                             std::int32_t m_F, std::span<const double> ELNZ, std::span<double> block, std::int32_t np,
                             std::int32_t d, std::span<const std::int32_t> gathered, std::span<double> scatter,
                             axpy_fn axpy);
// The same through the target's diagonal positions (diagpos 1-based per
// column): the element of rows t at diagpos(w - q_k) + q_k - q_t.
void gather_update_panel(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                         std::int32_t m_F, std::span<const std::int32_t> diagpos, std::span<const double> ELNZ,
                         std::span<double> block, std::span<const std::int32_t> gathered, std::span<double> scatter,
                         axpy_fn axpy);
// Non-contiguous update of an ordinary target into its packed trapezoid:
// scatter word t - k is added to word e(c) - 1 - q_t of target column
// c = w + m - 1 - q_k; the scatter column is cleared after each k.
void gather_update_packed(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                          std::int32_t m, std::int32_t m_F, std::span<const double> ELNZ, std::span<double> trapezoid,
                          std::span<const std::int32_t> gathered, std::span<double> scatter, axpy_fn axpy);
// Subtracts the packed trapezoid from the ordinary block of J (w columns, m
// off-diagonal rows) and clears it word by word.
void subtract_packed_update(std::int32_t w, std::int32_t m, std::span<double> block, std::span<double> trapezoid);

}  // namespace tallix::kivrapak
