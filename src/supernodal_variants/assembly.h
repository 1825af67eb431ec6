// The extend-add step of the multifrontal (stack-based) factorisation
// (Liu 1992): a child supernode's update matrix, of order mc, is added into
// its parent's front through relative indices. The front of a target of
// width w with m off-diagonal rows has order nf = w + m: positions 1..w
// are its own columns, w+1..nf its off-diagonal rows. It is held either as
// three blocks, L11 (w x w, ld w) and L21 (m x w, ld m) in the factor and
// the target's own update area U (m x m), or, for a supernode without
// off-diagonal rows, as one triangle T.
//
// Storage forms of a lower triangle of order n, element (a, b), a >= b,
// 1-based; every routine reads only the lower triangle:
//   lower packed   a + (b-1)(2n-b)/2 (LAPACK's packed lower storage)
//   full           (b-1)*ld + a, column-major
//   indexed        D(b) + (a-b): D(1..n) the positions of the column
//                  diagonals, each column contiguous from its diagonal down
//                  (a panel-packed block addressed through its diagonals)
//   panel (np, d)  the panel-packed layout of the factor storage
//                  (sx2_storage.h) with np panels of d columns
//
// Every assembly adds each element of the source once, in columns b
// ascending and rows a = b.. ascending, and sets it to 0.0: a consumed
// source area is zero again. ridx(1..mc) are the (strictly ascending)
// front positions of the source's rows. Nothing is checked.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::kivrapak {

// One entry of the update stack of the stack-based factorisation: the
// supernode it is addressed to, its relative indices idx_store(idx_first
// .. idx_last) and its lower-packed values val_store(val_first ..
// val_last). Entry 0 is an all-zero sentinel; entries 1..top are stacked.
struct update_entry {
    std::int64_t target = 0, idx_first = 0, idx_last = 0, val_first = 0, val_last = 0;
};

// ---- Relative indices -------------------------------------------------------------

// ridx(1..mc) of the child's ascending rows crow(1..mc) in the front of a
// parent whose columns start at first (width wp) with the ascending rows
// prow(1..mp): the position in the parent's columns, or wp + k for its k-th
// row. The search (a kernel: false at the first row the parent does not
// hold), and the routine, whose such row stops the run with "ERROR:
// set_relative_indices2() ridx is not determined.".
bool find_relative_indices2(std::int32_t mc, const std::int32_t* crow, std::int32_t first, std::int32_t wp,
                            std::int32_t mp, const std::int32_t* prow, std::int32_t* ridx);
void set_relative_indices2(std::int32_t mc, const std::int32_t* crow, std::int32_t first, std::int32_t wp,
                           std::int32_t mp, const std::int32_t* prow, std::int32_t* ridx);
// The same for child c and parent p of the factor's structure.
void set_relative_indices2_snode(std::span<const std::int64_t> XBSUB, std::span<const std::int32_t> BSUB,
                                 std::span<const std::int32_t> snode, std::int32_t p, std::int32_t c,
                                 std::int32_t* ridx);

// ---- Assembly used by the stack-based factorisation -------------------------------
// s: the supernode being factorised; top (in/out): entries on the stack.
// The pops consume the entries on top addressed to s, newest first.

// Into a supernode without off-diagonal rows, addressed by the diagonal
// positions diagpos of its block (np and d are not read).
void pop_updates_to_panel(std::int32_t& top, update_entry* stack, const std::int32_t* idx_store, double* val_store,
                          std::int32_t s, std::int32_t np, std::int32_t d, double* block,
                          const std::int32_t* diagpos);
void pop_updates_to_front(std::int32_t w, std::int32_t m, std::int32_t& top, update_entry* stack,
                          const std::int32_t* idx_store, double* val_store, std::int32_t s, double* L11,
                          double* L21, double* U);
// U indexed through DU.
void pop_updates_to_front_pp(std::int32_t w, std::int32_t m, std::int32_t& top, update_entry* stack,
                             const std::int32_t* idx_store, double* val_store, std::int32_t s, double* L11,
                             double* L21, double* U, const std::int32_t* DU);
// The pending update W (full, ld mc; or indexed through DW).
void add_pending_to_panel(double* block, const std::int32_t* diagpos, std::int32_t mc, const std::int32_t* ridx,
                          double* W);
void add_pending_pp_to_panel(double* block, const std::int32_t* diagpos, std::int32_t mc, const std::int32_t* ridx,
                             double* W, const std::int32_t* DW);
void add_pending_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                          const std::int32_t* ridx, double* W);
void add_pending_pp_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                             const std::int32_t* ridx, double* W, const std::int32_t* DW);
void add_pending_to_front_pp(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                             const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx, double* W);
void add_pending_pp_to_front_pp(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                                const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx, double* W,
                                const std::int32_t* DW);

// ---- Extend-add kernels with the target's geometry as arguments -------------------
// Into the three-block front; the _split kernels decide the block once per
// column range instead of per element (the same result).
void extend_add_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                         const std::int32_t* ridx, double* W);
void extend_add_to_front_split(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                               std::int32_t mc, const std::int32_t* ridx, double* W);
void extend_add_full_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                              const std::int32_t* ridx, double* W);
void extend_add_indexed_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                                 std::int32_t mc, const std::int32_t* ridx, double* W, const std::int32_t* Wd);
void extend_add_panel_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                               std::int32_t np, std::int32_t d, std::int32_t mc, const std::int32_t* ridx,
                               double* W);
void extend_add_to_front_panel(std::int32_t w, std::int32_t m, std::int32_t np, std::int32_t d, double* L11,
                               double* L21, double* U, std::int32_t mc, const std::int32_t* ridx, double* W);
// Both the update and U panel-packed with the one geometry (np, d).
void extend_add_panel_to_front_panel(std::int32_t w, std::int32_t m, std::int32_t np, std::int32_t d, double* L11,
                                     double* L21, double* U, std::int32_t mc, const std::int32_t* ridx, double* W);
void extend_add_to_front_indexed(std::int32_t w, std::int32_t m, double* L11, double* L21, double* X,
                                 const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx, double* W);
void extend_add_to_front_indexed_split(std::int32_t w, std::int32_t m, double* L11, double* L21, double* X,
                                       const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx,
                                       double* W);
void pop_extend_add_to_front(std::int32_t w, std::int32_t m, std::int32_t& top, update_entry* stack,
                             const std::int32_t* idx_store, double* val_store, std::int32_t s, double* L11,
                             double* L21, double* U);

// Into one triangle T (ridx within 1..n of T).
void extend_add_to_panel(std::int32_t np, std::int32_t d, double* T, std::int32_t mc, const std::int32_t* ridx,
                         double* W);
void extend_add_full_to_panel(std::int32_t np, std::int32_t d, double* T, std::int32_t mc, const std::int32_t* ridx,
                              double* W);
void extend_add_panel_to_panel(std::int32_t npT, std::int32_t dT, double* T, std::int32_t mc, std::int32_t npW,
                               std::int32_t dW, const std::int32_t* ridx, double* W);
void pop_extend_add_to_panel(std::int32_t& top, update_entry* stack, const std::int32_t* idx_store,
                             double* val_store, std::int32_t s, std::int32_t np, std::int32_t d, double* T);
void extend_add_to_indexed(double* T, const std::int32_t* D, std::int32_t mc, const std::int32_t* ridx, double* W);
void extend_add_indexed_to_indexed(double* T, const std::int32_t* D, std::int32_t mc, const std::int32_t* ridx,
                                   double* W, const std::int32_t* Wd);

// One routine for several layouts: single (the target is the one indexed
// triangle X with positions D; indexed must be set) or the front (L11 in
// X, L21, U dense or, with u_indexed, indexed through DU); the update full
// (ld mc) or, with upd_indexed, indexed through Wd. A single target that
// is not indexed stops with "ERROR: extend_add_general() layout not
// supported.".
void extend_add_general(bool single, bool indexed, bool u_indexed, bool upd_indexed, std::int32_t w,
                        std::int32_t m, double* X, double* L21, double* U, const std::int32_t* D,
                        const std::int32_t* DU, std::int32_t mc, double* W, const std::int32_t* ridx,
                        const std::int32_t* Wd);

// ---- Packing into lower packed storage and saved diagonals -------------------------
// Columns j1..n of a triangle of order n go to AP at their lower-packed
// positions (earlier columns of AP untouched); the move_ forms zero what
// they copy. copy is a routine with the argument list of DCOPY, called
// once per column.
using dcopy_routine = void (*)(const int* n, const double* x, const int* incx, double* y, const int* incy);

void move_full_to_packed(std::int32_t n, double* A, double* AP);
// Columns j1..j2 of a triangle of order j2.
void move_indexed_to_packed(std::int32_t j1, std::int32_t j2, double* X, const std::int32_t* D, double* AP);
void copy_full_to_packed(std::int32_t j1, std::int32_t n, const double* A, double* AP);
void copy_full_to_packed_blas(std::int32_t j1, std::int32_t n, const double* A, double* AP, dcopy_routine copy);
void copy_panel_to_packed(std::int32_t j1, std::int32_t n, std::int32_t np, std::int32_t d, const double* P,
                          double* AP);
void copy_indexed_to_packed_blas(std::int32_t j1, std::int32_t n, const double* X, const std::int32_t* D, double* AP,
                                 dcopy_routine copy);
// sizes(1, i) = p(i+1) - p(i), sizes(2, i) = q(i+1) - q(i) for i = 1..n
// (sizes column-major, 2 x n).
void pointer_differences(std::int32_t n, const std::int32_t* p, const std::int64_t* q, std::int32_t* sizes);

// The update matrix W of order m (full, or indexed through DW) moved to
// the lower packed P; flag is not read.
void pack_update(std::int32_t m, double* W, double* P);
void pack_update_pp(bool flag, std::int32_t m, double* W, const std::int32_t* DW, double* P);

// saved_diag(1..w) = the diagonal of a w x w block (ld w), or of a
// panel-packed block of np panels of d columns.
void copy_block_diagonal(std::int32_t w, const double* A, double* saved_diag);
void copy_panel_diagonal(std::int32_t w, const double* A, double* saved_diag, std::int32_t np, std::int32_t d);
void exchange_offsets(std::int64_t& a, std::int64_t& b);

// ---- Sorted-key assembly ------------------------------------------------------------
// Keys of front elements (r, c), r >= c: r + (c-1)(2nf-c)/2, negated in
// L11. The front is dense (U with ld m).

// The mc(mc+1)/2 keys of an update of order mc, in its lower packed order.
void front_position_keys(std::int32_t mc, std::int32_t nf, std::int32_t w, const std::int32_t* ridx,
                         std::int32_t* keys);
// The same walk, (c-1)(2a-c+2)/2 + r: positions in a triangle of order a+1.
void packed_position_keys(std::int32_t mc, std::int32_t a, const std::int32_t* ridx, std::int32_t* keys);
// keys(1..n) ascending, values moved alike (quicksort, median of three,
// insertion sort for ranges of at most 21).
void sort_i4_with_r8(std::int32_t n, std::int32_t* keys, double* values);
// Adds the sorted (keys, values)(1..count) into the front, each element
// once with the sum of its run of equal keys.
void assemble_sorted_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                              std::int32_t count, const std::int32_t* keys, const double* values);
// Pops the entries on top addressed to s, sorts their stretch of the
// stores by key_store and assembles it (idx_store is not read).
void pop_sort_assemble_to_front(std::int32_t w, std::int32_t m, std::int32_t& top, const update_entry* stack,
                                const std::int32_t* idx_store, double* val_store, std::int32_t* key_store,
                                std::int32_t s, double* L11, double* L21, double* U);
// ij(1..2, k) = (row, column) of the k-th lower-packed position, nf = w+m.
void packed_coordinates(std::int32_t w, std::int32_t m, std::int32_t* ij);

}  // namespace tallix::kivrapak
