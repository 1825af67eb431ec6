// Alternative symbolic factorisations of the supernodal solver, beside the
// dispatcher's step kivra_symfac (steps.h): the partition with its column
// map, the step with full per-column row lists, and the direct step that
// post-orders the elimination tree itself and takes the factor's structure
// from one pass of compressed subscripts (Sherman's compressed row
// subscripts; George and Liu 1981, ch. 5). No driver calls them.
//
// All numbers are 1-based (columns, rows, supernodes, positions); arrays
// hold them from index 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tallix::kivrapak {

// ---- Partition with column map ------------------------------------------------

// The maximal supernodes of the tree parent (n) and the column counts colcnt
// (n, diagonal included): a supernode starting at f grows to f + w while
// parent(f+w-1) = f+w and colcnt(f+w) + w = colcnt(f). output: ns; snode
// (ns + 1) and sol2snode (n) when not empty (sol2snode only with snode).
// n >= 1.
void find_maximal_supernode_map(std::int32_t n, std::span<const std::int32_t> parent,
                                std::span<const std::int64_t> colcnt, std::int32_t& ns,
                                std::span<std::int32_t> snode = {}, std::span<std::int32_t> sol2snode = {});

// ---- Compressed subscripts ------------------------------------------------------

// The index arrays of the supernodal storage for a given partition (the
// second stage of find_compressed_subscripts). ns supernodes, snode (ns + 1)
// in; EXTLNZ, XBSUB (ns + 1), BSUB (the rows below the diagonal blocks) and
// sol2snode (n) out.
struct subscript_partition {
    std::int32_t ns = 0;
    std::span<const std::int32_t> snode;
    std::span<std::int64_t> EXTLNZ, XBSUB;
    std::span<std::int32_t> BSUB;
    std::span<std::int32_t> sol2snode;
};

// One pass over the permuted adjacency graph (xadj n+1, adj: both
// directions, no diagonal; a repeated neighbour counts once) that finds the rows of
// every column of L as compressed subscripts: a column whose rows are a
// tail of an earlier column's stored rows shares them. output: colcnt (n,
// diagonal included). maxsub in: the first pool length (below 1: the
// larger of 100 and 10 times the graph length); out: the pool positions
// used. The pool grows by half its length, as often as a column needs.
// With part the index arrays of that partition are filled; with d as
// well, EXTLNZ holds the block starts of the storage for panel size d.
// ierr: 0, or 1 when a work array or the grown pool cannot be allocated
// (colcnt and part are then not complete).
void find_compressed_subscripts(std::int32_t n, std::span<const std::int32_t> xadj,
                                std::span<const std::int32_t> adj, std::int64_t& maxsub,
                                std::span<std::int64_t> colcnt, std::int32_t& ierr,
                                const subscript_partition* part = nullptr, std::optional<std::int32_t> d = {});

// Sizes of the storage from all the column counts (n) and the supernodal
// tree: nLNZ (values; a root wider than d panel-packed), nheight (sum of
// colcnt(snode(s))) and nBSUB (rows below the diagonal blocks).
void kivra_symfac_sizes2(std::int32_t n, std::span<const std::int64_t> colcnt, std::int32_t ns,
                         std::span<const std::int32_t> snode, std::span<const std::int32_t> snode_parent,
                         std::int32_t d, std::int64_t& nLNZ, std::int64_t& nheight, std::int64_t& nBSUB);

// ---- Steps ------------------------------------------------------------------------

// The symbolic step of kivra_symfac with full per-column row lists
// (find_row_indices) and no error or allocation lines: the same checks,
// structure, storage, IPAR and RPAR results and status 20, with the info
// codes 1, 3, 4, 90 and 91; the statistics in fields of 11 characters
// and without the nBSUB line. 4-byte row starts.
void kivra_symfac_uncompressed(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                               std::int32_t& info, std::int32_t verbose = 0);

// The effect of kivra_init.
void kivra_init_copy();

// The direct symbolic step: elimination tree of the permuted matrix, its
// postorder (perm and iperm of the state renumbered by it), column counts
// and row subscripts from find_compressed_subscripts, partition, panel
// size and splits as kivra_symfac, and the storage with EXIDIAG. Prints
// only the statistics (|verbose| >= 3). info: 0; 1 memory; 3 status below
// 10; 4 n or nnz not those of the ordering, or the factor arrays cannot
// be allocated; 90 sizes that disagree or pass the storage's tables; 91 a
// malformed input structure. perm and iperm stay renumbered after a
// later failure; the rest of the state is replaced only on success.
void kivra_symfac_direct(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::int32_t& info, std::int32_t verbose = 0);

}  // namespace tallix::kivrapak
