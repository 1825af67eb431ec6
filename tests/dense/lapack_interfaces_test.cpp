// LAPACK interfaces: results, failure lines, workspace and timing lines.
#include "dense/lapack_interfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense_test_support.h"
#include "platform/freefmt.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using testing::is_timing_line;
using testing::lines_of;

// Prefixes of the timing lines, which end in numbers that vary from run to run.
const char* const dsyev_label = " Eigenvalue Decomposition DSYEV LAPACK MKL #threads=";
const char* const dgesvd_label = "    Singular Value Decomposition DGESV LAPACK MKL #threads=";

// Column-major [[2,1],[1,2]]: eigenvalues come back ascending, and the timing line is the only
// output.
TEST(LapackInterfaces, EigenvaluesOnly) {
    std::vector<double> a{2, 1, 1, 2};
    std::vector<double> w(2);
    std::int32_t info = -1;
    const auto lines = lines_of(capture_stdout([&] { INTERFACE_LAPACK_DSYEV('N', 'L', 2, a.data(), 2, w.data(), info); }));
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(w[0], 1.0, 1e-15);
    EXPECT_NEAR(w[1], 3.0, 1e-15);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_timing_line(lines[0], dsyev_label));
}

// A positive info is printed as a free-format line before the timing line.
TEST(LapackInterfaces, EigenFailureLineThenTimingLine) {
    const double nan = std::nan("");
    // NaN off the diagonal: the iteration does not converge.
    std::vector<double> a{1, nan, nan, nan, 1, nan, nan, nan, 1};
    std::vector<double> w(3);
    std::int32_t info = 0;
    const auto lines = lines_of(capture_stdout([&] { INTERFACE_LAPACK_DSYEV('N', 'U', 3, a.data(), 3, w.data(), info); }));
    EXPECT_GT(info, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], tallix::free_line_of("   Eigenvalues were not calculated; DSYEV finished with an error=", info));
    EXPECT_TRUE(is_timing_line(lines[1], dsyev_label));
}

// Singular values come back descending. With jobs 'N', U and VT are not filled, so length 1 with
// leading dimension 1 is enough.
TEST(LapackInterfaces, SingularValuesWithTheWorkspaceLine) {
    // 3 x 2 with singular values 5 and 3 (orthogonal columns of norms 5, 3).
    std::vector<double> a{3, 4, 0, 0, 0, 3};
    std::vector<double> s(2), u(1), vt(1);
    std::int32_t info = -1;
    const auto lines = lines_of(
        capture_stdout([&] { INTERFACE_LAPACK_DGESVD('N', 'N', 3, 2, a.data(), 3, s.data(), u.data(), 1, vt.data(), 1, info); }));
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(s[0], 5.0, 1e-14);
    EXPECT_NEAR(s[1], 3.0, 1e-14);
    ASSERT_EQ(lines.size(), 2u);
    const std::string label = "    DGESVD: memory needed= ";
    ASSERT_EQ(lines[0].rfind(label, 0), 0u) << lines[0];
    // The workspace line reports a positive element count.
    EXPECT_GT(std::stoi(lines[0].substr(label.size())), 0);
    EXPECT_TRUE(is_timing_line(lines[1], dgesvd_label));
}

// The Cholesky factor of [[4,2],[2,5]] is L = [[2,0],[1,2]], and its inverse [[0.5,0],[-0.25,0.5]]
// lands in the lower elements 0, 1 and 3. For [[1,2],[2,1]] the second leading minor is -3, so
// info = 2, again with no output.
TEST(LapackInterfaces, CholeskyAndTriangularInverseReturnInfoSilently) {
    std::vector<double> a{4, 2, 2, 5};
    std::int32_t info = -1;
    EXPECT_EQ(capture_stdout([&] {
                  INTERFACE_BLAS_DPOTRF('L', 2, a.data(), 2, info);
                  EXPECT_EQ(info, 0);
                  INTERFACE_BLAS_DTRTRI('L', 'N', 2, a.data(), 2, info);
              }),
              "");
    EXPECT_EQ(info, 0);
    EXPECT_DOUBLE_EQ(a[0], 0.5);
    EXPECT_DOUBLE_EQ(a[1], -0.25);
    EXPECT_DOUBLE_EQ(a[3], 0.5);
    std::vector<double> indefinite{1, 2, 2, 1};
    EXPECT_EQ(capture_stdout([&] { INTERFACE_BLAS_DPOTRF('L', 2, indefinite.data(), 2, info); }), "");
    EXPECT_EQ(info, 2);
}

}  // namespace
}  // namespace tallix::dense
