// How a solve ends: a zero right-hand side or an exact start, breakdowns,
// rounds used up, no round permitted, and the refused block size.
#include <functional>
#include <iomanip>
#include <sstream>

#include "solver_fixtures.h"

namespace tallix::itsolve {
namespace {

using testing::matrix;

using SolverEndingTest = SolverTest;

// End report of CGS and BiCGSTAB after one round with the measure 0; the time is masked.
const std::string free_report_1_round_0 =
    "           1  iterations,   convergence criterion=   0.0000000000000000       sec/round=<time>\n";

// A zero right-hand side is solved by x = 0 in round 1 with the measure 0,
// never as 0/0; nothing is reported as failed.
TEST_F(SolverEndingTest, ZeroRightHandSideEndsConvergedWithXZero) {
    const matrix<double> a = matrix<double>::from_rows({{4.0, 1.0}, {1.0, 3.0}});
    const std::vector<double> zero = {0.0, 0.0};
    struct Case {
        method m;
        bool zero_start;
        std::string expected;
    };
    // PCG runs with the zero start both on and off; CGS and BiCGSTAB run only with it on and print
    // a "Solving by" line before their report.
    const std::vector<Case> cases = {
        {method::pcg, true, "1 iterations,   convergence criterion=  0.00     sec per round=<time>\n"},
        {method::pcg, false, "1 iterations,   convergence criterion=  0.00     sec per round=<time>\n"},
        {method::cgs, true, " Solving by SOLVE_DENSEM_CGS\n" + free_report_1_round_0},
        {method::bicgstab, true, " Solving by SOLVE_DENSEM_BiCGSTAB\n" + free_report_1_round_0},
    };
    for (const Case& c : cases) {
        // Only the fourth setting, the zero start, is passed; the others are left as nullopt.
        sparsem::set_solver_options(std::nullopt, std::nullopt, std::nullopt, c.zero_start);
        // The start (5, -5) is not a solution, so x ending at zero shows that the solver wrote it
        // in both settings.
        std::vector<double> x = {5.0, -5.0};
        EXPECT_EQ(mask_times(run_solver(c.m, storage::densem, a, zero, x)), c.expected) << name_of(c.m);
        EXPECT_EQ(x, zero) << name_of(c.m) << (c.zero_start ? "" : ", zero start off");
    }
}

// With the zero start off, a start that already solves the system ends in
// round 1 with the measure 0 and keeps x.
TEST_F(SolverEndingTest, ExactStartEndsConverged) {
    // The zero start is turned off, so the given x is kept as the first iterate.
    sparsem::set_solver_options(std::nullopt, std::nullopt, std::nullopt, false);
    const matrix<double> a = matrix<double>::from_rows({{2.0, 1.0}, {1.0, 2.0}});
    std::vector<double> x = {1.0, -1.0};
    // With A = [[2, 1], [1, 2]], A (1, -1) = (1, -1) = b, so the first residual is already zero;
    // the hash report has no time field and a different width from the dense one.
    const std::string printed = run_solver(method::pcg, storage::hash_upper, a, {1.0, -1.0}, x);
    EXPECT_EQ(printed, "    1 iterations,   convergence criterion=  0.000    \n");
    EXPECT_EQ(x, (std::vector<double>{1.0, -1.0}));
}

// With the zero start off the iteration starts from the x passed in.
TEST_F(SolverEndingTest, StartFromTheGivenX) {
    // A criterion of 1e-24 lets the solve end only at the solution, which makes the final x
    // independent of where it started.
    sparsem::set_solver_options(1e-24f, std::nullopt, std::nullopt, false);
    const matrix<double> a = matrix<double>::from_rows({{4.0, 1.0, 0.0}, {1.0, 3.0, 1.0}, {0.0, 1.0, 2.0}});
    const std::vector<double> b = {1.0, 2.0, 3.0};
    const std::vector<double> expected = dense_solution(a, b);
    // Only the second component is off, by 1, so the first residual is nonzero and the solve must
    // move x.
    std::vector<double> x = {expected[0], expected[1] + 1.0, expected[2]};  // one component off
    run_solver(method::pcg, storage::densem, a, b, x, std::nullopt, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);
}

// Breakdowns while r is not zero: one line, then the end report.
TEST_F(SolverEndingTest, BreakdownsPrintOneLine) {
    struct Case {
        const char* name;
        method m;
        storage s;
        matrix<double> a;
        std::vector<double> b;
        std::string expected;
        std::vector<double> x;
    };
    // Every case starts from x = (3, 3) and expects (0, 0): the zero start replaces x, and the
    // breakdown in round 1 leaves it there.
    const std::vector<Case> cases = {
        // Zero diagonal: M^-1 r = 0, so rho = r.z = 0 in round 1.
        {"PCG, rho = 0", method::pcg, storage::densem, matrix<double>::from_rows({{0.0, 1.0}, {1.0, 0.0}}), {1.0, 0.0},
         " SOLVE_DENSEM_PCG: breakdown in round            1\n"
         "1 iterations,   convergence criterion=  0.00     sec per round=<time>\n",
         {0.0, 0.0}},
        // p = (2, -1), A p = (0.5, 1): p.q = 0 with rho = 3.
        {"PCG, p.q = 0", method::pcg, storage::hash_full, matrix<double>::from_rows({{1.0, 1.5}, {0.0, -1.0}}),
         {2.0, 1.0},
         " SOLVE_SPARSE_HASHM_PCG: not work Non-Symetric full-stored matrix\n"
         " SOLVE_SPARSE_HASHM_PCG: breakdown in round            1\n"
         "    1 iterations,   convergence criterion=  0.000    \n",
         {0.0, 0.0}},
        // b.v = b' A D^-1 b = 0 with rho = b.b = 2.
        {"CGS, b.v = 0", method::cgs, storage::densem, matrix<double>::from_rows({{1.0, 2.0}, {0.0, -1.0}}), {1.0, 1.0},
         " Solving by SOLVE_DENSEM_CGS\n CGS Fail \n" + free_report_1_round_0, {0.0, 0.0}},
        {"BiCGSTAB, b.v = 0", method::bicgstab, storage::hash_full, matrix<double>::from_rows({{1.0, 2.0}, {0.0, -1.0}}),
         {1.0, 1.0}, " Solving by SOLVE_SPARSE_HASHM_BiCGSTAB\n BiCGSAB Fail \n" + free_report_1_round_0, {0.0, 0.0}},
        // s = (1, -1), t = (-1, -1): omega = s.t / t.t = 0; the report shows
        // the half-step measure s.s / b.b = 0.25.
        {"BiCGSTAB, omega = 0", method::bicgstab, storage::densem, matrix<double>::from_rows({{-2.0, -2.0}, {0.0, -1.0}}),
         {-2.0, -2.0},
         " Solving by SOLVE_DENSEM_BiCGSTAB\n BiCGSAB Fail \n"
         "           1  iterations,   convergence criterion=  0.25000000000000000       sec/round=<time>\n",
         {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> x = {3.0, 3.0};
        // Verbosity 1 suppresses the round lines but keeps the breakdown and the end report.
        EXPECT_EQ(mask_times(run_solver(c.m, c.s, c.a, c.b, x, std::nullopt, 1)), c.expected) << c.name;
        EXPECT_EQ(x, c.x) << c.name;
    }
}

// Rounds used up: the last iterate, the end report and one warning, also at
// verbosity 0.
TEST_F(SolverEndingTest, RoundsUsedUpWarnAtEveryVerbosity) {
    // The second setting caps the rounds at 2, too few to solve this 5 by 5 system to the default
    // criterion.
    sparsem::set_solver_options(std::nullopt, 2);
    // Eigenvalues 1, 2, 3, 5 and 8 on a rotated basis: symmetric positive definite, so all three
    // methods take it in both storages.
    const matrix<double> a = testing::with_spectrum({1.0, 2.0, 3.0, 5.0, 8.0}, testing::rotation_product(5, 0.6));
    const std::vector<double> b = {1.0, -2.0, 0.5, 3.0, 1.5};
    for (method m : {method::pcg, method::cgs, method::bicgstab}) {
        for (storage s : {storage::densem, storage::hash_upper}) {
            SCOPED_TRACE(::testing::Message() << name_of(m) << " on " << name_of(s));
            std::vector<double> x(5);
            const std::string printed = run_solver(m, s, a, b, x, std::nullopt, 0);
            // The routine name in the warning depends on both the storage and the method.
            const std::string routine = std::string(s == storage::densem ? "SOLVE_DENSEM_" : "SOLVE_SPARSE_HASHM_") +
                                        (m == method::pcg ? "PCG" : m == method::cgs ? "CGS" : "BiCGSTAB");
            const std::string warning = " WARNING: " + routine + ": not converged after            2  rounds, convergence criterion=";
            const std::size_t at = printed.find(warning);
            ASSERT_NE(at, std::string::npos) << printed;
            // The first newline after the warning is the last character, so nothing is printed
            // after the warning.
            EXPECT_EQ(printed.find('\n', at), printed.size() - 1) << "the warning is the last line";
            // The number after the warning text is the measure when the rounds ran out; above
            // 1e-10 it shows the solve really stopped short.
            const double measure = std::stod(printed.substr(at + warning.size()));
            EXPECT_GT(measure, 1e-10);
            // Only PCG takes a verbosity; CGS and BiCGSTAB print their "Solving by" line and their
            // report anyway, so only for PCG is the warning at offset 0.
            if (m == method::pcg) {
                EXPECT_EQ(at, 0u) << "verbosity 0 prints nothing else";
            }
        }
    }
}

TEST_F(SolverEndingTest, NoRoundPermitted) {
    // No round permitted: every solver must still write x and print its report.
    sparsem::set_solver_options(std::nullopt, 0);
    const matrix<double> a = matrix<double>::from_rows({{4.0, 1.0}, {1.0, 3.0}});
    // With no round run, the time per round is printed as 0 and needs no masking.
    const std::string free_report_0 =
        "           0  iterations,   convergence criterion=   0.0000000000000000       sec/round=   0.00000000    \n";
    struct Case {
        method m;
        storage s;
        std::string expected;
        std::vector<double> x;
    };
    // x ends at (0, 0) in every case, so the zero start is applied before the rounds are counted.
    const std::vector<Case> cases = {
        {method::pcg, storage::densem, "0 iterations,   convergence criterion=  0.00     sec per round=  0.00    \n",
         {0.0, 0.0}},
        {method::pcg, storage::hash_upper, "    0 iterations,   convergence criterion=  0.000    \n", {0.0, 0.0}},
        {method::cgs, storage::densem, " Solving by SOLVE_DENSEM_CGS\n" + free_report_0, {0.0, 0.0}},
        {method::bicgstab, storage::hash_upper, " Solving by SOLVE_SPARSE_HASHM_BiCGSTAB\n" + free_report_0, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> x = {7.0, 7.0};
        EXPECT_EQ(run_solver(c.m, c.s, a, {1.0, 2.0}, x, std::nullopt, 1), c.expected) << name_of(c.m);
        EXPECT_EQ(x, c.x) << name_of(c.m);
    }
}

// Block sizes 0 and -3 both stop the program with an error naming the routine and the size given.
TEST_F(SolverEndingTest, BlockSizeBelowOneStops) {
    // The identity keeps every solve trivial, so any output other than the error would come from
    // the size check.
    const densem a = to_densem(testing::identity(2));
    const sparse_hashm h = to_hashm(testing::identity(2), 'u');
    const std::vector<double> b = {1.0, 1.0};
    std::vector<double> x(2);
    struct Case {
        const char* routine;
        std::function<void(std::int32_t)> solve;
        const char* first_line;
    };
    // The PCG routines print nothing before the error; CGS and BiCGSTAB print their "Solving by"
    // line first.
    const std::vector<Case> cases = {
        {"SOLVE_DENSEM_PCG", [&](std::int32_t s) { SOLVE_DENSEM_PCG(a, b, x, s); }, ""},
        {"SOLVE_SPARSE_HASHM_PCG", [&](std::int32_t s) { SOLVE_SPARSE_HASHM_PCG(h, b, x, s); }, ""},
        {"SOLVE_DENSEM_CGS", [&](std::int32_t s) { SOLVE_DENSEM_CGS(a, b, x, s); }, " Solving by SOLVE_DENSEM_CGS\n"},
        {"SOLVE_SPARSE_HASHM_BiCGSTAB", [&](std::int32_t s) { SOLVE_SPARSE_HASHM_BiCGSTAB(h, b, x, s); },
         " Solving by SOLVE_SPARSE_HASHM_BiCGSTAB\n"},
    };
    for (const Case& c : cases)
        for (std::int32_t s : {0, -3}) {
            std::ostringstream size;  // one blank, then the integer in 11 columns
            size << ' ' << std::setw(11) << s;
            // expect_stop runs the call and returns what it printed up to the stop.
            EXPECT_EQ(testing::expect_stop([&] { c.solve(s); }),
                      std::string(c.first_line) + " ERROR: " + c.routine + ": block size must be at least 1: " +
                          size.str() + "\n");
        }
}

// A recomputation period of 0 never recomputes; period 1 recomputes every
// round; either way the solve ends at the solution.
TEST_F(SolverEndingTest, ResidualRecomputationPeriods) {
    const matrix<double> a = testing::with_spectrum({1.0, 2.0, 3.0, 5.0, 8.0}, testing::rotation_product(5, 0.6));
    const std::vector<double> b = {1.0, -2.0, 0.5, 3.0, 1.5};
    const std::vector<double> expected = dense_solution(a, b);
    // Periods 0 and -5 are expected to behave like never recomputing, 1000 lies beyond the rounds
    // needed, and 1 and 2 recompute during the solve; each must still reach the dense solution.
    for (std::int32_t period : {0, -5, 1, 2, 1000}) {
        // Resetting inside the loop keeps one period's settings from carrying into the next.
        sparsem::reset_solver_options();
        sparsem::set_solver_options(1e-24f, std::nullopt, std::nullopt, std::nullopt, period);
        std::vector<double> x(5);
        run_solver(method::pcg, storage::hash_upper, a, b, x, std::nullopt, 0);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], expected[i], 1e-10) << "period " << period;
    }
}

// The solvers with their settings passed in return their record, whatever
// the process-wide settings hold: no round permitted, rounds used up after
// one, and convergence (within the order of the system for conjugate
// gradients), the solution that of a dense solve.
TEST_F(SolverEndingTest, SettingsPassedInAndTheRecordReturned) {
    sparsem::set_solver_options(std::nullopt, 0);  // the process-wide settings permit no round
    const matrix<double> a = matrix<double>::from_rows({{4.0, 1.0, 0.0}, {1.0, 3.0, 1.0}, {0.0, 1.0, 2.0}});
    const std::vector<double> b = {1.0, 2.0, 3.0};
    const std::vector<double> expected = dense_solution(a, b);
    const densem d = to_densem(a);
    const sparse_hashm h = to_hashm(a, 'u');
    using solve = std::function<solve_record(const solver_options&, std::vector<double>&)>;
    // The four solvers get their settings as a solver_options argument and return a solve_record
    // instead of only printing.
    const std::vector<std::pair<const char*, solve>> solvers = {
        {"pcg densem", [&](const solver_options& o, std::vector<double>& x) { return solve_pcg(d, b, x, o, {}, 0); }},
        {"pcg hash", [&](const solver_options& o, std::vector<double>& x) { return solve_pcg(h, b, x, o, {}, 0); }},
        {"cgs", [&](const solver_options& o, std::vector<double>& x) { return solve_cgs(d, b, x, o); }},
        {"bicgstab", [&](const solver_options& o, std::vector<double>& x) { return solve_bicgstab(h, b, x, o); }},
    };
    for (const auto& [name, run] : solvers) {
        SCOPED_TRACE(name);
        std::vector<double> x(3);
        solve_record rec;
        // The process-wide limit alone would end every run with no_round, so the two later runs
        // ending otherwise show that the passed options take effect.
        testing::capture_stdout([&] { rec = run({.criterion = 1e-24f, .max_rounds = 0}, x); });
        EXPECT_EQ(rec.end, solve_ending::no_round);
        EXPECT_EQ(rec.rounds, 0);
        // One round against a criterion of 1e-24 cannot converge: the record must say exhausted
        // with one round and a measure above the criterion.
        testing::capture_stdout([&] { rec = run({.criterion = 1e-24f, .max_rounds = 1}, x); });
        EXPECT_EQ(rec.end, solve_ending::exhausted);
        EXPECT_EQ(rec.rounds, 1);
        EXPECT_GT(rec.measure, 1e-24);
        testing::capture_stdout([&] { rec = run({.criterion = 1e-20f, .max_rounds = 100}, x); });
        EXPECT_EQ(rec.end, solve_ending::converged);
        EXPECT_LT(rec.measure, 1e-20);
        // In exact arithmetic conjugate gradients ends within n rounds, here 3, so PCG is held to
        // that.
        if (std::string_view(name).starts_with("pcg")) {
            EXPECT_LE(rec.rounds, 3);
        }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected[i], 1e-9) << i;
    }
}

}  // namespace
}  // namespace tallix::itsolve
