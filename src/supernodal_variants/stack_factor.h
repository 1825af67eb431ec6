// The stack-based (multifrontal) supernodal factorisation (Liu 1992) on
// the factor storage of sx2_storage.h, beside the left-looking kernels of
// numeric.h: every supernode, once factorised, forms its update matrix
// U = (children's contributions) - L21 L21' and hands it to its parent,
// directly when the parent is the next supernode (the pending update),
// otherwise on a stack of lower-packed update matrices from which the
// parent pops it (the extend-add of assembly.h). Also the panel-packed
// update matrices and the simulation that sizes the kernels' work. No
// driver calls them.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// ---- Panel-packed update matrices -------------------------------------------------

// C := alpha A A' + beta C on the lower triangle of the panel-packed n x n
// C (np = ceil(n/d) panels of d columns), A n x k (ld lda): DSYRK on the
// diagonal blocks, DGEMM below them, block column by block column. beta
// scales the whole storage once; spare rows and columns are not written
// otherwise.
void panel_syrk(std::int32_t n, std::int32_t k, double alpha, const double* A, std::int32_t lda, double beta,
                double* C, std::int32_t d, std::int32_t np);

// Storage of an update matrix of m rows: 1 word for m < 1; m*m (np = 0)
// below thr rows; panel-packed d*d*np(np+1)/2 (np = ceil(m/d)) from thr on.
void update_storage_size(std::int32_t m, std::int32_t d, std::int32_t thr, std::int32_t& np, std::int64_t& size);

// Factorises a normal supernode (w columns, m off-diagonal rows, L11 ld w,
// L21 ld m) under the Kachman rule and forms U := U - L21 L21' (U full ld
// m, or panel-packed with npu panels of d when pp). saved_diag (w) gets
// the diagonal; iszero points at the supernode's first column; lost, info
// as kachman_diag_factor. The columns of dropped pivots are zero in L21.
void factor_supernode_update(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, double* saved_diag,
                             bool pp, std::int32_t d, std::int32_t npu, double tol_abs, double tol_rel,
                             std::int32_t nb, logical4* iszero, std::int32_t& lost, std::int32_t& info);

// ---- Work sizes -------------------------------------------------------------------

// What the stack-based kernels need beyond the factor, as 8-byte counts.
struct stack_work_sizes {
    std::int64_t max_update = 0;         // words of the largest update matrix
    std::int64_t peak = 0;               // largest current + pending update
    std::int64_t max_depth = 0;          // most entries on the update stack
    std::int64_t max_index_storage = 0;  // largest idx_last
    std::int64_t max_value_storage = 0;  // largest val_last
    std::int64_t max_width = 0;          // widest supernode
};

// Replays the pushes and pops of the stack-based kernels on the structure
// (XBSUB, snode ns + 1; snode_parent ns) for panel size d and the row count
// thr from which updates are panel-packed. error: 0, or 1 when the stack
// cannot be allocated (sizes then unset). Supernodes are taken as
// numbered, which must be a postorder of the tree.
void kivra_numfac_simulate_stack(std::span<const std::int64_t> XBSUB, std::int32_t ns,
                                 std::span<const std::int32_t> snode, std::span<const std::int32_t> snode_parent,
                                 std::int32_t d, std::int32_t threshold, stack_work_sizes& sizes,
                                 std::int32_t& error);

// ---- The kernels ------------------------------------------------------------------

struct stack_factor_options {
    bool ldl = false;         // turn the factor into LDL' at the end
    double tol_abs = 1e-10;   // the Kachman rule's tolerances
    double tol_rel = 1e-10;
    std::int32_t nb = 256;    // block size of kachman_diag_factor
    std::int32_t thr = 0;     // variant 2: updates of thr rows and more are panel-packed
};

// The work the caller provides, as the kernels are told of it.
struct stack_work_lengths {
    std::int32_t lr = 0;           // relative indices (and each half of the diagonal positions of variant 2)
    std::int64_t lw = 0;           // update area: each of the two halves (variant 1), the whole (variant 2)
    std::int64_t capacity = 0;     // highest entry of the update stack
    std::int64_t idx_length = 0;   // relative indices of stacked updates
    std::int64_t val_length = 0;   // values of stacked updates
    std::int64_t diag_length = 0;  // saved diagonal
};

// The Cholesky factor of the matrix loaded into L (ns supernodes numbered
// in a postorder of snode_parent) under the Kachman rule; iszero (neq,
// cleared by the caller) marks the dropped pivots; rank = neq - dropped.
// Both print their timing trace (seconds by phase, "next/full" with the
// count of pending updates and ns). Variant 1 keeps the current and the
// pending update in two halves of its area, variant 2 at the two ends of
// one area, with updates of opt.thr rows and more panel-packed. info: 0;
// 1 when work cannot be allocated or a length in work is below what
// kivra_numfac_simulate_stack asks for (nothing is then changed or
// printed); 4 when the numbering is not a postorder.
void kivra_numfac_variant1(const sx2_factor& L, std::int32_t ns, std::span<const std::int32_t> snode_parent,
                           std::span<logical4> iszero, const stack_factor_options& opt,
                           const stack_work_lengths& work, std::int32_t& rank, std::int32_t& info);
void kivra_numfac_variant2(const sx2_factor& L, std::int32_t ns, std::span<const std::int32_t> snode_parent,
                           std::span<logical4> iszero, const stack_factor_options& opt,
                           const stack_work_lengths& work, std::int32_t& rank, std::int32_t& info);

}  // namespace tallix::kivrapak
