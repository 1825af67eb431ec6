// Opposing homozygotes: for every pair of animals the number of markers at
// which one carries two copies of the counted allele and the other none,
// as one matrix product of indicator matrices; and two small array
// functions beside it.
#pragma once

#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::genomic {

// P holds genotype codes 0, 1, 2 and 5 (missing), one animal per row (per
// column with `columns`, which also prints "not available yet:
// calculate_omh_Mp"). OHM (animals x animals, any leading dimension) is
// overwritten by -(X Y' + Y X') with, per code c and W = c - 4 floor(c/5),
// X = floor(W/2) and Y = ceiling((W - 2)/2): X marks code 2 and -Y code 0,
// a missing code counts as a heterozygote. The result is symmetric with a
// zero diagonal; it does not depend on the thread count.
void CALCULATE_OHM(dense::matrix_ref<const double> P, dense::matrix_ref<double> OHM, bool columns = false);

// R(i, j) = M(i, j) / sqrt(M(i, i) M(j, j)); no check of the diagonal.
dense::matrix<double> scale_to_correlation(dense::matrix_ref<const double> M);

// r(j) = sum over i of v(i) M(i, j): the 1 x m product v' M.
std::vector<double> vector_times_matrix(std::span<const double> v, dense::matrix_ref<const double> M);

}  // namespace tallix::genomic
