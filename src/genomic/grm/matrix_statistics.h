// The statistics table of a genomic matrix: count, mean, minimum, maximum
// and variance of its diagonal and of its off-diagonal elements (both
// triangles: n(n - 1) of them), for the whole matrix or for the samples in
// use.
#pragma once

#include <cstdint>
#include <span>

#include "genomic_state/genomic.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// Prints the table of X under " Statistic of " and the description of spec.
// X's diagonal is overwritten during the call (the off-diagonal extremes are
// taken over the whole array with the diagonal set out of reach) and
// restored before it returns.
void matrix_statistics(sparsem::densem& X, const matrix_spec& spec);

// The same table for the rows and columns of X whose flag is 0 (one flag a
// row); X is only read.
void matrix_statistics_subset(const sparsem::densem& X, const matrix_spec& spec, std::span<const std::int32_t> flags);

}  // namespace tallix::genomic
