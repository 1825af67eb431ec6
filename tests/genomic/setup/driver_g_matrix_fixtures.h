// Fixtures of the tests of the G and inverse stages of the set-up driver:
// six genotyped animals with centred genotypes chosen so that G = ZZ'/4 has
// simple diagonals, an A22 of the same animals, and the dense formulas the
// stages are checked against.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../hinv_blocks/hinv_fixtures.h"
#include "../snps/snps_fixtures.h"
#include "driver_apy_fixture.h"
#include "genomic_state/genomic.h"
#include "genomic/setup/driver_run.h"
#include "sparse/sparsem.h"

namespace tallix::genomic::g_stage_testing {

using square = std::vector<std::vector<double>>;
using driver_apy_fixture::lines_starting;

// Centred genotypes (animals x markers); every animal has the scale
// denominator 4, so G = ZZ'/4 with diagonal 1.25, 0.5, 1, 1, 1.25, 1.
inline const square centred_z = {{1, 0, -1, 1, 0, 0, 1, -1},  {0, 1, 0, -1, 0, 0, 0, 0},
                                 {-1, 1, 0, 0, 1, -1, 0, 0},  {0, 0, 1, 1, -1, 0, 1, 0},
                                 {1, -1, 0, 0, 0, 1, 1, 1},   {0, 0, 0, 1, 1, 0, -1, -1}};
inline constexpr std::size_t n_animals = 6;
inline constexpr double denominator = 4.0;
// Pedigree codes of the genotyped animals in genotype order (8 animals).
inline const std::vector<std::int32_t> genotyped_codes = {3, 1, 5, 2, 7, 4};

inline square raw_g() {
    square g(n_animals, std::vector<double>(n_animals, 0.0));
    for (std::size_t i = 0; i < n_animals; ++i)
        for (std::size_t j = 0; j < n_animals; ++j)
            for (std::size_t k = 0; k < centred_z[i].size(); ++k) g[i][j] += centred_z[i][k] * centred_z[j][k] / denominator;
    return g;
}

// 0.5^|i-j| with the diagonal raised: positive definite.
inline square a22_values() {
    square a(n_animals, std::vector<double>(n_animals));
    for (std::size_t i = 0; i < n_animals; ++i)
        for (std::size_t j = 0; j < n_animals; ++j)
            a[i][j] = std::pow(0.5, std::abs(static_cast<double>(i) - static_cast<double>(j))) + (i == j ? 0.05 * i : 0.0);
    return a;
}

inline square from_densem(const sparsem::densem& M) {
    const auto n = static_cast<std::size_t>(M.n);
    square rows(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) rows[i][j] = M.a[j * n + i];
    return rows;
}

inline void expect_matrix_near(const sparsem::densem& got, const square& expected, double tolerance) {
    const square g = from_densem(got);
    ASSERT_EQ(g.size(), expected.size());
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j) EXPECT_NEAR(g[i][j], expected[i][j], tolerance) << i << "," << j;
}

// Rows and columns of the removed animals zeroed, 1 on their diagonal.
inline void zero_removed(square& m, const std::vector<std::int32_t>& exclusion) {
    for (std::size_t l = 0; l < m.size(); ++l) {
        if (exclusion[l] <= 0) continue;
        for (std::size_t k = 0; k < m.size(); ++k) m[l][k] = m[k][l] = 0.0;
        m[l][l] = 1.0;
    }
}

// The genomic state of the six animals with A22 held, G to be built with
// method 1 and A22 in use; the diagnostics never stop. The run's context
// gives every animal the denominator 4.
inline genomic_driver_run set_up_g_stage() {
    snps_testing::set_genotypes(centred_z);
    hinv_testing::set_genotyped(8, genotyped_codes);
    genomic_options& o = genomic_opts();
    o.G.make = true;
    o.A22.make = true;
    o.use_a22 = true;
    o.whichfreqScale = 1;
    o.thrWarnCorAG = -2.0;
    o.thrStopCorAG = -2.0;
    genomic_mats().A22 = hinv_testing::densem_of(a22_values());
    genomic_driver_run run;
    run.prepared.freq_center.assign(centred_z[0].size(), 0.5);
    run.prepared.freq_scale.assign(centred_z[0].size(), 0.5);
    run.prepared.locus_variances.assign(centred_z[0].size(), 2.0);
    run.prepared.animal_denominators.assign(n_animals, denominator);
    return run;
}

}  // namespace tallix::genomic::g_stage_testing
