// The selected inversion of an LDL' factor in the supernodal storage
// (Takahashi, Fagan and Chin 1973; Erisman and Tinney 1975; the supernodal
// form of Campbell and Davis 1995 and Lin et al. 2011): the entries of
// Z = inv(P A P') at every position of the factor's structure, computed in
// place of the factor from the last supernode to the first. For a supernode
// with columns J and off-diagonal rows R,
//   Z_RJ = -Z_RR L21 inv(L11),  Z_JJ = inv(L11)' inv(D_J) inv(L11) - Z_RJ' L21 inv(L11),
// both formed column by column from the last column of J; a root block is inverted whole
// (DPOTRI, or the panel-packed triangular inverse for a wide root).
//
// Terms: T2 = -L21 (noff x w), C = the lower triangle of Z_RR gathered from
// the later supernodes, Z2 = C T2 (written where L21 was), T1 = -L11, Z1 =
// Z_JJ. C is gathered whole (FullC, noff < limC) or in panels of blksz
// columns (PanelC): all panels packed (spdopt > 0) or one block column at a
// time (spdopt <= 0).
//
// Panel-packed storage of a lower triangle of order m with panel size p:
// np = ceil(m/p) panels, panel v (from 0) holding rows v*p .. np*p - 1 of its
// p columns column-major (leading dimension p*(np - v)) from offset
// sx2::panel_start(np, p, v); the panels from v0 on form a panel-packed
// block of their own.
//
// The kernels keep no state, allocate nothing and print nothing; they call
// the system's BLAS and LAPACK directly.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// ---- Marked equations ---------------------------------------------------------------------

// Cuts the equations marked in iszero out of the factor: the marked column
// keeps only its diagonal, set to value, and the marked row is cleared in
// the earlier columns (supernodes in increasing order).
void clear_sx2_iszero_equations(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, double value);
// Sets the diagonal entry of every marked equation to value.
void set_sx2_iszero_diagonal(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, double value);

// ---- Gathering C and forming Z2 = C T2 ------------------------------------------------------
// rowidx: the nb off-diagonal rows of the current supernode, ascending.
// diagpos(t): the diagonal's position (from 1) inside the block of column t.
// A row of rowidx that neither lies among its owner's columns nor in its
// owner's row list leaves its entry of C unwritten.

// C(j, i), j >= i, into the nb x nb column-major buffer C.
void extract_sx2_C_full(const sx2_factor& L, std::span<const std::int32_t> diagpos, std::int32_t nb,
                        const std::int32_t* rowidx, double* C);
// The same into panel-packed storage with diagonal positions cdiag (from 1).
void extract_sx2_C_panel(const sx2_factor& L, std::span<const std::int32_t> diagpos, std::int32_t nb,
                         const std::int32_t* rowidx, double* C, const std::int32_t* cdiag);
// Z2 (nb x w, leading dimension ldz) := C T2 for C panel-packed (npC panels
// of dC columns, diagonals cdiag) and T2 nb x w (leading dimension nb): per
// panel a DSYMM and two DGEMMs.
void mult_C_T2_panel(std::int32_t nb, std::int32_t w, double* Z2, std::int32_t ldz, const double* C,
                     const std::int32_t* cdiag, std::int32_t npC, std::int32_t dC, const double* T2);
// The same product gathering one block column of C at a time into cpanel
// (dC*dC*npC values); Z2 has leading dimension nb. Bitwise equal to
// extract_sx2_C_panel followed by mult_C_T2_panel.
void mult_sx2_C_T2_panel_mem(const sx2_factor& L, std::int32_t w, std::int32_t nb, const std::int32_t* rowidx,
                             double* cpanel, std::int32_t npC, std::int32_t dC, double* Z2, const double* T2);

// ---- Panel-packed triangular inverse (a wide root block) -----------------------------------

// A (order w, np panels of d) := inv(A) for a lower-triangular A; work holds
// d*d values. info: 0, or DTRTRI's status of the first failing panel (taken
// from the last), A then partly inverted.
void trtri_panel(std::int32_t w, double* A, std::int32_t np, std::int32_t d, double* work, std::int32_t& info);
// B (m x ncol, leading dimension ldb) := alpha T B for T lower-triangular,
// panel-packed, of order m in nt panels of d; work holds d*ncol values.
void trmm_panel(std::int32_t m, std::int32_t ncol, double alpha, const double* T, double* B, std::int32_t ldb,
                std::int32_t nt, std::int32_t d, double* work);
// The lower triangle of A := A' A for a lower-triangular A (order w, np
// panels of d); info: 0 or DLAUUM's first nonzero status.
void lauum_panel(std::int32_t w, double* A, std::int32_t np, std::int32_t d, std::int32_t& info);

// ---- The walk and its work plan ---------------------------------------------------------------

struct spinv_options {
    std::int32_t limC = 8192;  // FullC below this many off-diagonal rows
    std::int32_t blksz = 256;  // panel size of C in PanelC
    std::int32_t spdopt = 0;   // PanelC: > 0 all of C packed, else one block column at a time
};

// The work sizes (doubles, except the widths): maxnd the widest supernode,
// maxnc the most off-diagonal rows, maxTMP the work array under the options,
// and the candidate sizes if every supernode used FullC, packed PanelC or
// block-column PanelC. Panel-packed roots need no work array.
struct spinv_plan {
    std::int32_t maxnd = 0, maxnc = 0;
    std::int64_t maxTMP = 0, full = 0, panel_spd = 0, panel_mem = 0;
};
// flag 1 (nothing set) when isLDL is false, else 0.
void kivra_spinv_sizes(const sx2_factor& L, std::int32_t ns, bool isLDL, const spinv_options& opt, spinv_plan& plan,
                       std::int32_t& flag);

// Turns the LDL' factor into the selected inverse in place; marked
// equations get zero rows and columns. ierr: 0; 1 the factor is not LDL';
// 2 a work array refused. With 1 or 2 nothing has changed. The flag of a
// root's dense inverse is not a failure: the block keeps what it left.
void supernodal_sx2_invmf(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                          const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr);

}  // namespace tallix::kivrapak
