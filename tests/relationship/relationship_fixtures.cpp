/*
 * Puts the genomic module into the state a relationship test needs and gives the checks those
 * tests share. load_module_pedigree writes a parent list and a genotype list straight into the
 * module's pedigree and genotype records. SetUp and TearDown reset both the genomic state and the
 * A22 state around every test, so no test sees another's data. SetUp passes the frozen clock so
 * that timing output stays fixed. The remaining functions build expected progress text, cut A22
 * out of a dense A, and compare dense matrices.
 */
#include "relationship_fixtures.h"

#include <cstdio>

#include "genomic_state/genomic.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22matrix.h"

namespace tallix::a22matrix::fixtures {

void load_module_pedigree(const std::vector<pedigreesub::parents>& ped, const std::vector<std::int32_t>& genotyped) {
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    // ped has a slot 0, so a list of 4 entries gives 3 animals; all the sizes below are n + 1 so
    // that codes 1..n index them directly.
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    g.nanim = n;
    g.maxcode = n;
    // All four columns start at 0, so an animal missing from genotyped keeps genotype position 0.
    g.ped_cols.assign(4 * (static_cast<std::size_t>(n) + 1), 0);
    for (std::int32_t a = 1; a <= n; ++a) {
        g.ped(a, 1) = a;
        g.ped(a, 2) = ped[a].sire;
        g.ped(a, 3) = ped[a].dam;
    }
    // Column 4 gets the 1-based position k + 1 of the code in genotyped. Codes outside 1..n are
    // skipped, and a code listed twice keeps its later position.
    for (std::size_t k = 0; k < genotyped.size(); ++k)
        if (genotyped[k] >= 1 && genotyped[k] <= n) g.ped(genotyped[k], 4) = static_cast<std::int32_t>(k + 1);
    // Every inbreeding coefficient starts at 0, for entries 0..n.
    g.F.assign(static_cast<std::size_t>(n) + 1, 0.0);
    genomic::genomic_geno().genId = genotyped;
    genomic::genomic_geno().nGen = static_cast<std::int32_t>(genotyped.size());
}

void RelationshipTest::SetUp() {
    genomic::reset_genomic_module_state();
    reset_a22matrix_state(&pedigreesub::fixtures::frozen_clock);
}

void RelationshipTest::TearDown() {
    genomic::reset_genomic_module_state();
    reset_a22matrix_state();
}

std::string progress_lines(const std::string& lead, std::int32_t n) {
    std::string lines;
    // Fewer than 10 items give step 0 and an empty string; the step > 0 test also keeps the loop
    // from never ending. For n = 20, step is 2 and lines fall at 2, 4, ..., 20, reading 10% to
    // 100%.
    const std::int32_t step = n / 10;
    for (std::int32_t i = step; step > 0 && i <= n; i += step) {
        char line[64];
        // The percentage is counted in tenths as 10 * (i / step), not taken from i / n.
        std::snprintf(line, sizeof line, "%5d%% - %10d animals\n", 10 * (i / step), i);
        lines += lead + line;
    }
    return lines;
}

// Entry (i, j) of the result is A at codes[i] and codes[j], so it follows the order of the list,
// not the order of the code values.
dense::matrix<double> a22_of(const dense::matrix<double>& A, const std::vector<std::int32_t>& codes) {
    const auto m = static_cast<std::int64_t>(codes.size());
    dense::matrix<double> B(m, m);
    for (std::int64_t i = 0; i < m; ++i)
        for (std::int64_t j = 0; j < m; ++j) B(i, j) = A(codes[i], codes[j]);
    return B;
}

dense::matrix<double> as_matrix(const sparsem::densem& A) {
    dense::matrix<double> B(A.n, A.n);
    // The elements are copied in storage order, so the densem and dense::matrix must lay out an n
    // by n matrix the same way.
    std::copy(A.a.begin(), A.a.end(), B.values().begin());
    return B;
}

void expect_matrix_near(const dense::matrix<double>& got, const dense::matrix<double>& want, double tol) {
    // ASSERT leaves at the first mismatch, column by column, and reports it with 1-based indices.
    ASSERT_EQ(got.rows(), want.rows());
    ASSERT_EQ(got.cols(), want.cols());
    for (std::int64_t j = 0; j < got.cols(); ++j)
        for (std::int64_t i = 0; i < got.rows(); ++i)
            ASSERT_NEAR(got(i, j), want(i, j), tol) << "element (" << i + 1 << ", " << j + 1 << ")";
}

}  // namespace tallix::a22matrix::fixtures
