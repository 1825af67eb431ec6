// Inverses and the eigen-decomposition through LAPACK.
#include "dense/lapack_inverses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense/blas_timing.h"
#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using testing::expect_near;
using testing::is_timing_line;
using testing::lines_of;

// Prefix shared by the timing lines of both Cholesky inverses.
const char* const inverse_label = "    Inverse LAPACK MKL dpotrf/i  #threads=";

// Timing state is shared between calls and counts reports, so it is reset before and after each
// test to keep the counts independent.
class LapackInverses : public ::testing::Test {
protected:
    void SetUp() override { reset_blas_timing_states(); }
    void TearDown() override { reset_blas_timing_states(); }
};

// In {4,2,99,3} the 99 sits in the upper element (0,1), and the inverse of [[4,2],[2,3]] still
// results, so the lower triangle is read. This call writes 0 to rank. BLASINVERSESYM ignores the
// -7 in the same way and also returns ln 8.
TEST_F(LapackInverses, CholeskyInversesWithLogDeterminant) {
    // Whatever the upper triangle holds, the same symmetric inverse.
    std::vector<double> a{4, 2, 99, 3};
    std::int32_t rank = -5;
    double log_det = 0.0;
    capture_stdout([&] { GETINVERSE(a, 2, 1e-10, rank, &log_det); });
    expect_near(a, {0.375, -0.25, -0.25, 0.5}, 1e-15);
    EXPECT_EQ(rank, 0);
    EXPECT_NEAR(log_det, std::log(8.0), 1e-15);

    std::vector<double> b{4, 2, -7, 3};
    double sym_log_det = 0.0;
    capture_stdout([&] {
        BLASINVERSESYM(b, 2, &sym_log_det);
        GETINVERSE(a, 2, 0.0, rank);
    });
    expect_near(b, {0.375, -0.25, -0.25, 0.5}, 1e-15);
    EXPECT_NEAR(sym_log_det, std::log(8.0), 1e-15);
}

// Four alternating calls print only three timing lines, so the report count is shared between
// GETINVERSE and BLASINVERSESYM.
TEST_F(LapackInverses, TheTwoCholeskyInversesShareTheirFirstThreeReports) {
    const std::string out = capture_stdout([] {
        for (int call = 0; call < 4; ++call) {
            std::vector<double> a{4, 2, 2, 3};
            std::int32_t rank = 0;
            if (call % 2 == 0) GETINVERSE(a, 2, 1e-10, rank);
            else BLASINVERSESYM(a, 2);
        }
    });
    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_TRUE(is_timing_line(line, inverse_label)) << line;
}

// The first leading minor of [[0,1],[1,2]] is 0, so the factorization fails at info 1 and the call
// stops.
TEST_F(LapackInverses, NotPositiveDefiniteStops) {
    std::vector<double> a{0, 1, 1, 2};
    std::int32_t rank = 0;
    EXPECT_EQ(expect_stop([&] { GETINVERSE(a, 2, 1e-10, rank); }),
              " Matrix not positive-definte - info           1\n");
}

// Column-major {1,3,2,4} is [[1,2],[3,4]], with inverse [[-2,1],[1.5,-0.5]]. For the singular
// [[1,2],[2,4]], the timing line is still printed before the stop line.
TEST_F(LapackInverses, GeneralInverse) {
    std::vector<double> a{1, 3, 2, 4};
    const std::string out = capture_stdout([&] { BLASINVERSE(a, 2); });
    expect_near(a, {-2, 1.5, 1, -0.5}, 1e-15);
    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("    Inverse LAPACK MKL #threads=           1", 0), 0u) << lines[0];

    std::vector<double> singular{1, 2, 2, 4};
    const std::string stopped = expect_stop([&] { BLASINVERSE(singular, 2); });
    const auto stop_lines = lines_of(stopped);
    ASSERT_EQ(stop_lines.size(), 2u);
    EXPECT_EQ(stop_lines[0].rfind("    Inverse LAPACK MKL #threads=", 0), 0u);
    EXPECT_EQ(stop_lines[1], " wrong inverse from blas");
}

// The packed {4,2,3} gives the inverse of [[4,2],[2,3]]. The line ends in a 12-character field
// holding 1.
TEST_F(LapackInverses, PackedInverseAndItsStop) {
    std::vector<double> p{4, 2, 3};
    const auto lines = lines_of(capture_stdout([&] { BLASINVERSESYMP(p, 2); }));
    expect_near(p, {0.375, -0.25, 0.5}, 1e-15);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(" Inverse LAPACK MKL #threads=", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 12), "           1");  // team size first, then the kernel count

    // Lower packed storage: the element order (1,1), (1,2), (1,3), (2,2) ...
    // of a matrix whose upper elements all differ.
    std::vector<double> q{4, 2, 1, 5, 3, 6};
    // pos maps (lo, hi) to its packed index for order 3. For example, lo = 1 and hi = 2 give 3 - 0
    // + 1 = 4, which holds the 3 from row 2, column 3.
    capture_stdout([&] { BLASINVERSESYMP(q, 3); });
    const matrix<double> a = matrix<double>::from_rows({{4, 2, 1}, {2, 5, 3}, {1, 3, 6}});
    for (int i = 0, k = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j, ++k) {
            double s = 0.0;  // row i of A times column j of the inverse
            for (int l = 0; l < 3; ++l) {
                const int lo = std::min(l, j), hi = std::max(l, j);
                const int pos = lo * 3 - lo * (lo - 1) / 2 + (hi - lo);
                s += a(i, l) * q[pos];
            }
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
        }

    // The zero leading element makes the inversion fail, and the stop output ends with " error in
    // inverse".
    std::vector<double> bad{0, 1, 1};
    EXPECT_EQ(lines_of(expect_stop([&] { BLASINVERSESYMP(bad, 2); })).back(), " error in inverse");
}

// In {2,-55,1,2} the -55 is the lower element (1,0), and eigenvalues 1 and 3 still result, so the
// upper triangle is read. The eigenvectors overwrite A column by column.
TEST_F(LapackInverses, EigenDecompositionReadsTheUpperTriangle) {
    std::vector<double> a{2, -55, 1, 2};
    std::vector<double> w(2);
    const auto lines = lines_of(capture_stdout([&] { MYEIGEN(a, w, 2); }));
    EXPECT_NEAR(w[0], 1.0, 1e-15);
    EXPECT_NEAR(w[1], 3.0, 1e-15);
    EXPECT_NEAR(a[0], -a[1], 1e-15);
    EXPECT_NEAR(a[2], a[3], 1e-15);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_timing_line(lines[0], " Eigenvalue Decomposition DSYEV LAPACK MKL #threads="));
}

// DSYEV fails on the NaN input, and the failure line comes before the timing line.
TEST_F(LapackInverses, EigenDecompositionFailureIsReported) {
    const double nan = std::nan("");
    // NaN off the diagonal: the iteration does not converge.
    std::vector<double> a{1, nan, nan, nan, 1, nan, nan, nan, 1};
    std::vector<double> w(3);
    const auto lines = lines_of(capture_stdout([&] { MYEIGEN(a, w, 3); }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("    Eigenvalues were not calculated; DSYEV finished with an error=", 0), 0u) << lines[0];
    EXPECT_TRUE(is_timing_line(lines[1], " Eigenvalue Decomposition DSYEV LAPACK MKL #threads="));
}

}  // namespace
}  // namespace tallix::dense
