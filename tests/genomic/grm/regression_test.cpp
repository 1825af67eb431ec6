// Regressions of G on A22 over all elements and over the diagonal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic/grm/regression.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// A not constant: rows (1, 0.5, 0.25), (0.5, 1, 0.125), (0.25, 0.125, 1.0625).
const sparsem::densem reg_A{3, {1.0, 0.5, 0.25, 0.5, 1.0, 0.125, 0.25, 0.125, 1.0625}};

// Builds the exact text RegGonA prints, where each argument is a number already formatted to its
// ten-character field and the arguments are joined without separators.
std::string all_elements_report(const std::string& b0, const std::string& b1, const std::string& r) {
    return "\n All elements - Diagonal / Off-Diagonal\n"
           "    Estimating Regression Coefficients G = b0 11' + b1 A + e\n"
           "    Regression coefficients b0 b1 = " + b0 + b1 + "\n\n"
           "    Correlation all elements G & A" + r + "\n";
}

// With G equal to A, the intercept is 0, the slope 1 and the correlation 1, and rescaling leaves
// every element of G exactly equal to A.
TEST(RegGonA, EqualMatricesGiveTheIdentityLine) {
    sparsem::densem G = reg_A;
    EXPECT_EQ(testing::capture_stdout([&] { RegGonA(G, reg_A, true); }),
              all_elements_report("     0.000", "     1.000", "     1.000"));
    EXPECT_EQ(G.a, reg_A.a);
}

// With G = 2A + 1, the regression gives b0 = 1 and b1 = 2. When the rescale flag is false G is
// untouched; when it is true G ends within 1e-14 of A.
TEST(RegGonA, RescaleMapsGOntoA) {
    sparsem::densem G = reg_A;
    for (double& g : G.a) g = 2.0 * g + 1.0;
    const sparsem::densem before = G;
    EXPECT_EQ(testing::capture_stdout([&] { RegGonA(G, reg_A, false); }),
              all_elements_report("     1.000", "     2.000", "     1.000"));
    EXPECT_EQ(G.a, before.a) << "no rescale asked";
    testing::capture_stdout([&] { RegGonA(G, reg_A, true); });
    for (std::size_t k = 0; k < G.a.size(); ++k) EXPECT_NEAR(G.a[k], reg_A.a[k], 1e-14);
}

// A constant A has no slope: G stays as it was.
TEST(RegGonA, NoSlopeLeavesGUnchanged) {
    // Every element of A is 1, so A has no spread and the slope cannot be finite and nonzero.
    const sparsem::densem A{2, {1.0, 1.0, 1.0, 1.0}};
    sparsem::densem G{2, {1.0, 0.5, 0.5, 1.0}};
    const std::string printed = testing::capture_stdout([&] { RegGonA(G, A, true); });
    EXPECT_NE(printed.find(" RegGonA: slope not finite or zero; G not adjusted\n"), std::string::npos);
    EXPECT_EQ(G.a, (std::vector<double>{1.0, 0.5, 0.5, 1.0}));
}

// Orders 3 and 4 differ: both functions stop, and the message shows 4 and then 3, which are A's
// and G's orders.
TEST(RegGonA, OrdersThatDifferStop) {
    sparsem::densem G{3, std::vector<double>(9, 1.0)};
    const sparsem::densem A{4, std::vector<double>(16, 1.0)};
    EXPECT_EQ(testing::expect_stop([&] { RegGonA(G, A, false); }),
              " RegGonA: error matrix dimension not match           4           3\n");
    EXPECT_EQ(testing::expect_stop([&] { RegGonADiag(G, A); }),
              " RegGonADiag: error matrix dimension not match           4           3\n");
}

// Diagonals that agree give the identity line whatever the off-diagonals.
TEST(RegGonADiag, DiagonalElementsOnly) {
    sparsem::densem G = reg_A;
    // Only the two off-diagonal entries at storage positions 1 and 3 change. The diagonal still
    // matches A, so the fit stays b0 = 0, b1 = 1.
    G.a[1] = G.a[3] = -0.75;
    EXPECT_EQ(testing::capture_stdout([&] { RegGonADiag(G, reg_A); }),
              "\n Diagonal elements\n"
              "    Estimating Regression Coefficients G = b0 11' + b1 A + e\n"
              "    Regression coefficients b0 b1 =      0.000     1.000\n\n"
              "    Correlation diagonal elements G & A     1.000\n");
}

}  // namespace
}  // namespace tallix::genomic
