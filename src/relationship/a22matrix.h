// Relationship matrices A and A22: the reduced pedigree of the genotyped
// animals and its inbreeding, products of A with vectors by Colleau's
// method (Colleau 2002), A itself, dense A22 by every method (with
// self-fertilisation, with metafounders or unknown parent groups), and the
// dense Q2 matrices of group contributions.
//
// Numbering (docs/relationship.md says more):
// - Animals, members and codes are 1-based as the pedigree files give them.
//   Arrays indexed by a code hold entry 0 (entry i is code i; F[0] stands for
//   an unknown parent). Lists (the genotype list `genId`, a `redped`'s
//   `genid`, a builder's `list`) are plain arrays, entry k-1 holding the
//   k-th animal.
// - Dense matrices are column-major; a matrix_ref is 0-based, element
//   (i-1, j-1) belongs to the i-th and j-th listed animal.
// - The builders read the genomic library's state (genomic_state/genomic.h): the
//   pedigree `genomic_ped()`, the genotype list `genomic_geno()` and the
//   options `genomic_opts()` (`msg`, `which` of `A22`, `force_extract_pedigree`,
//   `ReadExternalInbreeding`, `external_inbreeding_file`).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/metafounders.h"
#include "pedigree/pedigreesub.h"
#include "sparse/sparsem.h"
#include "utilities/stopwatch.h"

namespace tallix::a22matrix {

// ---- The reduced pedigree --------------------------------------------------

// The genotyped animals and all their ancestors, renumbered 1..n with every
// parent before its progeny.
struct redped {
    std::int32_t n = 0;
    // ped(i, j), i = 1..n, j = 1..4: the member's own code, its sire, its dam
    // (0 unknown), 0. Stored column by column, each column n + 1 entries
    // ([0] unused).
    std::vector<std::int32_t> ped_cols;
    std::vector<std::int32_t> oldid;   // [i]: code of member i in the module pedigree ([0] unused)
    std::vector<std::int32_t> genid;   // [k-1]: member code of the k-th genotyped animal
    std::vector<double> F;             // [0..n]: inbreeding, F[0] for an unknown parent
    std::vector<double> D_Self;        // [i]: Mendelian sampling variance under selfing ([0] unused)

    std::int32_t& ped(std::int64_t i, int j) { return ped_cols[static_cast<std::size_t>((j - 1) * (n + std::int64_t{1}) + i)]; }
    std::int32_t ped(std::int64_t i, int j) const { return ped_cols[static_cast<std::size_t>((j - 1) * (n + std::int64_t{1}) + i)]; }
    // Column j (1..4) with n + 1 entries, [0] unused.
    std::span<std::int32_t> ped_column(int j) {
        return std::span<std::int32_t>(ped_cols).subspan(static_cast<std::size_t>((j - 1) * (n + std::int64_t{1})),
                                                         static_cast<std::size_t>(n + 1));
    }
    std::span<const std::int32_t> ped_column(int j) const {
        return std::span<const std::int32_t>(ped_cols).subspan(
            static_cast<std::size_t>((j - 1) * (n + std::int64_t{1})), static_cast<std::size_t>(n + 1));
    }
};

// Pedigree order: members keep the order of the module pedigree, which must
// list parents first ("error parent not renumber" otherwise). A pedigree
// loop above a genotyped animal stops with the failure lines.
void extract_redped(redped& rp);
// Parents first, whatever the module order; a genotyped animal whose
// ancestry holds a pedigree loop stops the run with the failure lines.
void extract_genotyped_ancestors(redped& rp);
// extract_genotyped_ancestors; with the option force_extract_pedigree the
// parents of every genotyped animal above a loop are cut first (the module
// pedigree is restored afterwards).
void extract_redped_force(redped& rp);
// perm[k] (k = 1..N, [0] unused) = module code of the animal numbered k in
// a parents-first order of the whole module pedigree; perm holds N + 1 entries.
void RenumParenFirst(std::span<std::int32_t> perm);
// Completeness of each animal's ancestry up to maxgen generations: the
// mean over generations of (ancestors found) / 2^g. sire, dam, result: N + 1
// entries ([0] unused).
void pedigree_completeness(std::int32_t N, std::span<const std::int32_t> sire, std::span<const std::int32_t> dam,
                           std::int32_t maxgen, std::span<double> result);
// perm[i] (i = 1..n, [0] unused): k for the k-th genotyped member, then
// ngen + 1, ngen + 2, ... for the other members in member order.
void make_genotyped_first_perm(std::span<const std::int32_t> genid, std::int32_t n, std::int32_t ngen,
                               std::span<std::int32_t> perm);
// Writes "redped.ped" (one line per member, unit 456).
void save_redped(const redped& rp);

// ---- Inbreeding for the builders ------------------------------------------

// Meuwissen and Luo (1992) on a parents-first pedigree given as sire and dam
// vectors (n + 1 entries each, [0] unused), rewritten larger code first;
// result in the module inbreeding vector (genomic_ped().F, n + 1 entries).
void genomic_inbreeding_ml(std::span<std::int32_t> sire, std::span<std::int32_t> dam);
// The same on columns 2 and 3 of the reduced pedigree, result in its F.
void compute_redped_inbreeding(redped& rp);
// Inbreeding of the members read from a text file ("kestr.inb": identifier,
// coefficient, module code; other names: module code, coefficient).
void read_redped_inbreeding(redped& rp, std::string_view file_name);
// Inbreeding of the whole module pedigree in module codes (F: N + 1 entries).
void compute_ped_inbreeding(std::span<double> F);
// Additive relationship of module animals a and b by the tabular recursion,
// memoising inbreeding in the module F (-1.0 = not yet known).
double CFFA(std::int32_t a, std::int32_t b);
double inbreeding_cffa_one(std::int32_t a);
void compute_inbreeding_cffa();

// ---- Products with A and the A matrix -------------------------------------

// y = A x by Colleau's method for blocks of vectors: block k = 0..nblocks-1
// starts after list[first - 1 + k] animal slots, each slot holding `width`
// values, so value l of animal a sits at 1-based position
// width * (list[first - 1 + k] + a - 1) + l of x and y. Only those
// positions of y are written. The pedigree and F come from rp when given,
// else from the module; msg, when given, becomes the module message level.
void NRM_times_w8(std::span<double> y, std::span<const double> x, std::int32_t first,
                  std::span<const std::int32_t> list, std::int32_t nblocks, std::int32_t width,
                  std::optional<std::int32_t> msg = std::nullopt, const redped* rp = nullptr);
// The same with the Mendelian sampling variances D_Self of rp.
void NRM_times_w8_self(std::span<double> y, std::span<const double> x, std::int32_t first,
                       std::span<const std::int32_t> list, std::int32_t nblocks, std::int32_t width,
                       std::optional<std::int32_t> msg, const redped& rp);
// A of the whole module pedigree: by Colleau products, by the tabular
// method, and by the tabular method in hash storage ("f" only).
void NRM_DENSEM_COLLEAU(sparsem::densem& A);
void NRM_DENSEM(sparsem::densem& A);
void NRM_SPARSE_HASHM(sparsem::sparse_hashm& A, std::string_view storage = "f");

// ---- Dense A22 --------------------------------------------------------------

// A22 of the genotyped animals by method whichA22: 1 recursive, 2 Colleau on
// the module pedigree, 3 and 4 parallel Colleau on the reduced pedigree
// (extracted by pedigree order or parents first); other values do nothing.
void create_a22_by_method(sparsem::densem& A22, std::int32_t whichA22);
void CREATEA22COLLEAU2(sparsem::densem& A22);
void CREATEA22COLLEAU(sparsem::densem& A22);
void CREATEA22RECURSIVE(sparsem::densem& A22);
// A22 with self-fertilisation: Mendelian sampling variances from column 4
// of the renumbered pedigree file open on unit.
void CREATEA22COLLEAU2_SELF(sparsem::densem& A22, int unit);
// D_Self[i] = 1000 / c for each member from the records (code, -, -, c).
void read_d_self_coefficients(redped& rp, int unit);

// Dense A22 of the listed animals (list[k-1] = pedigree code of the k-th, 1..n
// or with metafounders 1..n+nmf), one Colleau product per column, the
// columns spread over `threads` threads. A22 holds at least ngen x ngen.
void COMPUTE_DENSE_A22_STANDARD(std::int32_t ngen, std::span<const std::int32_t> list, pedigreesub::pedigree_ref ped,
                                std::span<const double> F, dense::matrix_ref<double> A22, std::int32_t threads = 1);
void COMPUTE_DENSE_A22_MF(std::int32_t ngen, std::span<const std::int32_t> list, pedigreesub::pedigree_ref ped,
                          std::span<const double> F, pedigreesub::gamma_ref Gamma, dense::matrix_ref<double> A22,
                          std::int32_t threads = 1);

// ---- A22 with metafounders or unknown parent groups ---------------------------

// Reads nped records (animal, sire, dam, ...) from the pedigree file open on
// unit (rewound first) and builds sp, the sub-pedigree of the listed animals
// ids (the genotype list) with the group codes nped+1..nped+nextra after
// its members and the inbreeding copied from F (codes 0..nped+nextra); with
// keep_all every other animal follows them. The largest code must name a
// group: nped < largest <= nped + rows of Gamma (no Gamma: no group
// allowed). sp does not keep a view of the records (sp.ped is empty).
void read_ped_subp_mf(int unit, std::int32_t nped, std::span<const std::int32_t> ids, std::span<const double> F,
                      pedigreesub::subp& sp, pedigreesub::gamma_ref Gamma = {}, bool keep_all = false);
void read_ped_subp_a22star(int unit, std::int32_t nped, std::span<const std::int32_t> ids, std::span<const double> F,
                           pedigreesub::subp& sp, pedigreesub::gamma_ref Gamma = {}, bool keep_all = false);
// A22 of the listed animals of sp with metafounders related by mf's gamma,
// its columns spread over a default team of threads.
void CREATEA22MF(const metafounders::metafounders_info& mf, const pedigreesub::subp& sp, sparsem::densem& A22);

// ---- Dense Q2 ------------------------------------------------------------------

// Q(i, g): the share of animal i's genes from group g (codes n+1..n+G).
// FULL: row k for the k-th listed code, G = columns of Q2, walking every
// path up the pedigree; ORDERED: row i for animal i in one parents-first
// pass (the list is not used); SUBP: the pass over a subp, G = nextra.
void COMPUTE_DENSE_Q2_FULL(pedigreesub::pedigree_ref ped, std::span<const std::int32_t> list,
                           dense::matrix_ref<double> Q2, std::int32_t threads = 1, std::int32_t verbosity = 0);
void COMPUTE_DENSE_Q2_ORDERED(pedigreesub::pedigree_ref ped, std::span<const std::int32_t> list,
                              dense::matrix_ref<double> Q);
void COMPUTE_DENSE_Q2_SUBP(const pedigreesub::subp& sp, dense::matrix_ref<double> Q2, std::int32_t verbosity = 0);
// Adds v / 2^g to w[c - n - 1] for every path of g generations from parent
// code p up to a group code c (w: one entry per group).
void add_group_contributions(std::int32_t p, pedigreesub::pedigree_ref ped, std::int32_t n, double v,
                             std::span<double> w);

// ---- Module services ----------------------------------------------------------

// The module's stopwatch: "sta..."/"beg..." restart it, other labels give
// the seconds since the last restart.
void a22_stopwatch(std::string_view label, double* elapsed = nullptr);
// Prints a compressed-row matrix as a dense table (a square one stored by
// its upper triangle in full).
void print_ija_dense(const sparsem::sparse_ija& A, std::optional<std::string_view> title = std::nullopt);
// Stops naming the file when it does not exist.
void check_file_exist(std::string_view name);
double vector_mean(std::span<const double> v);
float get_cpu_time();
// Tests: the module stopwatch back to never started, reading `clock`.
void reset_a22matrix_state(utilities::named_stopwatch::clock_fn clock = nullptr);

}  // namespace tallix::a22matrix
