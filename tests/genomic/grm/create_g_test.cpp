// G by every method and scaling, in both layouts of Z, against the direct
// formulas in terms of the genotype counts: the cross products of centred
// (standardised, weighted) genotypes, the Gaussian kernel of the distances,
// the scalings, the UAR diagonal of Yang et al. (2010), and the scale file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../snps/snps_fixtures.h"
#include "genomic_state/genomic.h"
#include "genomic/grm/g_matrix.h"
#include "platform/text.h"
#include "support/testing.h"

namespace tallix::genomic::create_g_tests {
namespace {

// Four animals, six markers; 5 is missing (animal 2 at marker 3, animal 4
// at markers 1 and 6).
const std::vector<std::vector<double>> counts = {
    {0, 1, 2, 1, 2, 0}, {2, 1, 5, 0, 1, 1}, {1, 2, 1, 1, 0, 0}, {5, 0, 0, 2, 1, 5}};
const std::vector<double> p_center = {0.3, 0.5, 0.35, 0.45, 0.6, 0.1};
const std::vector<double> p_scale = {0.25, 0.4, 0.5, 0.3, 0.55, 0.2};
constexpr std::size_t n_animals = 4, n_markers = 6;

bool missing(std::size_t i, std::size_t k) { return counts[i][k] == missing_code; }
double centred(std::size_t i, std::size_t k) { return missing(i, k) ? 0.0 : counts[i][k] - 2 * p_center[k]; }
double variance(std::size_t k) { return 2 * p_center[k] * (1 - p_center[k]); }

// The module state as the quality control leaves it for method whichG:
// Z centred, standardised for methods 2 and 3, times sqrt(w) with weights;
// the context's frequencies, locus variances and denominators.
precreateg_context prepare(std::int32_t whichG, bool transposed, const std::vector<double>& weights) {
    std::vector<std::vector<double>> z(n_animals, std::vector<double>(n_markers));
    const bool standardised = whichG == 2 || whichG == 3;
    for (std::size_t i = 0; i < n_animals; ++i)
        for (std::size_t k = 0; k < n_markers; ++k) {
            z[i][k] = centred(i, k) / (standardised ? std::sqrt(variance(k)) : 1.0);
            if (!weights.empty()) z[i][k] *= std::sqrt(weights[k]);
        }
    snps_testing::set_genotypes(z, transposed);
    genomic_geno().nGen = n_animals;
    if (!weights.empty()) {
        genomic_opts().weightedG = true;
        for (const double w : weights) genomic_geno().snp_weights.push_back(std::sqrt(w));
    }
    precreateg_context c;
    c.freq_center = p_center;
    c.freq_scale = p_scale;
    for (std::size_t k = 0; k < n_markers; ++k)
        c.locus_variances.push_back(standardised ? 1 / std::sqrt(variance(k)) : 1 / variance(k));
    for (std::size_t i = 0; i < n_animals; ++i) {
        double d = 0;
        for (std::size_t k = 0; k < n_markers; ++k)
            if (!missing(i, k)) d += whichG == 1 ? 2 * p_scale[k] * (1 - p_scale[k]) : 1.0;
        c.animal_denominators.push_back(d);
    }
    return c;
}

using square = std::vector<std::vector<double>>;

// The unscaled G of each method from the genotype counts.
square raw_g(std::int32_t whichG, const std::vector<double>& weights) {
    square g(n_animals, std::vector<double>(n_animals, 0.0));
    const auto w = [&](std::size_t k) { return weights.empty() ? 1.0 : weights[k]; };
    if (whichG == 5) {
        double mean = 0;
        for (std::size_t i = 0; i < n_animals; ++i)
            for (std::size_t j = 0; j < n_animals; ++j) {
                for (std::size_t k = 0; k < n_markers; ++k)
                    g[i][j] += (centred(i, k) - centred(j, k)) * (centred(i, k) - centred(j, k)) * w(k);
                mean += g[i][j] / (n_animals * n_animals);
            }
        for (auto& row : g)
            for (double& d2 : row) d2 = std::exp(-d2 / mean / 1.333);
        return g;
    }
    for (std::size_t i = 0; i < n_animals; ++i)
        for (std::size_t j = 0; j < n_animals; ++j)
            for (std::size_t k = 0; k < n_markers; ++k)
                g[i][j] += centred(i, k) * centred(j, k) * w(k) / (whichG == 1 ? 1.0 : variance(k));
    return g;
}

// Gianola et al. (2009): m times the expected diagonal under the beta
// distribution with the mean and variance of the scale frequencies.
double gianola_scale() {
    double mean = 0, het = 0, var = 0;
    for (const double p : p_scale) mean += p / n_markers;
    for (const double p : p_scale) {
        het += p * (1 - p);
        var += (p - mean) * (p - mean) / (n_markers - 1);
    }
    const double f = mean * (1 - mean) / var - 1, a = f * mean, b = f * (1 - mean);
    return n_markers * ((a - b) * (a - b) / ((a + b) * (a + b)) + (2 + a + b) * (2 * het / n_markers) / (a + b));
}

// 1 + (1/d_i) Σ w_k (x² - (1 + 2p)x + 2p²)/(2p(1-p)) over the markers whose
// centred genotype is not 0 and whose weight is not 0.
double uar(std::size_t i, double d, const std::vector<double>& weights) {
    double s = 0;
    for (std::size_t k = 0; k < n_markers; ++k) {
        const double w = weights.empty() ? 1.0 : weights[k];
        if (centred(i, k) == 0 || w == 0) continue;
        const double x = counts[i][k], p = p_center[k];
        s += w * (x * x - (1 + 2 * p) * x + 2 * p * p) / variance(k);
    }
    return 1 + s / d;
}

struct g_case {
    std::int32_t whichG;
    std::int32_t whichScale;
    bool transposed;
};

class CreateG : public ::testing::TestWithParam<g_case> {};

TEST_P(CreateG, MatchesTheDirectFormulas) {
    const g_case& c = GetParam();
    testing::scoped_work_dir dir;
    const precreateg_context prepared = prepare(c.whichG, c.transposed, {});
    genomic_opts().whichScale = c.whichScale;
    sparsem::densem G;
    const std::string out = testing::capture_stdout([&] { create_g(G, c.whichG, prepared); });

    square expected = raw_g(c.whichG, {});
    double trace = 0;
    for (std::size_t i = 0; i < n_animals; ++i) trace += expected[i][i];
    const double scale = c.whichScale == 2 ? trace / n_animals : c.whichScale == 3 ? gianola_scale() : 1.0;
    const std::vector<double>& d = prepared.animal_denominators;
    for (std::size_t i = 0; i < n_animals; ++i)
        for (std::size_t j = 0; j < n_animals; ++j)
            expected[i][j] /= c.whichScale == 1 ? std::sqrt(d[i] * d[j]) : scale;
    if (c.whichG == 3)
        for (std::size_t i = 0; i < n_animals; ++i) expected[i][i] = uar(i, d[i], {});

    ASSERT_EQ(G.n, 4);
    for (std::size_t i = 0; i < n_animals; ++i)
        for (std::size_t j = 0; j < n_animals; ++j)
            EXPECT_NEAR(G.a[i + 4 * j], expected[i][j], 1e-12 * (1 + std::abs(expected[i][j]))) << i << "," << j;

    const double d_mean = (d[0] + d[1] + d[2] + d[3]) / 4;
    const double recorded = c.whichScale == 1 ? d_mean : c.whichScale == 4 ? 1.0 : scale;
    EXPECT_NEAR(genomic_mats().scaleG, recorded, 1e-12 * recorded);
    const std::string file = testing::read_text_file("sum2pq");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);
    EXPECT_NEAR(std::stod(file), recorded, 1e-12 * recorded);
    const std::string banner = c.whichScale == 1   ? " Scale by Sum(2pq). Average:"
                               : c.whichScale == 2 ? " Scale by Trace: "
                               : c.whichScale == 3 ? " Scale by Gianola et al. 2009"
                                                   : "";
    EXPECT_EQ(out.rfind("\n Calculating G Matrix \n", 0), 0u) << out;
    if (!banner.empty()) {
        EXPECT_NE(out.find("\n\n" + banner), std::string::npos) << out;
    }
}

std::vector<g_case> every_method_and_scaling() {
    std::vector<g_case> cases;
    for (std::int32_t method = 1; method <= 5; ++method)
        for (std::int32_t scaling = 1; scaling <= 4; ++scaling)
            for (const bool transposed : {false, true}) cases.push_back({method, scaling, transposed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(MethodsScalingsLayouts, CreateG, ::testing::ValuesIn(every_method_and_scaling()));

// With weights the products carry w_k and the UAR terms are weighted by w_k
// (a weight of 0 drops the marker); weights of one give the unweighted
// diagonal bit for bit.
TEST(CreateGWeights, WeightedProductAndUarDiagonal) {
    testing::scoped_work_dir dir;
    const std::vector<double> weights = {4.0, 9.0, 0.25, 1.0, 0.0, 2.0};
    for (const bool transposed : {false, true}) {
        const precreateg_context prepared = prepare(3, transposed, weights);
        sparsem::densem G;
        testing::capture_stdout([&] { create_g(G, 3, prepared); });
        const square raw = raw_g(3, weights);
        const std::vector<double>& d = prepared.animal_denominators;
        for (std::size_t i = 0; i < n_animals; ++i)
            for (std::size_t j = 0; j < n_animals; ++j) {
                const double expected = i == j ? uar(i, d[i], weights) : raw[i][j] / std::sqrt(d[i] * d[j]);
                EXPECT_NEAR(G.a[i + 4 * j], expected, 1e-12 * (1 + std::abs(expected))) << i << "," << j;
            }
    }

    sparsem::densem plain, ones;
    const precreateg_context unweighted = prepare(3, false, {});
    testing::capture_stdout([&] { create_g(plain, 3, unweighted); });
    const precreateg_context unit_weights = prepare(3, false, std::vector<double>(n_markers, 1.0));
    testing::capture_stdout([&] { create_g(ones, 3, unit_weights); });
    for (std::size_t i = 0; i < n_animals; ++i) EXPECT_EQ(ones.a[i * 5], plain.a[i * 5]) << i;
}

// With frequencies 0.5 a heterozygote centres to 0 and adds nothing to the
// UAR sum; an animal genotyped at no marker keeps zero off-diagonals and a
// UAR diagonal of 1.
TEST(CreateGEdges, HeterozygotesAndAnimalWithoutGenotypes) {
    testing::scoped_work_dir dir;
    // Standardised at p = 0.5: (x - 1) / sqrt(0.5).
    const double r = 1 / std::sqrt(0.5);
    snps_testing::set_genotypes({{-r, 0.0, r}, {0.0, 0.0, 0.0}});
    precreateg_context c;
    c.freq_center = c.freq_scale = {0.5, 0.5, 0.5};
    c.locus_variances = {r, r, r};
    c.animal_denominators = {3.0, sp(1.0e-8)};
    sparsem::densem G;
    testing::capture_stdout([&] { create_g(G, 3, c); });
    // Genotypes 0 and 2 at p = 0.5: (0 - 0 + 0.5)/0.5 = 1 and (4 - 4 + 0.5)/0.5 = 1.
    EXPECT_DOUBLE_EQ(G.a[0], 1 + 2.0 / 3.0);
    EXPECT_EQ(G.a[1], 0.0);
    EXPECT_EQ(G.a[2], 0.0);
    EXPECT_EQ(G.a[3], 1.0);
}

// The terms of the Gianola scale print at message level above 10 (values
// rounded to four decimals in their fields), whatever the scaling, and not
// at all when the scale frequencies are 0.5; the wall-clock lines from
// level 1.
TEST(CreateGMessages, GianolaTermsAndWallTime) {
    testing::scoped_work_dir dir;
    const std::string terms =
        "   Computing scale (not necessarily applied) using correction by Gianola et al 2009\n"
        "      Mean Freq:               0.3667\n"
        "      Var Freq:                0.0197\n"
        "      Alpha & Beta:            3.9629      6.8450\n"
        "      p0 & q0;                 0.3667      0.6333\n"
        "      H: (sum(p*(1-p)/k):      0.2158      2.5900\n"
        "      Scale x & x*k:           0.5827      3.4959\n";
    const precreateg_context prepared = prepare(1, false, {});
    genomic_opts().msg = 11;
    genomic_opts().whichScale = 4;
    sparsem::densem G;
    std::string out = testing::capture_stdout([&] { create_g(G, 1, prepared); });
    EXPECT_NE(out.find(terms), std::string::npos) << out;
    std::size_t walls = 0;
    for (std::size_t at = out.find("\n    Wall time: "); at != std::string::npos; at = out.find("\n    Wall time: ", at + 1)) {
        // "mm-dd-yyyy  hhh mmm sss mmm"
        EXPECT_EQ(out.substr(at + 26, 2), "  ");
        EXPECT_EQ(out[at + 18], '-');
        EXPECT_EQ(out.substr(at + 30, 2), "h ");
        ++walls;
    }
    EXPECT_EQ(walls, 2u) << out;

    genomic_opts().whichfreqScale = 1;
    out = testing::capture_stdout([&] { create_g(G, 1, prepared); });
    EXPECT_EQ(out.find("Gianola"), std::string::npos) << out;
}

TEST(CreateGStops, BadMethodBadScaleAndZeroScale) {
    testing::scoped_work_dir dir;
    const precreateg_context prepared = prepare(1, false, {});
    sparsem::densem G;
    for (const std::int32_t method : {0, 6}) {
        const std::string out = testing::expect_stop([&] { create_g(G, method, prepared); });
        EXPECT_EQ(out, " G method not implemented           " + std::to_string(method) + "\n");
    }

    testing::write_text_file("sum2pq", "old\n");
    genomic_opts().whichScale = 5;
    std::string out = testing::expect_stop([&] { create_g(G, 1, prepared); });
    EXPECT_NE(out.find(" Calculating G Matrix \n"), std::string::npos);
    EXPECT_NE(out.find("\n wrong whichscale           5\n"), std::string::npos) << out;
    EXPECT_EQ(testing::read_text_file("sum2pq"), "old\n");

    genomic_opts().whichScale = 3;
    genomic_opts().whichfreqScale = 1;
    out = testing::expect_stop([&] { create_g(G, 1, prepared); });
    EXPECT_NE(out.find("\n G scale is zero or not finite:   0.0000000000000000     \n"), std::string::npos) << out;
    EXPECT_EQ(testing::read_text_file("sum2pq"), "old\n");
}

}  // namespace
}  // namespace tallix::genomic::create_g_tests
