// The preparation of packed genotypes for APY on four animals by three
// markers (columns of animals): marker 1 (0, 1, 2, 1), marker 2 (0, 0, 0,
// missing), marker 3 (2, missing, 1, 1); p = 1/2, 0 and 2/3.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apy/apy_fixtures.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Builds a markers-by-animals table with 5 as missing, packs it through the fixture and loads it
// into the global APY record with its counts; state is reset first so each test starts from these
// four animals.
void set_packed() {
    reset_genomic_module_state();
    dense::matrix<std::int32_t> g(3, 4);
    const std::int32_t values[3][4] = {{0, 1, 2, 1}, {0, 0, 0, 5}, {2, 5, 1, 1}};
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 4; ++i) g(m, i) = values[m][i];
    const dense::matrix<std::uint32_t> packed = apysub::fixtures::pack_table<std::uint32_t>(g);
    apysub::apy& a = genomic_apy();
    a.nGen = 4;
    a.nSNP = 3;
    // nWords must equal the packed rows so the reader walks exactly the packed words.
    a.nWords = static_cast<std::int32_t>(packed.rows());
    a.Mp.allocate({packed.rows(), packed.cols()});
    std::copy(packed.data(), packed.data() + packed.rows() * packed.cols(), a.Mp.data().begin());
}

struct apy_case {
    std::int32_t whichfreq;
    std::vector<double> center;
};

class ApyPreparation : public ::testing::TestWithParam<apy_case> {};

TEST_P(ApyPreparation, SumsDenominatorsAndFactors) {
    testing::scoped_work_dir dir;
    set_packed();
    genomic_opts().msg = 1;
    precreateg_context context;
    const std::string printed =
        testing::capture_stdout([&] { precreateg_apy(genomic_apy(), 1, GetParam().whichfreq, context); });
    const std::vector<double>& c = GetParam().center;
    const apysub::apy& a = genomic_apy();
    // Counted frequencies skip missing genotypes: marker 3 is (2 + 1 + 1) / (2 · 3) = 0.666667 and
    // marker 2 is 0 / 6.
    EXPECT_EQ(testing::read_text_file("freqdata.count_apy"),
              "         1  0.500000\n         2  0.000000\n         3  0.666667\n");
    EXPECT_EQ(context.freq_center, c);
    EXPECT_EQ(a.freq.data(), c);
    const auto pq = [&](std::size_t j) { return 2 * c[j] * (1 - c[j]); };
    EXPECT_NEAR(a.sum2pq, pq(0) + pq(1) + pq(2), 1e-15);
    std::int32_t zero = 0;
    for (std::size_t j = 0; j < 3; ++j) {
        // A zero 2pq is replaced by the float 1.0e-5 widened to double, and the comparison is
        // exact.
        EXPECT_EQ(context.locus_variances[j], pq(j) == 0 ? static_cast<double>(1.0e-5f) : pq(j));
        zero += pq(j) == 0;
    }
    // Animals 2 and 4 miss markers 3 and 2.
    const double d[4] = {pq(0) + pq(1) + pq(2), pq(0) + pq(1), pq(0) + pq(1) + pq(2), pq(0) + pq(2)};
    for (std::size_t i = 0; i < 4; ++i) {
        // Each animal's denominator sums 2pq over its called markers, floored at the float 1e-8.
        // Under rule 2, animal 2 gets 0.5 + 0 = 0.5 and wjj = sqrt((0.5 + 4/9) / 0.5).
        const double di = std::max(d[i], static_cast<double>(1.0e-8f));
        EXPECT_NEAR(a.denomY.data()[i], di, 1e-15) << i;
        EXPECT_NEAR(a.wjj.data()[i], std::sqrt(a.sum2pq / di), 1e-12) << i;
        // This path leaves the context's animal denominators at zero.
        EXPECT_EQ(context.animal_denominators[i], 0.0);
    }
    // 2 of 12 genotypes are missing, which is 16.667%.
    EXPECT_NE(printed.find(" Genotypes missings (%):  16.667\n"), std::string::npos) << printed;
    // The warning appears only when some centring p is 0 or 1: marker 2 under rule 2 and all three
    // markers under rule 5, but none under rule 1.
    EXPECT_EQ(printed.find("!!! Locus with 0. variance,  total=") != std::string::npos, zero > 0) << printed;
}

INSTANTIATE_TEST_SUITE_P(Rules, ApyPreparation,
                         ::testing::Values(apy_case{1, {0.5, 0.5, 0.5}}, apy_case{2, {0.5, 0.0, 2.0 / 3.0}},
                                           apy_case{5, {0.0, 0.0, 0.0}}));

TEST(ApyPreparation, WeightsAndOtherMethods) {
    testing::scoped_work_dir dir;
    set_packed();
    genomic_opts().weightedG = true;
    genomic_opts().weights_file = "w";
    testing::write_text_file("w", "4\n9\n1\n");
    precreateg_context context;
    testing::capture_stdout([&] { precreateg_apy(genomic_apy(), 1, 2, context); });
    // The weights file holds 4, 9 and 1, and wsnp keeps their square roots.
    EXPECT_EQ(genomic_apy().wsnp.data(), (std::vector<double>{2.0, 3.0, 1.0}));
    // A G method other than 1 stops with this message.
    EXPECT_EQ(testing::expect_stop([&] { precreateg_apy(genomic_apy(), 2, 2, context); }),
              " This routine supports minimal options and no quality control.\n G method not implemented           2\n");
}

}  // namespace
}  // namespace tallix::genomic
