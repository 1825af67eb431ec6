// QC_RELATIONSHIP: the heritability of gene content. For every marker the
// animal model y = 1 mu + Z u + e, u ~ N(0, A s2a), e ~ N(0, I s2e), is fitted
// at one variance ratio lambda = s2e / s2a: y is the gene content of the
// genotyped animals at the marker, A the numerator relationship matrix with
// inbreeding of the genotyped animals and all their ancestors. The
// coefficient matrix does not depend on the marker: it is built (Henderson's
// rules for A-inverse), ordered and factorised once through MORVEL90R4, and
// exported; each marker then costs one forward and one backward substitution
// with the exported factor.
//
// Equation 1 is the mean, equation k + 1 sub-pedigree animal k. Genotypes:
// 0, 1, 2 copies of the counted allele, 5 missing (real gene content too in
// "real64"). Logical flags are 32-bit words, true when their lowest bit is
// set: a true marker flag leaves that marker's outputs as they were, a true
// animal flag keeps the animal out of a marker's sums (not out of the
// coefficient matrix). The ID list gives each genotyped animal's pedigree
// entry; 0, a negative entry or one above the pedigree's entries is an
// animal outside the pedigree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"
#include "sparse/sparsem.h"

namespace tallix::qc_relationship {

// The genotype storages of the fit; the first present of real64, int8,
// pack32 is used. Orientation 'N': one row per animal, one column per marker
// (real64, int8); 'T': one row per marker (real64, int8) or one column of
// words per animal (pack32).
struct h2gc_genotypes {
    std::optional<dense::matrix_ref<const double>> real64;
    std::optional<dense::matrix_ref<const std::int8_t>> int8;
    std::optional<dense::matrix_ref<const std::uint32_t>> pack32;
    char orientation = 'N';
};

// The fit of every marker: log_det the natural logarithm of det C (over its
// non-zero pivots), nsub the animals with an equation, and per unflagged
// marker the mean, the residual variance and the genetic variance
// (residual / lambda). pedigree: entries 0..n, sire and dam entries.
// threads >= 2 runs the marker loop on the run time's team. Status: the
// inbreeding computation's failure code when it failed, else 0, or -1 when
// the kernel refuses the orientation; with no genotypes only log_det and
// nsub are computed. The factorisation interface is left empty.
void qc_h2gc(pedigreesub::pedigree_ref pedigree, std::span<const std::int32_t> marker_flags,
             std::span<const std::int32_t> animal_flags, std::span<const std::int32_t> ids, double lambda,
             double& log_det, std::span<double> mean, std::span<double> residual, std::span<double> genetic,
             std::int32_t& status, std::int32_t& nsub, const h2gc_genotypes& genotypes = {}, std::int32_t threads = 1);

// The sub-pedigree of the listed animals and their ancestors (group parents
// unknown) with its inbreeding; status 0 or the inbreeding's failure code.
void qc_h2gc_subpedigree(std::span<const std::int32_t> ids, pedigreesub::pedigree_ref pedigree,
                         pedigreesub::subp& sub, std::int32_t& status);
// Adds the mixed-model equations of the listed animals to H (order at least
// nsub + 1, initialised by the caller): the mean and incidence terms, and
// for lambda != 0 the pedigree terms.
void qc_h2gc_equations(std::span<const std::int32_t> ids, const pedigreesub::subp& sub, double lambda,
                       sparsem::sparse_hashm& H);
// Adds lambda A-inverse of the pedigree rped (animal k on equation offset + k,
// inbreeding rf by number) by Henderson's rules. A parent below 1 is
// unknown; one above the animals is unknown when drop_groups, else a group
// with an equation of its own (offset + its number) that receives its terms.
void qc_h2gc_ainverse(std::span<const pedigreesub::parents> rped, std::span<const double> rf, double lambda,
                      std::int32_t offset, bool drop_groups, sparsem::sparse_hashm& H);

// The per-marker part: mean, residual and genetic variance of every
// unflagged marker with the exported factor (order nsub + 1) and invperm
// (equation -> position in the factor's order). iperm: pedigree entry ->
// sub-pedigree number (0 outside). Status 0, or -1 for a refused orientation
// (real64 and int8: N, n, T, t; packed: T, t) with nothing written.
void QC_H2GC_KERNEL_REAL64(dense::matrix_ref<const double> genotypes, char orientation, double lambda,
                           std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                           std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                           const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                           std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                           std::int32_t& status, std::int32_t threads = 1);
void QC_H2GC_KERNEL_INT8(dense::matrix_ref<const std::int8_t> genotypes, char orientation, double lambda,
                         std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                         std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                         const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                         std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                         std::int32_t& status, std::int32_t threads = 1);
void QC_H2GC_KERNEL_32(dense::matrix_ref<const std::uint32_t> genotypes, char orientation, double lambda,
                       std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                       std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                       const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                       std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                       std::int32_t& status, std::int32_t threads = 1);
void QC_H2GC_KERNEL_64(dense::matrix_ref<const std::uint64_t> genotypes, char orientation, double lambda,
                       std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                       std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                       const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                       std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                       std::int32_t& status, std::int32_t threads = 1);

// One marker's steps on its genotypes g (one per animal of the ID list):
// the mean over the unflagged animals with a value (0 when none); the
// right-hand side r (order nsub + 1, zeroed first; missing values as the
// mean); the residual variance from the solution.
double qc_h2gc_mean_real64(std::span<const double> g, std::span<const std::int32_t> ids,
                           std::span<const std::int32_t> animal_flags);
double qc_h2gc_mean_int8(std::span<const std::int8_t> g, std::span<const std::int32_t> ids,
                         std::span<const std::int32_t> animal_flags);
void qc_h2gc_rhs_real64(std::span<const double> g, std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                        std::span<const std::int32_t> animal_flags, double mean, std::span<double> r);
void qc_h2gc_rhs_int8(std::span<const std::int8_t> g, std::span<const std::int32_t> ids,
                      std::span<const std::int32_t> iperm, std::span<const std::int32_t> animal_flags, double mean,
                      std::span<double> r);
double qc_h2gc_residual_real64(std::span<const double> g, std::span<const std::int32_t> ids,
                               std::span<const std::int32_t> iperm, std::span<const std::int32_t> animal_flags,
                               double mean, std::span<const double> solution);
double qc_h2gc_residual_int8(std::span<const std::int8_t> g, std::span<const std::int32_t> ids,
                             std::span<const std::int32_t> iperm, std::span<const std::int32_t> animal_flags,
                             double mean, std::span<const double> solution);

}  // namespace tallix::qc_relationship
