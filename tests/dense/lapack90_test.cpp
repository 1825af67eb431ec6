// LAPACK90 drivers and their error reporter.
#include "dense/lapack90.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dense/detail.h"
#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// The stop text LA_GESV prints when the third pivot of the LU factorization is exactly zero.
const char* const gesv_stop_row3 =
    " Program terminated in LAPACK_90 subroutine LA_GESV\n"
    " Error indicator, INFO =            3\n";

// Exactly singular in the third pivot of its LU factorization.
matrix<double> singular_in_row3() { return matrix<double>::from_rows({{2, 1, 1}, {4, 3, 3}, {8, 7, 7}}); }

// A is the 2 x 2 swap, so the solution is B with its rows exchanged. The pivots are 1-based: step
// 1 swaps rows 1 and 2, and step 2 keeps row 2. A 1 x 1 system solves three right-hand sides at
// once by dividing each by 4.
TEST(LaGesv, SolvesAndReportsThePivots) {
    matrix<double> a = matrix<double>::from_rows({{0, 1}, {1, 0}});
    matrix<double> b = matrix<double>::from_rows({{2, 3}, {5, 7}});
    std::vector<std::int32_t> piv(2);
    std::int32_t info = -9;
    LA_GESV(a, b, piv, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b, (matrix<double>::from_rows({{5, 7}, {2, 3}})));
    EXPECT_EQ(piv, (std::vector<std::int32_t>{2, 2}));

    matrix<double> one = matrix<double>::from_rows({{4}});
    matrix<double> rhs = matrix<double>::from_rows({{2, 8, -1}});
    LA_GESV(one, rhs);
    EXPECT_EQ(rhs, (matrix<double>::from_rows({{0.5, 2, -0.25}})));
}

// With no info argument the singular matrix stops the run. With one, info gets 3 silently and B is
// left unsolved.
TEST(LaGesv, ExactlySingularMatrix) {
    matrix<double> a = singular_in_row3();
    matrix<double> b = matrix<double>::from_rows({{1}, {2}, {3}});
    EXPECT_EQ(expect_stop([&] { LA_GESV(a, b); }), gesv_stop_row3);

    // The stopping call may already have factorized A in place, so it is rebuilt before the second
    // call.
    a = singular_in_row3();
    std::int32_t info = 0;
    EXPECT_EQ(capture_stdout([&] { LA_GESV(a, b, std::nullopt, &info); }), "");
    EXPECT_EQ(info, 3);
    EXPECT_EQ(b, (matrix<double>::from_rows({{1}, {2}, {3}})));
}

// Bad arguments are rejected in the order A, B, pivots, with info -1, -2 or -3. An empty system
// returns 0. In every case nothing is printed and A and B keep their input values.
TEST(LaGesv, ArgumentChecksComeBeforeAnyComputation) {
    struct Case {
        const char* name;
        matrix<double> a, b;
        std::int32_t piv_length, linfo;
    };
    const Case cases[] = {
        {"empty", matrix<double>(0, 0), matrix<double>(0, 2), 0, 0},
        {"A not square", matrix<double>(2, 3, 1.0), matrix<double>(2, 1, 1.0), 2, -1},
        {"B with n+1 rows", matrix<double>(2, 2, 1.0), matrix<double>(3, 1, 1.0), 2, -2},
        {"pivot vector too short", matrix<double>(2, 2, 1.0), matrix<double>(2, 1, 1.0), 1, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        matrix<double> a = c.a, b = c.b;
        std::vector<std::int32_t> piv(static_cast<std::size_t>(c.piv_length));
        std::int32_t info = 99;
        EXPECT_EQ(capture_stdout([&] { LA_GESV(a, b, piv, &info); }), "");
        EXPECT_EQ(info, c.linfo);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

// The job letter is accepted in either case, and the two results must be bit-equal. The
// eigenvector for 1 is (1,-1)/sqrt(2) up to sign.
TEST(LaSyev, EigenvaluesAndVectorsInEitherCase) {
    const matrix<double> a = matrix<double>::from_rows({{2, 1}, {1, 2}});
    matrix<double> upper = a, lower = a;
    std::vector<double> w1(2), w2(2);
    LA_SYEV(upper, w1, 'V');
    LA_SYEV(lower, w2, 'v');
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(upper, lower);
    EXPECT_NEAR(w1[0], 1.0, 1e-15);
    EXPECT_NEAR(w1[1], 3.0, 1e-15);
    EXPECT_NEAR(std::abs(upper(0, 0)), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(upper(0, 0), -upper(1, 0), 1e-15);

    matrix<double> values_only = a;
    std::vector<double> w3(2);
    // With no job letter given, only eigenvalues are computed into W.
    LA_SYEV(values_only, w3);
    EXPECT_NEAR(w3[1], 3.0, 1e-15);
}

// When both jobz and uplo are invalid, -3 is reported, so jobz is checked before uplo. With an
// info pointer each error returns silently; without one, the same call stops and prints INFO in a
// 13-character field.
TEST(LaSyev, ArgumentChecksInTheirOrder) {
    struct Case {
        const char* name;
        std::int64_t rows, cols, w_length;
        char jobz, uplo;
        std::int32_t linfo;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, 'N', 'U', 0},           {"A not square", 2, 3, 2, 'N', 'U', -1},
        {"W of length n-1", 2, 2, 1, 'V', 'U', -2}, {"jobz x", 2, 2, 2, 'x', 'U', -3},
        {"uplo t", 2, 2, 2, 'N', 't', -4},          {"jobz and uplo both invalid", 2, 2, 2, 'x', 't', -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        matrix<double> a(c.rows, c.cols, 1.0);
        std::vector<double> w(static_cast<std::size_t>(c.w_length));
        std::int32_t info = 99;
        EXPECT_EQ(capture_stdout([&] { LA_SYEV(a, w, c.jobz, c.uplo, &info); }), "");
        EXPECT_EQ(info, c.linfo);
        if (c.linfo != 0) {
            const std::string out = expect_stop([&] { LA_SYEV(a, w, c.jobz, c.uplo); });
            EXPECT_EQ(out, " Program terminated in LAPACK_90 subroutine LA_SYEV\n" +
                               std::string(" Error indicator, INFO =           ") + std::to_string(c.linfo) + "\n");
        }
    }
}

TEST(Lapack90ErrorReport, WarningsPrintTheirBlockAndGoOn) {
    // Warning blocks are framed by a space and 48 plus signs.
    const std::string rule = " " + std::string(48, '+') + "\n";
    std::int32_t info = 0;
    // -200 is a warning: the workspace block is printed, info receives the code, and the call
    // returns.
    EXPECT_EQ(capture_stdout([&] { lapack90_error_report(-200, "LA_SYEV", &info); }),
              rule + " *** WARNING, INFO =         -200  WARNING ***\n" +
                  " Could not allocate sufficient workspace for the optimum\n" +
                  " blocksize, hence the routine may not have performed as\n" + " efficiently as possible\n" + rule);
    EXPECT_EQ(info, -200);
    // A warning code with no text of its own gets the generic line.
    EXPECT_EQ(capture_stdout([&] { lapack90_error_report_basic(-350, "LA_SYEV"); }),
              rule + " *** WARNING, INFO =         -350  WARNING ***\n" + " Unexpected warning\n" + rule);
}

// Without an info pointer, -7 stops and adds the LINFO line, and -100 stops and adds the
// allocation status. The basic reporter stops on a positive code. With a pointer, a positive code
// is stored silently, and 0 does nothing.
TEST(Lapack90ErrorReport, ErrorsStopOrReturn) {
    EXPECT_EQ(expect_stop([] { lapack90_error_report(-7, "LA_GESV", nullptr, 5); }),
              " Program terminated in LAPACK_90 subroutine LA_GESV\n"
              " Error indicator, INFO =           -7\n"
              " LINFO =           -7  not expected\n");
    EXPECT_EQ(expect_stop([] { lapack90_error_report(-100, "LA_GESV", nullptr, 12); }),
              " Program terminated in LAPACK_90 subroutine LA_GESV\n"
              " Error indicator, INFO =         -100\n"
              " The statement ALLOCATE causes STATUS =           12\n");
    EXPECT_EQ(expect_stop([] { lapack90_error_report_basic(4, "DGETRF"); }),
              " Program terminated in LAPACK_90 subroutine DGETRF\n"
              " Error indicator, INFO =            4\n");
    std::int32_t info = 0;
    EXPECT_EQ(capture_stdout([&] { lapack90_error_report(5, "LA_GESV", &info); }), "");
    EXPECT_EQ(info, 5);
    EXPECT_EQ(capture_stdout([&] { lapack90_error_report(0, "LA_GESV", nullptr, 5); }), "");
}

// 2^61 doubles would need 2^64 bytes and cannot be allocated. reserve then returns false but still
// provides the 10-element minimum, so index 9 is writable.
TEST(Workspace, FallsBackToTheMinimalSizeWhenTheOptimalCannotBeHad) {
    detail::workspace<double> w;
    EXPECT_TRUE(w.reserve(1000, 10));
    EXPECT_EQ(w.size(), 1000);
    EXPECT_FALSE(w.reserve(std::int64_t{1} << 61, 10));
    EXPECT_EQ(w.size(), 10);
    w.data()[9] = 1.0;
}

}  // namespace
}  // namespace tallix::dense
