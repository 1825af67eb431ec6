// Tuning of G to A22 on one 3 x 3 pair: the coefficients of every method
// (worked by hand), the transformation, the report lines (exact text, the
// values rounded in their formats), the selections by known parents, the
// stops; and the APY blocks tuned like the full G.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/grm/g_matrix.h"
#include "support/testing.h"

namespace tallix::genomic::tune_g_tests {
namespace {

// Column-major. Over all three animals: A22 diagonal mean 25/24, off-
// diagonal mean 1/4, mean 37/72; G diagonal mean 1.1, off-diagonal mean 1/6,
// mean 4.3/9.
const std::vector<double> pair_a22 = {1.0, 0.25, 0.0, 0.25, 1.0, 0.5, 0.0, 0.5, 1.125};
const std::vector<double> pair_g = {1.1, 0.2, -0.1, 0.2, 0.9, 0.4, -0.1, 0.4, 1.3};

sparsem::densem densem_of(const std::vector<double>& a) { return {3, a}; }

// Three genotyped animals, pedigree numbers 2, 3, 4: 2 has a sire only, 3 no
// parent, 4 both parents.
void set_three_animals() {
    reset_genomic_module_state();
    genomic_geno().nGen = 3;
    genomic_geno().genId = {2, 3, 4};
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = 4;
    ped.ped_cols.assign(4 * 5, 0);
    for (std::int32_t a = 1; a <= 4; ++a) ped.ped(a, 1) = a;
    ped.ped(2, 2) = 1;
    ped.ped(4, 2) = 1;
    ped.ped(4, 3) = 2;
}

struct tuning_case {
    std::int32_t method;
    double a, b;
};

class TuneG : public ::testing::TestWithParam<tuning_case> {};

TEST_P(TuneG, CoefficientsAndTransformation) {
    const tuning_case& c = GetParam();
    set_three_animals();
    genomic_opts().tunedG_a = -0.1;  // used by method 9 only
    genomic_opts().tunedG_b = 1.2;
    sparsem::densem G = densem_of(pair_g);
    testing::capture_stdout([&] { tune_g(G, densem_of(pair_a22), c.method); });
    for (std::size_t k = 0; k < 9; ++k) {
        const double g = pair_g[k];
        const double expected = c.method == 4 ? (1 - c.a / 2) * g + c.a : c.a + c.b * g;
        EXPECT_NEAR(G.a[k], expected, 1e-14) << k;
    }
    EXPECT_NEAR(genomic_opts().tunedG_a, c.a, 1e-14);
    EXPECT_NEAR(genomic_opts().tunedG_b, c.b, 1e-14);
}

// Method 1: b = 1/(1.1 - 1/6), a = 1 - 1.1 b; method 2: b = (25/24 - 1/4) /
// (1.1 - 1/6), a = 25/24 - 1.1 b; methods 3 and 4: a = 37/72 - 4.3/9.
INSTANTIATE_TEST_SUITE_P(Methods, TuneG,
                         ::testing::Values(tuning_case{1, 1 - 1.1 / (1.1 - 1.0 / 6), 1 / (1.1 - 1.0 / 6)},
                                           tuning_case{2, 25.0 / 24 - 1.1 * (19.0 / 24) / (1.1 - 1.0 / 6),
                                                       (19.0 / 24) / (1.1 - 1.0 / 6)},
                                           tuning_case{3, 37.0 / 72 - 4.3 / 9, 1.0},
                                           tuning_case{4, 37.0 / 72 - 4.3 / 9, 1.0}, tuning_case{9, -0.1, 1.2}));

TEST(TuneGReport, LinesOfTheUserCoefficientsAfterTheBlend) {
    set_three_animals();
    genomic_opts().tunedG_a = -0.1;
    genomic_opts().tunedG_b = 1.2;
    genomic_opts().tunedG_first = false;
    sparsem::densem G = densem_of(pair_g);
    const std::string out = testing::capture_stdout([&] { tune_g(G, densem_of(pair_a22), 9); });
    EXPECT_EQ(out,
              "\n"
              " Tuning: Scale G matrix according to A22 -  Method: 9\n"
              "    Diagonal A:    1.042    Offdiagonal A:    0.250    All A:    0.514    Difference:   0.792\n"
              "    Diagonal G:    1.100    Offdiagonal G:    0.167    All G:    0.478    Difference:   0.933\n"
              "    Diff G Diag - G OffDiag:    0.933    (da-oa)/(dg-og):    0.848\n"
              "    Diff A OffDiag - G OffDiag:    0.083\n"
              "    Diff A all - G all:    0.036\n"
              "    New Alpha:   1.140   New Beta:   0.060\n"
              "    a + G*b; a: -0.100       b:  1.200\n"
              " Method to select individuals: 1\n"
              " Number of individual selected: 3\n");
}

TEST(TuneGSelection, KnownParents) {
    set_three_animals();
    EXPECT_EQ(selectIndividualA22(1), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(selectIndividualA22(2), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(selectIndividualA22(3), (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(selectIndividualA22(4).empty());

    // Animals 1 and 3: A22 diagonal mean 1.0625, off-diagonal 0; G diagonal
    // mean 1.2, off-diagonal -0.1.
    genomic_opts().select_ind_tunedG = 2;
    sparsem::densem G = densem_of(pair_g);
    const std::string out = testing::capture_stdout([&] { tune_g(G, densem_of(pair_a22), 2); });
    EXPECT_NE(out.find(" Number of individual selected: 2\n"), std::string::npos) << out;
    EXPECT_NEAR(genomic_opts().tunedG_b, 1.0625 / 1.3, 1e-14);
    EXPECT_NEAR(genomic_opts().tunedG_a, 1.0625 - 1.2 * 1.0625 / 1.3, 1e-14);
}

TEST(TuneGStops, WrongMethodAndCoefficientsNotFinite) {
    set_three_animals();
    sparsem::densem G = densem_of(pair_g);
    EXPECT_EQ(testing::expect_stop([&] { tune_g(G, densem_of(pair_a22), 5); }), " wrong option\n");
    EXPECT_EQ(G.a, pair_g);

    // One animal: the off-diagonal means are 0/0.
    genomic_opts().select_ind_tunedG = 3;
    const std::string out = testing::expect_stop([&] { tune_g(G, densem_of(pair_a22), 1); });
    EXPECT_NE(out.find("    Diagonal G:    1.300    Offdiagonal G:      NaN"), std::string::npos) << out;
    EXPECT_NE(out.find(" Number of individual selected: 1\n wrong option: tuning coefficients not finite\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(G.a, pair_g);
    EXPECT_EQ(genomic_opts().tunedG_b, 1.0);
}

// The APY blocks of the pair with animals 1 and 2 in the core and 3 young,
// with the statistics the set-up stores, tuned after the blend: the blocks
// become those of the tuned full G, and the sum of all elements follows.
class TuneGApy : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(TuneGApy, BlocksAndSumFollowTheFullG) {
    const std::int32_t method = GetParam();
    set_three_animals();
    genomic_opts().tunedG_a = -0.1;
    genomic_opts().tunedG_b = 1.2;
    genomic_opts().tunedG_first = false;
    sparsem::densem full = densem_of(pair_g);
    testing::capture_stdout([&] { tune_g(full, densem_of(pair_a22), method); });
    const double tuned_sum = std::accumulate(full.a.begin(), full.a.end(), 0.0);

    apysub::apy a;
    a.nGen = 3;
    a.nCore = 2;
    a.nYoung = 1;
    a.Gpp.allocate({2, 2}, 0.0);
    a.Gpp(1, 1) = 1.1;
    a.Gpp(2, 1) = 0.2;
    a.Gpp(2, 2) = 0.9;
    a.Gpy.allocate({2, 1}, 0.0);
    a.Gpy(1, 1) = -0.1;
    a.Gpy(2, 1) = 0.4;
    a.Gyy.allocate({1}, 1.3);
    a.sum_G = 4.3;
    a.sum_A22 = 37.0 / 8;
    a.avg_diag_A22 = 25.0 / 24;
    a.avg_offd_A22 = 0.25;
    a.avg_diag_G = 1.1;
    a.avg_offd_G = 1.0 / 6;
    a.sum_diag_pp = 2.0;
    a.sum_offd_pp = 0.4;
    a.sum_offd_py = 0.6;
    a.sum_diag_yy = 1.3;
    genomic_opts().tunedG_a = -0.1;
    genomic_opts().tunedG_b = 1.2;
    const std::string out = testing::capture_stdout([&] { tune_g_apy(a, method); });

    EXPECT_NEAR(a.sum_G, tuned_sum, 1e-13);
    EXPECT_NEAR(a.Gpp(1, 1), full.a[0], 1e-14);
    EXPECT_NEAR(a.Gpp(2, 1), full.a[1], 1e-14);
    EXPECT_NEAR(a.Gpp(2, 2), full.a[4], 1e-14);
    EXPECT_EQ(a.Gpp(1, 2), 0.0);
    EXPECT_NEAR(a.Gpy(1, 1), full.a[6], 1e-14);
    EXPECT_NEAR(a.Gpy(2, 1), full.a[7], 1e-14);
    EXPECT_NEAR(a.Gyy(1), full.a[8], 1e-14);
    // The block sections show the statistics before the tuning.
    EXPECT_NE(out.find("   Statistics for proven (core) animals:\n"
                       "    Diagonal A:    0.000    Offdiagonal A:    0.000    All A:    0.000    Difference:   0.000\n"
                       "    Diagonal G:    1.000    Offdiagonal G:    0.200    All G:    0.600    Difference:   0.800\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   Statistics for relationship between proven and young animals:\n"
                       "    All A:    0.000\n"
                       "    All G:    0.150\n"),
              std::string::npos)
        << out;
}

INSTANTIATE_TEST_SUITE_P(Methods, TuneGApy, ::testing::Values(1, 2, 3, 4, 9));

}  // namespace
}  // namespace tallix::genomic::tune_g_tests
