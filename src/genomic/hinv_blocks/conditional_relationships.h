// The conditional genomic relationships of single-step evaluations applied
// to vectors of the mixed-model equations: H = A + Delta with
//
//     Delta = [A12 inv(A22) ; I] (G - A22) [inv(A22) A21 , I]
//
// (index 1 the animals without genotype, 2 the genotyped ones; G - A22 the
// library's GmA22), without forming A, H or Delta (Legarra et al. 2009;
// Colleau 2002 for the products with A).
//
// The random group (effects eff .. eff + ngroup - 1 whose levels are the
// pedigree animals), ntr and the equation numbering (offset[e-1] for effect
// e) are those of hinv_blocks/random_group.h; each member and trait gets the
// same product, with no coupling between them. y gains the product, x is
// only read. A present msg is stored as the library's message level. Before
// any change each routine checks ntr against the model's ntrait, the order
// of the matrix against nGen and the equations against x and y, and stops
// with a line naming the routine and the two sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sparse/sparsem.h"

namespace tallix::genomic {

// y += M x at the genotyped animals' equations, M of genotyped order:
// every element of a densem, the upper triangle of a dense_symm, the
// slots of a hash matrix keyed by pedigree animals (an element below the
// diagonal passed over, so a full table gives what its upper triangle
// gives). Order 0 stops ("<routine>: n=0").
void ADelta_times_y_densem(const sparsem::densem& M, std::span<double> y, std::span<const double> x,
                           std::int32_t eff, std::span<const std::int32_t> offset, std::int32_t ngroup,
                           std::int32_t ntr, std::optional<std::int32_t> msg = std::nullopt);
void ADelta_times_y_dense_symm(const sparsem::dense_symm& M, std::span<double> y, std::span<const double> x,
                               std::int32_t eff, std::span<const std::int32_t> offset, std::int32_t ngroup,
                               std::int32_t ntr, std::optional<std::int32_t> msg = std::nullopt);
void ADelta_times_y_sparse_hashm(const sparsem::sparse_hashm& M, std::span<double> y, std::span<const double> x,
                                 std::int32_t eff, std::span<const std::int32_t> offset, std::int32_t ngroup,
                                 std::int32_t ntr, std::optional<std::int32_t> msg = std::nullopt);

// y += Delta x over all animals of the group: two Colleau passes with A of
// the genomic pedigree and three products with the library's A22i and
// GmA22. The equation flags eqGenStatus are built (with their opening
// lines) whenever they are absent or not as long as x.
void DeltaColleau_times_y(std::span<double> y, std::span<const double> x, std::int32_t eff,
                          std::span<const std::int32_t> offset, std::int32_t ngroup, std::int32_t ntr,
                          std::optional<std::int32_t> msg = std::nullopt);

}  // namespace tallix::genomic
