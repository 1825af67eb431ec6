// Alternative forms of the supernodal selected inversion (selinv.h): with
// a tiled triangular inverse for wide roots and gathers that compute every
// position from the storage layout, from a Cholesky factor, and an
// instrumented form that times each stage. They leave the selected
// inverse of supernodal_sx2_invmf, up to rounding. No driver calls them.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/selinv/selinv.h"
#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// ---- Tiled panel-packed inverse ------------------------------------------------------
// Tile (a, b), 1 <= b <= a <= np, of a panel-packed triangle with np
// panels of d columns: the d x d part of panel b - 1 holding rows
// (a-1)d .. ad - 1.

// pos (from 1) and leading dimension of tile (a, b); 0 and 0 when a < b.
void panel_block_position(std::int32_t np, std::int32_t d, std::int32_t a, std::int32_t b, std::int32_t& pos,
                          std::int32_t& ld);

// The lower triangle of A (order w, np panels of d, a Cholesky factor L
// whose spare places hold zeros) := the lower triangle of inv(L L'), by
// whole tiles: X = inv(L) (DTRTRI on the diagonal tiles, DTRMM and DGEMM
// below), then X'X (DLAUUM on the diagonal tiles, DTRMM and DGEMM). info:
// 0, or DTRTRI's status for the first diagonal tile it cannot invert
// (A then partly inverted).
void potri_panel_tiled(std::int32_t w, std::int32_t np, std::int32_t d, double* A, std::int32_t& info);

// trtri_panel and, when it succeeds, lauum_panel (work: d*d values).
void potri_panel(std::int32_t w, double* A, std::int32_t np, std::int32_t d, double* work, std::int32_t& info);

// C (m x n, ldc) := alpha A B for A symmetric of order m held as its lower
// triangle panel-packed (npA panels of dA), B m x n (ldb).
void symm_panel(std::int32_t m, std::int32_t n, double alpha, const double* A, const double* B, std::int32_t ldb,
                double* C, std::int32_t ldc, std::int32_t npA, std::int32_t dA);

// extract_sx2_C_full, extract_sx2_C_panel and mult_C_T2_panel without the
// tables of diagonal positions: the owners' diagonals come from the
// layout, C panel-packed with npC panels of dC columns.
void extract_sx2_C_full_direct(const sx2_factor& L, std::int32_t noff, const std::int32_t* R, double* C);
void extract_sx2_C_panel_direct(const sx2_factor& L, std::int32_t noff, const std::int32_t* R, double* C,
                                std::int32_t npC, std::int32_t dC);
void mult_C_T2_panel_direct(std::int32_t noff, std::int32_t w, double* Z2, std::int32_t ldz, const double* C,
                            std::int32_t npC, std::int32_t dC, const double* T2);

// ---- Steps of one supernode ------------------------------------------------------------

// LDL' columns to Cholesky form: a pivot p > 0 becomes sqrt(p) and the
// entries below it in the block are multiplied by sqrt(p); other pivots
// leave their column. Full w x w block (ld w), or panel-packed (np, d).
void ldl_to_ll_full(std::int32_t w, double* A);
void ldl_to_ll_panel(std::int32_t w, std::int32_t np, std::int32_t d, double* A);
// Z2 := Z2 inv(L11) with T1 = -L11 (w x w, ld w; strict lower part read):
// column j += Z2(:, j+1..w) T1(j+1..w, j) for j = w-1 .. 1.
void adjust_Z2(std::int32_t noff, std::int32_t w, const double* T1, double* Z2);
// Z1(j, j) += 1/D(j) for the pivots D(j) > 0.
void add_inv_D(std::int32_t w, double* Z1, const double* D);
// Z1 := the symmetric diagonal block of the inverse from Z1 and T1.
void adjust_Z1(std::int32_t w, const double* T1, double* Z1);
// Supernode s of a Cholesky factor to LDL' form in place: l > 0 becomes
// l*l, the rest of its column (diagonal block and off-diagonal rows)
// divided by l; other columns unchanged.
void cholesky_to_ldl_snode(const sx2_factor& L, std::int32_t s);

// ---- The inversions ------------------------------------------------------------------------
// As supernodal_sx2_invmf (selinv.h; work sized by kivra_spinv_sizes):
// the LDL' factor (isLDL) of L with ns supernodes becomes the selected
// inverse; the equations marked in iszero get zero rows and columns.

// Wide roots by potri_panel_tiled, C by the direct kernels. ierr: 0; 1
// the factor is not LDL'; 2 a work array refused (with 1 or 2 nothing has
// changed). A wide root whose DTRTRI fails (an unmarked zero pivot) keeps
// what it left and the walk goes on, as in supernodal_sx2_invmf.
void supernodal_sx2_invmf_trtri(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                                const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr);

// From a Cholesky factor (isLDL false): each supernode is turned into LDL'
// form and inverted as supernodal_sx2_invmf does. ierr: 0; 1 isLDL is true;
// 2 a work array refused (nothing changed).
void supernodal_sx2_invmf_ll(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                             const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr);

// supernodal_sx2_invmf with the wall time of each stage: prints
// "start supernodal_sx2_invmf_omp()", a "FullC "/"PanelC" line (A,I6,2F10.2)
// for each gather of more than 5000 rows, one record per supernode on
// unit 100 (I10,2I7,10F10.2: s, w, noff, the nine stage times) and the
// nine totals (A,F10.1) at the end. ierr as supernodal_sx2_invmf.
void supernodal_sx2_invmf_omp(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                              const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr);

}  // namespace tallix::kivrapak
