// The six iterative solvers on symmetric positive definite and
// nonsymmetric systems against a dense solve, their lines at each
// verbosity and the exact layouts of those lines.
#include <algorithm>
#include <sstream>

#include "solver_fixtures.h"

namespace tallix::itsolve {
namespace {

using testing::matrix;

// Splits on newlines; a trailing newline yields no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The same 5 by 5 symmetric positive definite system as in the ending tests.
matrix<double> spd_5x5() { return testing::with_spectrum({1.0, 2.0, 3.0, 5.0, 8.0}, testing::rotation_product(5, 0.6)); }

// Diagonally dominant, nonsymmetric; its upper triangle made symmetric is
// nonsingular too.
matrix<double> nonsymmetric_5x5() {
    matrix<double> a(5, 5);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) a(i, j) = i == j ? 6.0 + i : 0.4 * ((i * 3 + j * 5) % 7 - 3);
    return a;
}

using SolverAccuracyTest = SolverTest;

TEST_F(SolverAccuracyTest, EveryMethodAndStorageMatchesADenseSolve) {
    // A criterion of 1e-24 makes each solve run to the accuracy of the dense oracle.
    sparsem::set_solver_options(1e-24f);
    const std::vector<double> b = {1.0, -2.0, 0.5, 3.0, 1.5};
    struct Case {
        method m;
        storage s;
        bool symmetric;
    };
    // PCG runs only on the symmetric matrix; CGS and BiCGSTAB run on both, giving 15 cases over
    // the three storages.
    std::vector<Case> cases;
    for (storage s : {storage::densem, storage::hash_upper, storage::hash_full}) {
        cases.push_back({method::pcg, s, true});
        for (method m : {method::cgs, method::bicgstab}) {
            cases.push_back({m, s, true});
            cases.push_back({m, s, false});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << name_of(c.m) << " on " << name_of(c.s) << ", "
                                          << (c.symmetric ? "SPD" : "nonsymmetric"));
        const matrix<double> a = c.symmetric ? spd_5x5() : nonsymmetric_5x5();
        std::vector<double> x(5, 99.0);  // ignored: every solve here starts from 0
        const std::string printed = run_solver(c.m, c.s, a, b, x);
        // Upper hash storage stands for the upper triangle mirrored, so for the nonsymmetric input
        // the expected solution is that of the mirrored matrix.
        const std::vector<double> expected = dense_solution(seen_as(a, c.s), b);
        // The tolerance grows with the size of each component, so large and small components are
        // held to the same relative accuracy.
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], expected[i], 1e-10 * (1.0 + std::abs(expected[i]))) << i;

        // One round line per round, then the end report naming that count.
        const std::vector<std::string> lines = lines_of(printed);
        ASSERT_GE(lines.size(), 2u) << printed;
        // PCG round lines start with "round " and those of CGS and BiCGSTAB with " round ".
        const std::size_t rounds = static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("round ", 0) == 0 || l.rfind(" round ", 0) == 0;
        }));
        EXPECT_GE(rounds, 1u);
        EXPECT_LE(rounds, 12u);
        std::int32_t reported = 0;
        // The end report starts with the round count, possibly after blanks, which stream
        // extraction skips.
        std::istringstream(lines.back()) >> reported;
        EXPECT_EQ(static_cast<std::size_t>(reported), rounds) << printed;
        EXPECT_EQ(printed.find("WARNING"), std::string::npos);
    }
}

TEST_F(SolverAccuracyTest, InputsStayUnchanged) {
    const matrix<double> a = nonsymmetric_5x5();
    const std::vector<double> b = {1.0, -2.0, 0.5, 3.0, 1.5};
    const densem d = to_densem(a);
    const densem d_copy = d;
    const sparse_hashm h = to_hashm(a, 'f');
    // The hash table is copied as a plain vector so it can be compared after the solves.
    const std::vector<double> table = std::vector<double>(h.table.begin(), h.table.end());
    std::vector<double> x(5);
    testing::capture_stdout([&] {
        SOLVE_DENSEM_BiCGSTAB(d, b, x);
        SOLVE_SPARSE_HASHM_CGS(h, b, x);
        SOLVE_DENSEM_PCG(d, b, x);
    });
    EXPECT_EQ(d.a, d_copy.a);
    EXPECT_EQ(std::vector<double>(h.table.begin(), h.table.end()), table);
    // The status field is expected to read 1 after the three solves.
    EXPECT_EQ(h.status, 1);
    EXPECT_EQ(b, (std::vector<double>{1.0, -2.0, 0.5, 3.0, 1.5}));
}

// A = [[4, 1], [1, 3]], b = (1, 2): round 1 leaves (r.r)/(b.b) = 0.0323907...
// and round 2 solves the system.
TEST_F(SolverAccuracyTest, ConjugateGradientLinesAtEachVerbosity) {
    const matrix<double> a = matrix<double>::from_rows({{4.0, 1.0}, {1.0, 3.0}});
    const std::vector<double> b = {1.0, 2.0};
    struct Case {
        std::optional<std::int32_t> verbosity;
        bool round_lines, report;
    };
    // No verbosity behaves like 2 or more: round lines and the report; 1 prints only the report; 0
    // and below print nothing.
    const std::vector<Case> cases = {
        {std::nullopt, true, true}, {2, true, true}, {7, true, true}, {1, false, true}, {0, false, false}, {-3, false, false},
    };
    for (storage s : {storage::densem, storage::hash_upper}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << name_of(s) << ", verbosity " << c.verbosity.value_or(-99));
            std::vector<double> x(2);
            const std::vector<std::string> lines = lines_of(run_solver(method::pcg, s, a, b, x, std::nullopt, c.verbosity));
            std::vector<std::string> expected_prefixes;
            if (c.round_lines) {
                // The first round's measure 0.0323907... printed in this E format.
                expected_prefixes.push_back("round =     1  convergence =  0.3239E-01");
                expected_prefixes.push_back("round =     2  convergence = ");
            }
            if (c.report)
                expected_prefixes.push_back(s == storage::densem ? "2 iterations,   convergence criterion="
                                                                 : "    2 iterations,   convergence criterion=");
            ASSERT_EQ(lines.size(), expected_prefixes.size());
            for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected_prefixes[i], 0), 0u) << lines[i];
            if (c.report) {
                // Only the dense PCG report carries a time per round.
                EXPECT_EQ(lines.back().find("sec per round=") != std::string::npos, s == storage::densem);
            }
            // Solution of [[4, 1], [1, 3]] x = (1, 2): 4/11 + 7/11 = 1 and 1/11 + 21/11 = 2.
            EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-12);
            EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-12);
        }
    }
}

TEST_F(SolverAccuracyTest, FullStoredHashWarningComesAtEveryVerbosity) {
    const matrix<double> a = matrix<double>::from_rows({{4.0, 1.0}, {1.0, 3.0}});
    for (std::int32_t verbosity : {0, 1, 2}) {
        std::vector<double> x(2);
        const std::string printed = run_solver(method::pcg, storage::hash_full, a, {1.0, 2.0}, x, std::nullopt, verbosity);
        EXPECT_EQ(printed.rfind(" SOLVE_SPARSE_HASHM_PCG: not work Non-Symetric full-stored matrix\n", 0), 0u) << printed;
        // The warning comes at every verbosity; the report is added at 1 and the two round lines
        // at 2.
        EXPECT_EQ(lines_of(printed).size(), 1u + (verbosity >= 1) + 2u * (verbosity >= 2)) << printed;
        EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-12);
    }
}

// A = I: every method ends in round 1 with the measure 0. The processor
// time per round is masked.
TEST_F(SolverAccuracyTest, ExactLayoutsOfEveryLine) {
    const matrix<double> a = testing::identity(3);
    const std::vector<double> b = {1.0, -2.0, 4.0};
    const std::string free_report = "           1  iterations,   convergence criterion=   0.0000000000000000       sec/round=<time>\n";
    struct Case {
        method m;
        storage s;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {method::pcg, storage::densem,
         "round =     1  convergence =   0.000    \n1 iterations,   convergence criterion=  0.00     sec per round=<time>\n"},
        {method::pcg, storage::hash_upper,
         "round =     1  convergence =   0.000    \n    1 iterations,   convergence criterion=  0.000    \n"},
        {method::cgs, storage::densem,
         " Solving by SOLVE_DENSEM_CGS\n round            1    convergence=   0.0000000000000000     \n" + free_report},
        {method::cgs, storage::hash_full,
         " Solving by SOLVE_SPARSE_HASHM_CGS\n round            1    convergence=   0.0000000000000000     \n" + free_report},
        {method::bicgstab, storage::densem,
         " Solving by SOLVE_DENSEM_BiCGSTAB\n round            1    convergence by norms=   0.0000000000000000     \n" +
             free_report},
        {method::bicgstab, storage::hash_upper,
         " Solving by SOLVE_SPARSE_HASHM_BiCGSTAB\n round            1    convergence by norms=   0.0000000000000000     \n" +
             free_report},
    };
    for (const Case& c : cases) {
        std::vector<double> x(3);
        EXPECT_EQ(mask_times(run_solver(c.m, c.s, a, b, x)), c.expected) << name_of(c.m) << " on " << name_of(c.s);
        EXPECT_EQ(x, b) << name_of(c.m) << " on " << name_of(c.s);
    }
}

// Round 1 of CGS and BiCGSTAB on A = [[4, 1], [1, 3]], b = (1, 2): the
// measures of the exact iteration, 0.0047792052016875815 (CGS),
// 0.030861943024105186 (BiCGSTAB half step) and 0.0009060386942856568.
TEST_F(SolverAccuracyTest, FirstRoundMeasuresOfTheNonsymmetricMethods) {
    // One round permitted: CGS prints its first line, round 1, the report and the rounds-used-up
    // warning.
    sparsem::set_solver_options(std::nullopt, 1);
    const matrix<double> a = matrix<double>::from_rows({{4.0, 1.0}, {1.0, 3.0}});
    const auto measure_after = [](const std::string& line, const std::string& label) {
        return std::stod(line.substr(line.find(label) + label.size()));
    };
    std::vector<double> x(2);
    const std::vector<std::string> cgs = lines_of(run_solver(method::cgs, storage::densem, a, {1.0, 2.0}, x));
    ASSERT_EQ(cgs.size(), 4u);  // first line, round 1, report, warning
    EXPECT_NEAR(measure_after(cgs[1], "convergence="), 0.0047792052016875815, 1e-15);

    // Two rounds are permitted so that round 2 of BiCGSTAB can converge.
    sparsem::set_solver_options(std::nullopt, 2);
    const std::vector<std::string> bicg = lines_of(run_solver(method::bicgstab, storage::densem, a, {1.0, 2.0}, x));
    ASSERT_GE(bicg.size(), 3u);
    // The label "convergence=" does not match "convergence by norms=", so this reads round 1's
    // full-step measure and not its half-step one.
    EXPECT_NEAR(measure_after(bicg[1], "convergence="), 0.0009060386942856568, 1e-16);
    // Round 2 converges at its half step.
    EXPECT_EQ(bicg[2].rfind(" round            2    convergence by norms=", 0), 0u) << bicg[2];
    EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-12);
}

}  // namespace
}  // namespace tallix::itsolve
