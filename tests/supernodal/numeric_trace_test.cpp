// The traced form of the Kachman factorisation: its lines on a dense matrix
// of order 3, its timing lines on unit 100, and the same factor as the
// kernel on a matrix with many supernodes.
#include <gtest/gtest.h>

#include <sstream>

#include "numeric_fixtures.h"
#include "platform/units.h"
#include "supernodal/numeric/numeric.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;

struct traced_run {
    std::string out, unit100;
    std::vector<double> factor;
    std::int32_t rank = -1;
};

// Analyses m in natural order, loads it and runs the traced kernel.
traced_run run_traced(const csr_matrix& m, bool ldl, std::int32_t d) {
    reset_solver_state();
    kivra_set_ipar(ipar::panel_size, d, std::nullopt);
    EXPECT_EQ(testing::analyse(m, 8), 0);
    auto& st = solver_state();
    std::int32_t info = -1;
    load_sx2_matrix(m.n, m.ia, m.ja, m.a, info);
    EXPECT_EQ(info, 0);
    const sx2_factor L = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    std::int64_t maxMEM = 0, TMP = 0, LJ = 0;
    std::int32_t error = -1;
    kivra_numfac_simulate(L, ns, maxMEM, TMP, LJ, error);
    traced_run run;
    ::tallix::testing::scoped_work_dir dir;
    run.out = ::tallix::testing::capture_stdout([&] {
        kivra_numfac_snll_kachman_test(L, ns, st.iszero.span(), ldl, 1e-10, 1e-10, 256, maxMEM, run.rank, error);
    });
    EXPECT_EQ(error, 0);
    close_unit(100);
    run.unit100 = ::tallix::testing::read_text_file(dir.path() / "fort.100");
    run.factor.assign(st.ELNZ.span().begin(), st.ELNZ.span().end());
    return run;
}

TEST(NumericTrace, DenseMatrixOfOrderThree) {
    reset_solver_state();
    // [[4,2,2],[2,5,1],[2,1,6]] = L L' with L = [[2],[1,2],[1,0,sqrt 5]].
    const csr_matrix m = testing::from_rows({{{1, 4.0}, {2, 2.0}, {3, 2.0}}, {{2, 5.0}, {3, 1.0}}, {{3, 6.0}}});
    const traced_run run = run_traced(m, false, 256);
    const std::string loaded =
        "   4.0000       0.0000       0.0000    \n"
        "   2.0000       5.0000       0.0000    \n"
        "   2.0000       1.0000       6.0000    \n";
    EXPECT_EQ(run.out,
              "OMP_TEST_VERSION\n"
              " Supernode       1\n"
              "before\n" +
                  loaded + "end\n" + loaded +
                  "           1           0\n"
                  "final_in_SJ\n"
                  "   2.0000       0.0000       0.0000    \n"
                  "   1.0000       2.0000       0.0000    \n"
                  "   1.0000       0.0000       2.2361    \n");
    EXPECT_EQ(run.rank, 3);
    // J, width, rows below, updaters, then four times of about nothing.
    std::istringstream line(run.unit100);
    std::int32_t J = 0, w = 0, below = -1, nK = -1;
    double t[4] = {-1, -1, -1, -1};
    line >> J >> w >> below >> nK >> t[0] >> t[1] >> t[2] >> t[3];
    EXPECT_EQ(run.unit100.substr(0, 28), "       1      3      0     0");
    EXPECT_EQ(run.unit100.size(), 69u);  // 68 columns and the line end
    for (const double seconds : t) EXPECT_GE(seconds, 0.0);
}

TEST(NumericTrace, ManySupernodesGiveTheKernelsFactor) {
    const auto mme = testing::mixed_model_equations(4, 20, 40, 9);
    const csr_matrix m = mme.A.csr(mme.empty_rows);
    const traced_run run = run_traced(m, true, 2);
    auto& st = solver_state();
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    // Count what was printed: a block per supernode, a line per update.
    std::int64_t supernodes = 0, gathers = 0, intermediates = 0;
    std::istringstream lines(run.out);
    for (std::string l; std::getline(lines, l);) {
        supernodes += l.rfind(" Supernode", 0) == 0;
        gathers += l.rfind("gather SJ,SK=", 0) == 0;
        intermediates += l == "intermediate";
    }
    EXPECT_EQ(supernodes, ns);
    EXPECT_GT(gathers, 0);
    EXPECT_EQ(intermediates, gathers);
    EXPECT_EQ(std::count(run.unit100.begin(), run.unit100.end(), '\n'), ns);
    // The untraced kernel on the same matrix.
    std::int32_t info = -1;
    std::fill(st.iszero.span().begin(), st.iszero.span().end(), false4);
    load_sx2_matrix(m.n, m.ia, m.ja, m.a, info);
    std::int64_t maxMEM = 0, TMP = 0, LJ = 0;
    std::int32_t rank = -1, error = -1;
    const sx2_factor L = state_factor(st);
    kivra_numfac_simulate(L, ns, maxMEM, TMP, LJ, error);
    kivra_numfac_snll_kachman(L, ns, st.iszero.span(), true, 1e-10, 1e-10, 256, maxMEM, rank, error);
    EXPECT_EQ(rank, run.rank);
    EXPECT_EQ(std::vector<double>(st.ELNZ.span().begin(), st.ELNZ.span().end()), run.factor);
}

}  // namespace
}  // namespace tallix::kivrapak
