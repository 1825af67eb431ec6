// The A22-inverse of the genomic library without inverting A22. The
// A-inverse of the genotyped animals' pedigree, by Henderson's rules, is cut
// into blocks (the non-genotyped members block 1, the genotyped animals
// block 2) and Ai11 is factorised once, P Ai11 P' = U' D U:
//
//     A22-inverse = Ai22 - Ai21 Ai11^-1 Ai21'      (Stranden and Mantysaari 2014)
//
// Here: the builders of the components from the genomic pedigree or from a
// sub-pedigree with groups or metafounders, the diagonal of the A22-inverse
// computed exactly (half solves with the factor) or estimated from random
// sign vectors (Hutchinson 1990) drawn from xorshift128 generators (Marsaglia
// 2003), the components kept for the life of the process, and the
// A22icomponents file that carries them between runs.
//
// Numbering: genotyped animal i (1-based, genotype-list order) is row i of
// Ai22 and Ai21; non-genotyped member j is column j of Ai21 and row j of
// Ai11; iperm[j-1] is the position of member j in the factor's order, the
// order of the rows of Ai11f. Vectors are 0-based arrays of the 1-based rows.
//
// Threads: the diagonal routines take a thread value; below 2 they run on
// the calling thread, from 2 on a team of the run time's default size. Their
// loops are cut into contiguous ranges, one a thread, as the run time's
// static schedule cuts them, and every sum is formed in a fixed order, so a
// thread count (and, for Monte Carlo, a set of seeds) gives one answer.
//
// The routines that take the options read them from genomic_opts() and the
// genomic pedigree and genotype list from genomic_ped() and genomic_geno();
// the diagonal kernels take everything by argument.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"
#include "relationship/a22i_components.h"
#include "relationship/a22matrix.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

using sparsem::sparse_hashm;
using sparsem::sparse_ija;

// ---- The components kept by the genomic library ---------------------------

struct genomic_a22i_components {
    sparse_ija Ai11f;                 // LDL' factor of Ai11, factor's order; row r: d(r), then U(r, c), c > r
    sparse_ija Ai21;                  // ngen rows by nnongen columns (ncols), every element
    sparse_ija Ai22;                  // ngen rows, upper triangle, diagonal first
    std::vector<std::int32_t> iperm;  // [j-1]: factor position of non-genotyped member j; empty when released
    std::vector<double> A22iD;        // [i-1]: diagonal of the A22-inverse; sized by the set-up
};

genomic_a22i_components& genomic_a22i();
// Back to the start (tests, and a new set-up run).
void reset_genomic_a22i();

// ---- Exact diagonals --------------------------------------------------------
// A22iD[i-1] = Ai22(i, i) - ||y||^2 with y = D^(-1/2) U'^-1 e, e row i of
// Ai21 placed in the factor's order: one half solve per animal, from the
// first position e touches (method 1a, exported factor; method 1, the
// factorisation the interface holds, "mninverse" from every thread), or
// blocks of nrhs animals sorted by that position (method 2). A dropped pivot
// (zero in the factor) gives 0 for its equation. Methods 1a and 1 return 0,
// or the first animal i whose Ai22(i, i) is not a number (A22iD then holds
// nothing usable); method 2 does not look.

[[nodiscard]] std::int32_t CALCULATEA22IDIAGONALSEXACT1A(std::span<double> A22iD, const sparse_ija& Ai11f,
                                                         const sparse_ija& Ai21, const sparse_ija& Ai22,
                                                         std::span<const std::int32_t> iperm, std::int32_t threads);
// Ai11: the matrix whose factorisation the interface holds (factorised
// here first when it holds none). The compact package cannot take products
// from several threads at once: with it the loop runs on one thread.
[[nodiscard]] std::int32_t CALCULATEA22IDIAGONALSEXACT1(std::span<double> A22iD, sparse_ija& Ai11,
                                                        const sparse_ija& Ai21, const sparse_ija& Ai22,
                                                        std::span<const std::int32_t> iperm, std::int32_t threads);
// nrhs below 1 is taken as 1.
void CALCULATEA22IDIAGONALSEXACT2(std::span<double> A22iD, const sparse_ija& Ai11f, const sparse_ija& Ai21,
                                  const sparse_ija& Ai22, std::span<const std::int32_t> iperm, std::int32_t nrhs,
                                  std::int32_t threads);

// ---- Monte Carlo diagonals ----------------------------------------------------
// A22iD[i-1] = (1/rounds) sum over probe vectors p of p(i) (A22-inverse p)(i),
// p of signs +1/-1. Thread t draws its probes from its own generator,
// started at montecarlo_start_state(seeds, t), in the order of its range of
// rounds (method 4, one probe a product) or blocks of nrhs probes (method 5,
// one sparse product of a block); the threads' sums are added in thread
// order. msg >= 1 prints the seeds. Both return 0, or 1 when rounds < 1
// (nothing done).

// x = s2, y = s3, z = s4, w = thread + 1 (the first seed takes no part).
a22matrix::xorshift128_state montecarlo_start_state(const std::array<std::int32_t, 4>& seeds, std::int32_t thread);
[[nodiscard]] std::int32_t CALCULATEA22IDIAGONALSMONTECARLO1A(std::span<double> A22iD, const sparse_ija& Ai11f,
                                                              const sparse_ija& Ai21, const sparse_ija& Ai22,
                                                              std::span<const std::int32_t> iperm, std::int32_t rounds,
                                                              std::int32_t threads,
                                                              const std::array<std::int32_t, 4>& seeds,
                                                              std::int32_t msg = 0);
[[nodiscard]] std::int32_t CALCULATEA22IDIAGONALSMONTECARLO2(std::span<double> A22iD, const sparse_ija& Ai11f,
                                                             const sparse_ija& Ai21, const sparse_ija& Ai22,
                                                             std::span<const std::int32_t> iperm, std::int32_t rounds,
                                                             std::int32_t nrhs, std::int32_t threads,
                                                             const std::array<std::int32_t, 4>& seeds,
                                                             std::int32_t msg = 0);

// ---- Choice of the method -------------------------------------------------------
// The method of option whichA22iDiag: 2 exact in blocks, 4 and 5 Monte Carlo
// (with the seeds of seedA22iDiag and the level of msg), anything else exact
// one animal at a time (method 1 on the supernodal engine, else 1a). Prints
// the method's line first; stops on a Monte Carlo round count below 1 and on
// an Ai22 diagonal that is not a number.
void compute_a22i_diagonals(std::span<double> A22iD, sparse_ija& Ai11, const sparse_ija& Ai21, const sparse_ija& Ai22,
                            const sparse_ija& Ai11f, std::span<const std::int32_t> iperm, std::int32_t threads,
                            std::int32_t rounds, std::int32_t nrhs);

// ---- Components from the genomic pedigree -----------------------------------------
// whichA22 chooses the pedigree: 1 and 2 the whole genomic pedigree, 3 the
// genotyped animals and their ancestors, 4 the same with the parents above
// pedigree loops cut. Builds Ai11, Ai21, Ai22 (the caller's), factorises
// Ai11 and keeps its factor and iperm in genomic_a22i(); fills A22iD when
// given (compute_a22i_diagonals with the options' thread value, round and
// right-hand-side counts). Options: ReadExternalInbreeding,
// saveRedped ("redped.ped"), debug_noA22directinv (comparisons with A22i,
// the dense A22-inverse, when given). On return Ai11 is empty, the
// interface holds no factorisation and the genomic pedigree's F is zero.
void make_a22i_components(std::int32_t whichA22, sparse_ija& Ai11, sparse_ija& Ai22, sparse_ija& Ai21,
                          std::optional<std::span<double>> A22iD = std::nullopt,
                          const sparsem::densem* A22i = nullptr);
// Henderson's rules for members 1..m of ped (own code, sire, dam; a code
// outside 1..m is an unknown parent; F from ped.F) into H11 (non-genotyped
// pairs), H21 (genotyped row, non-genotyped column) and H22 (genotyped
// pairs), at the genotyped-first numbers perm[code] (n + 1 entries, [0]
// unused). The hash matrices are upper-stored, of orders n, n and ngen.
void fill_ainverse_blocks(const a22matrix::redped& ped, std::int32_t m, std::int32_t ngen,
                          std::span<const std::int32_t> perm, sparse_hashm& H11, sparse_hashm& H21,
                          sparse_hashm& H22);
// Rows 1..nrows, columns 1..ncols of A as a dense table in (100F12.5), a
// symmetric matrix by its stored upper triangle.
void print_ija_dense(const sparse_ija& A, std::int32_t nrows, std::int32_t ncols);
// The genomic pedigree's F: 0..nanim, every entry `value` but F(0) = 0.
void reset_pedigree_inbreeding(double value);

// ---- Components from a sub-pedigree ------------------------------------------------
// The components of sp with its groups or metafounders (gammainv: the inverse
// of Gamma or Sigma; mf absent or true: metafounders) built by
// compute_a22_inverse_components; Ai11, Ai22, Ai21 into the caller's
// matrices, the factor and iperm into genomic_a22i(); with A22iD the Monte
// Carlo diagonal of compute_a22inverse_diag (options nMCrounds,
// seedA22iDiag, threads_A22iDiag).
void get_a22i_components(const pedigreesub::subp& sp, pedigreesub::gamma_ref gammainv, sparse_ija& Ai11,
                         sparse_ija& Ai22, sparse_ija& Ai21, std::optional<std::span<double>> A22iD = std::nullopt,
                         std::optional<bool> mf = std::nullopt);

// ---- The A22icomponents file (unit 456) ---------------------------------------------
// Layout "A22ISP": tag, omega, the groups Ai11f, Ai21, Ai22 (tag, n ncols
// nnz, ia, ja, a), then iperm (genomic_a22i().iperm) and A22iD (tag, count,
// values). binary: record-framed; otherwise text, one item a line (tags A6,
// reals F20.12, integers I10, headers 3I10).

// The text form refuses, before opening, a value F20.12 cannot hold.
void save_a22icomponents(const sparse_ija& Ai11f, const sparse_ija& Ai21, const sparse_ija& Ai22,
                         std::span<const double> A22iD, std::string_view file, bool binary, double omega);
// Also reads the older layout "Sparse" (no omega). Replaces the matrices and
// genomic_a22i().iperm, fills the first entries of A22iD; notes an omega
// already applied. With check (absent: true) the sizes must fit the current
// nGen and nNonGen; a file made from a reduced pedigree sets nNonGen to its
// own count. Every count, record length and index is checked before use.
void read_a22icomponents(sparse_ija& Ai11f, sparse_ija& Ai21, sparse_ija& Ai22, std::span<double> A22iD,
                         std::string_view file, bool binary, double omega, std::optional<bool> check = std::nullopt);

// ---- Dense matrices in and out (unit 456) ------------------------------------------
// The dense full-storage binary file: record 1 the header (tag character(10),
// rows, size, five reals, five integers), record 2 the rows x size values by
// columns. Stops on a missing file, an unreadable header or values ("Wrong
// file format"), a tag or size other than expected or a negative row count
// ("Wrong file or format"). msg >= 1 prints the header.
void read_dense_full_binary(dense::matrix<double>& M, std::string_view file, std::int32_t expected_size,
                            std::string_view expected_header);
// Triples (i, j, value), text lines or framed records (binary): a matrix of
// the largest i rows and nGen columns, zero where nothing is listed, the
// later of two triples for one element kept. Stops on a missing file, no
// triple, an unreadable triple after the first pass's end or an index
// outside the matrix ("Wrong file format").
void read_ijv_matrix(dense::matrix<double>& M, std::string_view file, bool binary = false);
// A B by DGEMM; stops when the columns of A are not the rows of B.
dense::matrix<double> dense_matmul(dense::matrix_ref<const double> A, dense::matrix_ref<const double> B);

}  // namespace tallix::genomic
