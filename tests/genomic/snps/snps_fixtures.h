// Small genotype sets for the tests of marker reading and quality control:
// the module's genotype matrix filled from rows written out by the test, and
// read back, in either layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"

namespace tallix::genomic::snps_testing {

// rows[i][j]: genotype of animal i + 1 at marker j + 1.
using genotype_rows = std::vector<std::vector<double>>;

// Resets the genomic state and holds the rows as Z (markers x animals when
// transposed), with nGen, nsnp, genId 101, 102, ... and every animal kept.
inline void set_genotypes(const genotype_rows& rows, bool transposed = false) {
    reset_genomic_module_state();
    genomic_opts().transpose_markers = transposed;
    genomic_genotypes& geno = genomic_geno();
    geno.nGen = static_cast<std::int32_t>(rows.size());
    geno.nsnp = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    geno.Z = transposed ? dense::matrix<double>(geno.nsnp, geno.nGen) : dense::matrix<double>(geno.nGen, geno.nsnp);
    const genotypes_ref<double> Z = Z_view();
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) Z(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)) = rows[i][j];
    geno.genId.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) geno.genId[i] = 101 + static_cast<std::int32_t>(i);
    geno.animal_exclusion.assign(rows.size(), 0);
}

// Rows of animals from columns of markers.
inline genotype_rows rows_of(const std::vector<std::vector<double>>& columns) {
    genotype_rows rows(columns[0].size(), std::vector<double>(columns.size()));
    for (std::size_t j = 0; j < columns.size(); ++j)
        for (std::size_t i = 0; i < columns[j].size(); ++i) rows[i][j] = columns[j][i];
    return rows;
}

// Z of the module state as rows of animals.
inline genotype_rows genotypes() {
    const genotypes_ref<double> Z = Z_view();
    genotype_rows rows(static_cast<std::size_t>(Z.ngen()), std::vector<double>(static_cast<std::size_t>(Z.nsnp())));
    for (std::int64_t i = 0; i < Z.ngen(); ++i)
        for (std::int64_t j = 0; j < Z.nsnp(); ++j) rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = Z(i, j);
    return rows;
}

}  // namespace tallix::genomic::snps_testing
