// Genotypes for the APY blocks: a marker file into packed words, allele
// frequencies and the APY denominators.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "markers/packed_genotypes.h"

namespace tallix::hinverse {

// A PLINK binary or a text marker file into packed genotypes, 16 markers a
// 32-bit word, one column an animal (line k to column map[k-1] when a map is
// given). Status 0; -1 neither format; 1 a text file with another number of
// markers or real values (the matrix untouched); 2 the text reader failed;
// 11 the PLINK reader failed.
void hinv_load_genotypes(std::string_view file, std::int32_t markers, std::int32_t animals,
                         markers::packed_genotype_matrix32& M, std::int32_t& status,
                         std::span<const std::int32_t> map = {});
// Frequency of each marker: the sum of its called codes over twice the
// calls, 0.0 for a marker without a call. Status 0 or the counter's.
void hinv_allele_frequencies(std::int32_t markers, dense::matrix_ref<const std::uint32_t> M, std::span<double> freq,
                             std::int32_t& status);
// The sum of 2pq over the markers, and each animal's scale factor
// sqrt(sum of 2pq / d), d its sum of 2pq over its called markers (at least
// 1e-8); the mean of d when asked. Status 0.
void hinv_apy_denominators(std::int32_t markers, std::int32_t animals, dense::matrix_ref<const std::uint32_t> M,
                           std::span<const double> freq, double& sum2pq, std::span<double> scale, std::int32_t& status,
                           double* mean_denominator = nullptr);

}  // namespace tallix::hinverse
