// Products of the genomic and pedigree inverses with a matrix of genotyped
// rows, such as Q2 of the unknown parent groups, without forming either
// inverse: the APY G-inverse through its blocks (Misztal et al. 2014), the
// A22-inverse through the sparse components of the sub-pedigree A-inverse,
// A22-inverse = Ai22 - Ai21 inv(Ai11) Ai21' (Stranden and Mantysaari 2014).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dense/matrix.h"
#include "apy/apysub.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// R = alpha (APY G-inverse) Q, the blocks Gpp, Gpy, Gyy from the genomic
// library's APY state, nCore, nYoung and iperm from `a`. With permute the
// rows of Q and R are in genotype order, else in APY order; without use_Gpy
// the product is with the block diagonal. Stops with "ERROR: ApyGi_times_Q()
// Gpy is not associated." when Gpy is asked for and absent, and with a line
// naming the sizes when the blocks, Q or R do not fit the record.
void ApyGi_times_Q(dense::matrix_ref<double> R, double alpha, const apysub::apy& a,
                   dense::matrix_ref<const double> Q, bool permute = true, bool use_Gpy = true);

// R = R + alpha A22-inverse Q, column by column; Q and R have a row per
// genotyped animal (the order of Ai22), Ai21 as many rows, iperm an entry
// per row of Ai11f. Other shapes stop with a line naming the sizes.
void A22i_comp_times_Q(dense::matrix_ref<double> R, double alpha, const sparsem::sparse_ija& Ai11f,
                       const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                       std::span<const std::int32_t> iperm, dense::matrix_ref<const double> Q);

// The representations of the G-inverse and of the A22-inverse a caller
// holds (dense matrices of the genotyped animals, only their lower
// triangles read). A dense inverse wins over the other form; the components
// count only when all four are given.
struct gima22i_inverses {
    const sparsem::densem* Gi = nullptr;
    const apysub::apy* apy = nullptr;
    const sparsem::densem* A22i = nullptr;
    const sparsem::sparse_ija* Ai11f = nullptr;
    const sparsem::sparse_ija* Ai21 = nullptr;
    const sparsem::sparse_ija* Ai22 = nullptr;
    std::optional<std::span<const std::int32_t>> iperm;
};

// GQ = (alphaG G-inverse + alphaA A22-inverse) Q2 and QGQ = Q2' GQ, Q2 with
// a row per genotyped animal and a column per group. QGQ is cleared, and GQ
// unless zero is false (a missing inverse then leaves GQ's contents to the
// other's product). With no columns nothing else happens. For fewer than 10
// animals, verbose > 0 prints the matrices. Shapes that do not fit stop
// with a line naming the sizes.
void GimA22i_times_Q2(dense::matrix_ref<const double> Q2, dense::matrix_ref<double> GQ,
                      dense::matrix_ref<double> QGQ, double alphaG, double alphaA, const gima22i_inverses& inverses,
                      bool zero = true, std::int32_t verbose = 0);

// Element (j, i) of the A22-inverse, equal to (i, j), 1-based, from the
// components passed in or from the genomic library's kept ones: one
// column's product per call, nothing cached.
double A22i_element_comp(std::int32_t i, std::int32_t j, const sparsem::sparse_ija& Ai11f,
                         const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                         std::span<const std::int32_t> iperm);
double A22i_element(std::int32_t i, std::int32_t j);

}  // namespace tallix::genomic
