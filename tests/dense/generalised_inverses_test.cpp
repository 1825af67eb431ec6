// Generalised inverses with a caller's tolerance: ginv2, dkmxhf with its
// reporting driver, and invrt.
#include "dense/generalised_inverses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using testing::expect_near;
using testing::lines_of;

// Column-major 3 x 3 whose first two rows and columns are equal, so the second pivot vanishes. The
// inverse is that of [[4,2],[2,3]] (determinant 8) placed on rows and columns 1 and 3, with row
// and column 2 zero.
const std::vector<double> singular3{4, 4, 2, 4, 4, 2, 2, 2, 3};
const std::vector<double> singular3_inverse{0.375, 0, -0.25, 0, 0, 0, -0.25, 0, 0.5};

// The first case is [[4,2],[2,3]] with inverse [[3,-2],[-2,4]] / 8. In the third case the second
// pivot, 1 - 1e-12 - 1, is negative but smaller than the tolerance, so it is dropped rather than
// stopping the run. With tolerance 5, neither pivot 1 is kept, giving rank 0 and a zero result.
TEST(Ginv2, InverseRankAndTheTimeLine) {
    struct Case {
        const char* name;
        std::vector<double> a;
        double tolerance;
        std::vector<double> inverse;
        std::int32_t rank;
    };
    const Case cases[] = {
        {"positive definite", {4, 2, 2, 3}, 1e-10, {0.375, -0.25, -0.25, 0.5}, 2},
        {"second pivot zero", singular3, 1e-10, singular3_inverse, 2},
        {"tiny negative pivot dropped", {1, 1, 1, 1 - 1e-12}, 1e-10, {1, 0, 0, 0}, 1},
        {"both pivots below a large tolerance", {1, 2, 2, 1}, 5, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a = c.a;
        // Rank starts at -1 so the check shows that ginv2 writes it.
        std::int32_t rank = -1;
        // The order is recovered from the element count, for example 9 elements give n = 3.
        const auto n = static_cast<std::int32_t>(std::lround(std::sqrt(a.size())));
        const auto lines = lines_of(capture_stdout([&] { ginv2(a, n, c.tolerance, rank); }));
        expect_near(a, c.inverse, 1e-12);
        EXPECT_EQ(rank, c.rank);
        // The only output is the single timing line.
        ASSERT_EQ(lines.size(), 1u);
        // The processor time in F0.3: digits, a point, three decimals.
        const std::string label = "    Inverse by ginv2 elapsed time: ";
        ASSERT_EQ(lines[0].rfind(label, 0), 0u) << lines[0];
        const std::string seconds = lines[0].substr(label.size());
        ASSERT_GE(seconds.size(), 4u);
        // F0.3 always ends in a point followed by three decimals, so the point is the fourth
        // character from the end.
        EXPECT_EQ(seconds[seconds.size() - 4], '.') << seconds;
        EXPECT_EQ(seconds.find_first_not_of("0123456789."), std::string::npos) << seconds;
    }
}

// Order 300 crosses the panels of the factorisation: rows 100, 128 (the
// first of the second panel) and 299 repeat the row before them, so their
// pivots vanish; the generalised inverse is the inverse of the other rows
// and columns, with zeros at the dropped ones.
TEST(Ginv2, DroppedPivotsAcrossPanels) {
    // Element (i,j) is 0.5^|s(i) - s(j)|, where s maps rows 100, 128 and 299 to the index before
    // them, so those rows and columns copy their predecessors exactly.
    const std::int64_t n = 300;
    const auto source = [](std::int64_t i) { return i == 100 || i == 128 || i == 299 ? i - 1 : i; };
    std::vector<double> a(static_cast<std::size_t>(n * n));
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i)
            a[static_cast<std::size_t>(i + j * n)] = std::pow(0.5, std::abs(source(i) - source(j)));
    const std::vector<double> original = a;
    std::int32_t rank = 0;
    capture_stdout([&] { ginv2(a, static_cast<std::int32_t>(n), 1e-10, rank); });
    // Three dropped pivots out of 300 leave rank 297.
    EXPECT_EQ(rank, 297);
    const auto at = [n](const std::vector<double>& m, std::int64_t i, std::int64_t j) {
        return m[static_cast<std::size_t>(i + j * n)];
    };
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) {
            // Every element in a dropped row or column of the result must be exactly zero.
            if (source(i) != i || source(j) != j) {
                EXPECT_EQ(at(a, i, j), 0.0) << i << " " << j;
                continue;
            }
            double product = 0.0;  // (A G)(i, j) over the kept rows and columns
            for (std::int64_t k = 0; k < n; ++k)
                if (source(k) == k) product += at(original, i, k) * at(a, k, j);
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
        }
}

// In [[1,2],[2,1]] the second pivot is 1 - 2 * 2 / 1 = -3. It is negative beyond the tolerance, so
// ginv2 stops and prints the row and the value.
TEST(Ginv2, NegativePivotStops) {
    std::vector<double> a{1, 2, 2, 1};
    std::int32_t rank = 0;
    EXPECT_EQ(expect_stop([&] { ginv2(a, 2, 1e-10, rank); }),
              " ginv2: Negative pivot:           2  -3.0000000000000000     \n");
}

// The packed triangle {4,2,3} is [[4,2],[2,3]], with inverse {0.375, -0.25, 0.5} and log
// determinant ln 8. For [[1,2],[2,1]], the determinant -3 gives inverse {-1/3, 2/3, -1/3}; the log
// determinant uses |-3|, and the three warning lines report the negative pivot. With the last
// argument false, the same numbers come back with no output.
TEST(Dkmxhf, SweepsOnTheLargestPivot) {
    std::vector<double> p{4, 2, 3};
    double log_det = 0.0;
    std::int32_t rank = 0;
    EXPECT_EQ(capture_stdout([&] { dkmxhf(p, log_det, 1e-10, rank, 2, true); }), "");
    expect_near(p, {0.375, -0.25, 0.5}, 1e-15);
    EXPECT_EQ(rank, 2);
    EXPECT_NEAR(log_det, std::log(8.0), 1e-15);

    std::vector<double> q{1, 2, 1};
    const std::string out = capture_stdout([&] { dkmxhf(q, log_det, 1e-10, rank, 2, true); });
    EXPECT_EQ(out,
              " negative pivot, ignore sign for log det           2           2  -3.0000000000000000     \n"
              " no. of negative pivots =           1\n"
              " dkmxhf : uneven no. of negative pivots - log determinant not correct !\n");
    expect_near(q, {-1.0 / 3, 2.0 / 3, -1.0 / 3}, 1e-15);
    EXPECT_NEAR(log_det, std::log(3.0), 1e-15);
    EXPECT_EQ(rank, 2);

    std::vector<double> r{1, 2, 1};
    EXPECT_EQ(capture_stdout([&] { dkmxhf(r, log_det, 1e-10, rank, 2, false); }), "");
    EXPECT_EQ(r, q);
}

// When the rank is below the order, one line gives both. With tolerance 4, neither the pivot 4 nor
// the pivot 3 of [[4,1],[1,3]] is kept, so the result, the rank and the log determinant are all
// zero.
TEST(Dkmxhf, RankBelowTheOrder) {
    std::vector<double> p{4, 4, 2, 4, 2, 3};
    double log_det = 0.0;
    std::int32_t rank = 0;
    EXPECT_EQ(capture_stdout([&] { dkmxhf(p, log_det, 1e-10, rank, 3, true); }),
              "Generalised inverse of matrix with order =    3   and rank =    2\n");
    expect_near(p, {0.375, 0, -0.25, 0, 0, 0.5}, 1e-15);
    EXPECT_EQ(rank, 2);
    EXPECT_NEAR(log_det, std::log(8.0), 1e-15);

    std::vector<double> big_tol{4, 1, 3};
    EXPECT_EQ(capture_stdout([&] { dkmxhf(big_tol, log_det, 4, rank, 2, true); }),
              "Generalised inverse of matrix with order =    2   and rank =    0\n");
    EXPECT_EQ(big_tol, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(rank, 0);
    EXPECT_EQ(log_det, 0.0);
}

// For order 1, 5 gives 0.2 and ln 5. -5 is not kept, so the result, rank and log determinant are
// all overwritten with 0, and no rank line is printed.
TEST(Dkmxhf, OrderOne) {
    struct Case {
        double element, inverse, log_det;
        std::int32_t rank;
    };
    for (const Case c : {Case{5, 0.2, std::log(5.0), 1}, Case{-5, 0, 0, 0}}) {
        std::vector<double> p{c.element};
        double log_det = 99;
        std::int32_t rank = 99;
        EXPECT_EQ(capture_stdout([&] { dkmxhf(p, log_det, 1e-10, rank, 1, true); }), "");
        EXPECT_EQ(p[0], c.inverse);
        EXPECT_EQ(rank, c.rank);
        EXPECT_EQ(log_det, c.log_det);
    }
}

// In column-major {4,-99,2,3}, -99 is the lower element (1,0) and 2 the upper element (0,1). The
// result is inv([[4,2],[2,3]]), so the upper triangle is read. The report counts n(n+1)/2 = 3
// triangle elements, gives log det ln 8 = 2.0794415416798357, and counts the non-zero elements of
// the inverse's triangle.
TEST(GinvWithReport, ReadsTheUpperTriangleAndReports) {
    std::vector<double> a{4, -99, 2, 3};
    std::int32_t rank = 0;
    double log_det = 0.0;
    const std::string out = capture_stdout([&] { ginv_with_report(a, 2, rank, log_det, 1e-10); });
    expect_near(a, {0.375, -0.25, -0.25, 0.5}, 1e-15);
    EXPECT_EQ(rank, 2);
    EXPECT_EQ(out,
              "           3 elements in matrix\n"
              " Inversion done\n"
              " Rank of matrix                  =           2\n"
              " Log determinant                 =   2.0794415416798357     \n"
              " No. of non-zero elements        =           3\n");

    std::vector<double> s = singular3;
    const auto lines = lines_of(capture_stdout([&] { ginv_with_report(s, 3, rank, log_det, 1e-10); }));
    expect_near(s, singular3_inverse, 1e-15);
    // The singular case adds the rank line as the second of six lines. Its inverse triangle has
    // three non-zeros: 0.375, -0.25 and 0.5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Generalised inverse of matrix with order =    3   and rank =    2");
    EXPECT_EQ(lines[5], " No. of non-zero elements        =           3");
}

// A zero diagonal prints the message but does not stop, leaving the values shown. In the 3 x 3
// array with leading dimension 3, the leading block is [[1,2],[3,4]]; its inverse
// [[-2,1],[1.5,-0.5]] is written back column-major, and the 7s stay. An order of 3 in a declared
// dimension of 2 stops before anything is changed.
TEST(Invrt, GaussJordanWithoutPivoting) {
    std::vector<double> a{0, 1, 1, 0};
    EXPECT_EQ(capture_stdout([&] { invrt(a, 2, 2); }), " Matrix not positive definite (diagonal=0) in subr invrt\n");
    expect_near(a, {0, 1, 1, -1e-12}, 1e-20);

    // The leading 2 x 2 block of a 3 x 3 array; the rest stays.
    std::vector<double> b{1, 3, 7, 2, 4, 7, 7, 7, 7};
    EXPECT_EQ(capture_stdout([&] { invrt(b, 3, 2); }), "");
    expect_near(b, {-2, 1.5, 7, 1, -0.5, 7, 7, 7, 7}, 1e-14);

    std::vector<double> c(4, 1.0);
    EXPECT_EQ(expect_stop([&] { invrt(c, 2, 3); }), " MATRIX DIMENSION IN INVRT LARGER THAN DECLARED\n");
    EXPECT_EQ(c, (std::vector<double>(4, 1.0)));
}

}  // namespace
}  // namespace tallix::dense
