// The genomic relationship matrix G and its diagnostics against A22: G by
// every method and scaling (dense, or in APY blocks), its tuning to the
// averages of A22, the off-diagonal agreement of G and A22, the inbreeding
// correlation and the mean squared difference of G and A22, the diagonal
// checks of G and of the inverses, and the check of an inverse.
//
// The routines work on the genomic module state (genomic.h): Z and the
// genotype list, animal_exclusion, the pedigree, the options (tuning
// coefficients included) and scaleG. The matrices to work on come by
// argument, as densem of order nGen in genotype-list order, column-major.
// Fatal faults print their lines and stop; the diagnostics that find two
// matrices of different orders print one line and return.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "apy/apysub.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// ---------------------------------------------------------------------------
// Construction (VanRaden 2008; the UAR diagonal of Yang et al. 2010; the
// scale of Gianola et al. 2009).
// ---------------------------------------------------------------------------

// G (order nGen, zeroed here) from Z as the quality control left it (centred,
// standardised for methods 2 and 3, weighted with "weightedG"), in the layout
// of the options:
//   whichG 1..3: ZZ' (one symmetric rank-k update and a mirror, Z in place);
//   whichG 4: Σ_k Z(i,k) inv2pq(k) Z(j,k), through panels of scaled columns;
//   whichG 5: the Gaussian kernel of the Euclidean distances ("bandwidth",
//   "whichEDM").
// Then the scaling "whichScale": 1 by sqrt(animDenom(i) animDenom(j)),
// 2 by the mean diagonal, 3 by the Gianola scale, 4 none; a scale of 2 or 3
// that is zero or not finite stops before dividing. Method 3 then takes the
// UAR diagonal. scaleG is recorded in the module state and in "sum2pq".
// `prepared` holds the frequencies and vectors of the centring: freq_center,
// freq_scale, locus_variances (inv2pq) and animal_denominators.
void create_g(sparsem::densem& G, std::int32_t whichG, const precreateg_context& prepared);

// The Gianola et al. (2009) scale of G for the allele frequencies p (m of
// them): m times the expected diagonal under a beta distribution of the
// frequencies with their mean and variance; the terms print at "msg" > 10.
double compute_g_scale(std::span<const double> p);

// The APY blocks of G (method 1 only: ZZ'/sum2pq) in the record, built from
// its packed genotypes, weighted with "weightedG"; scaleG = the mean of the
// per-animal denominators, also written to "sum2pq".
void create_g_apy(apysub::apy& a, std::int32_t whichG);

// ---------------------------------------------------------------------------
// Tuning of G to A22: G ← a + b G with coefficients from the means of the
// diagonal, the off-diagonal and all elements of both matrices.
//   1: mean diagonal 1, mean off-diagonal 0;  2: the means of A22;
//   3: the mean of all elements of A22;       4: as 3 by (1 - a/2) G + a;
//   9: "tunedG_a" and "tunedG_b" as given.
// Any other method stops with "wrong option" and leaves G as it was; a or b
// not finite (fewer than two animals, equal means of the diagonal and off-
// diagonal) stops after the report, G unchanged. tunedG_a and tunedG_b hold
// the coefficients used.
// ---------------------------------------------------------------------------

// Positions (1-based, ascending) of the genotyped animals the tuning uses:
// method 1 all, 2 those with a known parent, 3 those with both parents
// known, any other none.
std::vector<std::int32_t> selectIndividualA22(std::int32_t method);

// The dense G tuned to A22 over the animals of "select_ind_tunedG".
void tune_g(sparsem::densem& G, const sparsem::densem& A22, std::int32_t method);

// The APY blocks tuned from the statistics held in the record; the block
// means of G are computed here, the sum of all elements of G is kept in step
// when G is tuned after the blend ("tunedG_first" off).
void tune_g_apy(apysub::apy& a, std::int32_t method);

// ---------------------------------------------------------------------------
// Diagnostics against A22.
// ---------------------------------------------------------------------------

// Regression and correlation of the off-diagonal elements of G on those of
// A22 over the pairs with A22(i,j) ≥ "thrCorAG"; a banner below
// "thrWarnCorAG", a banner and a stop below "thrStopCorAG".
void COR_OFFDIAG(const sparsem::densem& G, const sparsem::densem& A22);

// The correlation of genomic and pedigree inbreeding (the diagonals of G
// and of A22).
void cor_inbreeding(std::span<const double> x, std::span<const double> y);

// The mean of (G(i,j) - A22(i,j))² over the off-diagonal elements (the
// strict lower triangle read), printed and written alone to the file.
void gma22_stat(std::string_view file_name, const sparsem::densem& G, const sparsem::densem& A22);

// Animals whose G(i,i) is above or below the thresholds of the options,
// listed, and marked for removal (animal_exclusion 3) when asked.
void check_diagonal_g(const sparsem::densem& G);

// Animals whose diagonal of the G-inverse is below that of the A22-inverse,
// counted and listed in "Check_Diagonal_GimA22i".
void check_diagonal_gima22i(const sparsem::densem& Gi, const sparsem::densem& A22i);

// The largest and smallest elements, trace, off-diagonal sum and largest
// deviation from I of Xinv X, under the record's description.
void check_inverse(const sparsem::densem& X, const sparsem::densem& Xinv, const matrix_spec& record);

}  // namespace tallix::genomic
