// SOR solves: round lines and report, every container against one system,
// the table kernels and the lifecycle of a hash matrix that was solved.
#include <gtest/gtest.h>

#include <array>

#include "sparse/sparsem.h"
#include "support/testing.h"

namespace tallix::sparsem {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

class SorTest : public ::testing::Test {
protected:
    // Solver options are global, so they are reset before and after each test to keep settings
    // from leaking between tests.
    void SetUp() override { reset_solver_options(); }
    void TearDown() override { reset_solver_options(); }

    // A = [[4, 1], [1, 3]] in every container.
    void SetUp2x2() {
        // With b = (1, 2) the exact solution is (1/11, 7/11): 4/11 + 7/11 = 1 and 1/11 + 21/11 =
        // 2.
        init_hashm(hash, 2);
        add_hashm(4.0, 1, 1, hash);
        add_hashm(1.0, 1, 2, hash);
        add_hashm(3.0, 2, 2, hash);
        CONVERT_HASH_IJA(upper, hash);
        CONVERT_IJA_IJA8(upper8, upper);
        convert_hashm_densem(dense, hash);
        convert_densem_dense_symm(packed, dense);
    }

    sparse_hashm hash;
    sparse_ija upper;
    sparse_ija8 upper8;
    densem dense;
    dense_symm packed;
    const std::vector<double> b = {1.0, 2.0};
};

TEST_F(SorTest, HashSolvePrintsRoundLinesAndReport) {
    SetUp2x2();
    std::vector<double> x = {5.0, 5.0};
    // The hash solve prints a convergence line per round, then the round count and the criterion
    // reached. Here 7 rounds give 6 round lines.
    const std::string printed = capture_stdout([&] { SOLVE_SPARSE_HASHM(hash, b, x); });
    const std::string expected =
        " round      1  convergence=   1.000    \n"
        " round      2  convergence=  0.5761E-01\n"
        " round      3  convergence=  0.3974E-03\n"
        " round      4  convergence=  0.2758E-05\n"
        " round      5  convergence=  0.1915E-07\n"
        " round      6  convergence=  0.1330E-09\n"
        " solutions computed in                     7  rounds of iteration\n"
        " reached convergence criterion    9.2357892635940164E-013\n";
    EXPECT_EQ(printed, expected);
    EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-6);
    EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-6);
    // The solve leaves the table sorted with status 2, and adding to it then stops.
    EXPECT_EQ(hash.status, 2);
    EXPECT_EQ(expect_stop([&] { add_hashm(1.0, 1, 1, hash); }),
              " Structure sparse_hashm not ready; probably destroyed by solving\n");

    // A second solve reuses the sorted table.
    std::vector<double> again(2);
    // Solving again from the sorted table must reproduce the first solution exactly.
    capture_stdout([&] { SOLVE_SPARSE_HASHM(hash, b, again); });
    EXPECT_EQ(again, x);
}

TEST_F(SorTest, EveryContainerGivesTheSameSolution) {
    SetUp2x2();
    std::vector<double> reference(2);
    // The IJA solve serves as the reference. Every other container must match it within 1e-14, and
    // only the two hash forms print round lines.
    capture_stdout([&] { SOLVE_SPARSE_IJA(upper, b, reference); });
    struct Solve {
        const char* name;
        bool round_lines;
        std::function<void(std::span<double>)> run;
    };
    const std::vector<Solve> solves = {
        {"ija8", false, [&](std::span<double> x) { SOLVE_SPARSE_IJA8(upper8, b, x); }},
        {"densem", false, [&](std::span<double> x) { SOLVE_DENSEM(dense, b, x); }},
        {"dense_symm", false, [&](std::span<double> x) { SOLVE_DENSE_SYMM(packed, b, x); }},
        {"ija arrays", false, [&](std::span<double> x) { SOLVE_SPARSE_IJA_ARRAYS(2, upper.ia, upper.ja, upper.a, b, x); }},
        {"ija8 arrays", false,
         [&](std::span<double> x) { SOLVE_SPARSE_IJA8_ARRAYS(2, upper8.ia, upper8.ja, upper8.a, b, x); }},
        {"densem arrays", false, [&](std::span<double> x) { SOLVE_DENSEM_ARRAYS(2, dense.a, b, x); }},
        {"packed arrays", false, [&](std::span<double> x) { SOLVE_DENSE_SYMM_ARRAYS(2, packed.a, b, x); }},
        {"hash", true, [&](std::span<double> x) { SOLVE_SPARSE_HASHM(hash, b, x); }},
        {"sorted table", true,
         [&](std::span<double> x) { SOLVE_SPARSE_HASHM_ARRAYS(2, hash.table, b, x, hash.filled); }},
    };
    for (const Solve& solve : solves) {
        std::vector<double> x(2, 0.0);
        const std::string printed = capture_stdout([&] { solve.run(x); });
        EXPECT_NEAR(x[0], reference[0], 1e-14) << solve.name;
        EXPECT_NEAR(x[1], reference[1], 1e-14) << solve.name;
        EXPECT_EQ(printed.rfind(" round ", 0) == 0, solve.round_lines) << solve.name;
    }
    // The dense solve prints only the report, with a narrower field for the round count than the
    // hash solve.
    EXPECT_EQ(capture_stdout([&] { std::vector<double> x(2); SOLVE_DENSEM(dense, b, x); }),
              " solutions computed in            7  rounds of iteration\n"
              " reached convergence criterion    9.2357892635940164E-013\n");
}

TEST_F(SorTest, RoundLimitStartAndZeroDiagonal) {
    SetUp2x2();
    // Round limits of 0 and 1 both run exactly one round.
    for (std::int32_t limit : {0, 1}) {
        set_solver_options(std::nullopt, limit);
        std::vector<double> x(2);
        const std::string printed = capture_stdout([&] { SOLVE_SPARSE_IJA(upper, b, x); });
        EXPECT_EQ(printed.rfind(" solutions computed in            1  rounds", 0), 0u) << printed;
    }
    reset_solver_options();

    // Started from the exact solution, one round ends the solve.
    set_solver_options(std::nullopt, std::nullopt, std::nullopt, false);
    std::vector<double> x = {1.0 / 11.0, 7.0 / 11.0};
    EXPECT_EQ(capture_stdout([&] { SOLVE_DENSEM(dense, b, x); }).rfind(" solutions computed in            1 ", 0), 0u);

    // b = 0 from x = 0: the measure is 0/0 in every round, so the solve runs to the limit.
    reset_solver_options();
    set_solver_options(std::nullopt, 4);
    sparse_hashm zero;
    init_hashm(zero, 2);
    add_hashm(2.0, 1, 1, zero);
    std::vector<double> zeros(2, 0.0), xz(2, 0.0);
    // With b = 0 and x = 0 the measure is NaN, which never meets the criterion, so the solve stops
    // at the limit of 4. That gives 3 round lines plus 2 report lines, one round line fewer than
    // rounds as in the first test.
    const std::string printed = capture_stdout([&] { SOLVE_SPARSE_HASHM(zero, zeros, xz); });
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3 + 2);
    EXPECT_NE(printed.find("convergence=         NaN"), std::string::npos) << printed;
    EXPECT_EQ(xz, zeros);  // row 2 has no diagonal and keeps its start

    // The plain-array forms start from the incoming x even with zero_start.
    reset_solver_options();
    // With one round, a start at the exact solution stays there, while a zero start moves only
    // part of the way.
    set_solver_options(std::nullopt, 1);
    std::vector<double> start = {1.0 / 11.0, 7.0 / 11.0}, from_zero(2, 0.0);
    capture_stdout([&] {
        SOLVE_DENSEM_ARRAYS(2, dense.a, b, start);
        SOLVE_DENSEM_ARRAYS(2, dense.a, b, from_zero);
    });
    EXPECT_NEAR(start[0], 1.0 / 11.0, 1e-15);
    EXPECT_NE(from_zero[0], start[0]);
}

TEST_F(SorTest, SettingsKeepWhatIsNotGiven) {
    // Options left as nullopt keep their values: the criterion set first survives the second call,
    // and verbosity keeps the value reset_solver_options gave it.
    set_solver_options(1e-20f);
    set_solver_options(std::nullopt, 50, 1.2f, false, 7);
    const solver_options& o = current_solver_options();
    EXPECT_EQ(o.criterion, 1e-20f);
    EXPECT_EQ(o.max_rounds, 50);
    EXPECT_EQ(o.relaxation, 1.2f);
    EXPECT_FALSE(o.zero_start);
    EXPECT_EQ(o.residual_period, 7);
    EXPECT_EQ(o.verbosity, 2);
}

TEST_F(SorTest, HashSolveRefusals) {
    std::vector<double> x(2), b2 = {1.0, 1.0};
    sparse_hashm F;
    init_hashm(F, 2, std::nullopt, "f");
    EXPECT_EQ(expect_stop([&] { SOLVE_SPARSE_HASHM(F, b2, x); }),
              " SOLVE_SPARSE_HASHM: not yet implemented for full-stored matrix\n");
    sparse_hashm R;
    init_hashm(R, 2);
    // After reset_hashm the table has a status the solver does not know. The solve stops before
    // touching x, which keeps its 3.0 values.
    reset_hashm(R);
    R.n = 2;
    x = {3.0, 3.0};
    EXPECT_EQ(expect_stop([&] { SOLVE_SPARSE_HASHM(R, b2, x); }), " Unknown status of hash matrix\n");
    EXPECT_EQ(x, (std::vector<double>{3.0, 3.0}));
}

TEST(SlotKernels, CompactKeepsTheOrderOfOccupiedColumns) {
    std::vector<double> table(2 * 10, 0.0);
    for (int c : {2, 5, 9}) {
        // The table has 10 columns of 2 rows, stored column after column. Columns 2, 5 and 9 are
        // occupied, with values c and 10c.
        table[2 * (c - 1)] = c;
        table[2 * (c - 1) + 1] = 10.0 * c;
    }
    std::vector<double> expected(2 * 10, 0.0);
    expected[0] = 2, expected[1] = 20, expected[2] = 5, expected[3] = 50, expected[4] = 9, expected[5] = 90;
    std::vector<double> table4 = table;
    // The arguments are 10 columns, 2 rows and 3 filled. Compaction moves columns 2, 5 and 9 into
    // the first three, in their old order, and zeroes the rest.
    compact_slots(table, 10, 2, 3);
    compact_slots4(table4, 10, 2, 3);
    EXPECT_EQ(table, expected);
    EXPECT_EQ(table4, expected);
}

TEST(SlotKernels, SortOrdersColumnsByTheirKeyRows) {
    // Three columns of three rows: (3,3,0.5), (1,4,1.5) and (1,1,2.5).
    std::vector<double> table = {3, 3, 0.5, 1, 4, 1.5, 1, 1, 2.5};
    const std::array<std::int32_t, 2> keys = {1, 2};
    std::vector<double> table4 = table;
    // Columns are ordered by key row 1 and then by key row 2, so the ties in row 1 give (1,1)
    // before (1,4), and (3,3) comes last.
    sort_slots(table, 3, 3, 3, 3, keys, 2);
    sort_slots4(table4, 3, 3, 3, 3, keys, 2);
    const std::vector<double> expected = {1, 1, 2.5, 1, 4, 1.5, 3, 3, 0.5};
    EXPECT_EQ(table, expected);
    EXPECT_EQ(table4, expected);
}

TEST(SlotKernels, SortHandlesLongRunsOfEqualAndOrderedKeys) {
    // Ordered and reversed inputs of many columns: the pending ranges stay few.
    for (bool reversed : {false, true}) {
        const std::int64_t count = 100000;
        std::vector<double> table(static_cast<std::size_t>(2 * count));
        for (std::int64_t k = 0; k < count; ++k) {
            // Keys rise or fall steadily over 100000 columns. Row 2 holds the original position k
            // as a payload.
            table[2 * k] = static_cast<double>(reversed ? count - k : k + 1) / 3 + 1;
            table[2 * k + 1] = static_cast<double>(k);
        }
        const std::array<std::int32_t, 1> keys = {1};
        sort_slots(table, count, 2, count, 2, keys, 1);
        // The check compares the keys truncated to integers, and these must never decrease after
        // the sort.
        for (std::int64_t k = 1; k < count; ++k)
            ASSERT_LE(static_cast<std::int64_t>(table[2 * (k - 1)]), static_cast<std::int64_t>(table[2 * k])) << k;
    }
}

}  // namespace
}  // namespace tallix::sparsem
