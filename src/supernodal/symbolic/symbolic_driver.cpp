// The driver the symbolic steps share (symbolic_driver.h).
#include "supernodal/symbolic/symbolic_driver.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/clocks.h"
#include "supernodal/steps.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "supernodal/info_codes.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/step_detail.h"
#include "supernodal/sx2_storage.h"
#include "supernodal/symbolic/symbolic.h"

namespace tallix::kivrapak::detail {
namespace {

// "(A,Iw)", "(A,2Iw)" and "(A,Fw.3)" lines of the statistics.
void print_count(int width, std::string_view label, std::int64_t value) {
    // The width is spliced into a Fortran-style format, so width 18 gives "(A,I18)" and prints the
    // label followed by the value in 18 columns.
    print_formatted("(A,I" + std::to_string(width) + ")", {label, value});
}
void print_count_pair(int width, std::string_view label, std::int64_t a, std::int64_t b) {
    print_formatted("(A,2I" + std::to_string(width) + ")", {label, a, b});
}
void print_quotient(int width, std::string_view label, std::int64_t a, std::int64_t b) {
    // Both counts are turned into float before dividing, so 250 and 100 at width 18 print 2.500
    // through "(A,F18.3)".
    print_formatted("(A,F" + std::to_string(width) + ".3)", {label, static_cast<float>(a) / static_cast<float>(b)});
}
void print_gigabytes(std::string_view label, double value) { print_formatted("(A,F9.3,A)", {label, value, " GB"}); }

}  // namespace

// neq is not read; kivra_symfac_sizes gets the supernode boundaries and the panel size r.d, and
// writes nLNZ, nheight and nBSUB into r.
void size_by_counts(std::int32_t, std::span<const std::int64_t> colcnt, std::int32_t ns, symbolic_result& r) {
    kivra_symfac_sizes(colcnt, ns, r.snode.span(), r.d, r.nLNZ, r.nheight, r.nBSUB);
}

symbolic_build::symbolic_build(kivra_module_state& st, bool talk, const symbolic_voice& voice, storage_sizer sizer)
    : st_(st), talk_(talk), voice_(voice), sizer_(sizer), nsplit_(low32(st.IPAR(ipar::nsplit))) {
    r_.d = low32(st.IPAR(ipar::panel_size));
}

std::int32_t symbolic_build::partition(std::int32_t neq, std::span<const std::int32_t> parent,
                                       std::span<const std::int64_t> colcnt) {
    const bool progress = talk_ && voice_.progress;
    const int w = voice_.width;
    std::int32_t ns = 0;
    // The supernodes are counted first so that the boundary array can hold ns+1 entries: supernode
    // s covers columns snode[s-1] up to snode[s]-1.
    count_maximal_supernodes(neq, parent, colcnt, ns);
    if (!r_.snode.allocate(static_cast<std::int64_t>(ns) + 1) || !r_.snode_parent.allocate(ns))
        return info_no_memory;
    find_maximal_supernode(neq, parent, colcnt, ns, r_.snode.span());
    if (progress) print_formatted("(A,I10)", {"   * find_maximal_supernode; ns=", ns});
    std::int32_t ierr = 0;
    // A bad structure halts the program through stop() instead of returning an info code.
    check_supernodal_structure(ns, r_.snode.span(), ierr);
    say(progress, "   * check_supernodal_structure");
    if (ierr != 0) stop();
    find_supernodal_etree_v1(parent, ns, r_.snode.span(), r_.snode_parent.span());
    say(progress, "   * find_supernodal_etree_v1");

    // With detection on, the panel size becomes the widest maximal supernode. For example, widths
    // 3, 5 and 2 give d=5. It is written back to IPAR and must be set before sizer_, which reads
    // r.d.
    const bool detect = low32(st_.IPAR(ipar::auto_panel)) != 0;
    if (detect) {
        r_.d = 1;
        for (std::int32_t s = 1; s <= ns; ++s) r_.d = std::max(r_.d, r_.snode[s] - r_.snode[s - 1]);
        st_.IPAR(ipar::panel_size) = r_.d;
    }
    // The first sizing is for the maximal supernodes, so the first statistics show nLNZ and nBSUB
    // before any split.
    sizer_(neq, colcnt, ns, r_);
    // maxcolcnt starts at the smallest int64, so it stays there when neq is 0; the printing and
    // the commit keep only its low 32 bits.
    r_.maxcolcnt = std::numeric_limits<std::int64_t>::min();
    for (std::int32_t j = 0; j < neq; ++j) r_.maxcolcnt = std::max(r_.maxcolcnt, colcnt[j]);
    const std::int64_t nnz = st_.IPAR(ipar::nnz);
    if (talk_) {
        if (detect) print_count(11, "   NOTE: panel size is automatically detecied: SM=", r_.d);
        print_count(w, "   ns       =", ns);
        print_count(w, "   maxcolcnt=", low32(r_.maxcolcnt));
        print_quotient(w, "   increase =", r_.nLNZ, nnz);
        print_count(w, "   nsplit   =", nsplit_);
        if (voice_.nlnz_line) print_count(w, "   nLNZ     =", r_.nLNZ);
        if (voice_.nbsub_line) print_count(w, "   nBSUB    =", r_.nBSUB);
        if (!print_shape(ns)) return info_no_memory;
    }

    // ntarget and splns tell whether and into how many supernodes the split goes; the split only
    // runs when ntarget is at least 1.
    count_supernode_splits(ns, r_.snode.span(), r_.snode_parent.span(), nsplit_, r_.ntarget, r_.splns);
    if (r_.ntarget >= 1) {
        // The split arrays are built aside and moved into r_ only after both allocations succeed,
        // so a memory failure returns with the maximal supernodes still intact.
        solver_array<std::int32_t> newsnode, new_parent;
        if (!newsnode.allocate(static_cast<std::int64_t>(r_.splns) + 1) || !new_parent.allocate(r_.splns))
            return info_no_memory;
        split_supernodes(ns, r_.snode.span(), r_.snode_parent.span(), nsplit_, r_.ntarget, r_.splns,
                         newsnode.span());
        r_.snode = std::move(newsnode);
        r_.snode_parent = std::move(new_parent);
        ns = r_.splns;
        // new_parent is moved in unfilled; this call fills it with the tree of the split
        // supernodes. The sizer then runs again because every size depends on the boundaries.
        find_supernodal_etree_linear(parent, ns, r_.snode.span(), r_.snode_parent.span());
        sizer_(neq, colcnt, ns, r_);
    } else {
        // Without a split, splns equals ns, so the storage statistics report the partition that is
        // kept.
        r_.splns = ns;
    }
    r_.ns = ns;
    // |L0| is the plain sum of the column counts, added onto the fresh builder's zero.
    for (std::int32_t j = 0; j < neq; ++j) r_.nnzL += colcnt[j];
    if (talk_) print_storage_statistics(nnz);
    // The largest diagonal position must fit in 32 bits, because EXIDIAG stores int32 entries.
    if (largest_diagonal_position(colcnt, r_.ns, r_.snode.span(), r_.d) > std::numeric_limits<std::int32_t>::max())
        return info_overflow;
    return info_ok;
}

// This moves every array out of r_, so it belongs after a successful build and only once. A failed
// step never reaches it and leaves the state untouched.
void symbolic_build::commit() {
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

// The shape of the maximal supernodes: widest root and non-root, and the
// most children of any supernode and of a root.
bool symbolic_build::print_shape(std::int32_t ns) const {
    // kids[p-1] counts the children of supernode p. A parent of 0 or less marks a root, which adds
    // no child anywhere.
    solver_array<std::int32_t> kids;
    if (!kids.allocate(ns)) return false;
    std::int32_t widest_root = 0, widest_other = 0;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int32_t w = r_.snode[s] - r_.snode[s - 1], p = r_.snode_parent[s - 1];
        if (p <= 0) {
            widest_root = std::max(widest_root, w);
        } else {
            ++kids[p - 1];
            widest_other = std::max(widest_other, w);
        }
    }
    // Both maxima start at the smallest int32 and are raised by the scan over all ns supernodes;
    // most_root takes only the roots' child counts.
    std::int32_t most = std::numeric_limits<std::int32_t>::min(), most_root = most;
    for (std::int32_t s = 1; s <= ns; ++s) {
        most = std::max(most, kids[s - 1]);
        if (r_.snode_parent[s - 1] <= 0) most_root = std::max(most_root, kids[s - 1]);
    }
    print_count(voice_.width, "   |Sm|     =", widest_root);
    print_count(voice_.width, "   max|Sj|  =", widest_other);
    print_count_pair(voice_.width, "   max_kids =", most, most_root);
    return true;
}

// These are printed after any split, so ntarget, splns and |Lx| describe the final partition.
void symbolic_build::print_storage_statistics(std::int64_t nnz) const {
    const int w = voice_.width;
    print_count(w, "   ntarget  =", r_.ntarget);
    print_count(w, "   splns    =", r_.splns);
    print_count(w, "   |A|      =", nnz);
    print_count(w, "   |L0|     =", r_.nnzL);
    print_count(w, "   |Lx|     =", r_.nLNZ);
    print_count(w, "   Lx blk   =", r_.d);
    print_quotient(w, "   |L0|/|A| =", r_.nnzL, nnz);
    print_quotient(w, "   |Lx|/|A| =", r_.nLNZ, nnz);
    print_quotient(w, "   |Lx|/|L0|=", r_.nLNZ, r_.nnzL);
}

template <class IaInt>
void run_symbolic_step(std::int32_t n, std::span<const IaInt> ia, std::int32_t& info, std::int32_t verbose,
                       const symbolic_voice& voice, storage_sizer sizer,
                       const std::function<std::int32_t(symbolic_build&)>& build) {
    auto& st = initialised_state();
    // Statistics need verbosity 3. Refusal lines additionally need a voice that is not quiet.
    const bool talk = verbosity(verbose) >= 3;
    const bool tell = talk && !voice.quiet;
    const std::int32_t status = st.status();
    // The step needs the ordering step's status and an iperm covering all neq equations; otherwise
    // it refuses with info_wrong_step.
    if (status < STAT_ORD || !st.iperm.present() || st.iperm.size() < st.IPAR(ipar::neq)) {
        if (tell) print_formatted("(A,I10)", {"   ERR_STEP: status<STAT_ORD", status});
        info = info_wrong_step;
        return;
    }
    const std::int32_t neq = low32(st.IPAR(ipar::neq));
    const std::int64_t nnz = st.IPAR(ipar::nnz);
    // ia[n] is read only when the span has more than n entries; otherwise given stays -1 and fails
    // the nnz test. With n=3 and ia={1,3,5,7}, given is 6.
    const bool readable = n >= 0 && static_cast<std::int64_t>(ia.size()) > n;
    const std::int64_t given = readable ? static_cast<std::int64_t>(ia[n]) - 1 : -1;
    if (n != neq || given != nnz || low32(st.IPAR(ipar::panel_size)) < 1) {
        if (tell) print_formatted("(A,4I10)", {"   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1", n, neq, nnz, given});
        info = info_bad_argument;
        return;
    }
    // Timing starts only after the checks pass. The times are recorded only when build succeeds
    // and the structure has been committed.
    const double cpu0 = cpu_seconds();
    const std::int32_t count0 = count_clock();
    symbolic_build builder(st, talk, voice, sizer);
    info = build(builder);
    if (info != info_ok) return;
    builder.commit();
    st.RPAR(rpar::symfac_cpu) = cpu_seconds() - cpu0;
    st.RPAR(rpar::symfac_wall) = kivra_elapsed_time(count0, count_clock());
}

template void run_symbolic_step<std::int32_t>(std::int32_t, std::span<const std::int32_t>, std::int32_t&,
                                              std::int32_t, const symbolic_voice&, storage_sizer,
                                              const std::function<std::int32_t(symbolic_build&)>&);
template void run_symbolic_step<std::int64_t>(std::int32_t, std::span<const std::int64_t>, std::int32_t&,
                                              std::int32_t, const symbolic_voice&, storage_sizer,
                                              const std::function<std::int32_t(symbolic_build&)>&);

namespace {

template <class IaInt>
std::int32_t build_from_lists(symbolic_build& b, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                              row_lists how) {
    kivra_module_state& st = b.state();
    const bool talk = b.talk();
    const std::int32_t neq = low32(st.IPAR(ipar::neq));
    // Any nonzero code from the input check is returned as the step's info.
    if (const std::int32_t code = check_input(neq, ia, ja)) return code;

    // Pattern of L: tree, permuted structure, row lists.
    solver_array<std::int64_t> colcnt;
    solver_array<std::int32_t> parent, pja;
    solver_array<IaInt> pia;
    // pja gets neq extra entries because each empty row adds its own diagonal to the permuted
    // structure.
    if (!colcnt.allocate(neq) || !parent.allocate(neq) || !pia.allocate(static_cast<std::int64_t>(neq) + 1) ||
        !pja.allocate(static_cast<std::int64_t>(neq) + ia[neq]))
        return info_no_memory;
    std::int32_t ierr = 0;
    if constexpr (sizeof(IaInt) == 8) find_tree8(neq, ia, ja, st.iperm.span(), parent.span(), ierr);
    else find_tree(neq, ia, ja, st.iperm.span(), parent.span(), ierr);
    // find_tree sets ierr only when its neighbour lists cannot be allocated, so that is reported
    // as a memory shortage.
    if (ierr != 0) return info_no_memory;
    say(talk, "   * find_tree");
    std::vector<row_index_list> lists;
    if (!allocated_with_status([&] { lists.resize(static_cast<std::size_t>(neq)); })) return info_no_memory;
    std::int32_t nexpl = 0;
    std::int64_t nstored = 0;
    // With 8-byte row starts the lists are always compressed, whatever how says.
    if constexpr (sizeof(IaInt) == 8) {
        find_permuted_structure2_8(neq, ia, ja, st.iperm.span(), pia.span(), pja.span());
        say(talk, "   * find_permuted_structure2");
        sort_matrix_indices8(neq, pia.span(), pja.span());
        say(talk, "   * sort_matrix_indices");
        find_row_indices_compressed8(neq, pia.span(), pja.span(), parent.span(), colcnt.span(), lists, nexpl,
                                     nstored);
    } else {
        find_permuted_structure2(neq, ia, ja, st.iperm.span(), pia.span(), pja.span());
        say(talk, "   * find_permuted_structure2");
        sort_matrix_indices(neq, pia.span(), pja.span());
        say(talk, "   * sort_matrix_indices");
        if (how == row_lists::compressed)
            find_row_indices_compressed(neq, pia.span(), pja.span(), parent.span(), colcnt.span(), lists, nexpl,
                                        nstored);
        else
            find_row_indices(neq, pia.span(), pja.span(), parent.span(), colcnt.span(), lists);
    }
    // The permuted structure is no longer read once the lists and column counts exist, so it is
    // freed before partition allocates.
    pia.release();
    pja.release();
    if (talk && how == row_lists::compressed) {
        print_formatted("(A,I10,I18)", {"   * find_row_indices_compressed", nexpl, nstored});
        print_row_indices_stats(lists, true);
    }
    say(talk && how == row_lists::explicit_lists, "   * find_row_indices");

    // A nonzero code from partition ends the build; r_ then holds partial arrays that are never
    // committed.
    if (const std::int32_t code = b.partition(neq, parent.span(), colcnt.span())) return code;
    parent.release();

    // The storage: its tables must hold every position.
    symbolic_result& r = b.result();
    const bool tell = b.tells_errors();
    if (tell) {
        say(true, "   Tried to allocate memory:");
        // Counts divided by 134217728 give gigabytes of 8-byte entries, and counts divided by
        // 268435456 give gigabytes of 4-byte entries (2^30 bytes per GB).
        print_gigabytes("   EXTLNZ(ns)     ix:", r.ns / 134217728.0);
        print_gigabytes("   XBSUB(ns)      ix:", r.ns / 134217728.0);
        print_gigabytes("   BSUB(nBSUB)    ik:", static_cast<double>(r.nBSUB) / 268435456.0);
        print_gigabytes("   sol2snode(neq) ik:", neq / 268435456.0);
        print_gigabytes("   EXIDIAG(neq)   ik:", neq / 268435456.0);
    }
    // EXTLNZ and XBSUB hold ns+1 entries, a start for each supernode plus one past the last.
    if (!r.EXTLNZ.allocate(static_cast<std::int64_t>(r.ns) + 1) ||
        !r.XBSUB.allocate(static_cast<std::int64_t>(r.ns) + 1) || !r.BSUB.allocate(r.nBSUB) ||
        !r.sol2snode.allocate(neq) || !r.EXIDIAG.allocate(neq))
        return info_no_memory;
    pack_row_indices(colcnt.span(), r.ns, r.snode.span(), r.EXTLNZ.span(), r.XBSUB.span(), r.BSUB.span(),
                     r.sol2snode.span(), r.d, lists);
    // The row lists are freed and the vector emptied once packed, since only BSUB is kept.
    free_row_index_lists(neq, lists);
    lists = {};
    set_diagonal_indices(r.XBSUB.span(), r.d, r.ns, r.snode.span(), r.EXIDIAG.span());
    // EXTLNZ is 1-based, so the start past the last supernode must be nLNZ+1. For example,
    // nLNZ=100 requires EXTLNZ[ns]=101. A negative or mismatched nLNZ means the sizes overflowed.
    if (r.nLNZ < 0 || r.EXTLNZ[r.ns] != r.nLNZ + 1) {
        if (tell)
            print_formatted("(A,2I10)", {"   ERR_INT_OVERFLOW: nLNZ/=EXTLNZ(ns+1)-1", r.nLNZ, r.EXTLNZ[r.ns] - 1});
        return info_overflow;
    }
    if (tell) {
        say(true, "   Tried to allocate memory:");
        print_gigabytes("   iszero(neq)    lk:", neq / 268435456.0);
        print_gigabytes("   ELNZ(nLNZ)     r8:", static_cast<double>(r.nLNZ) / 134217728.0);
    }
    // ELNZ, sized by nLNZ, is allocated only after nLNZ has passed the overflow check.
    if (!r.iszero.allocate(neq) || !r.ELNZ.allocate(r.nLNZ)) return info_no_memory;
    return info_ok;
}

}  // namespace

// With 4-byte row starts the caller chooses compressed or explicit lists.
std::int32_t build_from_row_lists(symbolic_build& b, std::span<const std::int32_t> ia,
                                  std::span<const std::int32_t> ja, row_lists lists) {
    return build_from_lists(b, ia, ja, lists);
}
// With 8-byte row starts only compressed lists are offered.
std::int32_t build_from_row_lists(symbolic_build& b, std::span<const std::int64_t> ia,
                                  std::span<const std::int32_t> ja) {
    return build_from_lists(b, ia, ja, row_lists::compressed);
}

}  // namespace tallix::kivrapak::detail
