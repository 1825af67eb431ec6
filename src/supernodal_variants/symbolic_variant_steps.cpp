// The two alternative symbolic steps on the driver of kivra_symfac
// (symbolic_driver.h): kivra_symfac_uncompressed (full row lists per
// column, quiet about errors and memory) and kivra_symfac_direct (own
// postorder, compressed subscripts); both print their statistics in
// fields of 11 characters.
#include <cstdint>
#include <span>

#include "supernodal/info_codes.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/solver_state.h"
#include "supernodal/step_detail.h"
#include "supernodal/sx2_storage.h"
#include "supernodal/symbolic/symbolic_driver.h"
#include "supernodal_variants/symbolic_variants.h"

namespace tallix::kivrapak {
namespace {

// The uncompressed step prints what kivra_symfac does but the nBSUB line
// and the lines of refusals, memory requests and overflows; the direct
// step only its statistics.
constexpr detail::symbolic_voice uncompressed_voice{.width = 11, .quiet = true, .nbsub_line = false};
constexpr detail::symbolic_voice direct_voice{
    .width = 11, .quiet = true, .progress = false, .nlnz_line = false, .nbsub_line = false};

// The sizes of kivra_symfac_sizes2 (a root by the supernodal tree).
void size_by_tree(std::int32_t neq, std::span<const std::int64_t> colcnt, std::int32_t ns,
                  detail::symbolic_result& r) {
    kivra_symfac_sizes2(neq, colcnt, ns, r.snode.span(), r.snode_parent.span(), r.d, r.nLNZ, r.nheight, r.nBSUB);
}

// Tree, postorder, compressed subscripts, partition and storage of the
// direct step. perm and iperm of the state are renumbered on the way.
std::int32_t build_direct(detail::symbolic_build& b, std::span<const std::int32_t> ia,
                          std::span<const std::int32_t> ja) {
    kivra_module_state& st = b.state();
    const std::int32_t n = low32(st.IPAR(ipar::neq));
    if (const std::int32_t code = detail::check_input(n, ia, ja)) return code;
    if (!st.perm.present() || st.perm.size() < n) return info_bad_input;
    const std::int64_t glen = get_size_for_graph_robust(n, ia, ja);
    if (glen > 2147483646) return info_overflow;  // the graph has 4-byte pointers
    solver_array<std::int32_t> xadj, adj, parent, post;
    solver_array<std::int64_t> colcnt;
    if (!xadj.allocate(static_cast<std::int64_t>(n) + 1) || !adj.allocate(glen) || !parent.allocate(n) ||
        !post.allocate(n) || !colcnt.allocate(n))
        return info_no_memory;
    build_permuted_graph(n, ia, ja, st.iperm.span(), xadj.span(), adj.span());
    elimination_tree(n, xadj.span(), adj.span(), parent.span());
    postorder_tree(n, parent.span(), post.span());
    apply_postorder(n, parent.span(), post.span(), st.perm.span().first(n), st.iperm.span().first(n));
    build_permuted_graph(n, ia, ja, st.iperm.span(), xadj.span(), adj.span());
    std::int64_t pool = 0;
    std::int32_t ierr = 0;
    find_compressed_subscripts(n, xadj.span(), adj.span(), pool, colcnt.span(), ierr);
    if (ierr != 0) return info_no_memory;
    if (const std::int32_t code = b.partition(n, parent.span(), colcnt.span())) return code;
    parent.release();
    post.release();

    detail::symbolic_result& r = b.result();
    if (!r.EXTLNZ.allocate(static_cast<std::int64_t>(r.ns) + 1) ||
        !r.XBSUB.allocate(static_cast<std::int64_t>(r.ns) + 1) || !r.BSUB.allocate(r.nBSUB) ||
        !r.ELNZ.allocate(r.nLNZ) || !r.iszero.allocate(n) || !r.sol2snode.allocate(n) || !r.EXIDIAG.allocate(n))
        return info_bad_argument;
    const subscript_partition part{r.ns, r.snode.span(), r.EXTLNZ.span(), r.XBSUB.span(), r.BSUB.span(),
                                   r.sol2snode.span()};
    pool = r.nheight;
    find_compressed_subscripts(n, xadj.span(), adj.span(), pool, colcnt.span(), ierr, &part, r.d);
    if (ierr != 0) return info_no_memory;
    if (r.nLNZ < 0 || r.EXTLNZ[r.ns] != r.nLNZ + 1) return info_overflow;
    set_diagonal_indices(r.XBSUB.span(), r.d, r.ns, r.snode.span(), r.EXIDIAG.span());
    return info_ok;
}

}  // namespace

void kivra_symfac_uncompressed(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                               std::int32_t& info, std::int32_t verbose) {
    detail::run_symbolic_step(n, ia, info, verbose, uncompressed_voice, detail::size_by_counts,
                              [&](detail::symbolic_build& b) {
                                  return detail::build_from_row_lists(b, ia, ja, detail::row_lists::explicit_lists);
                              });
}

void kivra_init_copy() { kivra_init(); }

void kivra_symfac_direct(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::int32_t& info, std::int32_t verbose) {
    detail::run_symbolic_step(n, ia, info, verbose, direct_voice, size_by_tree,
                              [&](detail::symbolic_build& b) { return build_direct(b, ia, ja); });
}

}  // namespace tallix::kivrapak
