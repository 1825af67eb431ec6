// The symbolic factorisation of the supernodal solver, routine by routine:
// the elimination tree of the permuted matrix, its lower structure by
// columns, the row lists and column counts of the factor L, the supernode
// partition with its tree, panel-size detection and splitting, the sizes
// of the factor storage and the packing of the row lists into it. The step
// that runs them in order is kivra_symfac (steps.h).
//
// All numbers are 1-based (columns, rows, supernodes, positions); arrays
// hold them from index 0: parent(j) is parent[j - 1].
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tallix::kivrapak {

// ---- Elimination tree of the permuted matrix ---------------------------------

// parent (n) = the elimination tree of P A P', A the symmetric matrix of
// the structure (one or both triangles), iperm(old) = new. The graph has
// 4-byte pointers while its length allows (8-byte in find_tree8, whose ia
// is 8-byte). info: 0, or 1 when the 8-byte graph cannot be allocated.
void find_tree(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
               std::span<const std::int32_t> iperm, std::span<std::int32_t> parent, std::int32_t& info);
void find_tree8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                std::span<const std::int32_t> iperm, std::span<std::int32_t> parent, std::int32_t& info);

// ---- Permuted lower structure -------------------------------------------------

// Column j of the result (pja(pia(j)) .. pja(pia(j+1)-1)) holds the larger
// new index of every stored entry whose smaller new index is j, in the
// order met; a row without entries gives its own diagonal. pia has n+1
// entries, pja at least nnz + n. sort: each column ascending afterwards.
void find_permuted_structure2(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                              std::span<const std::int32_t> iperm, std::span<std::int32_t> pia,
                              std::span<std::int32_t> pja, bool sort = false);
void find_permuted_structure2_8(std::int32_t n, std::span<const std::int64_t> ia,
                                std::span<const std::int32_t> ja, std::span<const std::int32_t> iperm,
                                std::span<std::int64_t> pia, std::span<std::int32_t> pja, bool sort = false);
// Each column of pja ascending, repeats kept side by side.
void sort_matrix_indices(std::int32_t n, std::span<const std::int32_t> pia, std::span<std::int32_t> pja);
void sort_matrix_indices8(std::int32_t n, std::span<const std::int64_t> pia, std::span<std::int32_t> pja);

// ---- Row lists of the factor ----------------------------------------------------

// The rows of column j of L, ascending, j first. An explicit list is held
// in idx (ref = 0); a list that is the tail of the explicit list of an
// earlier column k is held as ref = k, first = j - k + 1 (its start in
// k's idx), with no idx of its own.
struct row_index_list {
    std::int32_t count = 0;
    std::int32_t ref = 0;
    std::int32_t first = 0;
    std::vector<std::int32_t> idx;  // empty unless explicit
};

// The list of column j, wherever it is held.
inline std::span<const std::int32_t> list_rows(std::span<const row_index_list> lists, std::int32_t j) {
    const row_index_list& l = lists[j - 1];
    const std::int32_t* at = l.ref == 0 ? l.idx.data() : lists[l.ref - 1].idx.data() + (l.first - 1);
    return {at, static_cast<std::size_t>(l.count)};
}

// Zeroes the counters of the first n lists and releases their idx.
void free_row_index_lists(std::int32_t n, std::span<row_index_list> lists);

// The lists and colcnt (n, 8-byte: the column counts, diagonal included)
// from the sorted permuted structure and the elimination tree. A list is
// stored as a tail of the last explicit list whenever it is one, which is
// when its column continues a supernode: the explicit lists are those of
// the maximal supernodes' first columns. nexpl counts the explicit lists,
// nstored their entries.
void find_row_indices_compressed(std::int32_t n, std::span<const std::int32_t> pia,
                                 std::span<const std::int32_t> pja, std::span<const std::int32_t> parent,
                                 std::span<std::int64_t> colcnt, std::span<row_index_list> lists,
                                 std::int32_t& nexpl, std::int64_t& nstored);
void find_row_indices_compressed8(std::int32_t n, std::span<const std::int64_t> pia,
                                  std::span<const std::int32_t> pja, std::span<const std::int32_t> parent,
                                  std::span<std::int64_t> colcnt, std::span<row_index_list> lists,
                                  std::int32_t& nexpl, std::int64_t& nstored);
// The same with every list explicit; progress lines when |verbose| >= 3.
void find_row_indices(std::int32_t n, std::span<const std::int32_t> pia, std::span<const std::int32_t> pja,
                      std::span<const std::int32_t> parent, std::span<std::int64_t> colcnt,
                      std::span<row_index_list> lists, std::int32_t verbose = 0);

// Stores buf(1..m), the list of column j, compressed when it is the tail of
// the last explicit list; stored = 1 when it was stored explicitly.
void store_row_index_list(std::span<row_index_list> lists, std::int32_t j, std::int32_t m,
                          std::span<const std::int32_t> buf, std::int32_t& stored);
void store_row_index_list_uncompressed(std::span<row_index_list> lists, std::int32_t j, std::int32_t m,
                                       std::span<const std::int32_t> buf, std::int32_t& stored);
// Merges the ascending seq (entries above j only) into the sorted chain of
// column j: next(r) is the row after r, n + 1 ends the chain.
void merge_sorted_into_chain(std::int32_t m, std::span<const std::int32_t> seq, std::int32_t j,
                             std::span<std::int32_t> next);
// The compressed and uncompressed totals, and unless totals_only the lists.
void print_row_indices_stats(std::span<const row_index_list> lists, std::optional<bool> totals_only = {});

// ---- Supernodes -----------------------------------------------------------------
// A supernode starting at column f extends to f + i while parent(f+i-1) =
// f+i and colcnt(f+i) = colcnt(f) - i.

void count_maximal_supernodes(std::int32_t neq, std::span<const std::int32_t> parent,
                              std::span<const std::int64_t> colcnt, std::int32_t& ns);
// snode (ns + 1) filled when not empty.
void find_maximal_supernode(std::int32_t neq, std::span<const std::int32_t> parent,
                            std::span<const std::int64_t> colcnt, std::int32_t& ns, std::span<std::int32_t> snode);
// ierr = 0, or the first s with snode(s) >= snode(s+1) after its message.
void check_supernodal_structure(std::int32_t ns, std::span<const std::int32_t> snode, std::int32_t& ierr);
// snode_parent(s) = the supernode holding parent(last column of s), 0 for
// a root; by binary search (v1) or linear search, with equal results.
void find_supernodal_etree_v1(std::span<const std::int32_t> parent, std::int32_t ns,
                              std::span<const std::int32_t> snode, std::span<std::int32_t> snode_parent);
void find_supernodal_etree_linear(std::span<const std::int32_t> parent, std::int32_t ns,
                                  std::span<const std::int32_t> snode, std::span<std::int32_t> snode_parent);

// Sizes of the storage for panel size d: nLNZ (values), nheight (sum of
// the block heights colcnt(snode(s))), nBSUB (off-diagonal rows).
void kivra_symfac_sizes(std::span<const std::int64_t> colcnt, std::int32_t ns, std::span<const std::int32_t> snode,
                        std::int32_t d, std::int64_t& nLNZ, std::int64_t& nheight, std::int64_t& nBSUB);
// The largest diagonal position (from 1) of any block: EXIDIAG must hold it.
std::int64_t largest_diagonal_position(std::span<const std::int64_t> colcnt, std::int32_t ns,
                                       std::span<const std::int32_t> snode, std::int32_t d);
// EXTLNZ, XBSUB (ns + 1), BSUB (nBSUB) and sol2snode (neq) from the
// partition and the lists (allocated by the caller with the sizes above).
void pack_row_indices(std::span<const std::int64_t> colcnt, std::int32_t ns, std::span<const std::int32_t> snode,
                      std::span<std::int64_t> EXTLNZ, std::span<std::int64_t> XBSUB, std::span<std::int32_t> BSUB,
                      std::span<std::int32_t> sol2snode, std::int32_t d, std::span<const row_index_list> lists);

// Non-root supernodes wider than nsplit are cut into ceil(w / nsplit)
// pieces of nsplit columns (the last one shorter). ntarget: supernodes
// cut; splns: supernodes afterwards; newsnode (splns + 1) the new partition.
void count_supernode_splits(std::int32_t ns, std::span<const std::int32_t> snode,
                            std::span<const std::int32_t> snode_parent, std::int32_t nsplit, std::int32_t& ntarget,
                            std::int32_t& splns);
void split_supernodes(std::int32_t ns, std::span<const std::int32_t> snode, std::span<const std::int32_t> snode_parent,
                      std::int32_t nsplit, std::int32_t& ntarget, std::int32_t& splns,
                      std::span<std::int32_t> newsnode);

}  // namespace tallix::kivrapak
