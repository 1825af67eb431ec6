// The APY G blocks from packed genotypes against G = c Z Z' formed densely.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// A clock that never advances, so every printed elapsed time reads 0.0 and the captured lines can
// be compared as exact text.
std::int32_t still_clock() { return 1000; }

class ApyGBlocks : public ::testing::Test {
protected:
    // Each test gets apysub state that uses the frozen clock.
    void SetUp() override { reset_apysub_state(&still_clock); }
    // The default state comes back afterwards, so later tests do not see the frozen clock.
    void TearDown() override { reset_apysub_state(); }
};

// Every element of the blocks, and the six sums, against the dense G.
void expect_blocks_of(const apy& a, const dense::matrix<double>& G, double tol) {
    // Positions below nCore are core animals and the rest are young. The dense G is indexed from 0
    // and the blocks from 1.
    const std::int32_t c = a.nCore;
    double diag_pp = 0, offd_pp = 0, offd_py = 0, diag_yy = 0, all = 0;
    for (std::int32_t j = 0; j < a.nGen; ++j)
        for (std::int32_t i = 0; i < a.nGen; ++i) {
            all += G(i, j);
            // Each element of G falls into exactly one of five groups: core diagonal, core
            // off-diagonal, core-by-young (in either order), young diagonal, or young
            // off-diagonal. The last group is whatever the full sum leaves over.
            if (i < c && j < c) (i == j ? diag_pp : offd_pp) += G(i, j);
            else if (i < c || j < c) offd_py += G(i, j);
            else if (i == j) diag_yy += G(i, j);
        }
    // Only the lower triangle of Gpp, with i >= j, is checked, since builders may leave the strict
    // upper triangle as it was.
    for (std::int32_t j = 1; j <= c; ++j)
        for (std::int32_t i = j; i <= c; ++i) EXPECT_NEAR(a.Gpp(i, j), G(i - 1, j - 1), tol) << i << " " << j;
    for (std::int32_t j = 1; j <= a.nYoung; ++j) {
        // Gpy(i,j) pairs core animal i with young animal j, which sits at dense column c+j-1.
        for (std::int32_t i = 1; i <= c; ++i) EXPECT_NEAR(a.Gpy(i, j), G(i - 1, c + j - 1), tol) << i << " " << j;
        EXPECT_NEAR(a.Gyy(j), G(c + j - 1, c + j - 1), tol) << j;
    }
    // Each sum adds nGen*nGen elements, so the tolerance grows by the same factor.
    const double scale = tol * a.nGen * a.nGen;
    EXPECT_NEAR(a.sum_G, all, scale);
    EXPECT_NEAR(a.sum_diag_pp, diag_pp, scale);
    EXPECT_NEAR(a.sum_offd_pp, offd_pp, scale);
    EXPECT_NEAR(a.sum_offd_py, offd_py, scale);
    EXPECT_NEAR(a.sum_diag_yy, diag_yy, scale);
    EXPECT_NEAR(a.sum_offd_yy, all - diag_pp - offd_pp - offd_py - diag_yy, scale);
}

// 11 animals, 40 markers, missing genotypes; index 4 has none called.
struct small_case {
    dense::matrix<std::int32_t> g = fixtures::random_genotypes(40, 11, 0.15, 21);
    std::vector<bool> core = {false, true, true, false, true, false, false, true, false, true, false};
    small_case() {
        // Column 3, the fourth animal, gets code 5 at every marker, so it has no called genotype.
        for (std::int64_t m = 0; m < g.rows(); ++m) g(m, 3) = 5;
    }
};

TEST_F(ApyGBlocks, BlocksAndSumsOfASmallCase) {
    const small_case s;
    apy a = fixtures::record_of(s.g, s.core);
    const std::int32_t upper = 1, lower = 2;
    // (1,2) lies in the strict upper triangle of Gpp. The -5 shows whether compute_apyg writes
    // there.
    a.Gpp(upper, lower) = -5.0;  // the strict upper triangle keeps what it held
    const std::string out = testing::capture_stdout([&] { compute_apyg(a); });
    const dense::matrix<double> G = fixtures::dense_g(a, s.g);
    expect_blocks_of(a, G, 1e-12);
    EXPECT_EQ(a.Gpp(upper, lower), -5.0);
    // The animal without genotypes: all its elements 0.
    const std::int32_t none = a.perm(4) - a.nCore;
    EXPECT_EQ(a.Gyy(none), 0.0);
    for (std::int32_t i = 1; i <= a.nCore; ++i) EXPECT_EQ(a.Gpy(i, none), 0.0);

    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u) << out;
    // rfind with a start of 0 only matches at position 0, so these checks are prefix tests on
    // lines whose numbers vary.
    EXPECT_EQ(lines[0].rfind(" sum2pq= ", 0), 0u);
    EXPECT_EQ(lines[1], "   decoding Zp");
    EXPECT_EQ(lines[2], "     elapsed time =      0.0");
    EXPECT_EQ(lines[3].rfind(" sumG(pp)", 0), 0u);
    // The first 9 characters are the " sumG(pp)" label, so what follows is the printed core sum.
    std::istringstream core_sum(lines[3].substr(9));
    double sumG_pp = 0.0;
    core_sum >> sumG_pp;
    EXPECT_NEAR(sumG_pp, a.sum_diag_pp + a.sum_offd_pp, 1e-10);
    EXPECT_EQ(lines[4], "   computing Gpp = Zp*Zp'");
    EXPECT_EQ(lines[5], "     elapsed time =      0.0");
    EXPECT_EQ(lines[6], "   decoding Zy' and computing Gpy & Gyy");
    EXPECT_EQ(lines[7], "     elapsed time =      0.0 (expansion:     0.0 + dgemm:     0.0)");
    EXPECT_EQ(lines[8].rfind(" weight,sumG(all)", 0), 0u);
    EXPECT_EQ(lines[9].rfind(" Gpp sumG(diag),sumG(offdiag)", 0), 0u);
    EXPECT_EQ(lines[10].rfind(" Gpy sumG(diag)               ", 0), 0u);
    EXPECT_EQ(lines[11].rfind(" Gyy sumG(diag),sumG(offdiag)", 0), 0u);
}

TEST_F(ApyGBlocks, TheOtherBuildersGiveTheSameBlocks) {
    const small_case s;
    apy a = fixtures::record_of(s.g, s.core);
    testing::capture_stdout([&] { compute_apyg(a); });

    // No wsnp is allocated here, and the weighted builder must then match the plain one bit for
    // bit.
    apy w = fixtures::record_of(s.g, s.core);  // no marker weights: the same blocks
    testing::capture_stdout([&] { compute_apyg_weighted(w); });
    EXPECT_EQ(w.Gpp.data(), a.Gpp.data());
    EXPECT_EQ(w.Gpy.data(), a.Gpy.data());
    EXPECT_EQ(w.Gyy.data(), a.Gyy.data());
    EXPECT_EQ(w.sum_G, a.sum_G);

    for (std::int32_t blksize : {1, 3, 4096}) {
        apy f = fixtures::record_of(s.g, s.core);
        // Gpy is released first because compute_apyg_with_freq allocates it itself.
        f.Gpy.release();  // allocated by the builder
        f.blksize = blksize;
        const std::string out = testing::capture_stdout(
            [&] { compute_apyg_with_freq(f, f.freq.data(), f.denomY.data(), 5, 1.0); });
        // This builder's Gpp line has no apostrophe after Zp, unlike compute_apyg's.
        EXPECT_NE(out.find("  computing Gpp = Zp*Zp\n"), std::string::npos);
        for (std::size_t k = 0; k < a.Gpy.data().size(); ++k)
            EXPECT_NEAR(f.Gpy.data()[k], a.Gpy.data()[k], 1e-13) << blksize;
        for (std::size_t k = 0; k < a.Gpp.data().size(); ++k) EXPECT_NEAR(f.Gpp.data()[k], a.Gpp.data()[k], 1e-13);
        for (std::size_t k = 0; k < a.Gyy.data().size(); ++k) EXPECT_NEAR(f.Gyy.data()[k], a.Gyy.data()[k], 1e-13);
        EXPECT_NEAR(f.sum_G, a.sum_G, 1e-12);
    }
    apy f = fixtures::record_of(s.g, s.core);
    f.blksize = 0;
    EXPECT_EQ(testing::expect_stop([&] { compute_apyg_with_freq(f, f.freq.data(), f.denomY.data(), 5, 1.0); }),
              "ERROR: invalid APY block size: 0\n");

    // A second build without a new fill adds the products again.
    testing::capture_stdout([&] { compute_apyg(a); });
    apy once = fixtures::record_of(s.g, s.core);
    testing::capture_stdout([&] { compute_apyg(once); });
    for (std::size_t k = 0; k < a.Gyy.data().size(); ++k) EXPECT_DOUBLE_EQ(a.Gyy.data()[k], 2 * once.Gyy.data()[k]);
}

TEST_F(ApyGBlocks, MarkerWeights) {
    const small_case s;
    apy a = fixtures::record_of(s.g, s.core);
    std::vector<double> weight(40);
    a.wsnp.allocate({40});
    // The weights run from 0.53 to 1.70, and the dense reference gets the same values through the
    // 0-based vector.
    for (std::int32_t m = 1; m <= 40; ++m) a.wsnp(m) = weight[m - 1] = 0.5 + 0.03 * m;
    const std::string out = testing::capture_stdout([&] { compute_apyg_weighted(a); });
    expect_blocks_of(a, fixtures::dense_g(a, s.g, weight), 1e-12);
    EXPECT_NE(out.find("  decoding Zp with marker weights\n"), std::string::npos);
    EXPECT_NE(out.find("  decoding Zy' with weights and computing Gpy & Gyy\n"), std::string::npos);
    // The weighted builder prints no "Gpp sumG" line.
    EXPECT_EQ(out.find("Gpp sumG"), std::string::npos);
}

TEST_F(ApyGBlocks, YoungAnimalsAcrossTheBlockOf1024) {
    // Using 1024 and 1025 young animals puts the young columns on both sides of a block of 1024.
    // Core animals at 0, 500 and 1026 spread the permutation across the range.
    for (std::int32_t nYoung : {1024, 1025}) {
        const dense::matrix<std::int32_t> g = fixtures::random_genotypes(8, 3 + nYoung, 0.1, nYoung);
        std::vector<bool> core(3 + nYoung, false);
        core[0] = core[500] = core[1026] = true;
        apy a = fixtures::record_of(g, core);
        testing::capture_stdout([&] { compute_apyg(a); });
        expect_blocks_of(a, fixtures::dense_g(a, g), 1e-11);
    }
}

TEST_F(ApyGBlocks, NoCoreAnimals) {
    const dense::matrix<std::int32_t> g = fixtures::random_genotypes(20, 4, 0.1, 6);
    // All animals are young, so Gpp is empty and only Gpy's rows, Gyy and the sums are exercised.
    apy a = fixtures::record_of(g, std::vector<bool>(4, false));
    testing::capture_stdout([&] { compute_apyg(a); });
    expect_blocks_of(a, fixtures::dense_g(a, g), 1e-12);
}

TEST_F(ApyGBlocks, NoYoungAnimals) {
    const dense::matrix<std::int32_t> g = fixtures::random_genotypes(20, 4, 0.1, 2);
    apy a = fixtures::record_of(g, std::vector<bool>(4, true));
    testing::capture_stdout([&] { compute_apyg(a); });
    expect_blocks_of(a, fixtures::dense_g(a, g), 1e-12);
    // With no young animals those two sums stay exactly 0. sum_offd_yy is only near 0 because
    // expect_blocks_of forms it as a difference.
    EXPECT_EQ(a.sum_offd_py, 0.0);
    EXPECT_EQ(a.sum_diag_yy, 0.0);
    EXPECT_NEAR(a.sum_offd_yy, 0.0, 1e-12);
}

}  // namespace
}  // namespace tallix::apysub
