// Relative indices and the named extend-add routines: every one is the
// template of extend_add.h on its source form and target layout.
#include <cstdint>
#include <utility>

#include "platform/stop.h"
#include "supernodal_variants/assembly.h"
#include "supernodal_variants/extend_add.h"

namespace tallix::kivrapak {

namespace {

// Bisection for x in the ascending values at(lo .. hi); the position or 0.
template <class At>
std::int64_t bisect_ascending(std::int64_t lo, std::int64_t hi, std::int64_t x, At&& at) {
    // The range [lo, hi] is inclusive, and an empty range returns 0 at once. 0 serves as not-found
    // because the callers' positions start at 1. Example: values (3, 5, 9) at 1..3 and x = 9: mid
    // = 2 gives 5 < 9, so lo = 3; mid = 3 then matches, and the result is 3.
    while (lo <= hi) {
        const std::int64_t mid = (lo + hi) / 2, v = at(mid);
        if (v == x) return mid;
        if (x > v) lo = mid + 1;
        else hi = mid - 1;
    }
    return 0;
}

// U is column-major with leading dimension m, giving the dense three-block front.
detail::front_target<detail::full_form> dense_u_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U) {
    return {w, m, L11, L21, U, detail::full_form{m}};
}
// U is addressed through DU, the positions of its column diagonals.
detail::front_target<detail::indexed_form> indexed_u_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                                         const std::int32_t* DU) {
    return {w, m, L11, L21, U, detail::indexed_form{DU}};
}

}  // namespace

bool find_relative_indices2(std::int32_t mc, const std::int32_t* crow, std::int32_t first, std::int32_t wp,
                            std::int32_t mp, const std::int32_t* prow, std::int32_t* ridx) {
    // The parent's columns are the contiguous rows first..first+wp-1, and its off-diagonal rows
    // prow follow them in ascending order, so prow(1) separates the two searches. With no
    // off-diagonal rows the split lies just past the columns; any child row beyond them falls to
    // an empty search and fails.
    const std::int64_t split = mp > 0 ? prow[0] : std::int64_t{first} + wp;
    // Both lower bounds move past the last match. Because crow is ascending, each later row lies
    // further on and the searches narrow. A child row out of order would be searched for below its
    // place and reported missing.
    std::int64_t lo = first, lo2 = 1;
    for (std::int32_t i = 0; i < mc; ++i) {
        const std::int64_t x = crow[i];
        std::int64_t found = 0;
        if (x < split) {
            // Over the column range the value at a position is the position itself, so the
            // bisection finds x exactly when lo ≤ x ≤ first+wp-1.
            found = bisect_ascending(lo, std::int64_t{first} + wp - 1, x, [](std::int64_t v) { return v; });
            if (found != 0) {
                // Column rows map to 1..wp; for example first = 10 and x = 12 give ridx = 3.
                ridx[i] = static_cast<std::int32_t>(found - first + 1);
                lo = found + 1;
            }
        } else {
            found = bisect_ascending(lo2, mp, x, [&](std::int64_t k) { return std::int64_t{prow[k - 1]}; });
            if (found != 0) {
                // Off-diagonal rows follow the columns; for example wp = 3 and x found as prow(2)
                // give ridx = 5.
                ridx[i] = static_cast<std::int32_t>(wp + found);
                lo2 = found + 1;
            }
        }
        // The scan stops at the first row the parent lacks; ridx keeps the entries written before
        // it.
        if (found == 0) return false;
    }
    return true;
}

void set_relative_indices2(std::int32_t mc, const std::int32_t* crow, std::int32_t first, std::int32_t wp,
                           std::int32_t mp, const std::int32_t* prow, std::int32_t* ridx) {
    // stop ends the run, so callers of this routine never continue with a partial ridx.
    if (!find_relative_indices2(mc, crow, first, wp, mp, prow, ridx))
        stop("ERROR: set_relative_indices2() ridx is not determined.");
}

void set_relative_indices2_snode(std::span<const std::int64_t> XBSUB, std::span<const std::int32_t> BSUB,
                                 std::span<const std::int32_t> snode, std::int32_t p, std::int32_t c,
                                 std::int32_t* ridx) {
    // XBSUB holds 1-based starts into BSUB, so supernode c's rows are BSUB(XBSUB(c) ..
    // XBSUB(c+1)-1). For example XBSUB = (1, 4, 6) gives mc = 3 for c = 1 and 2 for c = 2. The
    // columns of p are snode(p) .. snode(p+1)-1, which give first and wp.
    const auto mc = static_cast<std::int32_t>(XBSUB[c] - XBSUB[c - 1]);
    const auto mp = static_cast<std::int32_t>(XBSUB[p] - XBSUB[p - 1]);
    // The -1 turns each 1-based start into a pointer offset, so crow and prow point at the first
    // row of each list.
    set_relative_indices2(mc, BSUB.data() + XBSUB[c - 1] - 1, snode[p - 1], snode[p] - snode[p - 1], mp,
                          BSUB.data() + XBSUB[p - 1] - 1, ridx);
}

// ---- Assembly of the stack-based factorisation ----------------------------------------

void pop_updates_to_panel(std::int32_t& top, update_entry* stack, const std::int32_t* idx_store, double* val_store,
                          std::int32_t s, std::int32_t, std::int32_t, double* block, const std::int32_t* diagpos) {
    detail::pop_and_assemble(top, stack, idx_store, val_store, s, detail::triangle_target<detail::indexed_form>{block, {diagpos}});
}
void pop_updates_to_front(std::int32_t w, std::int32_t m, std::int32_t& top, update_entry* stack,
                          const std::int32_t* idx_store, double* val_store, std::int32_t s, double* L11,
                          double* L21, double* U) {
    // The pops differ only in the target handed to pop_and_assemble; the stack handling, including
    // the update of top, is left to the template.
    detail::pop_and_assemble(top, stack, idx_store, val_store, s, dense_u_front(w, m, L11, L21, U));
}
void pop_updates_to_front_pp(std::int32_t w, std::int32_t m, std::int32_t& top, update_entry* stack,
                             const std::int32_t* idx_store, double* val_store, std::int32_t s, double* L11,
                             double* L21, double* U, const std::int32_t* DU) {
    detail::pop_and_assemble(top, stack, idx_store, val_store, s, indexed_u_front(w, m, L11, L21, U, DU));
}
void add_pending_to_panel(double* block, const std::int32_t* diagpos, std::int32_t mc, const std::int32_t* ridx,
                          double* W) {
    // The pending update is full with leading dimension mc, given by full_form{mc}; the _pp
    // variants read it through DW instead.
    detail::assemble(mc, ridx, W, detail::full_form{mc}, detail::triangle_target<detail::indexed_form>{block, {diagpos}});
}
void add_pending_pp_to_panel(double* block, const std::int32_t* diagpos, std::int32_t mc, const std::int32_t* ridx,
                             double* W, const std::int32_t* DW) {
    detail::assemble(mc, ridx, W, detail::indexed_form{DW}, detail::triangle_target<detail::indexed_form>{block, {diagpos}});
}
void add_pending_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                          const std::int32_t* ridx, double* W) {
    detail::assemble(mc, ridx, W, detail::full_form{mc}, dense_u_front(w, m, L11, L21, U));
}
void add_pending_pp_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                             const std::int32_t* ridx, double* W, const std::int32_t* DW) {
    detail::assemble(mc, ridx, W, detail::indexed_form{DW}, dense_u_front(w, m, L11, L21, U));
}
void add_pending_to_front_pp(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                             const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx, double* W) {
    detail::assemble(mc, ridx, W, detail::full_form{mc}, indexed_u_front(w, m, L11, L21, U, DU));
}
void add_pending_pp_to_front_pp(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                                const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx, double* W,
                                const std::int32_t* DW) {
    detail::assemble(mc, ridx, W, detail::indexed_form{DW}, indexed_u_front(w, m, L11, L21, U, DU));
}

// ---- Extend-add kernels with the geometry as arguments --------------------------------

void extend_add_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                         const std::int32_t* ridx, double* W) {
    // W is read as lower packed of order mc, the form of the stacked updates' values.
    detail::extend_add_each(mc, ridx, W, detail::lower_packed_form{mc}, dense_u_front(w, m, L11, L21, U));
}
void extend_add_to_front_split(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                               std::int32_t mc, const std::int32_t* ridx, double* W) {
    detail::extend_add_split(mc, ridx, W, detail::lower_packed_form{mc}, dense_u_front(w, m, L11, L21, U));
}
void extend_add_full_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U, std::int32_t mc,
                              const std::int32_t* ridx, double* W) {
    detail::extend_add_each(mc, ridx, W, detail::full_form{mc}, dense_u_front(w, m, L11, L21, U));
}
void extend_add_indexed_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                                 std::int32_t mc, const std::int32_t* ridx, double* W, const std::int32_t* Wd) {
    detail::extend_add_each(mc, ridx, W, detail::indexed_form{Wd}, dense_u_front(w, m, L11, L21, U));
}
void extend_add_panel_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                               std::int32_t np, std::int32_t d, std::int32_t mc, const std::int32_t* ridx,
                               double* W) {
    detail::extend_add_each(mc, ridx, W, detail::panel_form{np, d}, dense_u_front(w, m, L11, L21, U));
}
void extend_add_to_front_panel(std::int32_t w, std::int32_t m, std::int32_t np, std::int32_t d, double* L11,
                               double* L21, double* U, std::int32_t mc, const std::int32_t* ridx, double* W) {
    // Here the target's U is panel-packed with (np, d), while W stays lower packed.
    detail::extend_add_each(mc, ridx, W, detail::lower_packed_form{mc},
                            detail::front_target<detail::panel_form>{w, m, L11, L21, U, detail::panel_form{np, d}});
}
void extend_add_panel_to_front_panel(std::int32_t w, std::int32_t m, std::int32_t np, std::int32_t d, double* L11,
                                     double* L21, double* U, std::int32_t mc, const std::int32_t* ridx, double* W) {
    detail::extend_add_each(mc, ridx, W, detail::panel_form{np, d},
                            detail::front_target<detail::panel_form>{w, m, L11, L21, U, detail::panel_form{np, d}});
}
void extend_add_to_front_indexed(std::int32_t w, std::int32_t m, double* L11, double* L21, double* X,
                                 const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx, double* W) {
    // X takes the U slot of the front and is addressed through DU.
    detail::extend_add_each(mc, ridx, W, detail::lower_packed_form{mc}, indexed_u_front(w, m, L11, L21, X, DU));
}
void extend_add_to_front_indexed_split(std::int32_t w, std::int32_t m, double* L11, double* L21, double* X,
                                       const std::int32_t* DU, std::int32_t mc, const std::int32_t* ridx,
                                       double* W) {
    detail::extend_add_split(mc, ridx, W, detail::lower_packed_form{mc}, indexed_u_front(w, m, L11, L21, X, DU));
}
void pop_extend_add_to_front(std::int32_t w, std::int32_t m, std::int32_t& top, update_entry* stack,
                             const std::int32_t* idx_store, double* val_store, std::int32_t s, double* L11,
                             double* L21, double* U) {
    // This is the same call as pop_updates_to_front.
    detail::pop_and_assemble(top, stack, idx_store, val_store, s, dense_u_front(w, m, L11, L21, U));
}

void extend_add_to_panel(std::int32_t np, std::int32_t d, double* T, std::int32_t mc, const std::int32_t* ridx,
                         double* W) {
    detail::extend_add_each(mc, ridx, W, detail::lower_packed_form{mc}, detail::triangle_target<detail::panel_form>{T, {np, d}});
}
void extend_add_full_to_panel(std::int32_t np, std::int32_t d, double* T, std::int32_t mc, const std::int32_t* ridx,
                              double* W) {
    detail::extend_add_each(mc, ridx, W, detail::full_form{mc}, detail::triangle_target<detail::panel_form>{T, {np, d}});
}
void extend_add_panel_to_panel(std::int32_t npT, std::int32_t dT, double* T, std::int32_t mc, std::int32_t npW,
                               std::int32_t dW, const std::int32_t* ridx, double* W) {
    // The source and target panels each carry their own geometry, (npW, dW) and (npT, dT).
    detail::extend_add_each(mc, ridx, W, detail::panel_form{npW, dW}, detail::triangle_target<detail::panel_form>{T, {npT, dT}});
}
void pop_extend_add_to_panel(std::int32_t& top, update_entry* stack, const std::int32_t* idx_store,
                             double* val_store, std::int32_t s, std::int32_t np, std::int32_t d, double* T) {
    detail::pop_and_assemble(top, stack, idx_store, val_store, s, detail::triangle_target<detail::panel_form>{T, {np, d}});
}
void extend_add_to_indexed(double* T, const std::int32_t* D, std::int32_t mc, const std::int32_t* ridx, double* W) {
    detail::extend_add_each(mc, ridx, W, detail::lower_packed_form{mc}, detail::triangle_target<detail::indexed_form>{T, {D}});
}
void extend_add_indexed_to_indexed(double* T, const std::int32_t* D, std::int32_t mc, const std::int32_t* ridx,
                                   double* W, const std::int32_t* Wd) {
    detail::extend_add_each(mc, ridx, W, detail::indexed_form{Wd}, detail::triangle_target<detail::indexed_form>{T, {D}});
}

namespace {
template <class Source>
void extend_add_general_from(bool single, bool u_indexed, std::int32_t w, std::int32_t m, double* X, double* L21,
                             double* U, const std::int32_t* D, const std::int32_t* DU, std::int32_t mc, double* W,
                             const std::int32_t* ridx, const Source& src) {
    // There are three targets. The single triangle X is addressed through D and filled element by
    // element. Otherwise the front, whose L11 is X, is filled with the split kernels, with U dense
    // (ld m) or indexed through DU. D is read only for the single target, DU only with u_indexed.
    if (single) detail::extend_add_each(mc, ridx, W, src, detail::triangle_target<detail::indexed_form>{X, {D}});
    else if (u_indexed) detail::extend_add_split(mc, ridx, W, src, indexed_u_front(w, m, X, L21, U, DU));
    else detail::extend_add_split(mc, ridx, W, src, dense_u_front(w, m, X, L21, U));
}
}  // namespace

void extend_add_general(bool single, bool indexed, bool u_indexed, bool upd_indexed, std::int32_t w,
                        std::int32_t m, double* X, double* L21, double* U, const std::int32_t* D,
                        const std::int32_t* DU, std::int32_t mc, double* W, const std::int32_t* ridx,
                        const std::int32_t* Wd) {
    // The check runs before anything is added. Outside the single case, indexed is not read.
    if (single && !indexed) stop("ERROR: extend_add_general() layout not supported.");
    // The update form is chosen once and passed as a value, so the one template serves both forms;
    // Wd is read only when upd_indexed is set.
    if (upd_indexed) extend_add_general_from(single, u_indexed, w, m, X, L21, U, D, DU, mc, W, ridx, detail::indexed_form{Wd});
    else extend_add_general_from(single, u_indexed, w, m, X, L21, U, D, DU, mc, W, ridx, detail::full_form{mc});
}

// ---- Saved diagonals -------------------------------------------------------------------

void copy_block_diagonal(std::int32_t w, const double* A, double* saved_diag) {
    // Entries i*w+i (0-based) of a column-major block are read: w = 3 reads offsets 0, 4 and 8.
    // Because i is 64-bit, i*w is formed without 32-bit overflow.
    for (std::int64_t i = 0; i < w; ++i) saved_diag[i] = A[i * w + i];
}
void copy_panel_diagonal(std::int32_t w, const double* A, double* saved_diag, std::int32_t np, std::int32_t d) {
    // c is 0-based and passed to sx2::panel_offset as both row and column, which gives the
    // diagonal element's place in the panel layout.
    for (std::int64_t c = 0; c < w; ++c) saved_diag[c] = A[sx2::panel_offset(c, c, np, d)];
}
void exchange_offsets(std::int64_t& a, std::int64_t& b) { std::swap(a, b); }

}  // namespace tallix::kivrapak
