// Timed BLAS product wrappers: results and report lines.
#include "dense/blas_wrappers.h"

#include <gtest/gtest.h>

#include <vector>

#include "dense/blas_timing.h"
#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using testing::is_timing_line;
using testing::lines_of;

// The wrappers keep timing states shared across calls. Resetting them before and after each test
// gives fresh call counts and reporting limits.
class BlasWrappers : public ::testing::Test {
protected:
    void SetUp() override { reset_blas_timing_states(); }
    void TearDown() override { reset_blas_timing_states(); }
};

TEST_F(BlasWrappers, MmpAccumulatesTheGenotypeProductAndReportsEveryCall) {
    // A: 2 animals x 3 markers, row-wise (1, 2, 3) and (4, 5, 6).
    const std::vector<double> a{1, 4, 2, 5, 3, 6};
    // c starts as the identity, and MMP adds a·aᵀ to it. The rows (1,2,3) and (4,5,6) give 14, 32
    // and 77, so the result is 15, 32, 32, 78.
    std::vector<double> c{1, 0, 0, 1};
    const std::string out = capture_stdout([&] { MMP(c, a, 2, 3); });
    EXPECT_EQ(c, (std::vector<double>{15, 32, 32, 78}));
    ASSERT_EQ(lines_of(out).size(), 1u);
    EXPECT_TRUE(is_timing_line(lines_of(out)[0], "    Dgemm MKL #threads= ")) << out;

    // With zero markers the product is empty, so c stays as it is, yet each of the 100 calls still
    // prints a report.
    const std::string again = capture_stdout([&] {
        for (int i = 0; i < 100; ++i) MMP(c, a, 2, 0);
    });
    EXPECT_EQ(lines_of(again).size(), 100u);
    EXPECT_EQ(c, (std::vector<double>{15, 32, 32, 78}));
}

TEST_F(BlasWrappers, MarkerMajorProductAndPassThroughsPrintNothing) {
    // The transpose of the genotypes above: 3 markers x 2 animals.
    const std::vector<double> a{1, 2, 3, 4, 5, 6};
    std::vector<double> c(4, 0.0);
    // MMP_MP takes the markers-by-animals layout and gives the same 14, 32, 32, 77 without
    // printing.
    EXPECT_EQ(capture_stdout([&] { MMP_MP(c, a, 2, 3); }), "");
    EXPECT_EQ(c, (std::vector<double>{14, 32, 32, 77}));

    std::vector<double> d(4, 99.0);
    // mult_ab_dgemm multiplies the 2×3 matrix by the 3×2 one and replaces d's 99s instead of
    // adding to them.
    EXPECT_EQ(capture_stdout([&] { mult_ab_dgemm(2, 2, 3, std::vector<double>{1, 4, 2, 5, 3, 6}, a, d); }), "");
    EXPECT_EQ(d, (std::vector<double>{14, 32, 32, 77}));

    std::vector<double> e(4, 0.0);
    // The call goes straight to dgemm with alpha 2 and beta 0 on the transposed a, giving twice
    // aᵀa: 28, 64, 64, 154.
    EXPECT_EQ(capture_stdout([&] { INTERFACE_BLAS_DGEMM('t', 'n', 2, 2, 3, 2.0, a.data(), 3, a.data(), 3, 0.0, e.data(), 2); }),
              "");
    EXPECT_EQ(e, (std::vector<double>{28, 64, 64, 154}));
}

TEST_F(BlasWrappers, MatrixVectorProductsAgree) {
    // Upper triangle (1, 2; ., 3) with garbage below the diagonal.
    const std::vector<double> sym{1, -99, 2, 3};
    // full is the whole symmetric matrix, so every path must give (1+2, 2+3) = (3, 5) from the
    // all-ones x.
    const std::vector<double> full{1, 2, 2, 3};
    const std::vector<double> x{1, 1};
    std::vector<double> y(2, 7.0);
    capture_stdout([&] {
        MYMULT(full, x, 2, y, true);
        EXPECT_EQ(y, (std::vector<double>{3, 5}));
        y.assign(2, 7.0);
        // MYMULTSYMM reads only the upper triangle, so the −99 never enters the result.
        MYMULTSYMM(sym, x, 2, y, true);
        EXPECT_EQ(y, (std::vector<double>{3, 5}));
        y.assign(2, 7.0);
        MYMULT_MV(full, x, 2, y, true);
        EXPECT_EQ(y, (std::vector<double>{3, 5}));
        std::vector<double> same{1, 1};
        // Input and output are the same vector here, and the expected result still comes out.
        MYMULTSYMM_MV(sym, same, 2, same, true);
        EXPECT_EQ(same, (std::vector<double>{3, 5}));
    });
}

TEST_F(BlasWrappers, LimitedReportingAndTheVerboseSwitch) {
    const std::vector<double> a{2};
    const std::vector<double> x{3};
    std::vector<double> y(1);
    const std::string many = capture_stdout([&] {
        // Only 51 of these 100 calls print a line, each in the Dgemv timing format.
        for (int i = 0; i < 100; ++i) MYMULT(a, x, 1, y, true);
    });
    const auto lines = lines_of(many);
    EXPECT_EQ(lines.size(), 51u);
    for (const auto& line : lines) EXPECT_TRUE(is_timing_line(line, " Dgemv MKL #threads=")) << line;

    // Verbose false ends MYMULTSYMM's reports for good; the others keep theirs.
    const std::string quiet = capture_stdout([&] {
        MYMULTSYMM(a, x, 1, y, false);
        MYMULTSYMM(a, x, 1, y, true);
    });
    EXPECT_EQ(quiet, "");
    const std::string others = capture_stdout([&] {
        MYMULT_MV(a, x, 1, y, true);
        MYMULTSYMM_MV(a, x, 1, y, true);
    });
    const auto other_lines = lines_of(others);
    ASSERT_EQ(other_lines.size(), 2u);
    EXPECT_TRUE(is_timing_line(other_lines[0], " Dgemm MKL #threads="));
    EXPECT_TRUE(is_timing_line(other_lines[1], " Dsymm MKL #threads="));
}

TEST_F(BlasWrappers, OrderZeroLeavesYAndStillReports) {
    std::vector<double> y{5};
    // Order zero leaves y untouched but still prints one report.
    const std::string out = capture_stdout([&] { MYMULT(std::vector<double>{}, std::vector<double>{}, 0, y, true); });
    EXPECT_EQ(y, (std::vector<double>{5}));
    EXPECT_EQ(lines_of(out).size(), 1u);
    EXPECT_EQ(timing_state(timed_wrapper::mymult).call_count, 2);
}

}  // namespace
}  // namespace tallix::dense
