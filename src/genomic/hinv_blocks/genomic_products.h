// The genomic part of a coefficient-matrix product for solvers that iterate
// on data: y += factor V(a, b) A z over the combinations a (input) and b
// (output) of a random group, A a matrix of genotyped order coupling the
// genotyped animals' equations. Forms: per pair of combinations, by columns
// (one product with all active combinations at once, then linear
// combinations), bordered by extra levels, with block codes, with the
// A22-inverse applied from its sparse components (Stranden and Mantysaari
// 2014), and with the matrix held in the APY blocks (Misztal et al. 2014).
// y is added into, never cleared.
//
// The random group, its (co)variances V and the equation numbering
// (offsets[e-1] for effect e) are those of hinv_blocks/random_group.h; the
// genotyped equations of combination (i, t) are those of levels genId(k),
// k = 1..nGen. A combination is active when its diagonal V(r, r) is not 0;
// the column forms take no input from an inactive combination.
//
// A present msg is stored as the genomic library's message level; at 3 and
// above the entries print their name line, at 10 and above a size line.
// Before any addition each entry checks the genotyped order against nGen,
// ntr against the model's ntrait and the equations against y and z, and
// stops with a line naming the routine and the two sizes. The matrix
// products use `whichMatVecMult` of the genomic options (1 plain, 2 and 4
// symmetric, 3 and 5 general); the column form makes one product with all
// its columns, so A is read once a call. With inverse, each product becomes
// a conjugate-gradient solve from a zero start; an all-zero input gives a
// line with nGen and the count of zeros and a zero product.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "apy/apysub.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// One product (or solve) of A for every pair (a, b) with V(a, b) not 0.
void Ax_g_usr_add_densem_mt(const sparsem::densem& A, std::span<double> y, std::span<const double> z,
                            std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                            std::int32_t ntr, double factor, bool inverse = false,
                            std::optional<std::int32_t> msg = std::nullopt);
// The column form: one product with the active combinations, then the
// combinations weighted by factor V(b, a).
void Ax_g_usr_add_densem_mt_cols(const sparsem::densem& A, std::span<double> y, std::span<const double> z,
                                 std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                 std::int32_t ntr, double factor, bool inverse = false,
                                 std::optional<std::int32_t> msg = std::nullopt);
// The column form with the symmetric matrix [[0, -M1], [-M1', M2]] over the
// genotyped animals and the extra levels xoffset + 1 .. xoffset + nx of
// every member (M1: nGen x nx, M2: nx x nx). nx below 1 adds nothing.
void Ax_g_usr_add_bordered_mt(dense::matrix_ref<const double> M1, dense::matrix_ref<const double> M2,
                              std::span<double> y, std::span<const double> z, std::int32_t eff,
                              std::span<const std::int32_t> offsets, std::int32_t ngroup, std::int32_t ntr,
                              double factor, std::int32_t xoffset, std::int32_t nx,
                              std::optional<std::int32_t> msg = std::nullopt);
// Prints "Ax_g_usr_add_mt_dense_symm  NOT implemeted" and stops.
[[noreturn]] void Ax_g_usr_add_mt_dense_symm(const sparsem::dense_symm& A, std::span<double> y,
                                             std::span<const double> z, std::int32_t eff,
                                             std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                             std::int32_t ntr, double factor, bool inverse = false,
                                             std::optional<std::int32_t> msg = std::nullopt);
// Number of combinations of the group whose V(r, r) is not 0 (NaN counts).
std::int32_t count_group_diagonal_nonzeros(std::int32_t eff, std::int32_t ngroup, std::int32_t ntr);

// The per-pair form with a block code: its first letter gives the levels of
// the output (rows of A), its second those of the input (columns): "0" the
// animals' own levels genId(k), "A" maxcode + k, "G" maxcode + nGen + k
// (maxcode of the genomic pedigree). Codes: "00", "AA", "GG", "0A", "A0",
// "0G", "G0"; any other stops before any addition.
void Ax_g_usr_add_densem_mt_genidx(const sparsem::densem& A, std::span<double> y, std::span<const double> z,
                                   std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                   std::int32_t ntr, double factor, std::string_view blockcode, bool inverse = false,
                                   std::optional<std::int32_t> msg = std::nullopt);
// The column form with A22-inverse = Ai22 - Ai21 inv(Ai11) Ai21', the factor
// of Ai11 in its own order through iperm; the inverse is never formed.
void Ax_g_usr_add_densem_mt_noA22i_sparse1(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                                           const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                                           std::span<double> y, std::span<const double> z, std::int32_t eff,
                                           std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                           std::int32_t ntr, double factor,
                                           std::optional<std::int32_t> msg = std::nullopt);
// The column form with the matrix of the APY blocks [[Gpp, Gpy], [Gpy',
// diag(Gyy)]] in core-first order (the APY G-inverse once built), through
// the record's iperm; no core animal leaves the young diagonal alone.
void Ax_g_usr_add_mt_apy_blocks(const apysub::apy& a, std::span<double> y, std::span<const double> z,
                                std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                std::int32_t ntr, double factor, std::optional<std::int32_t> msg = std::nullopt);

// The inbreeding memo of the recursive relationships (CFFA) of the genomic
// pedigree: F(0) = 0 and F(1..nanim) = value (-1: not yet computed).
void init_inbreeding_memo(double value = -1.0);

}  // namespace tallix::genomic
