// The numeric factorisation step: its answers and what they leave in the
// state, the loading rules, the constraints, the talkative lines, and the
// 8-byte row-pointer twin.
#include <gtest/gtest.h>

#include <cmath>

#include "numeric_fixtures.h"
#include "supernodal/numeric/numeric.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using testing::from_rows;

// A = [[4,0,2],[0,5,1],[2,1,3]] by its upper triangle: in natural order the
// supernodes {1} (row 3 below) and {2,3}.

std::vector<double> factor_values() {
    // A copy of the whole factor storage ELNZ, in storage order.
    const auto& st = solver_state();
    return {st.ELNZ.span().begin(), st.ELNZ.span().end()};
}

// The sizes are checked first, so the loop below never indexes past either vector; each value must
// then agree to 1e-14 absolute.
void expect_values(const std::vector<double>& expected, const std::string& where) {
    const std::vector<double> got = factor_values();
    ASSERT_EQ(got.size(), expected.size()) << where;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-14) << where << " at " << k;
}

class NumericStep : public testing::StateTest {
protected:
    // Orders in natural order and analyses; then factorises with the settings.
    std::int32_t factorise(const csr_matrix& m, std::int32_t verbose = 0) {
        std::int32_t info = -1;
        // Reset to -1 before each call, so a run that never sets the rank shows up in the checks.
        rank_ = -1;
        KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank_, info, nullptr, verbose);
        return info;
    }
    std::int32_t rank_ = -1;
};

// The storage order is: supernode {1} as its diagonal and the row-3 entry, then supernode {2,3} as
// a 2x2 block, whose third word is the unused 0. For LL' the values are 2, 2/2 = 1, sqrt 5, 1/sqrt
// 5 and sqrt(3 - 1 - 0.2) = sqrt 1.8. For LDL' they are 4, 0.5, 5, 0.2 and 3 - 4*0.25 - 5*0.04 =
// 1.8. The determinant is 4*5*1.8 = 36.
TEST_F(NumericStep, FactorsOfTheSmallMatrix) {
    const csr_matrix m = testing::worked_matrix();
    const double sqrt5 = std::sqrt(5.0), sqrt18 = std::sqrt(1.8);
    struct row {
        std::int32_t type;
        std::vector<double> values;
    };
    for (const auto& [type, values] :
         {row{type_LL, {2.0, 1.0, sqrt5, 1.0 / sqrt5, 0.0, sqrt18}}, row{type_LDL, {4.0, 0.5, 5.0, 0.2, 0.0, 1.8}}})
        for (const std::int32_t kachman : {0, 1}) {
            reset_solver_state();
            kivra_set_ipar(ipar::factor_type, type, std::nullopt);
            kivra_set_ipar(ipar::kachman, kachman, std::nullopt);
            kivra_set_ipar(ipar::want_logdet, 1, std::nullopt);
            ASSERT_EQ(testing::analyse(m, 8), 0);
            ASSERT_EQ(factorise(m), 0);
            const std::string where = "type " + std::to_string(type) + " kachman " + std::to_string(kachman);
            expect_values(values, where);
            const auto& st = solver_state();
            EXPECT_EQ(rank_, 3);
            EXPECT_EQ(st.status(), STAT_NUMFAC);
            EXPECT_EQ(st.IPAR(ipar::rank), 3);
            EXPECT_EQ(st.IPAR(ipar::nmarked), 0);
            // Two words of workspace, the same maxMEM that the talkative lines print for this
            // matrix.
            EXPECT_EQ(st.IPAR(ipar::maxmem), 2);
            EXPECT_NEAR(st.RPAR(rpar::logdet), std::log(36.0), 1e-14) << where;
            double task_logdet = 0.0;
            std::int32_t info = -1;
            // kivra_logdet must hand back the same log-determinant that was stored in RPAR.
            kivra_logdet(task_logdet, info);
            EXPECT_EQ(info, 0);
            EXPECT_NEAR(task_logdet, std::log(36.0), 1e-14) << where;
            EXPECT_GE(st.RPAR(rpar::numfac_cpu), 0.0);
            EXPECT_GE(st.RPAR(rpar::numfac_wall), 0.0);
        }
}

TEST_F(NumericStep, TalkativeLines) {
    const csr_matrix m = testing::worked_matrix();
    // Analysed once; each factorise below reuses that analysis.
    ASSERT_EQ(testing::analyse(m, 8), 0);
    std::string out3;
    // Verbosity 3 and -3 print the same lines, and verbosity 2 prints nothing. The ratio line is
    // maxMEM over the 6 stored words: 2/6 = 0.333.
    for (const std::int32_t verbose : {3, -3}) {
        const std::string out = ::tallix::testing::capture_stdout([&] { EXPECT_EQ(factorise(m, verbose), 0); });
        EXPECT_EQ(out,
                  "KIVRA_FAC_SNLL\n"
                  "simulation supernodal left-looking\n"
                  "size: maxMEM, TMP, LJ          2          2          0\n"
                  "MB  : maxMEM, TMP, LJ      0.000      0.000      0.000\n"
                  "maxMEM/|Lx|=      0.333\n"
                  "   rank     =          3\n"
                  "   lost     =          0\n")
            << verbose;
    }
    EXPECT_EQ(::tallix::testing::capture_stdout([&] { EXPECT_EQ(factorise(m, 2), 0); }), "");
}

// A factorisation at status 30, then a failing run.
struct numstep_failure {
    std::string name;
    // Receives the worked matrix, but most cases ignore it and use a copy prepared above.
    std::function<std::int32_t(const csr_matrix&)> run;
    std::int32_t info;
    std::string line;  // at verbosity 3
};

TEST_F(NumericStep, ErrorAnswers) {
    const csr_matrix m = testing::worked_matrix();
    const auto call = [](const csr_matrix& x, std::int32_t n) {
        std::int32_t rank = 0, info = -1;
        KIVRA_FAC_SNLL(n, x.ia, x.ja, x.a, rank, info, nullptr, 3);
        return info;
    };
    csr_matrix bad_column = m;
    // In the worked matrix, ja[1] is the column of entry (1,3); 4 exceeds n = 3.
    bad_column.ja[1] = 4;
    csr_matrix bad_start = m;
    bad_start.ia[0] = 2;
    csr_matrix start_beyond_end = m;
    start_beyond_end.ia[1] = 10;  // beyond ia(n+1) = 6
    csr_matrix fewer = m;
    fewer.ja.pop_back();
    fewer.a.pop_back();
    // Four entries remain, and the last row start is lowered to match, so the arrays agree with
    // each other but not with the 5 entries that were analysed.
    fewer.ia.back() -= 1;
    csr_matrix outside = m;  // (1,2) instead of (1,3): row 2 is not below supernode {1}
    outside.ja[1] = 2;
    const std::vector<numstep_failure> cases = {
        {"n differs", [&](const csr_matrix& x) { return call(x, 2); }, 4,
         "   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1         2         3         5         4\n"},
        {"nnz differs", [&](const csr_matrix&) { return call(fewer, 3); }, 4,
         "   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1         3         3         5         4\n"},
        {"column out of range", [&](const csr_matrix&) { return call(bad_column, 3); }, 91, ""},
        {"first row start not 1", [&](const csr_matrix&) { return call(bad_start, 3); }, 91, ""},
        {"row start beyond the end", [&](const csr_matrix&) { return call(start_beyond_end, 3); }, 91, ""},
        {"entry outside the structure", [&](const csr_matrix&) { return call(outside, 3); }, 91, ""},
    };
    for (const auto& c : cases) {
        reset_solver_state();
        ASSERT_EQ(testing::analyse(m, 8), 0);
        ASSERT_EQ(factorise(m), 0);
        std::int32_t info = -1;
        const std::string out = ::tallix::testing::capture_stdout([&] { info = c.run(m); });
        EXPECT_EQ(info, c.info) << c.name;
        // Only the prefix of length c.line is compared, so the cases with an empty expected line
        // check the answer and the status alone.
        EXPECT_EQ(out.substr(0, c.line.size()), c.line) << c.name;
        // A refusal before the loading keeps the factor; a failure after it
        // leaves no factor behind.
        EXPECT_EQ(solver_state().status(), c.info == 4 ? STAT_NUMFAC : STAT_SYMFAC) << c.name;
    }
    // After kivra_init alone the status is below STAT_ORD; the message prints that status, 1, and
    // the answer is 3.
    reset_solver_state();
    kivra_init();
    std::int32_t info = -1;
    EXPECT_EQ(::tallix::testing::capture_stdout([&] { info = call(m, 3); }),
              "   ERR_STEP: status<STAT_ORD         1\n");
    EXPECT_EQ(info, 3);
    // Ordering alone is still not enough: without the symbolic analysis the answer stays 3 and the
    // status stays STAT_ORD.
    kivra_order(m.n, m.ia, m.ja, 8, info);
    ::tallix::testing::capture_stdout([&] { info = call(m, 3); });
    EXPECT_EQ(info, 3);
    EXPECT_EQ(solver_state().status(), STAT_ORD);
}

TEST_F(NumericStep, EntryOutsideTheStructureAnswers91InEveryLayout) {
    // Panel size 1. A path 1-2-3 gives the supernodes {1} (row 2 below it)
    // and the panel-packed root {2,3}; a pair 1-2 and a single 3 give the
    // panel-packed root {1,2} and {3}.
    kivra_set_ipar(ipar::panel_size, 1, std::nullopt);
    const csr_matrix path = from_rows({{{1, 4.0}, {2, 1.0}}, {{2, 4.0}, {3, 1.0}}, {{3, 4.0}}});
    ASSERT_EQ(testing::analyse(path, 8), 0);
    csr_matrix not_in_list = path;
    not_in_list.ja[1] = 3;  // (1,3): supernode {1} holds only row 2
    EXPECT_EQ(factorise(not_in_list), 91);

    reset_solver_state();
    kivra_set_ipar(ipar::panel_size, 1, std::nullopt);
    const csr_matrix pair = from_rows({{{1, 4.0}, {2, 1.0}}, {{2, 4.0}}, {{3, 4.0}}});
    ASSERT_EQ(testing::analyse(pair, 8), 0);
    // Two supernodes, confirming the partition that the comment above gives for the pair.
    ASSERT_EQ(solver_state().IPAR(ipar::ns), 2);
    ASSERT_EQ(factorise(pair), 0);
    csr_matrix below_panels = pair;
    below_panels.ja[1] = 3;  // (1,3): below the panel-packed root {1,2}
    EXPECT_EQ(factorise(below_panels), 91);
    // The refusal after loading lowers the status to STAT_SYMFAC, as in ErrorAnswers.
    EXPECT_EQ(solver_state().status(), STAT_SYMFAC);
}

TEST_F(NumericStep, NonPositivePivotOfThePlainKernel) {
    // [[1,2],[2,1]] is indefinite: the second pivot is 1 - 2*2/1 = -3, so the plain kernel answers
    // 8 and keeps no factor.
    const csr_matrix m = from_rows({{{1, 1.0}, {2, 2.0}}, {{2, 1.0}}});
    kivra_set_ipar(ipar::kachman, 0, std::nullopt);
    ASSERT_EQ(testing::analyse(m, 8), 0);
    EXPECT_EQ(factorise(m), 8);
    EXPECT_EQ(solver_state().status(), STAT_SYMFAC);
    // No entry at all: the plain kernel meets a zero pivot, the Kachman one drops all.
    const csr_matrix empty = from_rows({{}, {}});
    reset_solver_state();
    kivra_set_ipar(ipar::kachman, 0, std::nullopt);
    ASSERT_EQ(testing::analyse(empty, 8), 0);
    EXPECT_EQ(factorise(empty), 8);
    kivra_set_ipar(ipar::kachman, 1, std::nullopt);
    std::string out;
    out = ::tallix::testing::capture_stdout([&] { EXPECT_EQ(factorise(empty, 3), 0); });
    // The Kachman kernel drops both empty equations: rank 0, 2 lost, and 2 equations marked.
    EXPECT_NE(out.find("   rank     =          0\n   lost     =          2\n"), std::string::npos);
    EXPECT_EQ(solver_state().IPAR(ipar::nmarked), 2);
}

TEST_F(NumericStep, BothTrianglesAndRepeatedEntries) {
    const csr_matrix upper = testing::worked_matrix();
    ASSERT_EQ(testing::analyse(upper, 8), 0);
    ASSERT_EQ(factorise(upper), 0);
    const std::vector<double> reference = factor_values();
    // Both triangles, equal copies: the ordering and analysis of the same
    // pattern, the same factor.
    const csr_matrix both = from_rows({{{1, 4.0}, {3, 2.0}}, {{2, 5.0}, {3, 1.0}}, {{1, 2.0}, {2, 1.0}, {3, 3.0}}});
    reset_solver_state();
    ASSERT_EQ(testing::analyse(both, 8), 0);
    ASSERT_EQ(factorise(both), 0);
    expect_values(reference, "both triangles");
    // Differing copies: the one met last in row order wins ((3,1) = 2 over (1,3) = 7).
    csr_matrix differ = both;
    differ.a[1] = 7.0;
    // Refactorised with no new analysis: the pattern is the same, so the stored structure serves.
    ASSERT_EQ(factorise(differ), 0);
    expect_values(reference, "differing copies");
}

TEST_F(NumericStep, ValuesAlreadyInTheStorage) {
    const csr_matrix m = testing::worked_matrix();
    ASSERT_EQ(testing::analyse(m, 8), 0);
    std::int32_t info = -1;
    load_sx2_matrix(m.n, m.ia, m.ja, m.a, info);
    ASSERT_EQ(info, 0);
    // Tells the step that the values are already in the storage; it then skips loading and prints
    // the note, even at verbosity 2, which is otherwise silent.
    kivra_set_ipar(ipar::matrix_loaded, 1, std::nullopt);
    kivra_set_ipar(ipar::want_logdet, 1, std::nullopt);
    csr_matrix other = m;  // ignored: the storage is factorised as it stands
    std::fill(other.a.begin(), other.a.end(), 100.0);
    const std::string out = ::tallix::testing::capture_stdout([&] { EXPECT_EQ(factorise(other, 2), 0); });
    EXPECT_EQ(out, "NOTE: The sparse matrix is not loaded to the internal storage.\n");
    // The LDL' values of the worked matrix: the storage was factorised from what load_sx2_matrix
    // put there, not from the values of 100.
    expect_values({4.0, 0.5, 5.0, 0.2, 0.0, 1.8}, "loaded before");
    // Without IPAR(14) the log-determinant of the last run stays.
    kivra_set_ipar(ipar::want_logdet, 0, std::nullopt);
    // Seeded with a marker value, so that any overwrite would show; matrix_loaded is cleared so
    // that m is loaded as usual.
    solver_state().RPAR(rpar::logdet) = 9.5;
    kivra_set_ipar(ipar::matrix_loaded, 0, std::nullopt);
    ASSERT_EQ(factorise(m), 0);
    EXPECT_EQ(solver_state().RPAR(rpar::logdet), 9.5);
}

TEST_F(NumericStep, ConstrainedEquationsBecomeIdentityRows) {
    // Equation 2 is constrained; in the second matrix its row is empty.
    for (const bool empty_row : {false, true}) {
        reset_solver_state();
        const csr_matrix m = empty_row ? from_rows({{{1, 4.0}, {3, 2.0}}, {}, {{3, 3.0}}})
                                       : from_rows({{{1, 4.0}, {2, 1.0}, {3, 2.0}}, {{2, 5.0}, {3, 1.0}}, {{3, 3.0}}});
        ASSERT_EQ(testing::analyse(m, 8), 0);
        std::int32_t info = -1;
        // Equation 2 is marked as constrained; the constraints are set after the analysis and
        // before the factorisation.
        kivra_set_constraints(3, std::vector<logical4>{false4, true4, false4}, info);
        ASSERT_EQ(info, 0);
        ASSERT_EQ(factorise(m), 0) << empty_row;
        EXPECT_EQ(rank_, 3);  // the plain kernel ran: nothing is dropped
        const auto& st = solver_state();
        // The constrained equation counts as marked, but the rank stays 3, because its row becomes
        // an identity row rather than being dropped.
        EXPECT_EQ(st.IPAR(ipar::nmarked), 1);
        EXPECT_EQ(kivra_get_factor_element(2, 2), 1.0);
        EXPECT_EQ(kivra_get_factor_element(2, 1), 0.0);
        // The coupling (2,3) = 1 is ignored as well: L(3,3) comes only from the (1,3) entry.
        EXPECT_EQ(kivra_get_factor_element(3, 2), 0.0);
        EXPECT_NEAR(kivra_get_factor_element(3, 3), 2.0, 1e-14);  // 3 - 2*2/4
    }
}

TEST_F(NumericStep, EightByteRowStartsGiveTheSameFactor) {
    const testing::sym_matrix A = testing::random_spd(40, 4.0, 17);
    const csr_matrix m = A.csr();
    kivra_set_ipar(ipar::panel_size, 2, std::nullopt);
    ASSERT_EQ(testing::analyse(m, 1), 0);
    ASSERT_EQ(factorise(m), 0);
    const std::vector<double> four = factor_values();
    // The same row starts widened to 8 bytes; the factor must match the 4-byte run bit for bit.
    const std::vector<std::int64_t> ia8(m.ia.begin(), m.ia.end());
    std::int32_t rank = -1, info = -1;
    KIVRA_FAC_SNLL8(m.n, ia8, m.ja, m.a, rank, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(factor_values(), four);
    EXPECT_EQ(rank, 40);
    std::vector<std::int64_t> short8 = ia8;
    // Lowering the last row start makes ia(n+1)-1 differ from the analysed nnz, so the 8-byte twin
    // answers 4, like the 4-byte check.
    short8.back() -= 1;
    KIVRA_FAC_SNLL8(m.n, short8, m.ja, m.a, rank, info);
    EXPECT_EQ(info, 4);
}

}  // namespace
}  // namespace tallix::kivrapak
