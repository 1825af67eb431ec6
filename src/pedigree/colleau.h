// Products and columns of the numerator relationship matrix A by Colleau's
// indirect method (Colleau 2002), without forming A: one vector, one column,
// or a block of vectors, with or without metafounders (Legarra et al. 2015).
//
// Pedigrees are numbered parents first (every parent that is an animal
// below its progeny), ped[i] = (sire, dam) of animal i = 1..n, ped[0]
// unused. A parent code is 0 (unknown), 1..n (an animal) or above n (a
// group, or metafounder k = code n+k). Vectors are indexed by code with
// entry 0 unused: x, y and w hold n + 1 entries, or n + nmf + 1 with
// metafounders. Block arrays hold the nvec entries of one code side by side:
// entry (k, c), vector k = 1..nvec, code c, sits at index nvec * c + k - 1
// (nvec * (n + nmf + 1) entries). Gamma (nmf x nmf, column-major, 0-based)
// relates the metafounders.
//
// No kernel checks its arguments, prints or fails, and none keeps state:
// callers run many at once, one per thread, each with its own x, y and w.
#pragma once

#include <cstdint>
#include <span>

#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub {

// y = A x over animals 1..n; group codes (above n) act as unknown parents.
// The Mendelian sampling variance of animal i is 0.25 (2 + u - F(s) - F(d)),
// u the number of its parent codes that are 0 or above n and F read at the
// codes themselves (F[0] for an unknown parent, F[c] for group c). y
// overwritten, w scratch; nothing happens for n <= 0.
void nrm_times_vector(std::int32_t n, pedigree_ref ped, std::span<const double> F, std::span<double> y,
                      std::span<const double> x, std::span<double> w);
// y = A x over animals and metafounders (codes n+1..n+nmf, nmf = rows of
// Gamma): every non-zero code is a parent, the metafounder block of the
// variances is Gamma scaled by 0.25 (4 - 2 F(0)).
void nrm_times_vector_mf(std::int32_t n, pedigree_ref ped, std::span<const double> F, std::span<double> y,
                         std::span<const double> x, std::span<double> w, gamma_ref Gamma);

// Column j of A (an animal 1..n or a metafounder n+1..n+nmf) into y, with
// the Mendelian sampling variances D[1..n] given. The backward pass starts
// at j and passes over zero entries. nmf <= 0: no metafounders.
// With metafounders every parent code lies in 1..n+nmf.
void nrm_column_mf(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t j, std::span<double> y,
                   std::span<double> w, std::int32_t nmf, gamma_ref Gamma);
void nrm_column_mf2(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t j, std::span<double> y,
                    std::span<double> w, std::int32_t nmf, gamma_ref Gamma);
// The same where only parent codes 1..n count (0 and groups ignored).
void nrm_column_standard(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t j,
                         std::span<double> y, std::span<double> w, std::int32_t nmf, gamma_ref Gamma);

// The backward pass in pieces, over i = last down to first: "add" sets
// h = w(i) + c and passes h/2 to each parent, leaving w(i) = h; "spread"
// passes w(i)/2 to each parent of a non-zero w(i). On a zeroed w,
// add(j, j, 1.0) then spread(1, j - 1) is the backward pass of column j.
// The _mf forms count every parent code, the _standard forms codes 1..n.
void nrm_backward_add_mf(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last, double c,
                         std::span<double> w);
void nrm_backward_spread_mf(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last,
                            std::span<double> w);
void nrm_backward_add_standard(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last, double c,
                               std::span<double> w);
void nrm_backward_spread_standard(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last,
                                  std::span<double> w);

// Y = A X for nvec vectors at once (block layout above), A with metafounders
// (every parent code in 1..n+nmf, nmf = rows of Gamma), D[1..n] given;
// nothing for nvec <= 0.
void nrm_times_block_mf(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t nvec,
                        std::span<double> Y, std::span<const double> X, std::span<double> W, gamma_ref Gamma);
// Vector k of Y = column cols[k-1] of A with metafounders, k = 1..nvec.
void nrm_columns_block_mf(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t nvec,
                          std::span<const std::int32_t> cols, std::span<double> Y, std::span<double> W,
                          gamma_ref Gamma);

}  // namespace tallix::pedigreesub
