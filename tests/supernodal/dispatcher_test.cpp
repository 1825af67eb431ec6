// The task dispatcher: chains of steps from each status with the lines
// they print, the new-matrix rule, argument checks, reports and their stop,
// parameters, the caller's ordering, constraints, determinants and rank,
// state copies and files through their tasks, and the 64-bit twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "driver_fixtures.h"
#include "platform/units.h"
#include "support/testing.h"
#include "supernodal/driver/dispatcher.h"
#include "supernodal/factor_access.h"
#include "supernodal/utils/csr_products.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using vec = std::vector<std::int32_t>;

// One matrix as the dispatcher's arguments, with 32- or 64-bit row starts.
template <class IaInt>
struct matrix_arguments {
    // The members hold their own copies, so the spans and pointers made by args() point into this
    // object and are valid only while it lives.
    std::int32_t n;
    std::vector<IaInt> ia;
    vec ja;
    std::vector<double> a;

    // Row starts are converted element by element into IaInt, the 32- or 64-bit width under test.
    explicit matrix_arguments(const csr_matrix& m) : n(m.n), ia(m.ia.begin(), m.ia.end()), ja(m.ja), a(m.a) {}
    // Only n, ia, ja and a are filled; every other argument keeps its default, so the caller adds
    // what a task needs.
    kivrapak_args<IaInt> args() {
        kivrapak_args<IaInt> g;
        g.n = &n;
        g.ia = std::span<const IaInt>(ia);
        g.ja = std::span<const std::int32_t>(ja);
        g.a = std::span<double>(a);
        return g;
    }
};

// The lines a call prints, joined.
std::string joined_lines(std::initializer_list<std::string> list) {
    // Every line ends in a newline, matching what a call prints.
    std::string text;
    for (const std::string& line : list) text += line + "\n";
    return text;
}
// task_field is the task as printed in a three-character field, such as " 40" or "  1"; task 1000
// does not fit and prints as "***".
std::string echo_line(const std::string& task_field, const std::string& description) {
    return " KIVRAPAK: task=" + task_field + "(" + description + ")";
}
std::string progress_line(const std::string& label) { return " KIVRAPAK: " + label + " Computing..."; }

class Dispatcher : public testing::StateTest {
protected:
    matrix_arguments<std::int32_t> band{testing::band_matrix(9)};
    // -99 shows any call that leaves info unwritten.
    std::int32_t info = -99;

    // Runs the task with the arguments at verbosity v; what it printed.
    std::string run(std::int64_t task, kivrapak_args<std::int32_t> g, std::int32_t v = 0) {
        // verbose and info point at this call's local v and the fixture's info, and are read only
        // while KIVRAPAK runs inside the capture.
        g.verbose = &v;
        g.info = &info;
        return tallix::testing::capture_stdout([&] { KIVRAPAK(static_cast<std::int32_t>(task), g); });
    }
    // Brings the solver silently to status 1, 10, 20, 30 or 40 (the
    // selected inverse) with the band matrix, whose values stay as they are.
    void reach(std::int32_t status) {
        // Status 1 is reached by task 0, 10 by 10, 20 by 20, 30 by the numerical factorisation
        // (40) and 40 by the selected inversion (60).
        const std::int32_t task = status == 1 ? 0 : status == 10 ? 10 : status == 20 ? 20 : status == 30 ? 40 : 60;
        // Task 60 writes the inverse over a, so it is given a copy and band.a keeps the matrix
        // values.
        std::vector<double> inverse = band.a;
        kivrapak_args<std::int32_t> g = band.args();
        g.a = std::span<double>(inverse);
        // Task 0 first puts the state back at initialisation, whatever an earlier row left behind.
        run(0, {});
        run(task, g);
        // A failed ASSERT leaves only reach, not the calling test.
        ASSERT_EQ(info, 0);
        ASSERT_EQ(solver_state().status(), status);
    }
};

TEST_F(Dispatcher, ChainsFromEachStatusWithTheirLines) {
    struct row {
        std::int32_t from, task, info, after;
        std::string printed;
    };
    const std::string init_line = " KIVRAPAK: <order>  new matrix: all previous results are deleted (init).";
    const std::string clear_tail = " new matrix: previous factor is cleared (zero-filled).";
    // Each row is the status before, the task, the expected info, the status after and the lines
    // printed at verbosity 2. From status 30, an ordering or symbolic task reinitialises and
    // reruns its steps, dropping to 10 or 20. From status 40, tasks 55 and 56 clear the factor and
    // refactorise back to 30. The determinant from 40 fails with info 3 and stays at 40. Task 1
    // drops 30 to 20 but leaves 10. Unknown tasks give info 23.
    const row rows[] = {
        {1, 40, 0, 30,
         joined_lines({echo_line(" 40", "numerical factorization"), progress_line("[order ]"), progress_line("[symfac]"),
                progress_line("[numfac]")})},
        {10, 10, 0, 10, joined_lines({echo_line(" 10", "ordering")})},
        {30, 10, 0, 10, joined_lines({echo_line(" 10", "ordering"), init_line, progress_line("[order ]")})},
        {20, 20, 0, 20, joined_lines({echo_line(" 20", "symbolic factorization")})},
        {30, 20, 0, 20,
         joined_lines({echo_line(" 20", "symbolic factorization"),
                " KIVRAPAK: <sumfac> new matrix: all previous results are deleted (init).", progress_line("[order ]"),
                progress_line("[symfac]")})},
        {30, 40, 0, 30,
         joined_lines({echo_line(" 40", "numerical factorization"), " KIVRAPAK: <numfac>" + clear_tail, progress_line("[numfac]")})},
        {20, 55, 0, 30,
         joined_lines({echo_line(" 55", "calculation of the log-determinant"), progress_line("[numfac]"), progress_line("[logdet]")})},
        {40, 55, 0, 30,
         joined_lines({echo_line(" 55", "calculation of the log-determinant"), " KIVRAPAK: <logdet>" + clear_tail,
                progress_line("[numfac]"), progress_line("[logdet]")})},
        {40, 54, 3, 40,
         joined_lines({echo_line(" 54", "calculation of the determinant"), progress_line("[det   ]"),
                " KIVRAPAK: [det   ] Invalid step of operation: ordering>symfac>numfac>sol>spinv."})},
        {30, 56, 0, 30, joined_lines({echo_line(" 56", "calculation of the rank")})},
        {40, 56, 0, 30,
         joined_lines({echo_line(" 56", "calculation of the rank"), " KIVRAPAK: <rank>  " + clear_tail, progress_line("[numfac]")})},
        {30, 1, 0, 20, joined_lines({echo_line("  1", "clear internal memory")})},
        {10, 1, 0, 10, joined_lines({echo_line("  1", "clear internal memory")})},
        {1, 99, 23, 1, joined_lines({echo_line(" 99", "something"), " KIVRAPAK: Invalid command of task."})},
        {1, -3, 23, 1, joined_lines({echo_line(" -3", "something"), " KIVRAPAK: Invalid command of task."})},
        {1, 1000, 23, 1, joined_lines({echo_line("***", "something"), " KIVRAPAK: Invalid command of task."})},
    };
    for (const row& r : rows) {
        reach(r.from);
        // The -7 sentinels show whether a task writes rout or iout.
        double rout = -7.0;
        std::int32_t iout = -7;
        kivrapak_args<std::int32_t> g = band.args();
        g.rout = &rout;
        g.iout = &iout;
        const std::string printed = run(r.task, g, 2);
        const std::string where = std::to_string(r.task) + " from " + std::to_string(r.from);
        EXPECT_EQ(info, r.info) << where;
        EXPECT_EQ(solver_state().status(), r.after) << where;
        EXPECT_EQ(printed, r.printed) << where;
        if (r.task == 54) {
            // A plain if is used so that the rout check runs only for the determinant task.
            EXPECT_EQ(rout, -7.0) << "a failed determinant leaves rout as it was";
        }
        if (r.task == 56) {
            // The band matrix of order 9 has full rank, so the rank task answers 9.
            EXPECT_EQ(iout, 9) << where;
        }
    }
}

TEST_F(Dispatcher, SolutionsFromAFreshStateAndAfterAnInversion) {
    const std::vector<double> b = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<double> x(9);
    std::int32_t rank = 0;
    kivrapak_args<std::int32_t> g = band.args();
    g.b = std::span<const double>(b);
    g.x = std::span<double>(x);
    g.iout = &rank;
    // From a fresh state task 50 runs every step up to the factor, solves, and hands its rank to
    // iout.
    run(50, g);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(rank, 9);
    EXPECT_EQ(solver_state().status(), STAT_NUMFAC);
    // The solution is checked by multiplying it with the stored matrix and comparing the result
    // with b.
    const std::vector<double> Ax = kivra_matmul(band.n, band.ia, band.ja, band.a, x);
    for (std::size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(Ax[i], b[i], 1e-12) << i;

    // After the selected inversion the factor is cleared and made again.
    std::vector<double> inverse = band.a;
    kivrapak_args<std::int32_t> spinv = band.args();
    spinv.a = std::span<double>(inverse);
    run(60, spinv);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(solver_state().status(), STAT_SPINV);
    const std::vector<double> first = x;
    // From the inverse status a solve clears the factor, factorises again and solves. The exact
    // equality below shows that the refactorisation reproduces x bit for bit.
    EXPECT_EQ(run(50, g, 2),
              joined_lines({echo_line(" 50", "solution"),
                            " KIVRAPAK: <solve>  new matrix: previous factor is cleared (zero-filled).",
                            progress_line("[numfac]"), progress_line("[solve ]")}));
    EXPECT_EQ(solver_state().status(), STAT_NUMFAC);
    EXPECT_EQ(x, first);

    // The inverse at the pattern: entry (i, j) is x_j(i) for A x_j = e_j.
    for (std::int32_t i = 1; i <= band.n; ++i)
        for (std::int32_t k = band.ia[i - 1]; k < band.ia[i]; ++k) {
            std::vector<double> unit(9, 0.0), column(9);
            unit[band.ja[k - 1] - 1] = 1.0;
            g.b = std::span<const double>(unit);
            g.x = std::span<double>(column);
            run(50, g);
            EXPECT_NEAR(inverse[k - 1], column[i - 1], 1e-13) << i << "," << band.ja[k - 1];
        }
}

TEST_F(Dispatcher, SeveralRightHandSidesIntoAViewOfAnyShape) {
    // B holds b and 2b; X is a 9 x 2 view of a 12 x 2 buffer, or the whole
    // 12 x 2 buffer (rows beyond the equations stay as they are).
    for (const std::int64_t rows : {9, 12}) {
        std::vector<double> right(18), buffer(24, -1.0);
        // The first column is 1..9, and the next line doubles the second to 2..18, so x2 must be 2
        // x1.
        for (std::size_t i = 0; i < 9; ++i) right[i] = right[9 + i] = static_cast<double>(i + 1);
        for (std::size_t i = 9; i < 18; ++i) right[i] *= 2.0;
        std::int32_t nrhs = 2;
        kivrapak_args<std::int32_t> g = band.args();
        g.nrhs = &nrhs;
        g.B = dense::matrix_ref<const double>(right.data(), 9, 2);
        // The leading dimension is 12 in both cases, so the second solution column starts at
        // buffer position 12.
        g.X = dense::matrix_ref<double>(buffer.data(), rows, 2, 12);
        // KIVRAPAK is called directly here, so info is set by hand; no verbosity is passed, yet
        // the note still prints.
        g.info = &info;
        EXPECT_EQ(tallix::testing::capture_stdout([&] { KIVRAPAK(50, g); }),
                  "NOTE: Solution with multiple-rhs is experimental.\n");
        EXPECT_EQ(info, 0) << rows;
        const std::vector<double> x1(buffer.begin(), buffer.begin() + 9), x2(buffer.begin() + 12, buffer.begin() + 21);
        const std::vector<double> Ax = kivra_matmul(band.n, band.ia, band.ja, band.a, x1);
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_NEAR(Ax[i], right[i], 1e-12) << rows << ": " << i;
            EXPECT_NEAR(x2[i], 2.0 * x1[i], 1e-12) << rows << ": " << i;
        }
        // 24 - 18 = 6 values keep -1, the slots 9..11 and 21..23. This holds both for the 9-row
        // view and the 12-row view, so no rows beyond the equations are written.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), -1.0), 6) << rows << ": nothing beyond the equations";
    }
}

TEST_F(Dispatcher, ProductsWithTheFactorAndItsInverse) {
    const std::vector<double> b = {1, -2, 3, -4, 5, -6, 7, -8, 9};
    std::vector<double> y(9), back(9);
    kivrapak_args<std::int32_t> g = band.args();
    g.b = std::span<const double>(b);
    g.x = std::span<double>(y);
    // Task 100 writes y from b. The tasks below must take y back to b.
    run(100, g);
    EXPECT_EQ(info, 0);
    // inv(K) undoes K: with the permutations (95), and without them (98)
    // on vectors in the factor's order, perm(i) the caller's equation i.
    const auto& perm = solver_state().perm;
    std::vector<double> y_factor(9), b_factor(9);
    for (std::size_t i = 0; i < 9; ++i) {
        // y_factor(i) is taken from caller equation perm(i), putting the vector in the factor's
        // order as task 98 expects.
        y_factor[i] = y[perm[i] - 1];
        b_factor[i] = b[perm[i] - 1];
    }
    using case_vectors = std::tuple<std::int32_t, const std::vector<double>*, const std::vector<double>*>;
    for (const auto& [task, in, expected] : {case_vectors{95, &y, &b}, case_vectors{98, &y_factor, &b_factor}}) {
        kivrapak_args<std::int32_t> inv = band.args();
        inv.b = std::span<const double>(*in);
        inv.x = std::span<double>(back);
        run(task, inv);
        EXPECT_EQ(info, 0) << task;
        for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(back[i], (*expected)[i], 1e-12) << task << " " << i;
    }
    // y' inv(K)' z = (inv(K) y)' z: 90 is the transpose of 95.
    const std::vector<double> z = {2, 1, 0, 1, 2, 1, 0, 1, 2};
    std::vector<double> inv_y(9), inv_t_z(9);
    kivrapak_args<std::int32_t> p = band.args();
    p.b = std::span<const double>(b);
    p.x = std::span<double>(inv_y);
    run(95, p);
    p.b = std::span<const double>(z);
    p.x = std::span<double>(inv_t_z);
    // The product runs with transposed permutations, as the last printed line shows.
    EXPECT_EQ(run(90, p, 2), joined_lines({echo_line(" 90", "multiply the inv(factor)^T with a vector [preperm,postperm]"),
                                            progress_line("[mulinv]"), " KIVRAPAK: [mulinv] Trans perm - perm"}));
    // The pair (inv(K) b)' z and b' (inv(K)' z) must agree if 90 is the transpose of 95.
    double left = 0.0, right = 0.0;
    for (std::size_t i = 0; i < 9; ++i) {
        left += inv_y[i] * z[i];
        right += b[i] * inv_t_z[i];
    }
    EXPECT_NEAR(left, right, 1e-12);
    // None of the product tasks changes the status.
    EXPECT_EQ(solver_state().status(), STAT_NUMFAC);
}

TEST_F(Dispatcher, DeterminantLogDeterminantAndRankOfTheFactor) {
    // diag(2, 3): log-determinant log 6 as LDL' and as LL'.
    for (const std::int32_t factor_type : {type_LDL, type_LL}) {
        // The state is reset before each factor type so that the type set through task 2 applies
        // to a fresh factorisation.
        reset_solver_state();
        matrix_arguments<std::int32_t> diag(testing::from_rows({{{1, 2.0}}, {{2, 3.0}}}));
        // Task 2 takes the parameter code from parcode and the integer value from ival.
        std::int32_t code = ipar::factor_type, type = factor_type;
        kivrapak_args<std::int32_t> set;
        set.parcode = &code;
        set.ival = &type;
        run(2, set);
        double logdet = 0.0, det = 0.0;
        std::int32_t rank = 0, rank_from_numeric = 0;
        kivrapak_args<std::int32_t> g = diag.args();
        g.rout = &logdet;
        g.iout = &rank_from_numeric;
        // Task 55 from an initialised state runs all steps; log 2 + log 3 = log 6.
        run(55, g);
        EXPECT_EQ(info, 0);
        EXPECT_NEAR(logdet, std::log(6.0), 1e-14) << factor_type;
        EXPECT_EQ(rank_from_numeric, 2) << "the numeric step hands its rank to iout";
        g.rout = &det;
        run(54, g);
        EXPECT_NEAR(det, 6.0, 1e-13);
        g.iout = &rank;
        run(56, g);
        EXPECT_EQ(rank, 2);
        EXPECT_EQ(solver_state().status(), STAT_NUMFAC);
    }
}

TEST_F(Dispatcher, ArgumentChecksAndReports) {
    struct row {
        std::int32_t from, task;
        const char* missing;
        std::int32_t after;  // status afterwards: the new-matrix rule has run
    };
    // The after column shows the new-matrix rule runs before the argument check. From 30 or 40, a
    // numerical task first drops back to 20, while tasks that keep the factor stay at 30. Tasks 6
    // and 7 never receive cin or cout, so those are the missing arguments.
    const row rows[] = {
        {1, 10, "n", 1},      {1, 11, "iperm", 1}, {1, 20, "ja", 1},    {1, 40, "a", 1},  {20, 40, "a", 20},
        {30, 40, "a", 20},    {40, 55, "rout", 20}, {30, 54, "rout", 30}, {30, 56, "iout", 30},
        {30, 50, "b", 30},    {30, 93, "x", 30},    {30, 60, "a", 30},    {1, 6, "cin", 1},   {1, 7, "cout", 1},
        {1, 71, "state", 1},  {1, 74, "iout", 1},  {1, 2, "parcode", 1},
    };
    for (const row& r : rows) {
        reach(r.from);
        vec perm(9), iperm(9);
        std::vector<double> b(9, 1.0), x(9);
        double rout = 0.0;
        std::int32_t iout = 0;
        kivra_state copy;
        // A valid code and value, so only the removed argument can cause the failure.
        std::int32_t parcode = ipar::panel_size, ival = 4;
        kivrapak_args<std::int32_t> g = band.args();
        g.perm = std::span<std::int32_t>(perm);
        g.iperm = std::span<std::int32_t>(iperm);
        g.b = std::span<const double>(b);
        g.x = std::span<double>(x);
        g.rout = &rout;
        g.iout = &iout;
        g.state = &copy;
        g.parcode = &parcode;
        g.ival = &ival;
        const std::string m = r.missing;
        if (m == "n") g.n = nullptr;
        if (m == "iperm") g.iperm.reset();
        if (m == "ja") g.ja.reset();
        if (m == "a") g.a.reset();
        if (m == "rout") g.rout = nullptr;
        if (m == "iout") g.iout = nullptr;
        if (m == "b") g.b.reset();
        if (m == "x") g.x.reset();
        if (m == "state") g.state = nullptr;
        if (m == "parcode") g.parcode = nullptr;
        const std::string printed = run(r.task, g, 1);
        const std::string where = std::to_string(r.task) + " without " + m;
        EXPECT_EQ(info, 20) << where;
        EXPECT_EQ(solver_state().status(), r.after) << where;
        // Tasks below 10 and 71..80 report under their own label, such as [setpar] for task 2;
        // every other task reports under [chkarg].
        const bool plain = r.task < 10 || (r.task > 70 && r.task <= 80);
        const std::string label = !plain            ? "[chkarg]"
                                  : r.task == 6     ? "[setc  ]"
                                  : r.task == 7     ? "[getc  ]"
                                  : r.task == 71    ? "[initst]"
                                  : r.task == 74    ? "[savef ]"
                                                    : "[setpar]";
        EXPECT_EQ(printed, " KIVRAPAK: " + label + " A trouble in KIVRAPAK: the lack of argument(s).\n") << where;
    }
}

TEST_F(Dispatcher, ANegativeVerbosityStopsAfterAFailedReportOnly) {
    kivrapak_args<std::int32_t> g = band.args();
    g.n = nullptr;
    std::int32_t v = -1;
    g.verbose = &v;
    // With negative verbosity a failed report still prints and then stops the program.
    EXPECT_EQ(tallix::testing::expect_stop([&] { KIVRAPAK(10, g); }),
              " KIVRAPAK: [chkarg] A trouble in KIVRAPAK: the lack of argument(s).\n");
    // Task 12 and an unknown task make no report and return.
    vec perm(9);
    g.perm = std::span<std::int32_t>(perm);
    g.info = &info;
    for (const std::int32_t task : {12, 99}) {
        EXPECT_EQ(tallix::testing::capture_stdout([&] { KIVRAPAK(task, g); }), "");
        // Task 12 answers 3 and an unknown task 23, both without printing.
        EXPECT_EQ(info, task == 12 ? 3 : 23);
    }
}

TEST_F(Dispatcher, TheFirstCallInitialisesAndCinWithCoutAlwaysAnswers21) {
    std::vector<logical4> in(9, false4), out(9, false4);
    kivrapak_args<std::int32_t> g = band.args();
    g.cin = std::span<const logical4>(in);
    g.cout = std::span<logical4>(out);
    // At verbosity 3 the first call prints its initialisation line. Giving both cin and cout is
    // refused with info 21, and the state stays at initialisation.
    EXPECT_EQ(run(40, g, 3), joined_lines({echo_line(" 40", "numerical factorization"), " KIVRAPAK: [init  ] Completed successfully.",
                                    " KIVRAPAK: [chkarg] A trouble in KIVRAPAK: setc and getc are exclusive options."}));
    EXPECT_EQ(info, 21);
    EXPECT_EQ(solver_state().status(), STAT_INIT);
    EXPECT_EQ(solver_state().first_call, false4);
    // A later call finds the state initialised: no second "[init  ]".
    EXPECT_EQ(run(0, {}, 3), joined_lines({echo_line("  0", "initialization"), " KIVRAPAK: [init  ] Completed successfully."}));
}

TEST_F(Dispatcher, ParametersThroughTasksTwoToFive) {
    std::int32_t code = ipar::panel_size, ival = 7, got = 0;
    std::int64_t ival8 = 9;
    kivrapak_args<std::int32_t> g;
    g.parcode = &code;
    g.ival = &ival;
    g.ival8 = &ival8;
    run(2, g);
    EXPECT_EQ(info, 0);
    // With both ival and ival8 given, the 64-bit value 9 is stored.
    EXPECT_EQ(solver_state().IPAR(ipar::panel_size), 9) << "the 64-bit value wins";
    g.ival8 = nullptr;
    g.ival = &got;
    // Task 3 reads the parameter back into ival.
    run(3, g);
    EXPECT_EQ(got, 9);
    // Code 129 is refused with info 22.
    code = 129;
    run(2, g, 1);
    EXPECT_EQ(info, 22);

    double tolerance = 0.5;
    code = rpar::kachman_relative;
    kivrapak_args<std::int32_t> real;
    real.parcode = &code;
    real.dval = &tolerance;
    run(2, real);
    EXPECT_EQ(solver_state().RPAR(rpar::kachman_relative), 0.5);

    // All parameters out and back in.
    std::array<std::int32_t, parameter_count> ipars4{};
    std::array<double, parameter_count> dpars{};
    kivrapak_args<std::int32_t> all;
    all.ipars4 = &ipars4;
    all.dpars = &dpars;
    // Task 5 copies every parameter out. The arrays are zero-based while the codes are one-based,
    // hence the - 1.
    run(5, all);
    EXPECT_EQ(ipars4[ipar::panel_size - 1], 9);
    EXPECT_EQ(dpars[rpar::kachman_relative - 1], 0.5);
    // Task 0 resets the parameters, and task 4 then restores them from the arrays.
    run(0, {});
    run(4, all);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(solver_state().IPAR(ipar::panel_size), 9);
    EXPECT_EQ(solver_state().RPAR(rpar::kachman_relative), 0.5);

    // The shortcut sets the ordering method silently.
    EXPECT_EQ(tallix::testing::capture_stdout([] { kivra_set_ordering_method(4); }), "");
    EXPECT_EQ(solver_state().IPAR(ipar::order_method), 4);
}

TEST_F(Dispatcher, ANewMatrixOrdersWithTheMethodSetBeforeTheCall) {
    kivra_set_ordering_method(4);
    run(40, band.args());
    // The first call's initialisation set the parameter back to 1, yet the ordering run from
    // status 30 used method 4.
    run(10, band.args(), 2);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(solver_state().IPAR(ipar::method_used), 4);
    EXPECT_EQ(solver_state().IPAR(ipar::order_method), 1) << "the initialisation reset the parameter";
}

TEST_F(Dispatcher, TheCallersOrderingThroughTasksElevenAndTwelve) {
    vec perm = {9, 8, 7, 6, 5, 4, 3, 2, 1}, iperm(9);
    kivrapak_args<std::int32_t> g = band.args();
    g.perm = std::span<std::int32_t>(perm);
    g.iperm = std::span<std::int32_t>(iperm);
    // With the caller's order the method becomes 9, and iperm is returned; a reversal is its own
    // inverse, so iperm equals perm.
    run(11, g);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(solver_state().IPAR(ipar::order_method), 9);
    EXPECT_EQ(iperm, (vec{9, 8, 7, 6, 5, 4, 3, 2, 1}));

    // At status 10 task 11 does nothing with the permutation given.
    kivra_set_ordering_method(1);
    vec other = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    g.perm = std::span<std::int32_t>(other);
    // The state keeps the earlier reversal, so perm(1) stays 9 and the method 1 set above is kept.
    run(11, g);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(solver_state().IPAR(ipar::order_method), 1);
    EXPECT_EQ(solver_state().perm[0], 9);

    // Task 12 copies the state's ordering, as much as the arrays hold.
    vec out(9), short_out(3);
    kivrapak_args<std::int32_t> get;
    get.perm = std::span<std::int32_t>(out);
    get.iperm = std::span<std::int32_t>(short_out);
    run(12, get, 3);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(out, (vec{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(short_out, (vec{9, 8, 7}));
}

TEST_F(Dispatcher, ConstraintsInAndOutAroundTheFactorisation) {
    // 5 marks any constraint slot that is left unwritten.
    std::vector<logical4> in(9, false4), out(9, 5);
    in[2] = true4;  // equation 3
    kivrapak_args<std::int32_t> g = band.args();
    g.cin = std::span<const logical4>(in);
    // With constraints in, the Kachman modification is turned off, as the printed line says,
    // before the numerical step.
    EXPECT_EQ(run(40, g, 2), joined_lines({echo_line(" 40", "numerical factorization"), progress_line("[order ]"),
                                    progress_line("[symfac]"), " KIVRAPAK: Constraints are supplied.",
                                    " KIVRAPAK: Kachman modification will be turned off in the factorization.",
                                    progress_line("[numfac]")}));
    EXPECT_EQ(info, 0);
    EXPECT_EQ(solver_state().IPAR(ipar::constraints), 1);

    // The marks come back in the caller's numbering, also through a task
    // that runs no step and passes no n (its constraint call answers 20).
    std::int32_t iout = 0;
    kivrapak_args<std::int32_t> rank = band.args();
    rank.cout = std::span<logical4>(out);
    rank.iout = &iout;
    run(56, rank);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(out, in);
    // Without n the constraint copy reports under [getc] but leaves the task's info at 0.
    rank.n = nullptr;
    EXPECT_EQ(run(56, rank, 1), " KIVRAPAK: [getc  ] A trouble in KIVRAPAK: the lack of argument(s).\n");
    EXPECT_EQ(info, 0);

    // A clear keeps the marks and the flag for the next factorisation.
    run(1, {});
    EXPECT_EQ(solver_state().IPAR(ipar::constraints), 1);
    // The mark of caller equation 3 is kept at its position in the factor's order, iperm(3).
    EXPECT_TRUE(is_set(solver_state().iszero[solver_state().iperm[2] - 1]));
}

TEST_F(Dispatcher, StateCopiesAndFilesThroughTheirTasks) {
    reach(STAT_NUMFAC);
    const auto factorised = testing::take_snapshot();
    kivra_state copy;
    kivrapak_args<std::int32_t> g;
    g.state = &copy;
    // Task 72 saves the factorised state into copy, task 0 reinitialises, and task 73 restores it;
    // the snapshots must match.
    run(72, g);
    EXPECT_EQ(info, 0);
    run(0, {});
    run(73, g, 3);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(testing::same_state(testing::take_snapshot(), factorised));
    // Task 71 initialises the copy, so its factor values are gone.
    run(71, g);
    EXPECT_EQ(copy.ELNZ.present(), false);

    // The scoped directory holds the files that the save and load tasks write.
    tallix::testing::scoped_work_dir dir;
    // The number passed in iout names the file: task 74 saves under 41 and task 75 loads it.
    std::int32_t unit = 41;
    kivrapak_args<std::int32_t> file;
    file.iout = &unit;
    run(74, file);
    EXPECT_EQ(info, 0);
    run(0, {});
    run(75, file);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(testing::same_state(testing::take_snapshot(), factorised));
    std::int32_t missing = 42;
    file.iout = &missing;
    // Nothing was saved under 42, so loading fails with info 15 and the state stays as it was.
    EXPECT_EQ(run(75, file, 1), " KIVRAPAK: [loadf ] Trouble in loading the state from a file.\n");
    EXPECT_EQ(info, 15);
    EXPECT_TRUE(testing::same_state(testing::take_snapshot(), factorised));
}

TEST_F(Dispatcher, TheSixtyFourBitTwinRunsTheSameRoad) {
    const csr_matrix m = testing::band_matrix(9);
    matrix_arguments<std::int64_t> wide(m);
    double wide_logdet = 0.0, logdet = 0.0;
    kivrapak_args<std::int64_t> g8 = wide.args();
    g8.rout = &wide_logdet;
    g8.info = &info;
    KIVRAPAK8(55, g8);
    EXPECT_EQ(info, 0);
    // Task 80 prints a report of the state, including the width of the row starts.
    const std::string report8 = tallix::testing::capture_stdout([] { KIVRAPAK8(80, {}); });

    reset_solver_state();
    kivrapak_args<std::int32_t> g = band.args();
    g.rout = &logdet;
    run(55, g);
    // Exact equality: both widths must take the same arithmetic path.
    EXPECT_EQ(logdet, wide_logdet);
    const std::string report4 = tallix::testing::capture_stdout([] { KIVRAPAK(80, {}); });
    EXPECT_NE(report8.find("   IA byte type                    =             8\n"), std::string::npos);
    EXPECT_NE(report4.find("   IA byte type                    =             4\n"), std::string::npos);
}

// A matrix that cannot be factorised as given is refused with the input
// code on both widths, whatever the verbosity, after the line naming its
// row: rows that end before they start, a column stored twice in a row,
// values that are not finite. Nothing is left for a solve.
TEST_F(Dispatcher, MalformedMatricesAreRefusedWithTheirRow) {
    struct malformed {
        const char* name;
        csr_matrix m;
        std::string line;
    };
    // Copies the matrix, applies the change and returns the copy, so order3 stays intact.
    const auto with = [](csr_matrix m, auto&& change) {
        change(m);
        return m;
    };
    // The order-3 upper triangle has row starts {1, 4, 6, 7}. ja(5) is row 2's second column, a(3)
    // is row 1's column 3, and a(6) is row 3's diagonal.
    const csr_matrix order3 = testing::from_rows({{{1, 4.0}, {2, 1.0}, {3, 1.0}}, {{2, 4.0}, {3, 1.0}}, {{3, 4.0}}});
    const std::vector<malformed> cases = {
        {"decreasing row starts",
         with(order3, [](csr_matrix& m) { m.ia = {1, 4, 3, 7}; }),
         "INPUT ERROR: row 2: ia(3) = 3 outside 4..7"},
        {"a column twice", with(order3, [](csr_matrix& m) { m.ja[4] = 2; }),
         "INPUT ERROR: row 2: column 2 stored twice"},
        {"NaN", with(order3, [](csr_matrix& m) { m.a[2] = std::nan(""); }),
         "INPUT ERROR: row 1: the value in column 3 is not finite"},
        {"infinity", with(order3, [](csr_matrix& m) { m.a[5] = HUGE_VAL; }),
         "INPUT ERROR: row 3: the value in column 3 is not finite"},
    };
    for (const malformed& c : cases) {
        for (const bool wide : {false, true}) {
            // Each case starts from a fresh state, so a refusal cannot depend on an earlier case.
            reset_solver_state();
            std::vector<double> b = {1, 2, 3}, x(3, -1.0);
            std::int32_t rank = -1;
            std::string out;
            if (wide) {
                matrix_arguments<std::int64_t> m(c.m);
                kivrapak_args<std::int64_t> g = m.args();
                g.b = b;
                g.x = x;
                g.iout = &rank;
                // KIVRAPAK8 is called directly, so info is passed by hand.
                g.info = &info;
                out = tallix::testing::capture_stdout([&] { KIVRAPAK8(50, g); });
            } else {
                matrix_arguments<std::int32_t> m(c.m);
                kivrapak_args<std::int32_t> g = m.args();
                g.b = b;
                g.x = x;
                g.iout = &rank;
                out = run(50, g);
            }
            // Both widths refuse with info 91 and print one line, at the default verbosity.
            EXPECT_EQ(info, 91) << c.name << wide;
            EXPECT_EQ(out, c.line + "\n") << c.name << wide;
            // No factor is made and x keeps its -1 fill.
            EXPECT_LT(solver_state().status(), STAT_NUMFAC) << c.name << wide;
            EXPECT_EQ(x, std::vector<double>(3, -1.0)) << c.name << wide;
        }
    }
}

}  // namespace
}  // namespace tallix::kivrapak
