// Cholesky factors of the genomic relationship matrix G and of its inverse,
// held in the blocks of an `apy` record or in a dense matrix; products and
// triangular solves with them; the reorderings between the animal orders;
// breeding values sampled from H, and multivariate-normal samplers.
//
// Orders of the genotyped animals:
// - original order: the genotype list (position i = genotyped animal i);
// - APY order: position k holds animal iperm(k) of the `apy` record, the
//   nCore core animals first, then the nYoung young ones, each group in
//   original order;
// - young-first order: the young positions of the APY order, then its core
//   positions.
//
// States of the three blocks of an `apy` record (nothing records which one
// the record holds; the caller keeps track):
// - G blocks: Gpp the core block of G (lower triangle read), Gpy the
//   core-young block, Gyy the young diagonal;
// - G-inverse blocks: the same blocks of the APY G-inverse (Gyy its young
//   block, which is diagonal);
// - APY factor of G (CHOLESKY_APYG), lower triangular in APY order:
//       L = [Lpp 0 ; W' diag(d)],  L L' = APY G,
//   Lpp in the lower triangle of Gpp, W = Lpp^-1 Gpy in Gpy, d in Gyy, with
//   d(i)^2 = Gyy(i) - |W(:,i)|^2 the Mendelian-sampling term of young i;
// - APY factor of the G-inverse (cholesky_ApyGi), lower triangular in
//   young-first order:
//       Li = [diag(d) 0 ; W Lpp],  Li Li' = APY G-inverse,
//   d = sqrt(Gyy), W = Gpy diag(1/d), Lpp Lpp' = Gpp - W W'.
// The strict upper triangle of Gpp is never read: it keeps whatever it held.
//
// Right-hand sides are column-major matrices (any leading dimension) or
// vectors; every routine checks its row count against the factor or
// against iperm before it changes anything, and stops with a line naming
// itself when they disagree. Rows beyond the factor's order are left as
// they are by the forms that do not reorder.
#pragma once

#include <cstdint>
#include <span>

#include "dense/matrix.h"
#include "apy/apysub.h"
#include "pedigree/pedigreesub.h"
#include "relationship/a22i_components.h"
#include "sparse/sparsem.h"

namespace tallix::vodorir {

// ---- Factors ------------------------------------------------------------------

// G blocks to the APY factor of G, in place. info is DPOTRF's on the core
// block; when it is not 0 the call returns at once with Gpy and Gyy
// unchanged. The young loop runs on `threads` threads (contiguous blocks);
// a Mendelian-sampling term that is not positive stops with
// "zero or negative Mendelian samplig=" and the smallest such young
// position and its value, whatever the thread count.
void CHOLESKY_APYG(apysub::apy& a, std::int32_t& info, std::int32_t threads = 1);

// G-inverse blocks to the APY factor of the G-inverse, in place. A young
// entry that is not positive stops ("cholesky_ApyGi: too small Gyy - stop.")
// before anything changes; info is DPOTRF's on the updated core block.
void cholesky_ApyGi(apysub::apy& a, std::int32_t& info);

// A dense matrix to its lower Cholesky factor, the upper triangle zeroed
// whatever DPOTRF's info says.
void cholesky_densem(sparsem::densem& m, std::int32_t& info);

// ---- Products with the APY factor of G (APY order; _orig: original order) ------

// X := L X. The two matrix entries are one computation in place.
void L_times_matrix_ApyG(const apysub::apy& a, dense::matrix_ref<double> X);
void L_times_matrix_ApyG2(const apysub::apy& a, dense::matrix_ref<double> X);
void L_times_vector_ApyG(const apysub::apy& a, std::span<double> x);
// X := L X for X in original order (exactly nGen rows).
void L_times_matrix_ApyG_orig(const apysub::apy& a, dense::matrix_ref<double> X);
// X := L' X.
void Lt_times_matrix_ApyG(const apysub::apy& a, dense::matrix_ref<double> X);
void Lt_times_vector_ApyG(const apysub::apy& a, std::span<double> x);

// ---- Solves with the APY factor of the G-inverse (young-first order) -----------

// X := Li^-T X; Li^-T z has covariance APY G for standard normal z.
void Lti_times_matrix_ApyGi(const apysub::apy& a, dense::matrix_ref<double> X);
void Lti_times_vector_ApyGi(const apysub::apy& a, std::span<double> x);
// X := Li^-T X for X in original order (exactly nGen rows).
void Lti_times_matrix_ApyGi_orig(const apysub::apy& a, dense::matrix_ref<double> X);
// X := Li^-1 X.
void Li_times_matrix_ApyGi(const apysub::apy& a, dense::matrix_ref<double> X);
void Li_times_matrix_ApyGi2(const apysub::apy& a, dense::matrix_ref<double> X);
void Li_times_vector_ApyGi(const apysub::apy& a, std::span<double> x);

// ---- Products and solves with a dense factor -----------------------------------
// The densem holds a lower Cholesky factor L (upper triangle not read) of
// the order of X's rows.

// X := L X.
void L_times_matrix_densem(const sparsem::densem& L, dense::matrix_ref<double> X);
void L_times_matrix_densem2(const sparsem::densem& L, dense::matrix_ref<double> X);
// X := L^-T X.
void Lti_times_matrix_densem(const sparsem::densem& L, dense::matrix_ref<double> X);
void Lti_times_matrix_densem2(const sparsem::densem& L, dense::matrix_ref<double> X);

// ---- Reorderings ----------------------------------------------------------------
// The iperm forms need exactly nGen rows; the block forms at least
// nCore + nYoung (rows beyond are left as they are).

// Original to APY order: X(k, :) := old X(iperm(k), :).
void apy_order_rows(const apysub::apy& a, dense::matrix_ref<double> X);
void apy_order_vector(const apysub::apy& a, std::span<double> x);
// APY to original order: X(iperm(k), :) := old X(k, :).
void original_order_rows(const apysub::apy& a, dense::matrix_ref<double> X);
void original_order_vector(const apysub::apy& a, std::span<double> x);
// APY to young-first order.
void young_first_rows(const apysub::apy& a, dense::matrix_ref<double> X);
void young_first_vector(const apysub::apy& a, std::span<double> x);
// Young-first to APY order.
void core_first_rows(const apysub::apy& a, dense::matrix_ref<double> X);
void core_first_vector(const apysub::apy& a, std::span<double> x);

// ---- Breeding values sampled from H ---------------------------------------------

// The genomic factor of draw_bv_from_H: exactly one of the three.
struct genomic_factor {
    const sparsem::densem* cholG = nullptr;   // dense lower factor of G
    const sparsem::densem* cholGi = nullptr;  // dense lower factor of the G-inverse
    const apysub::apy* apyCholGi = nullptr;   // APY factor of the G-inverse
};

// U (nsub rows, one column per sample; row r = pedigree animal r) holds
// standard normal deviates on entry and a sample from H on return:
// the genotyped animals (the listed animals of subped, in list order)
// receive L z of covariance G through the factor, the others
// A12 A22^-1 u2 + e1 with e1 of covariance Ai11^-1 (Ai11f of a22ic, made from
// the same sub-pedigree). subped must hold every pedigree animal. A dropped
// pivot of Ai11 gives 0 for its deviate; a negative pivot stops.
// Components made with metafounders (and their Gamma-inverse) need Gamma,
// of the order of their metafounders, and U with nsub + nmf rows: row
// nsub + j is metafounder j (pedigree code nsub + j), drawn with the
// animals of A with metafounders. Without metafounders Gamma stays empty.
void draw_bv_from_H(const pedigreesub::subp& subped, const a22matrix::a22ic& ic, dense::matrix_ref<double> U,
                    const genomic_factor& factor, pedigreesub::gamma_ref Gamma = {});

// list := 0 (every entry), then list[0], list[1], ... the numbers i = 1..n
// with values[i-1] > threshold, ascending.
void list_above_threshold(std::int32_t n, std::int32_t threshold, std::span<const std::int32_t> values,
                          std::span<std::int32_t> list);

// x := Lf'^-1 D^-1/2 x for an exported LDL' factor (compressed rows, 1-based:
// row i holds the pivot d(i) first, then row i of the unit upper factor),
// x already in the factor's order. A zero pivot gives 0 for its equation.
void ldl_backsolve_sqrtd(std::int32_t n, std::span<const std::int32_t> row_starts,
                         std::span<const std::int32_t> columns, std::span<const double> values, std::span<double> x);

// ---- Multivariate-normal samplers -----------------------------------------------
// Deviates come from random::normal_deviate, widened to double, in the
// order given for each routine; a seed there reproduces a sample.

// v[i-1] := a new deviate, i = 1..n.
void fill_normal_vector(std::int32_t n, std::span<double> v);
// Every element of X, column after column, row 1 to the last in each.
void fill_normal_matrix(dense::matrix_ref<double> X);
// Each row of X (n x k) a draw from N(0, V), V (k x k) positive
// semidefinite: X filled column by column, then X := X L' with L the
// generalised Cholesky factor of V.
void draw_mvn_rows(dense::matrix_ref<const double> V, dense::matrix_ref<double> X);
// U (nped x k): breeding values of covariance A (x) Sigma, row r for
// pedigree animal r; k deviates per animal in new-ID order (parents first),
// traits 1..k. sp must hold every pedigree animal.
void draw_mvn_pedigree(const pedigreesub::subp& sp, dense::matrix_ref<const double> Sigma, dense::matrix_ref<double> U);
// D[i] := the Mendelian-sampling variance of animal i = 1..n (D has n + 1
// entries, D[0] untouched): 0.25 (c - F(s) - F(d)), c = 2 plus one per
// unknown parent; a parent code outside 1..n is unknown and adds no F.
void mendelian_sampling_var(pedigreesub::pedigree_ref ped, std::span<const double> F, std::span<double> D);

}  // namespace tallix::vodorir
