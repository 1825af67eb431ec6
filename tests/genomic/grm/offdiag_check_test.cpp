// The off-diagonal agreement of G and A22 on four animals: the pairs taken
// by threshold, the regression and correlation in the report lines (exact
// text, the values rounded to three decimals), and the warning and stop
// banners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/grm/g_matrix.h"
#include "support/testing.h"

namespace tallix::genomic::offdiag_check_tests {
namespace {

// Symmetric, so column-major equals row-major. Pair (1,4) has A22 = 0.01,
// below the default threshold 0.02.
const std::vector<double> four_a22 = {1.0,  0.5,   0.25, 0.01, 0.5,  1.0, 0.125, 0.25,
                                      0.25, 0.125, 1.0,  0.5,  0.01, 0.25, 0.5,  1.0};

// G with the off-diagonal elements (1,2) .. (3,4) in row order, 1.05 on the
// diagonal.
std::vector<double> g_with(const std::vector<double>& upper) {
    // Starts from 1.05 everywhere and writes each upper value into both (i, j) and (j, i), with
    // index i + 4j in column-major order.
    std::vector<double> g(16, 1.05);
    std::size_t k = 0;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j) g[i + 4 * j] = g[j + 4 * i] = upper[k++];
    return g;
}
// Correlation 0.4017 over the ten pairs of the default threshold.
const std::vector<double> g_corr_040 = g_with({0.04, 0.09, 0.76, 0.16, 0.09, 0.52});
// Correlation 0.2481.
const std::vector<double> g_corr_025 = g_with({0.73, 0.58, 0.32, 0.34, -0.06, 0.18});

// A threshold on A22 and the exact report it must produce.
struct threshold_case {
    double thrCorAG;
    std::string report;
};

class OffdiagThresholds : public ::testing::TestWithParam<threshold_case> {};

// Setting the warning and stop levels to -2 puts them below any correlation, so the report ends
// without a banner and can be compared whole.
TEST_P(OffdiagThresholds, PairsRegressionAndCorrelation) {
    reset_genomic_module_state();
    genomic_opts().thrCorAG = GetParam().thrCorAG;
    genomic_opts().thrWarnCorAG = genomic_opts().thrStopCorAG = -2.0;
    // Each argument is an order and its column-major data, G first and then A22.
    const std::string out = testing::capture_stdout([] { COR_OFFDIAG({4, g_corr_040}, {4, four_a22}); });
    EXPECT_EQ(out, GetParam().report);
}

// 0.02: the ten ordered pairs with A22 at least 0.02; 0: all twelve,
// uncounted; -1: the four diagonal positions join as zeros.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, OffdiagThresholds,
    ::testing::Values(threshold_case{0.02, "\n Off-Diagonal\n    Using 10 elements from A22 >= .02000\n\n"
                                           "    Estimating Regression Coefficients G = b0 11' + b1 A + e\n"
                                           "    Regression coefficients b0 b1 =      0.028     0.467\n\n"
                                           "    Correlation Off-Diagonal elements G & A     0.402\n \n"},
                      threshold_case{0.0, "\n Off-Diagonal\n    Using 12 elements from A22 >= .00000\n\n"
                                          "    Estimating Regression Coefficients G = b0 11' + b1 A + e\n"
                                          "    Regression coefficients b0 b1 =      0.416    -0.511\n\n"
                                          "    Correlation Off-Diagonal elements G & A    -0.343\n \n"},
                      threshold_case{-1.0, "\n Off-Diagonal\n    Using 16 elements from A22 >= -1.00000\n\n"
                                           "    Estimating Regression Coefficients G = b0 11' + b1 A + e\n"
                                           "    Regression coefficients b0 b1 =      0.199     0.044\n\n"
                                           "    Correlation Off-Diagonal elements G & A     0.033\n \n"}));

// A leading space and 71 asterisks frame both banners.
const std::string rule = " " + std::string(71, '*') + "\n";
const std::string warning = rule + " * CORRELATION FOR OFF-DIAGONALS G & A22 IS LOW THAN  0.50  !!!!!  *\n" +
                            " * MISIDENTIFIED GENOMIC SAMPLES OR POOR QUALITY GENOMIC DATA *\n" + rule;
const std::string stop_banner = rule + " * STOP CORRELATION FOR OFF-DIAGONALS G & A22 IS LOW THAN  0.30  !!!!!  *\n" +
                                " * MISIDENTIFIED GENOMIC SAMPLES OR POOR QUALITY GENOMIC DATA *\n" + rule;

// At the default levels shown in the banners, 0.402 lies below the warning level 0.50, so the
// output ends with the warning banner alone.
TEST(OffdiagBanners, WarningAtFourTenthsBothBannersAndStopAtAQuarter) {
    reset_genomic_module_state();
    const std::string warned = testing::capture_stdout([] { COR_OFFDIAG({4, g_corr_040}, {4, four_a22}); });
    EXPECT_EQ(warned.substr(warned.size() - warning.size()), warning) << warned;

    // 0.248 lies below both levels, so the warning prints, then the stop banner, and the stop
    // banner closes the output.
    const std::string stopped = testing::expect_stop([] { COR_OFFDIAG({4, g_corr_025}, {4, four_a22}); });
    EXPECT_NE(stopped.find("    Regression coefficients b0 b1 =      0.203     0.464\n\n"
                           "    Correlation Off-Diagonal elements G & A     0.248\n \n" +
                           warning + stop_banner),
              std::string::npos)
        << stopped;
    EXPECT_EQ(stopped.substr(stopped.size() - stop_banner.size()), stop_banner);
}

TEST(OffdiagEdges, EqualOffDiagonalsFewPairsAndOrders) {
    reset_genomic_module_state();
    std::vector<double> equal = four_a22;
    // Steps of 5 reach the diagonal positions 0, 5, 10 and 15, so every off-diagonal of G equals
    // A22 and the fit is exact: b0 0, b1 1, correlation 1.
    for (std::size_t k = 0; k < 16; k += 5) equal[k] = 1.3;
    const std::string same = testing::capture_stdout([&] { COR_OFFDIAG({4, equal}, {4, four_a22}); });
    EXPECT_NE(same.find("b0 b1 =      0.000     1.000\n\n    Correlation Off-Diagonal elements G & A     1.000\n"),
              std::string::npos)
        << same;

    // The largest off-diagonal A22 is 0.5, so a threshold of 0.6 selects no pair and the
    // coefficients print as zeros after the no-elements notice.
    genomic_opts().thrCorAG = 0.6;
    const std::string none = testing::capture_stdout([] { COR_OFFDIAG({4, g_corr_025}, {4, four_a22}); });
    EXPECT_NE(none.find("    Using 0 elements from A22 >= .60000\n\n    NO ELEMENTS to estimate statistics !!!\n\n"
                        "    Estimating Regression Coefficients G = b0 11' + b1 A + e\n"
                        "    Regression coefficients b0 b1 =      0.000     0.000\n"),
              std::string::npos)
        << none;

    // A22 of order 1 against G of order 4 stops, the message giving the A22 order first.
    EXPECT_EQ(testing::expect_stop([] { COR_OFFDIAG({4, g_corr_025}, {1, {1.0}}); }),
              " RegGonA: error matrix dimension not match           1           4\n");
}

}  // namespace
}  // namespace tallix::genomic::offdiag_check_tests
