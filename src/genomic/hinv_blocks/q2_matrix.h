// The matrix Q2 of unknown parent groups or metafounders over the genotyped
// animals (Quaas 1988): Q2(i, g) is the share of listed animal i that traces
// back to group g, the sum over its ancestral paths ending in g of 0.5 to
// the number of steps.
//
// Pedigree: entries 0..nped ([0] unused); a parent code 1..nped is an
// animal, nped + g group g, 0 or below unknown. Q2 has at least as many rows
// as listed animals and one column per group; its rows after the listed
// animals are zeroed. Before any walk both routines check the list (and the
// rows of Q2), number the ancestors of the listed animals, and stop with
// "<routine>: pedigree loop" and an animal of the loop, or with a line for a
// group code beyond the columns of Q2.
#pragma once

#include <span>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"

namespace tallix::genomic {

// By the paths of each listed animal, one walk per animal (on the library's
// threads with `parallel`; the same result on any thread count). A listed
// group code gives a row with 1 in its own column, a code of 0 or below a
// zero row. No columns: Q2 is left as it was.
void CALCULATE_Q2(pedigreesub::pedigree_ref ped, std::span<const std::int32_t> ids, dense::matrix_ref<double> Q2,
                  bool parallel = false);
// By the sub-pedigree of the listed animals (every entry an animal of the
// pedigree), parents before progeny: one pass of group shares.
void calculate_q2_subp(pedigreesub::pedigree_ref ped, std::span<const std::int32_t> ids,
                       dense::matrix_ref<double> Q2);

}  // namespace tallix::genomic
