// Centring and scaling of Z for every G method and centring rule, in both
// layouts, against the direct formulas: z - 2p (0 for a missing genotype),
// times 1/sqrt(2p(1-p)) for methods 2 and 3, times sqrt(w) with weights.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/text.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using snps_testing::genotype_rows;

// Three animals, four markers; animal 3 misses markers 2 and 4.
const genotype_rows centring_set = {{0, 1, 2, 1}, {2, 1, 0, 0}, {1, 5, 1, 5}};

// Each case gives a G method, the centring frequency per marker, the layout, and whether a weights
// file is read.
struct centring_case {
    std::int32_t whichG;
    std::vector<double> center;
    bool transposed;
    bool weighted;
};

class GenotypeCentring : public ::testing::TestWithParam<centring_case> {};

TEST_P(GenotypeCentring, MatchesTheDirectFormulas) {
    const centring_case& c = GetParam();
    testing::scoped_work_dir dir;
    snps_testing::set_genotypes(centring_set, c.transposed);
    // The scale frequencies differ from the centring ones, so method 1's denominators show which
    // vector they use.
    const std::vector<double> scale_freq = {0.5, 0.25, 0.1, 0.0};
    const std::vector<double> weights = {4.0, 9.0, 0.25, 1.0};
    if (c.weighted) {
        genomic_opts().weightedG = true;
        genomic_opts().weights_file = "w.txt";
        // Words after the number on a weight line are ignored.
        testing::write_text_file("w.txt", "4.0\n9 extra words\n0.25\n1\n");
    }
    // All codes are 0, so every marker is centred.
    const std::vector<std::int8_t> codes(4, 0);
    std::vector<double> variances(4), denominators(3);
    testing::capture_stdout(
        [&] { center_and_scale_genotypes(c.whichG, codes, c.center, scale_freq, variances, denominators); });

    // Methods 2 and 3 standardise each marker; the other methods only centre.
    const bool standardised = c.whichG == 2 || c.whichG == 3;
    for (std::size_t j = 0; j < 4; ++j) {
        const double p = c.center[j];
        // A zero 2p(1-p), for p of 0 or 1, is replaced by sp(1.0e-5) both in the variance and in
        // the scaling.
        const double v = 2 * p * (1 - p) == 0 ? sp(1.0e-5) : 2 * p * (1 - p);
        // variances holds 1/sqrt(v) when standardised and 1/v otherwise.
        EXPECT_DOUBLE_EQ(variances[j], standardised ? 1 / std::sqrt(v) : 1 / v) << j;
        for (std::size_t i = 0; i < 3; ++i) {
            const double z = centring_set[i][j];
            // Example: method 2 with p = 0.5 gives v = 0.5, so animal 1 at marker 1 is (0 -
            // 1)/sqrt(0.5) ≈ -1.414; a missing genotype stays 0 under any scaling.
            double expected = z == 5 ? 0 : z - 2 * p;
            if (standardised) expected /= std::sqrt(v);
            // Weights multiply by their square root, after any standardising.
            if (c.weighted) expected *= std::sqrt(weights[j]);
            EXPECT_DOUBLE_EQ(snps_testing::genotypes()[i][j], expected) << i << ", " << j;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        double d = 0;
        for (std::size_t j = 0; j < 4; ++j)
            if (centring_set[i][j] != 5) d += c.whichG == 1 ? 2 * scale_freq[j] * (1 - scale_freq[j]) : 1;
        EXPECT_DOUBLE_EQ(denominators[i], d) << i;
    }
    if (c.weighted) {
        // snp_weights keeps the square roots of the file's weights.
        EXPECT_EQ(genomic_geno().snp_weights, (std::vector<double>{2.0, 3.0, 0.5, 1.0}));
    }
}

const std::vector<double> counted = {0.5, 0.25, 0.5, 0.0};
// The cases cover methods 1 to 5 in both layouts, rule 4's constant 0.5, rule 5's zero centring,
// and weights with and without standardising.
INSTANTIATE_TEST_SUITE_P(
    MethodsRulesLayouts, GenotypeCentring,
    ::testing::Values(centring_case{1, counted, false, false}, centring_case{1, counted, true, false},
                      centring_case{2, counted, false, false}, centring_case{3, counted, true, false},
                      centring_case{4, {0.5, 0.5, 0.5, 0.5}, false, false},
                      centring_case{5, {0.0, 0.0, 0.0, 0.0}, true, false},
                      centring_case{2, {0.3, 0.3, 0.3, 0.3}, false, true},
                      centring_case{1, counted, true, true}));

// 1,000 animals by 1,100 markers (enough work to share among the threads):
// Z and the denominators are the same on one thread and on four.
TEST(GenotypeCentring, SameOnAnyThreadCount) {
    // Each run builds the same genotypes and frequencies, so only the thread count differs between
    // runs.
    const auto run = [](int threads, bool transposed) {
        genotype_rows rows(1000, std::vector<double>(1100));
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < rows[i].size(); ++j) rows[i][j] = (i * 7 + j * 13) % 11 == 0 ? 5.0 : (i + j / 3) % 3;
        snps_testing::set_genotypes(rows, transposed);
        std::vector<double> center(1100), variances(1100), denominators(1000);
        for (std::size_t j = 0; j < center.size(); ++j) center[j] = 0.1 + 0.0007 * static_cast<double>(j);
        const std::vector<std::int8_t> codes(1100, 0);
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        testing::capture_stdout([&] { center_and_scale_genotypes(2, codes, center, center, variances, denominators); });
        // Restores the previous count so later tests are unaffected.
        omp_set_num_threads(before);
        return std::pair{snps_testing::genotypes(), denominators};
    };
    for (const bool transposed : {false, true}) {
        const auto one = run(1, transposed), four = run(4, transposed);
        // Equality is exact: the result must not depend on how the work is split among threads.
        EXPECT_EQ(four.first, one.first);
        EXPECT_EQ(four.second, one.second);
    }
}

TEST(GenotypeCentring, ReportsMissingGenotypesAndZeroVariances) {
    // Animal 3 misses every marker and animal 2 misses marker 1.
    snps_testing::set_genotypes({{0, 1, 2}, {5, 1, 0}, {5, 5, 5}});
    genomic_opts().msg = 1;
    // Code 2 on marker 3 prints as MAF in the table and leaves that marker out of the
    // after-cleaning percentage.
    const std::vector<std::int8_t> codes = {0, 0, 2};
    const std::vector<double> center = {0.5, 0.0, 0.25};
    std::vector<double> variances(3), denominators(3);
    const std::string printed = testing::capture_stdout(
        [&] { center_and_scale_genotypes(1, codes, center, center, variances, denominators); });
    // Everything up to the timing line is compared. 4 of 9 cells missing is 44.444%, and without
    // marker 3 it is 3 of 6, or 50.000%. Only marker 2 (p = 0) counts as zero-variance. The
    // average denominator still counts marker 3's 2pq of 0.375: (0.875 + 0.375 + floor) / 3 ≈
    // 0.41667.
    EXPECT_EQ(printed.substr(0, printed.find("Center Matrix elapsed:")),
              "\n     Locus      Freq      0-2p      1-2p      2-2p\n"
              "         1  0.500000                     \n"
              "         2  0.000000                     \n"
              "         3  0.250000 MAF                 \n"
              " !!! Locus with 0. variance,  total=           1\n"
              " All missing SNP for genotyped animal (#gen, renumber Id) 3 103\n"
              "\n Genotypes missings (%): 44.444\n"
              "\n Genotypes missings after cleannig (%): 50.000\n"
              "\nAverage denom. (scale): .41667\n ");
    // The all-missing animal's denominator is the floor, not 0.
    EXPECT_EQ(denominators[2], sp(1.0e-8));
    // p = 0 gives the variance 1/sp(1.0e-5).
    EXPECT_EQ(variances[1], 1 / sp(1.0e-5));
}

TEST(GenotypeCentring, OneMissingOfNinePrintsElevenPercent) {
    snps_testing::set_genotypes({{0, 1, 2}, {1, 5, 0}, {2, 1, 1}});
    const std::vector<std::int8_t> codes(3, 0);
    const std::vector<double> center(3, 0.5);
    std::vector<double> variances(3), denominators(3);
    // At the default message level only the missing percentage prints: 1 of 9 is 11.111%.
    EXPECT_EQ(testing::capture_stdout(
                  [&] { center_and_scale_genotypes(1, codes, center, center, variances, denominators); }),
              "\n Genotypes missings (%): 11.111\n");
}

TEST(GenotypeCentring, RefusesWeightFilesOfAnotherLength) {
    struct weights_case {
        std::string file, message;
    };
    // Two rows for three markers and four rows for three markers each stop with their own message.
    for (const weights_case& c :
         {weights_case{"1\n2\n", "\n Number of rows in the weight file not match the number of SNP: 2 3\n"},
          weights_case{"1\n2\n3\n4\n",
                       " More rows in weigth file than the number of SNP\n"
                       "  multiple trait analysis with weights not yet implemented\n"}}) {
        testing::scoped_work_dir dir;
        snps_testing::set_genotypes({{0, 1, 2}, {1, 2, 0}});
        genomic_opts().weightedG = true;
        genomic_opts().weights_file = "w.txt";
        testing::write_text_file("w.txt", c.file);
        const std::vector<std::int8_t> codes(3, 0);
        const std::vector<double> center(3, 0.5);
        std::vector<double> variances(3), denominators(2);
        const std::string printed = testing::expect_stop(
            [&] { center_and_scale_genotypes(1, codes, center, center, variances, denominators); });
        // Only the ending is compared, since the stop may print more before its message.
        EXPECT_TRUE(printed.ends_with(c.message))
            << printed;
    }
}

}  // namespace
}  // namespace tallix::genomic
