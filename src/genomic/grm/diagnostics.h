// Factors and diagnostics of the genomic relationship matrix: the T factor
// of single-step evaluations with T, the M matrix for the diagonal of H, the
// spectra of Z and of a relationship matrix, the frequency histogram, the
// search for duplicate samples and the principal components of G, with their
// files and gnuplot scripts. Module state is read from genomic.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "genomic_state/genomic.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// T (nSNP x nGen) such that inverse(alpha Z'Z + gamma I) = I/gamma - T'T
// (gamma non-zero) or inverse(alpha Z'Z + beta A22) = A22-inverse/beta - T'T
// (beta non-zero), from the SNP-major Z of the genotype record. The
// A22-inverse is the module's dense A22i, or its sparse components with
// noA22directinv. Stops on a negative alpha or on a W that is not positive
// definite. Any earlier T is released first; with both weights zero T stays
// empty.
void CREATET(dense::matrix<double>& T);

// M = A22i (G - A22) A22i into the module's M when the M_mat record says
// make (GmA22 is released), or read from its file when it says read.
void create_m_mat();

// Eigenvalues of the marker cross-product (the file "snp_eigen" and the
// summary of the largest eigenvalues); snp_major: Z is markers x animals.
void snp_eigen_zz(dense::matrix_ref<const double> Z, bool snp_major = false);
// Singular values of Z (the file "snp_svd" and the summary); Z is destroyed
// and, by snp_svd_mode, restored from memory (1), from a scratch file (2), or
// the run stops with status 1 (0).
void snp_svd_z(dense::matrix_ref<double> Z);

// Every eigenvalue of a dense symmetric matrix into "<name>_eigenvalues",
// with counts, extremes and the numbers of eigenvalues that reach 90, 95 and
// 99 % of the non-negative sum.
void matrix_eigenvalues(const sparsem::densem& A, const matrix_spec& spec);

// Frequency table of the values (every stride-th element) on standard
// output; with plot the rows in "histout", the script "f1" and gnuplot
// started on it. A number of classes of 1 or more is kept for later calls.
// The minimum is used only together with the maximum.
void print_histogram(std::span<const double> values, std::string_view title, bool plot,
                     std::optional<std::int32_t> classes = std::nullopt,
                     std::optional<std::int32_t> minimum = std::nullopt,
                     std::optional<std::int32_t> maximum = std::nullopt,
                     std::optional<std::int32_t> width = std::nullopt, std::int64_t stride = 1);
// The kept number of classes back to 20 (tests).
void reset_print_histogram();

// Pairs of kept samples whose genomic correlation is above
// threshold_duplicate_samples, on standard output.
void detect_similar_samples(const sparsem::densem& G);

// The six largest eigenvalues of G and the first two principal components in
// "pc1vspc2" (or by category of extra_info_pca in "pc1vspc2t" and
// "pc1vspc2t_all") with their gnuplot scripts; plot starts gnuplot.
void calculate_pca(const sparsem::densem& G, bool plot);

}  // namespace tallix::genomic
