// The two stack-based (multifrontal) factorisation kernels. Supernodes are
// taken in their numbering, a postorder of the supernodal tree, so that
// the stacked updates addressed to a supernode lie on top of the stack
// when it is reached (Liu 1992). An update whose parent is the very next
// supernode stays in the work area as the pending update.
#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clocks.h"
#include "platform/format.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal_variants/assembly.h"
#include "supernodal_variants/stack_factor.h"

namespace tallix::kivrapak {
namespace {

// The phases of the timing trace, in the order they are printed.
enum class stack_phase { pop_norm, mod_norm, push_norm, push_index, push_value, pop_panel, mod_panel, count };
// Number of timed phases. It sizes both the label table and seconds_, so any new enumerator needs
// a label at the same position.
constexpr std::size_t stack_phase_count = static_cast<std::size_t>(stack_phase::count);
// The indented " - index" and " - U value" rows are measured inside push(), which runs within the
// push-norm interval. Their times are therefore parts of that phase, not additions to it.
constexpr std::array<std::string_view, stack_phase_count> stack_phase_labels = {
    "pop  norm ", "mod  norm ", "push norm ", " - index  ", " - U value", "pop  panel", "mod  panel"};

// Every subtree numbered contiguously: the lowest number in the subtree of
// s is s - (its size) + 1.
bool supernodes_in_postorder(std::int32_t ns, std::span<const std::int32_t> snode_parent) {
    // Both arrays are 1-based with slot 0 unused. Every parent must exceed its child, so all
    // children of s are folded in before s is checked, and lowest[s] and size[s] are final by
    // then. Example: parents {3,0,0} give lowest[3]=1 but size[3]=2, and 1 != 3-2+1 rejects the
    // numbering.
    std::vector<std::int32_t> lowest(static_cast<std::size_t>(ns) + 1), size(static_cast<std::size_t>(ns) + 1, 1);
    for (std::int32_t s = 1; s <= ns; ++s) lowest[s] = s;
    for (std::int32_t s = 1; s <= ns; ++s) {
        if (lowest[s] != s - size[s] + 1) return false;
        const std::int32_t p = snode_parent[s - 1];
        if (p == 0) continue;
        // A parent at or below s, or beyond ns, cannot belong to a postorder; 0 marks a root.
        if (p <= s || p > ns) return false;
        lowest[p] = std::min(lowest[p], lowest[s]);
        size[p] += size[s];
    }
    return true;
}

// Holds the factor, options and work lengths, and owns the work vectors. numfac_stack calls
// lengths_suffice, allocate, run and print_trace in that order, and run relies on allocate having
// sized every vector.
class stack_factorisation {
public:
    // Variant 1 gets the int32 maximum as threshold, so the simulation sizes its work for square
    // updates. Its normal_supernode never enters the panel-packed branch anyway, since that branch
    // is guarded by two_ends_.
    stack_factorisation(const sx2_factor& L, std::int32_t ns, std::span<const std::int32_t> parent,
                        std::span<logical4> iszero, const stack_factor_options& opt, const stack_work_lengths& work,
                        bool two_ends)
        : L_(L), ns_(ns), parent_(parent), iszero_(iszero), opt_(opt), work_(work), two_ends_(two_ends),
          thr_(two_ends ? opt.thr : std::numeric_limits<std::int32_t>::max()) {}

    // The lengths given against the simulation of the same walk.
    bool lengths_suffice() const {
        stack_work_sizes need;
        std::int32_t error = 0;
        // Replays the walk with the same thr_ that run will use, so the needs match; any
        // simulation error rejects the work.
        kivra_numfac_simulate_stack(L_.XBSUB, ns_, L_.snode, parent_, L_.d, thr_, need, error);
        if (error != 0) return false;
        std::int64_t largest_m = 0;
        // The largest off-diagonal row count bounds ridx_, which holds one relative index per row
        // of the pending update.
        for (std::int32_t s = 1; s <= ns_; ++s) largest_m = std::max(largest_m, L_.XBSUB[s] - L_.XBSUB[s - 1]);
        // Variant 2 keeps the current and pending update in one area and needs the peak of both;
        // variant 1 gives each half room for the largest single update.
        return work_.lr >= largest_m && work_.diag_length >= need.max_width && work_.capacity >= need.max_depth &&
               work_.idx_length >= need.max_index_storage && work_.val_length >= need.max_value_storage &&
               work_.lw >= (two_ends_ ? need.peak : need.max_update);
    }

    bool allocate() {
        return allocated_with_status([&] {
            diagpos_.assign(static_cast<std::size_t>(L_.neq), 0);
            saved_diag_.assign(static_cast<std::size_t>(std::max<std::int64_t>(work_.diag_length, 0)), 0.0);
            ridx_.assign(static_cast<std::size_t>(std::max(work_.lr, 0)), 0);
            // Variant 1 doubles the area into two halves of lw, starting at offsets 0 and lw.
            upd_work_.assign(static_cast<std::size_t>((two_ends_ ? 1 : 2) * std::max<std::int64_t>(work_.lw, 0)), 0.0);
            // Two halves of lr each, at offsets 0 and lr, so the diagonal positions of the current
            // and the pending panel-packed update never overlap.
            upd_diagpos_.assign(2 * static_cast<std::size_t>(std::max(work_.lr, 0)), 0);
            // Entry 0 stays as the base whose idx_last and val_last the first push continues from;
            // top_ counts the entries above it.
            stack_.assign(static_cast<std::size_t>(work_.capacity) + 1, update_entry{});
            idx_store_.assign(static_cast<std::size_t>(work_.idx_length), 0);
            val_store_.assign(static_cast<std::size_t>(work_.val_length), 0.0);
        });
    }

    void run(std::int32_t& rank) {
        // Starts from full rank neq; each supernode subtracts the pivots it drops.
        rank = static_cast<std::int32_t>(L_.neq);
        set_diagonal_indices(L_.XBSUB, L_.d, ns_, L_.snode, diagpos_);
        cur_off_ = 0;
        // Variant 1 starts the current update in the lower half with the other half at lw; variant
        // 2 places each update itself in normal_supernode.
        other_off_ = two_ends_ ? 0 : work_.lw;
        cur_dp_ = 0;
        pend_dp_ = work_.lr;
        for (std::int32_t s = 1; s <= ns_; ++s) {
            const std::int32_t w = L_.snode[s] - L_.snode[s - 1];
            const std::int64_t m = L_.XBSUB[s] - L_.XBSUB[s - 1];
            std::int32_t lost = 0;
            // Panel-packed supernodes neither push an update nor leave a pending one.
            if (sx2::is_panel_packed(w, m, L_.d)) panel_supernode(s, w, lost);
            else normal_supernode(s, w, static_cast<std::int32_t>(m), lost);
            rank -= lost;
        }
        // The LDL' conversion runs once over the whole factor after the last supernode.
        if (opt_.ldl) cholesky_to_ldl(L_, ns_);
    }

    void print_trace() const {
        print_formatted("(A)", {two_ends_ ? "VARIANT 2 ********************" : "VARIANT 1 ********************"});
        for (std::size_t k = 0; k < stack_phase_count; ++k) print_formatted("(A,F7.2)", {stack_phase_labels[k], seconds_[k]});
        // next_parent_ counts the supernodes whose update went straight to the following supernode
        // instead of onto the stack.
        print_formatted("(A,2I7)", {"next/full", next_parent_, ns_});
    }

private:
    // Adds the seconds since count0 to phase k.
    void add_time(stack_phase k, std::int32_t count0) {
        // Converts clock ticks to seconds through count_clock_rate and accumulates them, so each
        // phase sums over all supernodes.
        seconds_[static_cast<std::size_t>(k)] += static_cast<float>(count_clock() - count0) / static_cast<float>(count_clock_rate);
    }

    // EXTLNZ holds 1-based starts, hence the -1 to reach the first element of supernode s in ELNZ.
    double* block_of(std::int32_t s) const { return L_.ELNZ.data() + L_.EXTLNZ[s - 1] - 1; }
    std::int32_t* pending_diagpos() { return upd_diagpos_.data() + pend_dp_; }
    std::int32_t* current_diagpos() { return upd_diagpos_.data() + cur_dp_; }

    void panel_supernode(std::int32_t s, std::int32_t w, std::int32_t& lost) {
        const std::int32_t first = L_.snode[s - 1], np = static_cast<std::int32_t>(sx2::panel_count(w, L_.d));
        double* block = block_of(s);
        const std::int32_t* diagpos = diagpos_.data() + first - 1;
        std::int32_t count0 = count_clock();
        // mpend_ is 0 when the previous supernode left no pending update or had no off-diagonal
        // rows, and nothing is added then.
        if (pending_ && mpend_ > 0) {
            double* W = upd_work_.data() + pend_off_;
            if (pend_pp_) add_pending_pp_to_panel(block, diagpos, mpend_, ridx_.data(), W, pending_diagpos());
            else add_pending_to_panel(block, diagpos, mpend_, ridx_.data(), W);
        }
        // The pending update is added first, then the stack entries addressed to s, which the
        // postorder puts on top.
        pop_updates_to_panel(top_, stack_.data(), idx_store_.data(), val_store_.data(), s, np, L_.d, block, diagpos);
        add_time(stack_phase::pop_panel, count0);
        count0 = count_clock();
        // The diagonal is copied into saved_diag_ before factorisation and passed to
        // kachman_diag_factor_panel along with the block.
        copy_panel_diagonal(w, block, saved_diag_.data(), np, L_.d);
        std::int32_t info = 0;
        kachman_diag_factor_panel(w, block, L_.d, np, info, opt_.tol_abs, opt_.tol_rel, lost, saved_diag_.data(),
                                  iszero_.data() + first - 1);
        add_time(stack_phase::mod_panel, count0);
        // Clearing pending_ means the next supernode receives nothing directly from this one.
        pending_ = false;
    }

    void normal_supernode(std::int32_t s, std::int32_t w, std::int32_t m, std::int32_t& lost) {
        const std::int32_t first = L_.snode[s - 1], p = parent_[s - 1];
        double* L11 = block_of(s);
        // L21 directly follows the w x w block L11 in the supernode's storage, with leading
        // dimension m.
        double* L21 = L11 + std::int64_t{w} * w;
        // Place and form of the update area U.
        bool pp = false;
        std::int32_t npu = 0;
        std::int64_t at = cur_off_;
        if (two_ends_) {
            // A root gets size 0. From thr_ rows on, update_storage_size replaces the square size
            // with the panel-packed one and sets npu.
            std::int64_t size = p >= 1 ? std::int64_t{m} * m : 0;
            if (m >= thr_) {
                pp = true;
                update_storage_size(m, L_.d, thr_, npu, size);
                set_panel_diagonal_indices(m, npu, L_.d, {current_diagpos(), static_cast<std::size_t>(m)});
            }
            // U goes to the high end of the area when the pending update occupies its low end,
            // otherwise to offset 0. Example: with lw 100 and a pending update at 0, a U of 25
            // words lands at 75. If that U becomes pending, the next U goes back to 0, so the two
            // alternate between ends.
            at = pending_ && pend_off_ == 0 && size >= 1 ? work_.lw - size : 0;
        }
        double* U = upd_work_.data() + at;
        const std::int32_t* DU = current_diagpos();

        std::int32_t count0 = count_clock();
        // The four adders cover every combination of panel-packed or full current and pending
        // forms; DW holds the pending update's diagonal positions.
        if (pending_ && mpend_ > 0) {
            double* W = upd_work_.data() + pend_off_;
            const std::int32_t* DW = pending_diagpos();
            if (pp) {
                if (pend_pp_) add_pending_pp_to_front_pp(w, m, L11, L21, U, DU, mpend_, ridx_.data(), W, DW);
                else add_pending_to_front_pp(w, m, L11, L21, U, DU, mpend_, ridx_.data(), W);
            } else {
                if (pend_pp_) add_pending_pp_to_front(w, m, L11, L21, U, mpend_, ridx_.data(), W, DW);
                else add_pending_to_front(w, m, L11, L21, U, mpend_, ridx_.data(), W);
            }
        }
        if (pp) pop_updates_to_front_pp(w, m, top_, stack_.data(), idx_store_.data(), val_store_.data(), s, L11, L21, U, DU);
        else pop_updates_to_front(w, m, top_, stack_.data(), idx_store_.data(), val_store_.data(), s, L11, L21, U);
        // The pending add and the stack pops are timed together as the pop-norm phase.
        add_time(stack_phase::pop_norm, count0);

        count0 = count_clock();
        std::int32_t info = 0;
        // U must already hold every contribution, since this call subtracts L21 L21' from what has
        // been assembled.
        factor_supernode_update(w, m, L11, L21, U, saved_diag_.data(), pp, L_.d, npu, opt_.tol_abs, opt_.tol_rel,
                                opt_.nb, iszero_.data() + first - 1, lost, info);
        add_time(stack_phase::mod_norm, count0);

        count0 = count_clock();
        const std::int32_t* rows = L_.BSUB.data() + L_.XBSUB[s - 1] - 1;
        // When the parent is the next supernode, U stays in the work area. Its relative indices go
        // to ridx_ now, and pend_off_ records where it lies so the next supernode can read it.
        if (p == s + 1) {
            ++next_parent_;
            relative_indices(p, rows, m, ridx_.data());
            pending_ = true;
            mpend_ = m;
            pend_pp_ = pp;
            pend_off_ = at;
            // Variant 1 swaps halves so the next supernode builds its U in the half not holding
            // this pending update.
            if (!two_ends_) std::swap(cur_off_, other_off_);
        } else {
            pending_ = false;
            mpend_ = 0;
            // Roots and supernodes without off-diagonal rows have nothing to push.
            if (p > 0 && m > 0) push(p, rows, m, U, pp);
        }
        // After the swap, pending_diagpos() names the half just filled for this U and
        // current_diagpos() the half free for the next one.
        if (two_ends_) std::swap(cur_dp_, pend_dp_);
        add_time(stack_phase::push_norm, count0);
    }

    void relative_indices(std::int32_t p, const std::int32_t* rows, std::int32_t m, std::int32_t* out) {
        // Width and row count of the parent, whose front the indices address starting at its first
        // column snode[p-1].
        const std::int32_t wp = L_.snode[p] - L_.snode[p - 1];
        const auto mp = static_cast<std::int32_t>(L_.XBSUB[p] - L_.XBSUB[p - 1]);
        set_relative_indices2(m, rows, L_.snode[p - 1], wp, mp, L_.BSUB.data() + L_.XBSUB[p - 1] - 1, out);
    }

    void push(std::int32_t p, const std::int32_t* rows, std::int32_t m, double* U, bool pp) {
        const update_entry& below = stack_[top_];
        const std::int64_t mm = m;
        // The new entry's 1-based inclusive ranges follow those of the entry below: m indices and
        // m(m+1)/2 lower-packed values. Example: with val_last 10 below and m 3, the values take
        // 11..16.
        stack_[++top_] = {p, below.idx_last + 1, below.idx_last + mm, below.val_last + 1,
                          below.val_last + mm * (mm + 1) / 2};
        const update_entry& e = stack_[top_];
        std::int32_t count0 = count_clock();
        relative_indices(p, rows, m, idx_store_.data() + e.idx_first - 1);
        add_time(stack_phase::push_index, count0);
        count0 = count_clock();
        // U is packed from its full or panel-packed form into the stack's lower-packed storage.
        if (pp) pack_update_pp(true, m, U, current_diagpos(), val_store_.data() + e.val_first - 1);
        else pack_update(m, U, val_store_.data() + e.val_first - 1);
        add_time(stack_phase::push_value, count0);
    }

    const sx2_factor& L_;
    std::int32_t ns_;
    std::span<const std::int32_t> parent_;
    std::span<logical4> iszero_;
    stack_factor_options opt_;
    stack_work_lengths work_;
    bool two_ends_;
    std::int32_t thr_;

    std::vector<std::int32_t> diagpos_, ridx_, upd_diagpos_, idx_store_;
    std::vector<double> saved_diag_, upd_work_, val_store_;
    std::vector<update_entry> stack_;
    // top_ is the index of the topmost stack entry, 0 when empty; mpend_ is the pending update's
    // row count.
    std::int32_t top_ = 0, mpend_ = 0, next_parent_ = 0;
    bool pending_ = false, pend_pp_ = false;
    // Offsets into upd_work_ of the current update, of the other half (variant 1 only) and of the
    // pending update.
    std::int64_t cur_off_ = 0, other_off_ = 0, pend_off_ = 0;
    // Offsets into upd_diagpos_, 0 or lr, of the current and pending halves.
    std::int64_t cur_dp_ = 0, pend_dp_ = 0;
    std::array<float, stack_phase_count> seconds_{};
};

// info is set to 1 before the checks, so either early return leaves 1; it becomes 0 only once the
// work is in place.
void numfac_stack(const sx2_factor& L, std::int32_t ns, std::span<const std::int32_t> snode_parent,
                  std::span<logical4> iszero, const stack_factor_options& opt, const stack_work_lengths& work,
                  bool two_ends, std::int32_t& rank, std::int32_t& info) {
    if (!supernodes_in_postorder(ns, snode_parent)) {
        info = 4;
        return;
    }
    info = 1;
    stack_factorisation f(L, ns, snode_parent, iszero, opt, work, two_ends);
    if (!f.lengths_suffice() || !f.allocate()) return;
    info = 0;
    f.run(rank);
    f.print_trace();
}

}  // namespace

// Two halves of the update area, with no panel-packed updates.
void kivra_numfac_variant1(const sx2_factor& L, std::int32_t ns, std::span<const std::int32_t> snode_parent,
                           std::span<logical4> iszero, const stack_factor_options& opt,
                           const stack_work_lengths& work, std::int32_t& rank, std::int32_t& info) {
    numfac_stack(L, ns, snode_parent, iszero, opt, work, false, rank, info);
}
// One area holding updates at both ends, with panel-packing from opt.thr rows.
void kivra_numfac_variant2(const sx2_factor& L, std::int32_t ns, std::span<const std::int32_t> snode_parent,
                           std::span<logical4> iszero, const stack_factor_options& opt,
                           const stack_work_lengths& work, std::int32_t& rank, std::int32_t& info) {
    numfac_stack(L, ns, snode_parent, iszero, opt, work, true, rank, info);
}

}  // namespace tallix::kivrapak
