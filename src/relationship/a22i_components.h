// The A22-inverse without inverting A22: the sparse A-inverse of the
// sub-pedigree of the genotyped animals by Henderson's rules (with unknown
// parent groups or metafounders), split into the blocks Ai11 (non-genotyped
// members, then group codes), Ai21 and Ai22 (genotyped animals), with Ai11
// factorised once (Stranden and Mantysaari 2014):
//
//     A22-inverse = Ai22 - Ai21 Ai11^-1 Ai21'
//
// Here also the products with that operator, the A22icomponents file that
// carries the components between runs, and the diagonal of the A22-inverse
// estimated by random sign vectors (Hutchinson 1990) with xorshift128
// generators (Marsaglia 2003).
//
// Numbering: positions 1..ngen of the sub-pedigree A-inverse are the
// genotyped animals in list order (block 2), then the other members parents
// first and the group codes (block 1): the `ped2gen` map of the `subp`.
// Vectors are 0-based arrays of the 1-based rows; dense matrices column-major.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"
#include "sparse/sparsem.h"

namespace tallix::a22matrix {

// ---- Components of the A22-inverse ------------------------------------------

struct a22ic {
    std::int32_t ngen = 0;     // genotyped animals: rows of Ai22 and Ai21
    std::int32_t nnongen = 0;  // non-genotyped members of the sub-pedigree
    std::int32_t nupg = 0;     // group or metafounder codes in block 1
    bool mf = false;           // metafounders in use
    double omega = 1.0;        // weight already applied by scale_a22ic
    sparsem::sparse_ija Ai11f; // LDL' factor of Ai11 in elimination order (row: D, then U)
    sparsem::sparse_ija Ai11;  // block 1, nnongen + nupg rows, upper triangle
    sparsem::sparse_ija Ai22;  // block 2, ngen rows, upper triangle
    sparsem::sparse_ija Ai21;  // ngen rows by nnongen + nupg columns, every element
    std::vector<std::int32_t> iperm;  // [r-1]: place of block-1 row r in the elimination order
    std::vector<double> A22iD;        // [k-1]: diagonal element k of the A22-inverse (sampled)
    double logdetAinv = 0.0;          // log-determinant of the sub-pedigree A-inverse
    double logdetAi11 = 0.0;          // log-determinant of Ai11
};

// Builds the sub-pedigree of the genotyped animals ids (pedigree numbers;
// ped entries 0..nped, group codes above nped) with inbreeding F (F[0..nped],
// F[nped+j] for group j) and the components from it. mf: metafounders
// related by gammainv's inverse; remove_upg: group parents count as unknown.
void get_a22_inverse_components(std::span<const std::int32_t> ids, pedigreesub::pedigree_ref ped,
                                std::span<const double> F, a22ic& ic, std::optional<bool> mf = std::nullopt,
                                pedigreesub::gamma_ref gammainv = {}, bool remove_upg = false,
                                bool keep_all = false, std::int32_t verbose = 0);
// The components of a sub-pedigree built by extract_subp. Every listed
// animal must have a member of its own (no repeated or unknown ID).
void compute_a22_inverse_components(const pedigreesub::subp& sp, a22ic& ic, std::optional<bool> mf = std::nullopt,
                                    pedigreesub::gamma_ref gammainv = {}, bool remove_upg = false,
                                    std::int32_t verbose = 0);
// Henderson's rules into three hash matrices (initialised here, upper
// storage): block 1, genotyped, mixed. rped: nsub + 1 entries; ped2gen, rf:
// nsub + nupg + 1 entries. `spare` is not used. gammainv, when given, is
// added on the metafounder block of Ai11h.
void compute_sparse_ainverse(std::int32_t ngen, std::span<const pedigreesub::parents> rped,
                             std::span<const std::int32_t> ped2gen, std::span<const double> rf,
                             sparsem::sparse_hashm& Ai11h, sparsem::sparse_hashm& Ai22h,
                             sparsem::sparse_hashm& Ai21h, double& logdetAinv, double spare,
                             std::optional<bool> mf = std::nullopt, pedigreesub::gamma_ref gammainv = {},
                             bool remove_upg = false, std::int32_t verbose = 0);
// The Henderson step alone into hash matrices the caller has initialised
// (note the order: block 1, mixed, genotyped).
void add_henderson_contributions(std::int32_t ngen, std::span<const pedigreesub::parents> rped,
                                 std::span<const std::int32_t> ped2gen, std::span<const double> rf,
                                 sparsem::sparse_hashm& Ai11h, sparsem::sparse_hashm& Ai21h,
                                 sparsem::sparse_hashm& Ai22h, double& logdetAinv, double spare, bool mf,
                                 bool remove_upg);
// The blocks as compressed rows and the factor of Ai11 through MORVEL90R4;
// iperm arrives with nnongen + nupg entries. The hash matrices are released.
void convert_and_factor_blocks(std::int32_t ngen, std::int32_t nnongen, std::int32_t nupg,
                               sparsem::sparse_hashm& Ai11h, sparsem::sparse_hashm& Ai21h,
                               sparsem::sparse_hashm& Ai22h, sparsem::sparse_ija& Ai11, sparsem::sparse_ija& Ai21,
                               sparsem::sparse_ija& Ai22, sparsem::sparse_ija& Ai11f,
                               std::span<std::int32_t> iperm, double& logdetAi11, std::int32_t verbose = 0);
// Back to the initial state, except the two log-determinants.
void reset_a22ic(a22ic& ic);
// The components then stand for w times the A22-inverse: Ai22 * w,
// Ai21 * sqrt(w), omega * w (w >= 0).
void scale_a22ic(double w, a22ic& ic);

// ---- Products with the A22-inverse ------------------------------------------
// Y = alpha A22-inverse X + beta Y (beta Y formed as written, so a NaN in Y
// stays). X and Y: rows = genotyped animals; the matrix forms spread the
// columns over `threads` threads; the vector forms run on the calling thread.

void A22IC_TIMES_MATRIX(double alpha, const a22ic& ic, dense::matrix_ref<const double> X, double beta,
                        dense::matrix_ref<double> Y, std::int32_t threads = 1);
void A22I_TIMES_MATRIX(double alpha, const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                       const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                       dense::matrix_ref<const double> X, double beta, dense::matrix_ref<double> Y,
                       std::int32_t threads = 1);
void A22IC_TIMES_VECTOR(double alpha, const a22ic& ic, std::span<const double> x, double beta, std::span<double> y);
// `threads` is accepted and not used.
void A22I_TIMES_VECTOR(double alpha, const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                       const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                       std::span<const double> x, double beta, std::span<double> y, std::int32_t threads = 1);
// Y = Y + alpha A22-inverse X.
void ADD_A22IC_TIMES_MATRIX(dense::matrix_ref<double> Y, double alpha, const a22ic& ic,
                            dense::matrix_ref<const double> X, std::int32_t threads = 1);
void ADD_A22I_TIMES_MATRIX(dense::matrix_ref<double> Y, double alpha, const sparsem::sparse_ija& Ai11f,
                           const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                           std::span<const std::int32_t> iperm, dense::matrix_ref<const double> X,
                           std::int32_t threads = 1);
void ADD_A22IC_TIMES_VECTOR(std::span<double> y, double alpha, const a22ic& ic, std::span<const double> x,
                            std::int32_t threads = 1);
void ADD_A22I_TIMES_VECTOR(std::span<double> y, double alpha, const sparsem::sparse_ija& Ai11f,
                           const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                           std::span<const std::int32_t> iperm, std::span<const double> x,
                           std::int32_t threads = 1);

// ---- The A22icomponents file (unit 456) -------------------------------------
// unformatted: record-framed binary; otherwise text with CR LF line ends.

// Layout "A22ISP": every group.
void save_a22ic(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                std::span<const double> A22iD, std::span<const std::int32_t> iperm, std::string_view file,
                bool unformatted, double omega);
// Layout "A22IS2": empty matrix groups left out.
void save_a22ic2(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                 std::span<const double> A22iD, std::span<const std::int32_t> iperm, std::string_view file,
                 bool unformatted, double omega);
void save_a22ic2_record(const a22ic& ic, std::string_view file, bool unformatted = true);
// The matrices are replaced; iperm and A22iD are filled in place and must
// have the stored lengths; omega is left as it is for a "Sparse" file.
void load_a22ic(sparsem::sparse_ija& Ai11f, sparsem::sparse_ija& Ai21, sparsem::sparse_ija& Ai22,
                std::vector<double>& A22iD, std::vector<std::int32_t>& iperm, std::string_view file,
                bool unformatted, double& omega);
// Replaces the record's components; sets ngen and nnongen from Ai22 and Ai11f.
void load_a22ic2(a22ic& ic, std::string_view file, bool unformatted = true, std::int32_t verbosity = 0);

// ---- Diagonal of the A22-inverse by sampling ---------------------------------

// The four words x, y, z, w of one xorshift128 state (unsigned arithmetic).
using xorshift128_state = std::array<std::uint32_t, 4>;

// One step of xorshift128 (shifts 11, 8, 19); returns the new w.
std::uint32_t xorshift128_next(xorshift128_state& s);
// v[0..n-1] = signs, 31 a generator step from the next step on: entry
// 31g + k takes bit k of step g (set: -1, clear: +1; bit 31 is not used).
void rademacher_signs(std::int32_t n, std::span<double> v, xorshift128_state& s);
// One discarded step, then rademacher_signs.
void rademacher_vector(std::int32_t n, std::span<double> v, xorshift128_state& s);
// Rows 0..n-1 of every column of V, one discarded step at the start only.
void rademacher_matrix(std::int32_t n, dense::matrix_ref<double> V, xorshift128_state& s);
// 123456789, 362436069, 521288629, 88675123.
std::array<std::int32_t, 4> a22_default_seeds();
// The state of thread t: word k = |s_k + t + k| in 32 bits, raised to k when smaller.
xorshift128_state a22_thread_state(const std::array<std::int32_t, 4>& seeds, std::int32_t thread);

// D[k-1] estimates diagonal element k of the A22-inverse from `samples` sign
// vectors, each thread with its own stream and its own contiguous block of
// samples; the threads' sums are added in thread order. An empty block 1
// gives the diagonal of Ai22 exactly.
void COMPUTE_A22INVERSE_DIAG_SAMPLING_1A(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                                         const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                                         std::int32_t samples, std::span<double> D,
                                         std::optional<std::array<std::int32_t, 4>> seeds = std::nullopt,
                                         std::int32_t threads = 1, std::int32_t verbosity = 0);
// Fills ic.A22iD; a NaN after several threads repeats the estimate on one.
void compute_a22inverse_diag(a22ic& ic, std::int32_t samples,
                             std::optional<std::array<std::int32_t, 4>> seeds = std::nullopt,
                             std::int32_t threads = 1, std::int32_t verbosity = 0);

}  // namespace tallix::a22matrix
