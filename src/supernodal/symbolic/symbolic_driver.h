// The driver the symbolic steps share: the status and argument checks, the
// supernode partition with its tree, panel size, splits and statistics,
// the storage packed from row lists, the commit of the structure into the
// solver state and the timing. A step chooses how its rows are found, how
// its storage is sized and what it prints; everything is built aside and
// moved into the state only on success, so a failed step leaves the state
// as it found it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "supernodal/solver_array.h"
#include "supernodal/solver_state.h"

namespace tallix::kivrapak::detail {

// The structure being built.
struct symbolic_result {
    std::int32_t ns = 0, d = 0, ntarget = 0, splns = 0;
    std::int64_t nLNZ = 0, nheight = 0, nBSUB = 0, maxcolcnt = 0, nnzL = 0;
    solver_array<std::int32_t> snode, snode_parent, sol2snode, BSUB, EXIDIAG;
    solver_array<std::int64_t> EXTLNZ, XBSUB;
    solver_array<double> ELNZ;
    solver_array<logical4> iszero;
};

// What a step prints at verbosity 3 and above, besides the statistics
// every step prints.
struct symbolic_voice {
    int width = 18;           // field width of the statistics' numbers
    bool quiet = false;       // no lines for refused calls, memory requests or a size overflow
    bool progress = true;     // the partition's progress lines
    bool nlnz_line = true;    // "   nLNZ     =" among the first statistics
    bool nbsub_line = true;   // "   nBSUB    =" among the first statistics
};

// Sets nLNZ, nheight and nBSUB of r for its first ns supernodes (r.snode,
// r.snode_parent, r.d) from the column counts (neq).
using storage_sizer = void (*)(std::int32_t neq, std::span<const std::int64_t> colcnt, std::int32_t ns,
                               symbolic_result& r);

// The sizes of kivra_symfac_sizes (every supernode by its width and height).
void size_by_counts(std::int32_t neq, std::span<const std::int64_t> colcnt, std::int32_t ns, symbolic_result& r);

class symbolic_build {
public:
    // Reads the panel size and nsplit of the state.
    symbolic_build(kivra_module_state& st, bool talk, const symbolic_voice& voice, storage_sizer sizer);

    kivra_module_state& state() { return st_; }
    symbolic_result& result() { return r_; }
    bool talk() const { return talk_; }
    // Talkative about refused calls, memory requests and overflows.
    bool tells_errors() const { return talk_ && !voice_.quiet; }

    // The maximal supernodes of (parent, colcnt), their tree, the panel
    // size (detected when IPAR(3) is set), the first statistics, the
    // split of wide non-root supernodes, |L0|, the storage statistics and
    // the check that EXIDIAG holds every diagonal position. 0 or an info
    // code.
    std::int32_t partition(std::int32_t neq, std::span<const std::int32_t> parent,
                           std::span<const std::int64_t> colcnt);

    // Moves the structure into the state and publishes its sizes, status 20.
    void commit();

private:
    bool print_shape(std::int32_t ns) const;
    void print_storage_statistics(std::int64_t nnz) const;

    kivra_module_state& st_;
    bool talk_;
    symbolic_voice voice_;
    storage_sizer sizer_;
    symbolic_result r_;
    std::int32_t nsplit_;
};

// The frame of a symbolic step: status at least 10 with iperm (info 3), n
// and nnz those of the ordering and a panel size of at least 1 (info 4);
// then build runs on a fresh builder and, when it answers 0, the structure
// is committed and RPAR(53, 54) timed. info: 0 or the first refusal.
template <class IaInt>
void run_symbolic_step(std::int32_t n, std::span<const IaInt> ia, std::int32_t& info, std::int32_t verbose,
                       const symbolic_voice& voice, storage_sizer sizer,
                       const std::function<std::int32_t(symbolic_build&)>& build);

// How the row lists of L are held: a column that continues a supernode as
// a reference into the list of its first column, or every list explicit.
enum class row_lists { compressed, explicit_lists };

// The body of a step that packs its storage from row lists: input check
// (info 91), elimination tree, sorted permuted structure, the lists and
// column counts, partition, then EXTLNZ, XBSUB, BSUB, sol2snode, EXIDIAG,
// iszero and ELNZ (info 1 when memory is short, 90 on an overflow). With
// 8-byte row starts the lists are compressed.
std::int32_t build_from_row_lists(symbolic_build& b, std::span<const std::int32_t> ia,
                                  std::span<const std::int32_t> ja, row_lists lists = row_lists::compressed);
std::int32_t build_from_row_lists(symbolic_build& b, std::span<const std::int64_t> ia,
                                  std::span<const std::int32_t> ja);

}  // namespace tallix::kivrapak::detail
