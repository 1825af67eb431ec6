// Block-wise iterative solving of large symmetric systems assembled in hash
// storage: a compressed-row copy of a hash matrix kept current value by
// value, full compressed rows (both triangles), right-hand-side adjustment
// by blocks A (x) v, one block Gauss-Seidel step and a small dense
// generalized inverse.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sparse/sparsem.h"

namespace tallix::sparsem_blocks {

using sparsem::densem;
using sparsem::sparse_hashm;
using sparsem::sparse_ija;
using sparsem::sparse_ija8;

// ---------------------------------------------------------------------------
// Linking hash values into compressed rows
// ---------------------------------------------------------------------------

// First call (and whenever A, C or A's element count changed since): C
// becomes CONVERT_HASH_IJA of A, A is rebuilt from C (so it holds every
// diagonal) and the slot of each element of C is recorded. Later calls copy
// A's values into C through the record. One record for the process: not
// for two threads at once.
void link_hash_ija(sparse_hashm& A, sparse_ija& C);
// Forgets the record (tests).
void reset_link_hash_ija();

// Both triangles: row i holds its diagonal first (0 when absent), then every
// stored pair with i in it, in table-slot order.
void CONVERT_HASH_IJA_FULL(sparse_ija& C, const sparse_hashm& A);
void CONVERT_HASH_IJA_FULL8(sparse_ija8& C8, const sparse_hashm& A);

// ---------------------------------------------------------------------------
// Right-hand-side block adjustment
// ---------------------------------------------------------------------------
//
// The block A (x) v: row r of A is equation r + roff of the system, column c
// equation c + coff; every equation holds m = v.n consecutive values in rhs
// and x. For equation i: rhs block of i -= sum over the entries (a, j) of
// line i - roff of A of a (v x block of j). Nothing happens when i <= roff
// (but in the dense form, which refuses it).

// Also accumulates the diagonal block: diag += a v for the entry on the
// system's diagonal (j = i).
void ADJUST_RHS_BLOCK(std::int32_t i, const sparse_ija& A, const densem& v, std::span<double> rhs,
                      std::span<const double> x, densem& diag, std::int32_t roff, std::int32_t coff);
// Skip stored zeros.
void ADJUST_RHS_BLOCK_IJA(std::int32_t i, const sparse_ija& A, const densem& v, std::span<double> rhs,
                          std::span<const double> x, std::int32_t roff, std::int32_t coff);
void ADJUST_RHS_BLOCK_IJA8(std::int32_t i, const sparse_ija8& A, const densem& v, std::span<double> rhs,
                           std::span<const double> x, std::int32_t roff, std::int32_t coff);
// Row sums of A times x first, then one product with v.
void ADJUST_RHS_BLOCK_ROWSUM(std::int32_t i, const sparse_ija& A, const densem& v, std::span<double> rhs,
                             std::span<const double> x, std::int32_t roff, std::int32_t coff);
void ADJUST_RHS_BLOCK_ROWSUM8(std::int32_t i, const sparse_ija8& A, const densem& v, std::span<double> rhs,
                              std::span<const double> x, std::int32_t roff, std::int32_t coff);
// Column i - roff of a dense A; v times every x block by one matrix product.
void ADJUST_RHS_BLOCK_DENSEM(std::int32_t i, const densem& A, const densem& v, std::span<double> rhs,
                             std::span<const double> x, std::int32_t roff, std::int32_t coff);

// ---------------------------------------------------------------------------
// Block solve step and small generalized inverse
// ---------------------------------------------------------------------------

// action "solve": D := the block's diagonal submatrix (b x b, b = ilst-ifst+1),
// rhs of the block rows reduced by the entries outside the block, x(ifst..ilst)
// := the solution of the block. action "update": rhs(c) -= x(w) a for every
// entry (w, c) of the block rows with c > ilst. Any other action does nothing.
void SOLVE_BLOCK_IJA(const sparse_ija& A, std::span<double> rhs, std::span<double> x, std::int32_t ifst,
                     std::int32_t ilst, densem& D, std::string_view action);

// In place generalized inverse of the symmetric n x n matrix in A (leading
// dimension lda; lower triangle read) through a Cholesky factor whose pivots
// below tol (or not positive) are dropped; rank = pivots kept.
void GINV_CHOL(std::span<double> A, std::int32_t n, std::int32_t lda, double tol, std::int32_t& rank);

}  // namespace tallix::sparsem_blocks
