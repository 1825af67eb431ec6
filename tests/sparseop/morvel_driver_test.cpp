// The compact package through its driver: work checks and error codes, the
// ordering file, the pivot rule, solves and determinants against dense
// references, the positions it reports, and the accuracy check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "package.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/units.h"
#include "reference.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"

namespace tallix::sparseop {
namespace {

using testing::package;
using testing::perm_of;
using testing::from_rows;
using testing::upper_rows;
using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using tallix::testing::scoped_work_dir;
using tallix::testing::write_text_file;

class MorvelDriver : public ::testing::Test {
protected:
    // Each test starts from the reset package state, so the counts read through morvel_state()
    // begin at their reset values.
    void SetUp() override { reset_morvel90_state(); }
    // Holds a scoped_work_dir for the life of each test; files such as fort.99 are then read by
    // relative path.
    scoped_work_dir dir;
};

sparse_ija diagonal(std::vector<double> d) {
    dense::matrix<double> A(static_cast<std::int64_t>(d.size()), static_cast<std::int64_t>(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i) A(i, i) = d[i];
    return upper_rows(A);
}

TEST_F(MorvelDriver, WorkCheckOfTheOrderingNeedsSevenNPlusTwoPlusTwiceTheEntries) {
    package p(testing::upper_rows(testing::random_spd(20, 3)));
    // For n = 20 the ordering needs 7*20+2 = 142 words plus two per stored entry.
    const std::int32_t need = 7 * 20 + 2 + 2 * p.A.nnz;
    p.resize(need - 1);
    // One word short: the code 1001 is task 10 times 100 plus 1, nneed reports the exact need, and
    // the maxju count stays 0.
    EXPECT_EQ(p.run(10), 1001);
    EXPECT_EQ(p.nneed, need);
    EXPECT_EQ(morvel_state().count(morvel_package_state::maxju), 0);
    p.resize(need);
    EXPECT_EQ(p.run(10), 0);
    // With exactly the need the ordering runs, and max_needed records that same size.
    EXPECT_GT(morvel_state().count(morvel_package_state::maxju), 0);
    EXPECT_EQ(morvel_state().count(morvel_package_state::max_needed), need);
}

TEST_F(MorvelDriver, GrowingOnEveryWorkCodeGivesTheSameFactorAsALargeStart) {
    const auto A = testing::random_spd(40, 7);
    package small(upper_rows(A), 100), large(upper_rows(A));
    std::vector<std::int32_t> grown;
    for (std::int32_t task : {10, 20, 40}) {
        // A code of task*100+1 means too little work; resizing to nneed and rerunning the same
        // task repeats until it passes.
        while (small.run(task) == task * 100 + 1) {
            grown.push_back(small.nneed);
            small.resize(small.nneed);
        }
        ASSERT_EQ(small.ierr, 0);
    }
    // At least two growth steps must have been needed, so the restart path runs more than once.
    EXPECT_GE(grown.size(), 2u);
    ASSERT_EQ(large.factorise(), 0);
    std::vector<double> b(40);
    std::iota(b.begin(), b.end(), 1.0);
    // Compared exactly: growing the work must not change a single bit of the solution.
    EXPECT_EQ(small.apply(50, b), large.apply(50, b));
    EXPECT_EQ(small.rank, 40);
}

TEST_F(MorvelDriver, UnknownTaskIsReportedAfterThePositionChecks) {
    package p(diagonal({1.0, 2.0}));
    // The diagonal matrix passes the position checks, so only the task number is refused, with
    // code -99 and a one-line message.
    const std::string out = capture_stdout([&] { p.run(99); });
    EXPECT_EQ(p.ierr, -99);
    EXPECT_EQ(out, free_line_of("option no. ", 99, " not implemented") + "\n");
}

TEST_F(MorvelDriver, ColumnsOutsideTheMatrixAreRefused) {
    sparse_ija A = diagonal({1.0, 2.0, 3.0});
    // Column 4 in a 3-by-3 matrix is refused with -3 at the ordering task.
    A.ja[1] = 4;
    package p(A);
    EXPECT_EQ(p.run(10), -3);
    A.ja[1] = 2;
    // A row pointer of 5 points past the three stored entries and breaks their ascending order;
    // this is refused with the same code.
    A.ia[1] = 5;
    package q(A);
    EXPECT_EQ(q.run(10), -3);
}

TEST_F(MorvelDriver, OrderingFileHoldsTheSizeLineAndBothPermutationsTenToALine) {
    package p(upper_rows(testing::random_spd(25, 11)));
    ASSERT_EQ(p.run(10), 0);
    close_unit(99);
    const std::string text = read_text_file("fort.99");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // One size line, then 25 perm and 25 iperm values at ten per line: 50/10 = 5 lines.
    ASSERT_EQ(lines.size(), 6u);
    // The size line holds n and the maxju count.
    EXPECT_EQ(lines[0], free_line_of(25, morvel_state().count(morvel_package_state::maxju)));
    const auto perm = perm_of(p);
    // Ten I7 fields make 70 characters.
    EXPECT_EQ(lines[1].size(), 70u);
    EXPECT_EQ(lines[1].substr(0, 7), fmt("(I7)", perm[0]));
    std::vector<std::int32_t> iperm(25);
    std::memcpy(iperm.data(), reinterpret_cast<const char*>(p.work.data()) + 4 * 25, 4 * 25);  // words 26..50
    EXPECT_EQ(lines[3], fmt("(10I7)", std::span<const std::int32_t>(perm).subspan(20),
                            std::span<const std::int32_t>(iperm).first(5)));  // perm(21..25), iperm(1..5)
    EXPECT_EQ(lines[5].size(), 70u);
}

TEST_F(MorvelDriver, OrderingReadBackGivesTheSameFactor) {
    const auto A = upper_rows(testing::random_spd(25, 12));
    package p(A), q(A);
    ASSERT_EQ(p.factorise(), 0);
    close_unit(99);
    reset_morvel90_state();
    // After a state reset, task 70 reads the ordering that p's factorisation wrote to fort.99
    // instead of computing one.
    ASSERT_EQ(q.run(70), 0);
    EXPECT_EQ(perm_of(q), perm_of(p));
    // Tasks 20 and 40 then follow as they would after task 10, and the solves must agree exactly.
    ASSERT_EQ(q.run(20), 0);
    ASSERT_EQ(q.run(40), 0);
    const std::vector<double> b(25, 1.0);
    EXPECT_EQ(q.apply(50, b), p.apply(50, b));
}

TEST_F(MorvelDriver, OrderingFileOfAnotherOrderOrEmptyIsRefused) {
    package p(upper_rows(testing::random_spd(25, 13)));
    write_text_file("fort.99", "");
    // An empty file gives -1 without any message; a size line for another n gives -1 and prints
    // both sizes.
    std::string out = capture_stdout([&] { p.run(70); });
    EXPECT_EQ(p.ierr, -1);
    EXPECT_EQ(out, "");
    // Unit 99 is closed between the attempts so the next run reads the newly written file.
    close_unit(99);
    write_text_file("fort.99", " 30 40\n");
    out = capture_stdout([&] { p.run(70); });
    EXPECT_EQ(p.ierr, -1);
    EXPECT_EQ(out, " incorrect size of permutation vector\n" + free_line_of("size ", 30, " found; size ", 25, " required") +
                       "\n");
}

// The ordering read back is checked before anything indexes with it: room
// for both lists in the work vector, and lists that are an ordering of the
// n equations with a subscript count that is a count.
TEST_F(MorvelDriver, OrderingReadBackNeedsRoomForBothLists) {
    package p(upper_rows(testing::random_spd(25, 14)));
    ASSERT_EQ(p.run(10), 0);
    close_unit(99);
    package q(p.A, 2 * 25 - 1);
    const std::vector<std::uint64_t> untouched = q.work;
    EXPECT_EQ(q.run(70), 7001);
    EXPECT_EQ(q.nneed, 2 * 25);
    EXPECT_EQ(q.work, untouched);
    q.resize(2 * 25);
    ASSERT_EQ(q.run(70), 0);
    EXPECT_EQ(perm_of(q), perm_of(p));
}

TEST_F(MorvelDriver, OrderingFileWhoseListsAreNoOrderingIsRefused) {
    package p(from_rows({{4, 1, 0}, {1, 4, 1}, {0, 1, 4}}));
    const char* const files[] = {
        " 3 4\n      1      1      3      1      2      3\n",   // an equation twice
        " 3 4\n      1      2      3      2      1      3\n",   // iperm not the inverse of perm
        " 3 4\n      1      2      4      1      2      3\n",   // an equation outside 1..3
        " 3 -4\n      1      2      3      1      2      3\n",  // a negative subscript count
    };
    // Every bad file gives -2 and the same message naming the unit, and unit 99 is closed so the
    // next file is read from its start.
    for (const char* text : files) {
        write_text_file("fort.99", text);
        const std::string out = capture_stdout([&] { p.run(70); });
        EXPECT_EQ(p.ierr, -2) << text;
        EXPECT_EQ(out, " error in unit IOOR \n") << text;
        close_unit(99);
    }
}

TEST_F(MorvelDriver, OffDiagonalCountWarnsOfEmptyRows) {
    std::int32_t count = -1;
    // A diagonal matrix has no off-diagonal entries and no empty rows, so nothing is printed.
    EXPECT_EQ(capture_stdout([&] { count = morvel_count_offdiagonal(diagonal({1.0, 2.0, 3.0}), 6); }), "");
    EXPECT_EQ(count, 0);
    sparse_ija A = diagonal({1.0, 2.0, 3.0});
    // The values stay those of diagonal, (1,1)=1, (1,3)=2 and (3,3)=3, so there is one
    // off-diagonal entry and one empty row.
    A.ia = {1, 3, 3, 4};  // row 1 holds (1,1) and (1,3); row 2 is empty
    A.ja = {1, 3, 3};
    EXPECT_EQ(capture_stdout([&] { count = morvel_count_offdiagonal(A, 6); }),
              free_line_of("WARNING! ", 1, " empty rows") + "\n");
    EXPECT_EQ(count, 1);
}

// The pivot rule: a diagonal element below the single-precision 1e-8, or an
// updated pivot below 1e-8 of its diagonal, is dropped; the rank counts the
// kept ones, determinants skip the dropped ones and their solution is 0.
struct pivot_case {
    const char* name;
    sparse_ija A;
    // Number of pivots expected to be kept.
    std::int32_t rank;
    // Product of the kept pivots only.
    double det;
    // Right-hand side and expected solution; an empty b skips the solve.
    std::vector<double> b, x;
};

class PivotRule : public MorvelDriver, public ::testing::WithParamInterface<pivot_case> {};

TEST_P(PivotRule, RankDeterminantsAndSolution) {
    const pivot_case& c = GetParam();
    package p(c.A);
    ASSERT_EQ(p.factorise(), 0);
    EXPECT_EQ(p.rank, c.rank);
    // Task 54 gives the determinant and task 55 its logarithm, each as the first value of the
    // returned vector.
    EXPECT_NEAR(p.apply(54, {0.0})[0], c.det, 1e-12 * c.det);
    EXPECT_NEAR(p.apply(55, {0.0})[0], std::log(c.det), 1e-12);
    if (c.b.empty()) return;
    const auto x = p.apply(50, c.b);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], c.x[i], 1e-12) << i;
}

sparse_ija without_diagonal_of_row2() {
    // Keeps the three-entry layout of diagonal and replaces its columns and values.
    sparse_ija A = diagonal({2.0, 5.0, 4.0});
    A.ja = {1, 3, 3};  // row 2 stores (2, 3) instead of its diagonal
    A.a = {2.0, 0.0, 4.0};
    return A;
}

// zero_diagonal drops the middle pivot, so det = 4*9 = 36 and x(2) = 0 whatever b(2) is; 5e-9
// falls below the floor while 1e-8 is kept (det 1e-8*2); in [[1,1],[1,1]] the updated second pivot
// is 1-1 = 0, giving rank 1; a negative pivot is dropped too; and the row without a diagonal gives
// det 2*4 = 8 with x(2) = 0 though b(2) = 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, PivotRule,
    ::testing::Values(pivot_case{"zero_diagonal", diagonal({4.0, 0.0, 9.0}), 2, 36.0, {4, 5, 9}, {1, 0, 1}},
                      pivot_case{"below_floor", diagonal({5.0e-9, 2.0}), 1, 2.0, {1, 1}, {0, 0.5}},
                      pivot_case{"at_floor", diagonal({1.0e-8, 2.0}), 2, 2.0e-8, {1e-8, 1}, {1, 0.5}},
                      pivot_case{"dependent", from_rows({{1, 1}, {1, 1}}), 1, 1.0, {}, {}},
                      pivot_case{"negative", diagonal({-1.0, 2.0}), 1, 2.0, {1, 1}, {0, 0.5}},
                      pivot_case{"missing_diagonal", without_diagonal_of_row2(), 2, 8.0, {2, 7, 4}, {1, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MorvelDriver, SolveAndDeterminantsMatchTheDenseFactorOnARandomMatrix) {
    const auto A = testing::random_spd(60, 21);
    package p(upper_rows(A));
    ASSERT_EQ(p.factorise(), 0);
    // reference_of builds the dense factor for the package's own order, giving the log-determinant
    // and the inverse.
    const auto ref = testing::reference_of(A, perm_of(p));
    EXPECT_NEAR(p.apply(55, {0.0})[0], ref.log_det, 1e-10 * std::abs(ref.log_det));
    std::vector<double> b(60);
    std::iota(b.begin(), b.end(), -20.0);
    const auto x = p.apply(50, b);
    for (std::int32_t i = 0; i < 60; ++i) {
        double s = 0.0;
        for (std::int32_t j = 0; j < 60; ++j) s += ref.inverse(i, j) * b[j];
        // The relative tolerance has 1 added so that entries near 0 get an absolute one.
        EXPECT_NEAR(x[i], s, 1e-10 * (1 + std::abs(s)));
    }
}

TEST_F(MorvelDriver, PositionsReportedAfterTheSymbolicStep) {
    package p(upper_rows(testing::random_spd(10, 5)));
    ASSERT_EQ(p.run(10), 0);
    ASSERT_EQ(p.run(20), 0);
    std::int32_t aux[11] = {};
    morvel_args a;
    a.aux = aux;
    // After tasks 10 and 20, task 81 fills aux with eleven values.
    ASSERT_EQ(p.run(81, a), 0);
    const std::int32_t maxju = aux[0], maxu = aux[1];
    EXPECT_EQ(maxju, morvel_state().count(morvel_package_state::maxju));
    EXPECT_EQ(maxu, morvel_state().count(morvel_package_state::maxu));
    EXPECT_EQ(aux[3], p.A.nnz);
    // The start expected in aux[9] is always odd: 4n+3+maxju when that is odd, else one more; for
    // n = 10 and maxju = 9, 52 becomes 53, and aux[10] lies 2n = 20 further on.
    const std::int32_t diag = (4 * 10 + 3 + maxju) % 2 != 0 ? 4 * 10 + 3 + maxju : 4 * 10 + 4 + maxju;
    // For n = 10 the first five positions are 1, n+1, 2n+1, 3n+2 and 4n+3.
    EXPECT_EQ((std::vector<std::int32_t>(aux + 4, aux + 11)),
              (std::vector<std::int32_t>{1, 11, 21, 32, 43, diag, diag + 20}));
}

TEST_F(MorvelDriver, AccuracyCheckReportsTheMeanDeviation) {
    package p(diagonal(std::vector<double>(10, 1.0)));
    ASSERT_EQ(p.factorise(), 0);
    const std::vector<double> b(10, 1.0);
    std::vector<double> x = b;
    morvel_args a;
    // v takes the solution and vals the right-hand side for the check made by task 56.
    a.v = x;
    a.vals = b;
    std::string out = capture_stdout([&] { p.run(56, a); });
    EXPECT_EQ(p.ierr, 0);
    // The exact solution for the identity matrix gives ierr 0 and ten lines of output.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10);
    // A deviation of 1e-6 in one of ten entries is enough to set ierr 1 and print the error with
    // the observed deviation.
    x[3] += 1.0e-6;
    out = capture_stdout([&] { p.run(56, a); });
    EXPECT_EQ(p.ierr, 1);
    EXPECT_NE(out.find(" ERROR in CHECKB: not accurate solution\n"), std::string::npos);
    EXPECT_NE(out.find(" observed deviation = "), std::string::npos);
}

}  // namespace
}  // namespace tallix::sparseop
