// The numeric supernodal factorisation: the memory simulation, the
// left-looking kernels (plain Cholesky, and with the Kachman rule for
// singular systems), the dense kernels of one supernode's diagonal block,
// the conversion to LDL' form and the log-determinant.
//
// All kernels work on the factor storage of sx2_storage.h (an sx2_factor
// view, supernodes 1..ns in the permuted numbering) with the matrix loaded
// into ELNZ, and overwrite it with the factor. Dense blocks are column-major;
// sizes are counts, local rows and columns count from 0.
//
// The Kachman rule (Kachman's modification of the Cholesky factorisation for
// mixed model equations): pivot i with reduced pivot t (its diagonal minus
// the squares of its row in the finished columns) is accepted when
// diag(i) > tol_abs and t > tol_rel * diag(i), both strict, diag(i) being the
// diagonal after the updates of the earlier supernodes; otherwise (NaN
// included) the equation is dropped: pivot 1, the column zero below it in
// the whole factor, iszero(i) set (all bits), and it counts as lost.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// ---- Memory simulation ----------------------------------------------------------

// Walks the updates of the left-looking kernels without touching a value
// and returns the words of real work storage they need, 8-byte counts:
//   maxMEM  length of each thread's work array (the largest of the two below)
//   TMP     the largest scatter block an update needs (rows times target
//           columns of one column group), at least the widest supernode
//           (the kernels save the diagonal of a supernode there)
//   LJ      0: no update is accumulated in a packed trapezoid; every one
//           reaches the factor directly or through its scatter block
// error is always 0. All three are 0 when ns < 1.
void kivra_numfac_simulate(const sx2_factor& L, std::int32_t ns, std::int64_t& maxMEM, std::int64_t& TMP,
                           std::int64_t& LJ, std::int32_t& error);

// ---- Left-looking kernels (Ng and Peyton 1993) ----------------------------------
// Supernode s is reached after every supernode with a row among its columns:
// each such updater F subtracts L_F(rows >= first(s)) * L_F(rows in s)' from
// s (narrow updaters with overlapping rows gathered side by side and applied
// as one), by level-3 BLAS straight into the factor or through a scatter block,
// then the diagonal block of s is factorised and its off-diagonal rows
// solved; a chain of narrow supernodes goes as one dense block.
// Independent subtrees of the supernodal tree run on separate threads
// (OMP_NUM_THREADS), the supernodes above them in waves of independent ones,
// a wide one with its updates split over column groups and its own
// factorisation by panels on all threads; every BLAS call on one thread.
// The result does not depend on the thread count.
// maxMEM is kivra_numfac_simulate's (the index arrays are sized from the
// structure, so the largest column count is not taken). With ldl the finished factor is turned
// into LDL' form (cholesky_to_ldl).

// Cholesky factor of a positive definite matrix (DPOTRF per supernode).
// rank = neq; error = the INFO of the DPOTRF that met a pivot that is not
// positive (the kernel stops there: finished supernodes, the failing one
// partly updated), else 0.
void kivra_numfac_snll(const sx2_factor& L, std::int32_t ns, bool ldl, std::int64_t maxMEM, std::int32_t& rank,
                       std::int32_t& error);

// With the Kachman rule (kachman_diag_factor per supernode, block size nb):
// never fails; marks the dropped equations in iszero (neq entries, cleared by
// the caller) and returns rank = neq - dropped, error = 0.
void kivra_numfac_snll_kachman(const sx2_factor& L, std::int32_t ns, std::span<logical4> iszero, bool ldl,
                               double tol_abs, double tol_rel, std::int32_t nb, std::int64_t maxMEM, std::int32_t& rank,
                               std::int32_t& error);

// The same factorisation, announced: prints "SNLL LDL=" with ldl (L2) first
// and, without ldl, "* LDL conversion is not performed." at the end.
void kivra_numfac_snll_kachman_idx(const sx2_factor& L, std::int32_t ns, std::span<logical4> iszero, bool ldl,
                                   double tol_abs, double tol_rel, std::int32_t nb, std::int64_t maxMEM,
                                   std::int32_t& rank, std::int32_t& error);

// The same factorisation on one thread, traced supernode by supernode for
// small matrices: "OMP_TEST_VERSION", then for each supernode J
// " Supernode" J (A,I8), the factor printed as "before", a line
// "gather SJ,SK=" J F (A,2I4) and an "intermediate" print after each update
// by F (updaters gathered into one batch reach the factor together, with
// the last of them), "end" after the updates, a free-format line J nK (nK updaters) and
// one line on unit 100 (I8,2I7,I6,4F10.2: J, width, off-diagonal rows, nK
// and the seconds of set-up, updates, accumulation and factorisation; the
// accumulation is always 0, the updates reach the factor directly), then
// "final_in_SJ". Every print is the whole factor with "(G13.5)".
void kivra_numfac_snll_kachman_test(const sx2_factor& L, std::int32_t ns, std::span<logical4> iszero, bool ldl,
                                    double tol_abs, double tol_rel, std::int32_t nb, std::int64_t maxMEM,
                                    std::int32_t& rank, std::int32_t& error);

// ---- Diagonal-block kernels -------------------------------------------------------
// diag(i) is the reference value of pivot i, iszero(i) its mark (both from
// the block's first column); lost = pivots dropped by the call; info = 0.

// Lower Cholesky factor of the n x n block A (leading dimension lda) under
// the Kachman rule. 1 < nb < n: left-looking in column blocks of nb (DSYRK,
// the unblocked rule inside the block, DGEMM and DTRSM below it);
// otherwise unblocked (DDOT, DGEMV, DSCAL per column).
void kachman_diag_factor(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                         std::int32_t& lost, const double* diag, logical4* iszero, std::int32_t nb, std::int32_t& info);
// The unblocked path alone, for any n.
void kachman_diag_factor_unblocked(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                                   std::int32_t& lost, const double* diag, logical4* iszero, std::int32_t& info);

// The diagonal block of a panel-packed supernode of width w (np = ceil(w/d)
// panels of d columns, sx2_storage.h), panel by panel: DGEMM from each
// earlier panel, the unblocked rule on the panel's diagonal block, DTRSM of
// the rows below. The spare rows and columns must hold zeros.
void kachman_diag_factor_panel(std::int32_t w, double* A, std::int32_t d, std::int32_t np, std::int32_t& info,
                               double tol_abs, double tol_rel, std::int32_t& lost, const double* diag,
                               logical4* iszero);
// The same without the Kachman rule, each panel's diagonal block by DPOTRF;
// stops at the first panel whose DPOTRF fails and returns its info (a
// column inside that panel).
void cholesky_diag_factor_panel(std::int32_t w, double* A, std::int32_t d, std::int32_t np, std::int32_t& info);

// A(i,i) = 0 for the marked columns i of the n x n block.
void zero_flagged_diagonal(std::int32_t n, double* A, std::int32_t lda, std::span<const logical4> flags);

// LL' to LDL' in place, supernode by supernode: a diagonal l > 0 becomes
// l*l and its column below is scaled by 1/l; a diagonal that is not
// positive (or NaN) leaves its column as it is (a dropped pivot keeps D = 1).
void cholesky_to_ldl(const sx2_factor& L, std::int32_t ns);

// ---- Log-determinant --------------------------------------------------------------

// Adds the log-determinant terms of supernode s's diagonal to sum, from its
// last column to its first: log g for an LDL' pivot g > 0, 2 log g for a
// Cholesky diagonal g > 0; other values add nothing.
void add_diagonal_logs(const sx2_factor& L, std::int32_t s, bool ldl, double& sum);

// The log-determinant over the supernodes from the last to the first; 0 when
// ns < 1. error is always 0.
void kivra_numfac_logdet(const sx2_factor& L, std::int32_t ns, bool ldl, double& logdet, std::int32_t& error);

}  // namespace tallix::kivrapak
