// The APY blocks of G against the blocks of the dense G of the same
// genotypes (method 1, scaling 1), with and without marker weights; the
// scale file; the methods APY does not have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "apy/apy_fixtures.h"
#include "../snps/snps_fixtures.h"
#include "genomic_state/genomic.h"
#include "genomic/grm/g_matrix.h"
#include "support/testing.h"

namespace tallix::genomic::create_g_apy_tests {
namespace {

// The dense G of the record's genotypes (g: markers x animals, index order)
// by the dense construction: Z = g - 2p (0 when missing), times the roots of
// the weights, scaled by the animals' denominators.
sparsem::densem dense_g_of(const apysub::apy& a, const dense::matrix<std::int32_t>& g,
                           const std::vector<double>& weights) {
    // One row per animal in index order. Each marker is centred by 2p from the record's
    // frequencies and multiplied by the square root of its weight. Codes above 2 (missing) give 0.
    snps_testing::genotype_rows rows(static_cast<std::size_t>(a.nGen), std::vector<double>(a.nSNP));
    for (std::int32_t i = 0; i < a.nGen; ++i)
        for (std::int32_t m = 0; m < a.nSNP; ++m)
            rows[i][m] = g(m, i) <= 2 ? (g(m, i) - 2 * a.freq(m + 1)) * (weights.empty() ? 1.0 : std::sqrt(weights[m]))
                                      : 0.0;
    // The rows become the module's Z, which create_g reads below.
    snps_testing::set_genotypes(rows);
    precreateg_context c;
    for (std::int32_t m = 1; m <= a.nSNP; ++m) c.freq_center.push_back(a.freq(m));
    // The centring and scaling frequencies are the same, and every locus variance is 1, so method
    // 1 with scaling 1 divides by the animals' own denominators.
    c.freq_scale = c.freq_center;
    c.locus_variances.assign(static_cast<std::size_t>(a.nSNP), 1.0);
    // Denominators are listed in index order. perm maps an index to its APY position, which is
    // where denomY is indexed.
    for (std::int32_t i = 1; i <= a.nGen; ++i) c.animal_denominators.push_back(a.denomY(a.perm(i)));
    sparsem::densem G;
    testing::capture_stdout([&] { create_g(G, 1, c); });
    return G;
}

class CreateGApy : public ::testing::TestWithParam<bool> {};

TEST_P(CreateGApy, BlocksOfTheDenseG) {
    const bool weighted = GetParam();
    testing::scoped_work_dir dir;
    const dense::matrix<std::int32_t> g = apysub::fixtures::random_genotypes(40, 9, 0.1, 7);
    // Nine animals, four of them core, so core and young positions are interleaved in index order.
    const std::vector<bool> core = {true, false, true, false, false, true, false, true, false};
    apysub::apy a = apysub::fixtures::record_of(g, core);
    std::vector<double> weights;
    // All weights are positive, from 0.5 rising by 0.05 per marker.
    for (std::int32_t m = 0; m < a.nSNP; ++m) weights.push_back(0.5 + 0.05 * m);
    const sparsem::densem G = dense_g_of(a, g, weighted ? weights : std::vector<double>{});

    // The state is reset after the dense G is built, so the APY run does not see the genotypes
    // that dense_g_of installed.
    reset_genomic_module_state();
    genomic_opts().weightedG = weighted;
    if (weighted) {
        // wsnp holds the square root of each weight, the same factor applied to the dense Z.
        a.wsnp.allocate({a.nSNP});
        for (std::int32_t m = 1; m <= a.nSNP; ++m) a.wsnp(m) = std::sqrt(weights[m - 1]);
    }
    // inv_sum2pq is cleared so that the check below shows create_g_apy sets it to 1/sum2pq.
    a.inv_sum2pq = 0.0;
    const std::string out = testing::capture_stdout([&] { create_g_apy(a, 1); });
    EXPECT_EQ(out.rfind("\n Calculating G Matrix with APY\n", 0), 0u) << out;
    EXPECT_DOUBLE_EQ(a.inv_sum2pq, 1 / a.sum2pq);

    // Maps APY positions (core first, then young) through iperm to index order, then reads G
    // column-major.
    const auto dense = [&](std::int32_t position_i, std::int32_t position_j) {
        return G.a[static_cast<std::size_t>(a.iperm(position_i) - 1 + (a.iperm(position_j) - 1) * a.nGen)];
    };
    for (std::int32_t j = 1; j <= a.nCore; ++j) {
        // Only the lower triangle of Gpp is compared, since i starts at j.
        for (std::int32_t i = j; i <= a.nCore; ++i) EXPECT_NEAR(a.Gpp(i, j), dense(i, j), 1e-12) << i << "," << j;
        for (std::int32_t y = 1; y <= a.nYoung; ++y) EXPECT_NEAR(a.Gpy(j, y), dense(j, a.nCore + y), 1e-12);
    }
    for (std::int32_t y = 1; y <= a.nYoung; ++y) EXPECT_NEAR(a.Gyy(y), dense(a.nCore + y, a.nCore + y), 1e-12);

    double mean = 0;
    // The expected scale is the mean denominator over all animals. It is kept in scaleG and
    // written as the one value in sum2pq.
    for (std::int32_t k = 1; k <= a.nGen; ++k) mean += a.denomY(k) / a.nGen;
    EXPECT_NEAR(genomic_mats().scaleG, mean, 1e-13);
    EXPECT_NEAR(std::stod(testing::read_text_file("sum2pq")), mean, 1e-13);
}

INSTANTIATE_TEST_SUITE_P(Weights, CreateGApy, ::testing::Bool());

TEST(CreateGApyStops, MethodsWithoutApy) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    apysub::apy a;
    // Method 3 stops after the APY banner, method 7 stops before it, and neither stop writes
    // sum2pq.
    EXPECT_EQ(testing::expect_stop([&] { create_g_apy(a, 3); }),
              "\n Calculating G Matrix with APY\n unsupported G_method in APY\n");
    EXPECT_EQ(testing::expect_stop([&] { create_g_apy(a, 7); }), " G method not implemented           7\n");
    EXPECT_FALSE(std::filesystem::exists("sum2pq"));
}

}  // namespace
}  // namespace tallix::genomic::create_g_apy_tests
