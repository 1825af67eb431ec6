// The conditional genomic relationships: Delta x by Colleau's products
// against Delta formed densely in the test from A of a 6-animal pedigree,
// and the products over the genotyped animals in the three storages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/conditional_relationships.h"
#include "group_fixtures.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using namespace group_testing;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// Animals 1..6 parents first: 3 (1, 2), 4 (1, ?), 5 (3, 4), 6 (3, 2).
const std::vector<std::array<std::int32_t, 2>> delta_parents = {{0, 0}, {0, 0}, {1, 2}, {1, 0}, {3, 4}, {3, 2}};

dense_rows tabular_relationships() {
    dense_rows A(7, std::vector<double>(7, 0.0));
    for (std::size_t i = 1; i <= 6; ++i) {
        const auto s = static_cast<std::size_t>(delta_parents[i - 1][0]);
        const auto d = static_cast<std::size_t>(delta_parents[i - 1][1]);
        for (std::size_t j = 1; j < i; ++j) A[i][j] = A[j][i] = 0.5 * ((s ? A[j][s] : 0.0) + (d ? A[j][d] : 0.0));
        A[i][i] = 1.0 + (s && d ? 0.5 * A[s][d] : 0.0);
    }
    return A;
}

// G - A22 of the genotyped animals (any symmetric matrix serves).
dense_rows gma22_of(std::size_t n) {
    dense_rows M(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) M[i][j] = i == j ? 0.1 + 0.02 * i : 0.03 / (1.0 + i + j);
    return M;
}

// The genomic state for the listed genotyped animals (the others without
// genotype), A22i and GmA22 formed densely, and Delta over animals 1..6:
// Delta = [A12 inv(A22); I] (G - A22) [inv(A22) A21, I].
dense_rows set_delta_state(std::int32_t ntr, const dense_rows& V, const std::vector<std::int32_t>& genotyped) {
    set_group_model(ntr, V);
    hinv_testing::set_genotyped(6, genotyped);
    genomic_pedigree& ped = genomic_ped();
    for (std::int32_t a = 1; a <= 6; ++a) {
        ped.ped(a, 2) = delta_parents[static_cast<std::size_t>(a - 1)][0];
        ped.ped(a, 3) = delta_parents[static_cast<std::size_t>(a - 1)][1];
    }
    const dense_rows A = tabular_relationships();
    ped.F.assign(7, 0.0);
    for (std::size_t a = 1; a <= 6; ++a) ped.F[a] = A[a][a] - 1.0;
    genomic_genotypes& geno = genomic_geno();
    geno.nonGenId.clear();
    for (std::int32_t a = 1; a <= 6; ++a)
        if (std::find(genotyped.begin(), genotyped.end(), a) == genotyped.end()) geno.nonGenId.push_back(a);
    geno.nNonGen = static_cast<std::int32_t>(geno.nonGenId.size());
    const std::size_t n = genotyped.size();
    dense_rows A22(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) A22[i][j] = A[genotyped[i]][genotyped[j]];
    const dense_rows A22i = n > 0 ? tallix::testing::dense_inverse(A22) : dense_rows{};
    const dense_rows GmA22 = gma22_of(n);
    if (n > 0) {
        genomic_mats().A22i = densem_of_rows(A22i);
        genomic_mats().GmA22 = densem_of_rows(GmA22);
    }
    // T (6 x n): row a is A(a, genotyped) inv(A22); for a genotyped animal the unit row.
    dense_rows T(6, std::vector<double>(n, 0.0));
    for (std::size_t a = 1; a <= 6; ++a)
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t j = 0; j < n; ++j) T[a - 1][k] += A[a][genotyped[j]] * A22i[j][k];
    dense_rows Delta(6, std::vector<double>(6, 0.0));
    for (std::size_t a = 0; a < 6; ++a)
        for (std::size_t b = 0; b < 6; ++b)
            for (std::size_t k = 0; k < n; ++k)
                for (std::size_t l = 0; l < n; ++l) Delta[a][b] += T[a][k] * GmA22[k][l] * T[b][l];
    return Delta;
}

// y + (I (x) Delta (x) I) x at the equations of animals 1..6 of every member
// and trait: the assembled product with V the identity.
std::vector<double> delta_product(const dense_rows& Delta, std::int32_t ngroup, std::int32_t ntr,
                                  const std::vector<double>& x, const std::vector<double>& y) {
    const std::int32_t k = ngroup * ntr;
    dense_rows I(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(k), 0.0));
    for (std::int32_t r = 0; r < k; ++r) I[r][r] = 1.0;
    const std::vector<std::int32_t> animals = {1, 2, 3, 4, 5, 6};
    return assembled_product(Delta, animals, animals, I, ntr, 1.0, x, y);
}

struct delta_case {
    const char* name;
    std::int32_t ngroup, ntr;
    std::vector<std::int32_t> genotyped;
};
const delta_case delta_cases[] = {
    {"one trait", 1, 1, {5, 2, 6}},
    {"two traits", 1, 2, {5, 2, 6}},
    {"direct and maternal", 2, 1, {6, 5, 3}},
    {"every animal genotyped", 1, 1, {4, 1, 6, 2, 5, 3}},
};

TEST(ConditionalRelationships, ColleauProductsGiveDeltaTimesX) {
    for (const delta_case& c : delta_cases) {
        dense_rows V(static_cast<std::size_t>(c.ngroup * c.ntr), std::vector<double>(c.ngroup * c.ntr, 0.5));
        const dense_rows Delta = set_delta_state(c.ntr, V, c.genotyped);
        const std::vector<double> x = varied_vector(equation_count(c.ntr), 1.0);
        std::vector<double> y = varied_vector(equation_count(c.ntr), 0.2);
        const std::vector<double> want = delta_product(Delta, c.ngroup, c.ntr, x, y);
        const std::string out =
            capture_stdout([&] { DeltaColleau_times_y(y, x, group_eff, group_offsets, c.ngroup, c.ntr); });
        EXPECT_NE(out.find("Conditional Genomic Realtionships"), std::string::npos) << c.name;
        for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], want[i], 1e-12) << c.name << " equation " << i + 1;
        // A second call with the same equations builds nothing again.
        EXPECT_EQ(capture_stdout([&] { DeltaColleau_times_y(y, x, group_eff, group_offsets, c.ngroup, c.ntr); }), "")
            << c.name;
    }
    reset_genomic_module_state();
}

// Flags of another length are built again; no genotyped animal leaves
// empty matrices, which stop before y changes.
TEST(ConditionalRelationships, FlagsFollowTheEquationsAndEmptyMatricesStop) {
    set_delta_state(1, {{1.0}}, {5, 2, 6});
    std::vector<double> x = varied_vector(equation_count(1), 1.0), y(x.size(), 0.0);
    capture_stdout([&] { DeltaColleau_times_y(y, x, group_eff, group_offsets, 1, 1); });
    x.push_back(0.0);
    y.assign(x.size(), 0.0);
    EXPECT_NE(capture_stdout([&] { DeltaColleau_times_y(y, x, group_eff, group_offsets, 1, 1); })
                  .find("Conditional Genomic Realtionships"),
              std::string::npos);
    EXPECT_EQ(genomic_mats().eqGenStatus.size(), x.size());
    set_delta_state(1, {{1.0}}, {});
    y.assign(x.size(), 0.5);
    EXPECT_NE(expect_stop([&] { DeltaColleau_times_y(y, x, group_eff, group_offsets, 1, 1); })
                  .find("ADelta_times_y_densem: n=0"),
              std::string::npos);
    for (const double v : y) EXPECT_EQ(v, 0.5);
    reset_genomic_module_state();
}

// The three storages of M give one product; a full hash table gives what
// its upper triangle gives.
TEST(ConditionalRelationships, AdeltaProductsInEveryStorage) {
    const dense_rows M = gma22_of(3);
    set_group_model(2, {{1.0, 0.0}, {0.0, 1.0}});
    const std::vector<double> x = varied_vector(equation_count(2), 1.0);
    const std::vector<double> y0 = varied_vector(equation_count(2), -0.5);
    const std::vector<double> want =
        assembled_product(M, genotyped_codes, genotyped_codes, {{1.0, 0.0}, {0.0, 1.0}}, 2, 1.0, x, y0);
    const sparsem::densem dense = densem_of_rows(M);
    sparsem::dense_symm packed;
    sparsem::convert_densem_dense_symm(packed, dense);
    sparsem::sparse_hashm upper, full;
    sparsem::init_hashm(upper, 6);
    sparsem::init_hashm(full, 6, std::nullopt, "full");
    for (std::int32_t i = 1; i <= 3; ++i)
        for (std::int32_t j = 1; j <= 3; ++j) {
            const std::int32_t r = genotyped_codes[i - 1], c = genotyped_codes[j - 1];
            if (r <= c) sparsem::add_hashm(M[i - 1][j - 1], r, c, upper);
            sparsem::add_hashm(M[i - 1][j - 1], r, c, full);
        }
    std::vector<double> y1 = y0, y2 = y0, y3 = y0, y4 = y0;
    ADelta_times_y_densem(dense, y1, x, group_eff, group_offsets, 1, 2);
    ADelta_times_y_dense_symm(packed, y2, x, group_eff, group_offsets, 1, 2);
    ADelta_times_y_sparse_hashm(upper, y3, x, group_eff, group_offsets, 1, 2);
    ADelta_times_y_sparse_hashm(full, y4, x, group_eff, group_offsets, 1, 2);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(y1[i], want[i], 1e-14) << i;
        EXPECT_NEAR(y2[i], want[i], 1e-14) << i;
        EXPECT_NEAR(y3[i], want[i], 1e-14) << i;
        EXPECT_NEAR(y4[i], want[i], 1e-14) << i;
    }
    EXPECT_EQ(expect_stop([&] { ADelta_times_y_dense_symm(sparsem::dense_symm{}, y1, x, group_eff, group_offsets, 0, 2); }),
              "ADelta_times_y_dense_symm: n=0\n");
    sparsem::sparse_hashm bad;
    sparsem::init_hashm(bad, 6, std::nullopt, "full");
    sparsem::add_hashm(1.0, 40, 40, bad);
    EXPECT_NE(expect_stop([&] { ADelta_times_y_sparse_hashm(bad, y1, x, group_eff, group_offsets, 1, 2); })
                  .find("ADelta_times_y_sparse_hashm: equations beyond x"),
              std::string::npos);
    reset_genomic_module_state();
}

}  // namespace
}  // namespace tallix::genomic
