// Genotypes for the APY blocks: text and PLINK binary files into packed
// words (checked through the frequencies), the refusals, a marker without a
// call, the denominators of animals with missing genotypes, and the tuning
// coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "hinverse/hinv_genotypes.h"
#include "hinverse/tuning_coefficients.h"
#include "support/testing.h"

namespace tallix::hinverse {
namespace {

// Each test works in its own scoped directory, so the plain file names below do not clash between
// tests.
class HinvGenotypes : public ::testing::Test {
protected:
    testing::scoped_work_dir dir_;
};

// Three animals, four markers; marker 4 is never called; animal 3 misses
// every genotype.
constexpr const char* genotype_lines = "a1 0125\na2 1225\na3 5555\n";

TEST_F(HinvGenotypes, TextAndPlinkBinaryFiles) {
    // Each line is an animal name, then one digit per marker: 0 to 2 copies, or 5 for no call.
    std::ofstream("geno.txt") << genotype_lines;
    {
        // The same genotypes SNP-major: animal 1 in the low two bits; 00 is
        // 0 copies, 01 missing, 10 one copy, 11 two copies.
        std::ofstream bed("geno.bed", std::ios::binary);
        const unsigned char bytes[] = {108, 27, 1, 0b011000, 0b011110, 0b011111, 0b010101};
        bed.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    // The .bim and .fam lists give four markers and three animals, the same counts passed to the
    // loader below.
    std::ofstream("geno.bim") << "1 m1 0 1 A C\n1 m2 0 2 A C\n1 m3 0 3 A C\n1 m4 0 4 A C\n";
    std::ofstream("geno.fam") << "f a1 0 0 0 -9\nf a2 0 0 0 -9\nf a3 0 0 0 -9\n";
    for (const char* file : {"geno.txt", "geno.bed"}) {
        markers::packed_genotype_matrix32 M;
        // Status starts at -7, so the check shows that the loader wrote 0 on success.
        std::int32_t status = -7;
        hinv_load_genotypes(file, 4, 3, M, status);
        ASSERT_EQ(status, 0) << file;
        // The four markers fit in one packed word, so the matrix has one row of words and one
        // column per animal.
        ASSERT_EQ(M.rows(), 1);
        ASSERT_EQ(M.cols(), 3);
        std::vector<double> freq(4, -1.0);
        hinv_allele_frequencies(4, M.ref(), freq, status);
        ASSERT_EQ(status, 0);
        // Frequency is copies over twice the called animals. Marker 1 has 0 and 1 copies from two
        // called animals, so 1/4 = 0.25; marker 2 gives 3/4 and marker 3 gives 4/4. Marker 4 has
        // no call and is expected as 0.0. Both file formats must give these same values.
        EXPECT_EQ(freq, (std::vector<double>{0.25, 0.75, 1.0, 0.0})) << file;
    }
}

TEST_F(HinvGenotypes, FilesRefused) {
    std::ofstream("geno.txt") << genotype_lines;
    std::ofstream("real.txt") << "a1 0.50 1.25\na2 2.00 0.00\n";
    // The matrix is prefilled with 77, so a refusal can be seen to leave it untouched.
    markers::packed_genotype_matrix32 M(1, 1, 77u);
    std::int32_t status = 0;
    // Five markers are asked for while each line holds four digits, so the file is refused with
    // status 1.
    hinv_load_genotypes("geno.txt", 5, 3, M, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(M(0, 0), 77u) << "the matrix is left as it was";
    // Real-valued genotypes are refused with the same status.
    hinv_load_genotypes("real.txt", 2, 2, M, status);
    EXPECT_EQ(status, 1);
    // A missing file gives -1, apart from the status 1 of refused content.
    hinv_load_genotypes("none.txt", 4, 3, M, status);
    EXPECT_EQ(status, -1);
}

TEST_F(HinvGenotypes, Denominators) {
    std::ofstream("geno.txt") << genotype_lines;
    markers::packed_genotype_matrix32 M;
    std::int32_t status = 0;
    hinv_load_genotypes("geno.txt", 4, 3, M, status);
    const std::vector<double> freq{0.25, 0.75, 1.0, 0.0};
    double sum2pq = 0.0, mean = 0.0;
    std::vector<double> scale(3);
    // sum2pq is the sum of 2p(1 − p): 2 × 0.25 × 0.75 = 0.375 for each of markers 1 and 2, and 0
    // for markers 3 and 4, so 0.75 in total.
    hinv_apy_denominators(4, 3, M.ref(), freq, sum2pq, scale, status, &mean);
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(sum2pq, 0.75);
    // Animals 1 and 2 have every marker with 2pq > 0 called.
    EXPECT_DOUBLE_EQ(scale[0], 1.0);
    EXPECT_DOUBLE_EQ(scale[1], 1.0);
    // Animal 3 has no called marker, so its own sum is floored at 1e-8, giving scale = sqrt(0.75 /
    // 1e-8); for animals 1 and 2 the ratio 0.75 / 0.75 gives 1.
    EXPECT_DOUBLE_EQ(scale[2], std::sqrt(0.75 / 1e-8));
    // The mean averages the three per-animal sums, including the floored one.
    EXPECT_DOUBLE_EQ(mean, (0.75 + 0.75 + 1e-8) / 3);
}

TEST(HinvTuning, Coefficients) {
    struct tuning_case {
        std::int32_t method, n;
        double dG, oG, dA, oA, a, b;
    };
    const double n = 50000;
    // For method 2, b of 1.1 equals (1.2 − 0.1)/(1.5 − 0.5), and a = 1.2 − 1.5 × 1.1. Method 3
    // gives a = dA − dG = 0.2. Method 4's a is the mean element of A minus that of G, counting n −
    // 1 off-diagonals with each diagonal. Method 7 is expected to give a = 0 and b = 1.
    for (const tuning_case& t : {tuning_case{2, 10, 1.05, 0.02, 1.05, 0.02, 0.0, 1.0},
                                 tuning_case{1, 10, 1.0, 0.0, 1.2, 0.1, 0.0, 1.0},
                                 tuning_case{1, 10, 1.5, 0.5, 1.2, 0.1, -0.5, 1.0},
                                 tuning_case{2, 10, 1.5, 0.5, 1.2, 0.1, 1.2 - 1.5 * 1.1, 1.1},
                                 tuning_case{3, 1, 0.9, 0.3, 1.1, 0.2, 0.2, 1.0},
                                 tuning_case{4, 50000, 1.0, 0.01, 1.02, 0.03,
                                             (1.02 + (n - 1) * 0.03) / n - (1.0 + (n - 1) * 0.01) / n, 1.0},
                                 tuning_case{7, 10, 1.5, 0.5, 1.2, 0.1, 0.0, 1.0}}) {
        // Both outputs start at -9, so each case shows that a and b are written.
        double a = -9, b = -9;
        hinv_tuning_coefficients(t.method, t.n, t.dG, t.oG, t.dA, t.oA, a, b);
        EXPECT_NEAR(a, t.a, 1e-14) << "method " << t.method << ", n " << t.n;
        EXPECT_NEAR(b, t.b, 1e-14) << "method " << t.method << ", n " << t.n;
    }
}

}  // namespace
}  // namespace tallix::hinverse
