// Structures in compressed rows for users of the solver package: the
// validation of a matrix handed to the package, adjacency graphs, the
// symmetric permutation of an upper-triangle structure, and gathers and
// scatters through index vectors. Rows start at ia(1) = 1; every number
// keeps its 1-based meaning.
#pragma once

#include <cstdint>
#include <span>

#include "dense/matrix.h"

namespace tallix::kivrapak {

// Stops the run with one line at the first fault of the structure, rows in
// order: "ERROR: neq < 1"; "ERROR: ia(i) > ia(i+1)-1" (an empty row
// included); "ERROR: zero or negative ia"; then for each entry of the row
// "ERROR: zero or negative j", "ERROR: j > neq", or "ERROR: j found twice or
// more" for a column met twice in the row, or a column j < i met in any of
// the rows j..i. With verbose, each row's extent and columns are printed
// once its row starts have passed. Linear in the entries; ia holds n + 1
// values and ja the entries they address.
void validate_csr(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                  bool verbose = false);
void validate_csr8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                   bool verbose = false);

// ---- Graphs and permuted structures ---------------------------------------------
// In a graph the neighbours of vertex v are adj(xadj(v) .. xadj(v+1) - 1);
// every off-diagonal entry (i, c) adds c to i's list and i to c's, in the
// order of the scan over the rows; diagonal entries add nothing.

// The adjacency graph of the structure, entries with columns outside 1..n
// skipped; xadj holds n + 1 values, adj twice the off-diagonal entries kept
// (the rest of adj is zeroed). status, when given: 0, or the allocation's
// error code when the count array cannot be had (outputs left zero).
void build_graph84(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                   std::span<std::int32_t> xadj, std::span<std::int32_t> adj, std::int32_t* status = nullptr);
// The graph of the equations with map(i) > 0, numbered map(i) (a
// compaction: the kept equations numbered 1, 2, ... in increasing order).
void build_mapped_graph48(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                          std::span<const std::int32_t> map, std::span<std::int64_t> xadj,
                          std::span<std::int32_t> adj);
// The upper-triangle structure of P A P' for the permutation p (old to
// new numbers): entry (i, j) goes to row min(p(i), p(j)), column max(...),
// columns in scan order; ia_out n + 1 values, ja_out one per entry.
void permute_upper_structure(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const std::int32_t> p, std::span<std::int32_t> ia_out,
                             std::span<std::int32_t> ja_out);

// ---- Index copies ---------------------------------------------------------------

// y(k) = x(idx(k)), k = 1..n.
void gather_by_index(std::int32_t n, std::span<const std::int32_t> idx, std::span<const double> x,
                     std::span<double> y);
// y(idx(k)) = x(k), k = 1..n.
void scatter_by_index(std::int32_t n, std::span<const std::int32_t> idx, std::span<const double> x,
                      std::span<double> y);
// For i = 1..n: column idx(i) of B receives B(1:m, idx(i)) = A(1:m, i)
// when trans, else row idx(i) receives B(idx(i), 1:m) = A(i, 1:m).
void scatter_matrix_by_index(bool trans, std::int32_t n, std::int32_t m, std::span<const std::int32_t> idx,
                             dense::matrix_ref<const double> A, dense::matrix_ref<double> B);
// The same for two arrays of leading dimension ld: when trans whole columns
// of ld values are copied (m not used).
void scatter_matrix_by_index_ld(bool trans, std::int32_t n, std::int32_t ld, std::int32_t m,
                                std::span<const std::int32_t> idx, std::span<const double> A, std::span<double> B);

}  // namespace tallix::kivrapak
