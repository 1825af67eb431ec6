// The symbolic factorisation step: from the pattern and the ordering, the
// structure of the factor (elimination tree, row lists, column counts),
// its supernodes (maximal, then split by nsplit), the panel size, and the
// allocation of the factor storage. Everything is built aside and moved
// into the solver state at the end, so that a failed step leaves the
// state as it found it.
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "supernodal/driver/info_codes.h"
#include "supernodal/driver/solver_state.h"
#include "supernodal/orderings.h"
#include "supernodal/step_detail.h"
#include "supernodal/steps.h"
#include "supernodal/sx2_storage.h"
#include "supernodal/symbolic.h"

namespace tallix::kivrapak {
namespace {

// The structure being built: moved into the state on success.
struct symbolic_result {
    // ns is the supernode count that commit publishes, taken after any split; d is the panel size,
    // read from panel_size and replaced by the widest maximal supernode when auto-detection is on.
    std::int32_t ns = 0, d = 0;
    // nnzL is the sum of all column counts; nLNZ, nheight and nBSUB come from kivra_symfac_sizes
    // and are recomputed after a split; maxcolcnt is the largest single column count.
    std::int64_t nLNZ = 0, nheight = 0, nBSUB = 0, maxcolcnt = 0, nnzL = 0;
    // snode has ns + 1 entries and a supernode's width is the difference of two consecutive
    // entries; snode_parent has ns entries, where a value of 0 or less marks a root and any other
    // value is the parent's 1-based number.
    solver_array<std::int32_t> snode, snode_parent, sol2snode, BSUB, EXIDIAG;
    solver_array<std::int64_t> EXTLNZ, XBSUB;
    solver_array<double> ELNZ;
    solver_array<logical4> iszero;
};

void print_int(std::string_view label, std::int64_t value) { print_formatted("(A,I18)", {label, value}); }
// The quotient is taken in float, so large counts lose digits before printing.
void print_ratio(std::string_view label, std::int64_t a, std::int64_t b) {
    print_formatted("(A,F18.3)", {label, static_cast<float>(a) / static_cast<float>(b)});
}
void print_gigabytes(std::string_view label, double value) { print_formatted("(A,F9.3,A)", {label, value, " GB"}); }

// The shape of the maximal supernodes: widest root and non-root, and the
// most children of any supernode and of a root.
bool print_supernode_shape(std::int32_t ns, std::span<const std::int32_t> snode,
                           std::span<const std::int32_t> snode_parent) {
    solver_array<std::int32_t> kids;
    if (!kids.allocate(ns)) return false;
    std::int32_t widest_root = 0, widest_other = 0;
    for (std::int32_t s = 1; s <= ns; ++s) {
        // p is 1-based, so a child of supernode p adds to kids[p - 1].
        const std::int32_t w = snode[s] - snode[s - 1], p = snode_parent[s - 1];
        if (p <= 0) {
            widest_root = std::max(widest_root, w);
        } else {
            ++kids[p - 1];
            widest_other = std::max(widest_other, w);
        }
    }
    // Both maxima start at the int32 minimum, so with ns = 0, or with no root, that minimum is
    // what gets printed.
    std::int32_t most = std::numeric_limits<std::int32_t>::min(), most_root = most;
    for (std::int32_t s = 1; s <= ns; ++s) {
        most = std::max(most, kids[s - 1]);
        if (snode_parent[s - 1] <= 0) most_root = std::max(most_root, kids[s - 1]);
    }
    print_int("   |Sm|     =", widest_root);
    print_int("   max|Sj|  =", widest_other);
    print_formatted("(A,2I18)", {"   max_kids =", most, most_root});
    return true;
}

template <class IaInt>
class symbolic_run {
public:
    // Diagnostics are printed only at verbosity 3 or higher, and the same flag gates every print
    // in the run.
    symbolic_run(kivra_module_state& st, std::int32_t verbose) : st_(st), talk_(verbosity(verbose) >= 3) {}

    // Builds the whole structure in r_ and in local arrays and returns an info code; on any
    // failure the locals and r_ are dropped with this object and commit is never reached.
    std::int32_t run(std::span<const IaInt> ia, std::span<const std::int32_t> ja) {
        const std::int32_t neq = low32(st_.IPAR(ipar::neq));
        const std::int64_t nnz = st_.IPAR(ipar::nnz);
        r_.d = low32(st_.IPAR(ipar::panel_size));
        // The structure is validated before anything is allocated, so bad input costs no memory.
        if (!detail::csr_structure_usable(neq, ia, ja)) return info_bad_input;

        // Pattern of L: tree, permuted structure, row lists.
        solver_array<std::int64_t> colcnt;
        solver_array<std::int32_t> parent, pja;
        solver_array<IaInt> pia;
        // pja gets neq + ia[neq] slots; for example, neq = 3 with ia[3] = 6 gives 9 entries.
        if (!colcnt.allocate(neq) || !parent.allocate(neq) || !pia.allocate(static_cast<std::int64_t>(neq) + 1) ||
            !pja.allocate(static_cast<std::int64_t>(neq) + ia[neq]))
            return info_no_memory;
        std::int32_t ierr = 0;
        // if constexpr picks the 64-bit variants when the offsets are 8 bytes wide; the other
        // branch is never instantiated for that type.
        if constexpr (sizeof(IaInt) == 8) find_tree8(neq, ia, ja, st_.iperm.span(), parent.span(), ierr);
        else find_tree(neq, ia, ja, st_.iperm.span(), parent.span(), ierr);
        // Any nonzero ierr from the tree step is reported as a memory failure.
        if (ierr != 0) return info_no_memory;
        detail::say(talk_, "   * find_tree");
        std::vector<row_index_list> lists;
        // The resize runs inside allocated_with_status, so a failed allocation becomes a false
        // return instead of an escaping exception.
        if (!allocated_with_status([&] { lists.resize(static_cast<std::size_t>(neq)); })) return info_no_memory;
        std::int32_t nexpl = 0;
        std::int64_t nstored = 0;
        if constexpr (sizeof(IaInt) == 8) {
            find_permuted_structure2_8(neq, ia, ja, st_.iperm.span(), pia.span(), pja.span());
            detail::say(talk_, "   * find_permuted_structure2");
            sort_matrix_indices8(neq, pia.span(), pja.span());
            detail::say(talk_, "   * sort_matrix_indices");
            // This fills colcnt, the per-column row lists, and the counts nexpl and nstored, which
            // are printed only.
            find_row_indices_compressed8(neq, pia.span(), pja.span(), parent.span(), colcnt.span(), lists, nexpl,
                                         nstored);
        } else {
            find_permuted_structure2(neq, ia, ja, st_.iperm.span(), pia.span(), pja.span());
            detail::say(talk_, "   * find_permuted_structure2");
            sort_matrix_indices(neq, pia.span(), pja.span());
            detail::say(talk_, "   * sort_matrix_indices");
            find_row_indices_compressed(neq, pia.span(), pja.span(), parent.span(), colcnt.span(), lists, nexpl,
                                        nstored);
        }
        // The permuted pattern is not needed once the row lists exist; releasing it here lowers
        // peak memory before the supernode arrays are allocated.
        pia.release();
        pja.release();
        if (talk_) {
            print_formatted("(A,I10,I18)", {"   * find_row_indices_compressed", nexpl, nstored});
            print_row_indices_stats(lists, true);
        }

        // A nonzero code from partition ends the run unchanged; partition still needs parent, so
        // parent is released only afterwards.
        if (const std::int32_t code = partition(neq, nnz, parent.span(), colcnt.span())) return code;
        parent.release();
        for (std::int32_t j = 0; j < neq; ++j) r_.nnzL += colcnt[j];
        // This print reads ntarget_ and splns_, which only partition sets, so it must come after
        // partition.
        if (talk_) print_storage_statistics(nnz);

        // The storage: its tables must hold every position.
        if (largest_diagonal_position(colcnt.span(), r_.ns, r_.snode.span(), r_.d) >
            std::numeric_limits<std::int32_t>::max())
            return info_overflow;
        if (talk_) {
            detail::say(true, "   Tried to allocate memory:");
            // Each estimate is count times element size over 2^30; dividing by 134217728 means
            // 8-byte entries and by 268435456 means 4-byte entries, so ns = 134217728 prints 1.000
            // GB.
            print_gigabytes("   EXTLNZ(ns)     ix:", r_.ns / 134217728.0);
            print_gigabytes("   XBSUB(ns)      ix:", r_.ns / 134217728.0);
            print_gigabytes("   BSUB(nBSUB)    ik:", static_cast<double>(r_.nBSUB) / 268435456.0);
            print_gigabytes("   sol2snode(neq) ik:", neq / 268435456.0);
            print_gigabytes("   EXIDIAG(neq)   ik:", neq / 268435456.0);
        }
        // EXTLNZ and XBSUB are offset tables with one entry per supernode plus one; BSUB holds
        // nBSUB row numbers; sol2snode and EXIDIAG hold one entry per equation.
        if (!r_.EXTLNZ.allocate(static_cast<std::int64_t>(r_.ns) + 1) ||
            !r_.XBSUB.allocate(static_cast<std::int64_t>(r_.ns) + 1) || !r_.BSUB.allocate(r_.nBSUB) ||
            !r_.sol2snode.allocate(neq) || !r_.EXIDIAG.allocate(neq))
            return info_no_memory;
        // The row lists are packed into BSUB, using XBSUB and EXTLNZ as the per-supernode offsets
        // and filling sol2snode, so the lists can be freed right after.
        pack_row_indices(colcnt.span(), r_.ns, r_.snode.span(), r_.EXTLNZ.span(), r_.XBSUB.span(), r_.BSUB.span(),
                         r_.sol2snode.span(), r_.d, lists);
        free_row_index_lists(neq, lists);
        // After the lists' contents are freed, assigning an empty vector also gives back the
        // vector's own storage.
        lists = {};
        // The diagonal positions are derived from XBSUB, so this must follow pack_row_indices.
        set_diagonal_indices(r_.XBSUB.span(), r_.d, r_.ns, r_.snode.span(), r_.EXIDIAG.span());
        // The offsets are 1-based, so the last one must be one past the total: nLNZ = 10 requires
        // EXTLNZ[ns] = 11. A negative nLNZ or any mismatch is reported as overflow.
        if (r_.nLNZ < 0 || r_.EXTLNZ[r_.ns] != r_.nLNZ + 1) {
            if (talk_)
                print_formatted("(A,2I10)",
                                {"   ERR_INT_OVERFLOW: nLNZ/=EXTLNZ(ns+1)-1", r_.nLNZ, r_.EXTLNZ[r_.ns] - 1});
            return info_overflow;
        }
        if (talk_) {
            detail::say(true, "   Tried to allocate memory:");
            print_gigabytes("   iszero(neq)    lk:", neq / 268435456.0);
            print_gigabytes("   ELNZ(nLNZ)     r8:", static_cast<double>(r_.nLNZ) / 134217728.0);
        }
        // The value array ELNZ, usually the largest allocation, comes last, so its failure still
        // leaves nothing committed.
        if (!r_.iszero.allocate(neq) || !r_.ELNZ.allocate(r_.nLNZ)) return info_no_memory;
        return info_ok;
    }

    // Moves the structure into the state and publishes its sizes.
    void commit() {
        st_.snode = std::move(r_.snode);
        st_.snode_parent = std::move(r_.snode_parent);
        st_.sol2snode = std::move(r_.sol2snode);
        st_.EXTLNZ = std::move(r_.EXTLNZ);
        st_.XBSUB = std::move(r_.XBSUB);
        st_.BSUB = std::move(r_.BSUB);
        st_.EXIDIAG = std::move(r_.EXIDIAG);
        st_.iszero = std::move(r_.iszero);
        st_.ELNZ = std::move(r_.ELNZ);
        st_.IPAR(ipar::status) = STAT_SYMFAC;
        st_.IPAR(ipar::ns) = r_.ns;
        st_.IPAR(ipar::nlnz) = r_.nLNZ;
        st_.IPAR(ipar::nheight) = r_.nheight;
        st_.IPAR(ipar::nbsub) = r_.nBSUB;
        st_.IPAR(ipar::maxcolcnt) = low32(r_.maxcolcnt);
        st_.IPAR(ipar::nnz_l) = r_.nnzL;
    }

private:
    // The maximal supernodes, their tree, the panel size, the first
    // statistics and the split of wide non-root supernodes.
    std::int32_t partition(std::int32_t neq, std::int64_t nnz, std::span<const std::int32_t> parent,
                           std::span<const std::int64_t> colcnt) {
        std::int32_t ns = 0;
        // The supernodes are counted first so that snode (ns + 1) and snode_parent (ns) can be
        // sized before they are filled.
        count_maximal_supernodes(neq, parent, colcnt, ns);
        if (!r_.snode.allocate(static_cast<std::int64_t>(ns) + 1) || !r_.snode_parent.allocate(ns))
            return info_no_memory;
        find_maximal_supernode(neq, parent, colcnt, ns, r_.snode.span());
        if (talk_) print_formatted("(A,I10)", {"   * find_maximal_supernode; ns=", ns});
        std::int32_t ierr = 0;
        check_supernodal_structure(ns, r_.snode.span(), ierr);
        detail::say(talk_, "   * check_supernodal_structure");
        // A structural error here halts through stop() instead of returning an info code.
        if (ierr != 0) stop();
        find_supernodal_etree_v1(parent, ns, r_.snode.span(), r_.snode_parent.span());
        detail::say(talk_, "   * find_supernodal_etree_v1");

        // With auto-detection on, d becomes the widest maximal supernode, but never less than 1;
        // widths 3, 5 and 2 give d = 5. The value is also written back to panel_size in the state.
        const bool detect = low32(st_.IPAR(ipar::auto_panel)) != 0;
        if (detect) {
            r_.d = 1;
            for (std::int32_t s = 1; s <= ns; ++s) r_.d = std::max(r_.d, r_.snode[s] - r_.snode[s - 1]);
            st_.IPAR(ipar::panel_size) = r_.d;
        }
        // These sizes describe the maximal supernodes and feed the prints below; a split
        // recomputes them.
        kivra_symfac_sizes(colcnt, ns, r_.snode.span(), r_.d, r_.nLNZ, r_.nheight, r_.nBSUB);
        // Starts at the int64 minimum, so neq = 0 leaves maxcolcnt at that value.
        r_.maxcolcnt = std::numeric_limits<std::int64_t>::min();
        for (std::int32_t j = 0; j < neq; ++j) r_.maxcolcnt = std::max(r_.maxcolcnt, colcnt[j]);
        const std::int32_t nsplit = low32(st_.IPAR(ipar::nsplit));
        if (talk_) {
            if (detect)
                print_formatted("(A,I11)", {"   NOTE: panel size is automatically detecied: SM=", r_.d});
            print_int("   ns       =", ns);
            print_int("   maxcolcnt=", low32(r_.maxcolcnt));
            print_ratio("   increase =", r_.nLNZ, nnz);
            print_int("   nsplit   =", nsplit);
            print_int("   nLNZ     =", r_.nLNZ);
            print_int("   nBSUB    =", r_.nBSUB);
            // The shape print is reached only when talking, but its allocation failure still fails
            // the whole step.
            if (!print_supernode_shape(ns, r_.snode.span(), r_.snode_parent.span())) return info_no_memory;
        }

        // This sets ntarget_ and splns_, the supernode count after splitting.
        count_supernode_splits(ns, r_.snode.span(), r_.snode_parent.span(), nsplit, ntarget_, splns_);
        // When a split is needed, the new boundaries are built from the old ones before r_.snode
        // is replaced. new_parent is filled only afterwards, by find_supernodal_etree_linear, and
        // the sizes are then recomputed for the split supernodes.
        if (ntarget_ >= 1) {
            solver_array<std::int32_t> newsnode, new_parent;
            if (!newsnode.allocate(static_cast<std::int64_t>(splns_) + 1) || !new_parent.allocate(splns_))
                return info_no_memory;
            split_supernodes(ns, r_.snode.span(), r_.snode_parent.span(), nsplit, ntarget_, splns_,
                             newsnode.span());
            r_.snode = std::move(newsnode);
            r_.snode_parent = std::move(new_parent);
            ns = splns_;
            find_supernodal_etree_linear(parent, ns, r_.snode.span(), r_.snode_parent.span());
            kivra_symfac_sizes(colcnt, ns, r_.snode.span(), r_.d, r_.nLNZ, r_.nheight, r_.nBSUB);
        } else {
            // With no split, splns_ equals ns, so the statistics print the same count twice.
            splns_ = ns;
        }
        r_.ns = ns;
        return info_ok;
    }

    void print_storage_statistics(std::int64_t nnz) const {
        print_int("   ntarget  =", ntarget_);
        print_int("   splns    =", splns_);
        print_int("   |A|      =", nnz);
        print_int("   |L0|     =", r_.nnzL);
        print_int("   |Lx|     =", r_.nLNZ);
        print_int("   Lx blk   =", r_.d);
        // The ratios divide by nnz and nnzL, and print_ratio does not guard against zero.
        print_ratio("   |L0|/|A| =", r_.nnzL, nnz);
        print_ratio("   |Lx|/|A| =", r_.nLNZ, nnz);
        print_ratio("   |Lx|/|L0|=", r_.nLNZ, r_.nnzL);
    }

    kivra_module_state& st_;
    bool talk_;
    symbolic_result r_;
    // Set by partition and read only by print_storage_statistics.
    std::int32_t ntarget_ = 0, splns_ = 0;
};

template <class IaInt>
void symfac_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::int32_t& info,
                 std::int32_t verbose) {
    auto& st = initialised_state();
    const bool talk = verbosity(verbose) >= 3;
    const std::int32_t status = st.status();
    // The step requires a finished ordering: status of at least STAT_ORD and an iperm with at
    // least neq entries; otherwise it returns info_wrong_step.
    if (status < STAT_ORD || !st.iperm.present() || st.iperm.size() < st.IPAR(ipar::neq)) {
        if (talk) print_formatted("(A,I10)", {"   ERR_STEP: status<STAT_ORD", status});
        info = info_wrong_step;
        return;
    }
    const std::int32_t neq = low32(st.IPAR(ipar::neq));
    const std::int64_t nnz = st.IPAR(ipar::nnz);
    // ia[n] is read only when n is non-negative and ia has more than n entries; otherwise given is
    // -1.
    const bool readable = n >= 0 && static_cast<std::int64_t>(ia.size()) > n;
    // ia is 1-based, so ia[n] - 1 is the entry count; n = 3 with ia = {1,3,5,6} gives 5.
    const std::int64_t given = readable ? static_cast<std::int64_t>(ia[n]) - 1 : -1;
    // A panel size of at least 1 is required even when auto-detection will replace it.
    if (n != neq || given != nnz || low32(st.IPAR(ipar::panel_size)) < 1) {
        if (talk) print_formatted("(A,4I10)", {"   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1", n, neq, nnz, given});
        info = info_bad_argument;
        return;
    }
    // Timing starts after the checks, and the times are stored only when the step succeeds.
    const double cpu0 = cpu_seconds();
    const std::int32_t count0 = count_clock();
    symbolic_run<IaInt> step(st, verbose);
    info = step.run(ia, ja);
    if (info != info_ok) return;
    step.commit();
    st.RPAR(rpar::symfac_cpu) = cpu_seconds() - cpu0;
    st.RPAR(rpar::symfac_wall) = kivra_elapsed_time(count0, count_clock());
}

}  // namespace

void kivra_symfac(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                  std::int32_t& info, std::int32_t verbose) {
    // 32-bit row offsets; kivra_symfac8 takes 64-bit offsets, and both share one template.
    symfac_impl<std::int32_t>(n, ia, ja, info, verbose);
}
void kivra_symfac8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                   std::int32_t& info, std::int32_t verbose) {
    symfac_impl<std::int64_t>(n, ia, ja, info, verbose);
}

}  // namespace tallix::kivrapak
