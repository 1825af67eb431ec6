// The numeric factorisation against a dense LL' / LDL' of P A P' over the
// factor type, the Kachman rule, the panel size, the Kachman block size and
// the supernode splitting; the memory simulation against the words the
// kernel really uses; the factor whatever the number of threads; and the
// Kachman rule on singular systems.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "numeric_fixtures.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using testing::sym_matrix;

// One test case: a name for failure messages, the matrix, the rows to leave fully empty in
// compressed form, the ordering method passed to analyse, and whether the plain kernel is expected
// to factor it.
struct numfac_matrix {
    std::string name;
    sym_matrix A;
    std::vector<bool> empty_rows;
    std::int32_t method = 1;  // ordering
    // When this is false, the dense comparison skips the plain kernel, and the thread test expects
    // that kernel to return an error.
    bool definite = true;
    testing::csr_matrix csr() const { return A.csr(empty_rows); }
};

// Every equation that is a multiple of 7 loses its diagonal: its pivot is
// negative or zero and is dropped, while its column has entries below it.
sym_matrix indefinite_matrix() {
    // With 80 equations, 11 of them (7, 14, ..., 77) have their diagonal zeroed.
    sym_matrix m = testing::random_spd(80, 5.0, 29);
    // Assigning to the map entry overwrites the diagonal; add would sum into it.
    for (std::int32_t i = 7; i <= m.n; i += 7) m.upper[{i, i}] = 0.0;
    return m;
}

const std::vector<numfac_matrix>& numfac_matrices() {
    // The list is built once, on first use, and shared by every test. Tests can therefore pick
    // cases by index; index 3 is the dense tail in natural order.
    static const std::vector<numfac_matrix> list = [] {
        // One set of mixed model equations, with 6 herds, 60 animals, 150 records and seed 5,
        // feeds both orderings. Neither of its two cases is definite.
        const auto mme = testing::mixed_model_equations(6, 60, 150, 5);
        return std::vector<numfac_matrix>{
            {"grid 7x7x7", testing::grid_spd(7, 7, 7), {}, 1, true},
            {"random 90", testing::random_spd(90, 5.0, 3), {}, 1, true},
            {"dense tail, AMD", testing::dense_tail_spd(70, 24, 11), {}, 1, true},
            {"dense tail, natural order", testing::dense_tail_spd(70, 24, 11), {}, 8, true},
            {"mixed model, AMD", mme.A, mme.empty_rows, 1, false},
            {"mixed model, natural order", mme.A, mme.empty_rows, 8, false},
            {"indefinite equations", indefinite_matrix(), {}, 1, false},
        };
    }();
    return list;
}

struct numfac_settings {
    std::int32_t factor_type = type_LDL;
    bool kachman = true;
    // An nsplit of the largest int is the setting the tests pair with no splitting; 2 and 3 are
    // the split settings.
    std::int32_t d = 256, nb = 256, nsplit = std::numeric_limits<std::int32_t>::max();
    std::string text() const {
        return "type " + std::to_string(factor_type) + (kachman ? " kachman" : " plain") + " d " + std::to_string(d) +
               " nb " + std::to_string(nb) + " nsplit " + std::to_string(nsplit);
    }
};

// Orders and analyses the matrix under the settings.
void analyse_numfac(const numfac_matrix& m, const numfac_settings& s) {
    // The state is reset first so that no parameter from the previous case carries over. Every
    // parameter is set before analyse runs.
    reset_solver_state();
    kivra_set_ipar(ipar::panel_size, s.d, std::nullopt);
    kivra_set_ipar(ipar::kachman_block, s.nb, std::nullopt);
    kivra_set_ipar(ipar::nsplit, s.nsplit, std::nullopt);
    kivra_set_ipar(ipar::factor_type, s.factor_type, std::nullopt);
    kivra_set_ipar(ipar::kachman, s.kachman ? 1 : 0, std::nullopt);
    // This must be on for rpar::logdet to be compared against the dense log-determinant.
    kivra_set_ipar(ipar::want_logdet, 1, std::nullopt);
    // An ASSERT inside a void helper only returns from the helper, so callers keep running after a
    // failed analysis.
    ASSERT_EQ(testing::analyse(m.csr(), m.method), 0) << m.name;
}

class NumericFactor : public testing::StateTest {};

// Each matrix runs 2 types x 4 panel sizes x 3 block sizes x 3 splits = 72 settings. The 4
// definite matrices do this with and without the Kachman rule, and the 3 others with it only: 11 x
// 72 = 792 factorisations.
TEST_F(NumericFactor, MatchesDenseFactorOverTheParameterTable) {
    detail::update_census seen;
    for (const numfac_matrix& m : numfac_matrices()) {
        const testing::csr_matrix csr = m.csr();
        for (const bool kachman : {true, false}) {
            if (!kachman && !m.definite) continue;
            // The dense oracle is built from the first analysis and reused for every setting. The
            // ordering must therefore not change with the type, d, nb or nsplit.
            std::optional<testing::dense_factor> dense;
            for (const std::int32_t type : {type_LL, type_LDL})
                for (const std::int32_t d : {1, 2, 3, 256})
                    for (const std::int32_t nb : {2, 3, 256})
                        for (const std::int32_t nsplit : {2, 3, std::numeric_limits<std::int32_t>::max()}) {
                            const numfac_settings s{type, kachman, d, nb, nsplit};
                            const std::string where = m.name + ", " + s.text();
                            analyse_numfac(m, s);
                            auto& st = solver_state();
                            if (!dense) dense = testing::dense_cholesky(m.A, testing::state_iperm(), kachman);
                            // The census is summed over all runs so that the check after the loops
                            // covers the whole table.
                            const auto census = detail::simulate_numfac(state_factor(st), low32(st.IPAR(ipar::ns)));
                            for (int k = 0; k < 3; ++k)
                                for (int p = 0; p < 2; ++p) seen.by_kind[k][p] += census.census.by_kind[k][p];
                            seen.several_groups += census.census.several_groups;

                            std::int32_t rank = -1, info = -1;
                            KIVRA_FAC_SNLL(csr.n, csr.ia, csr.ja, csr.a, rank, info);
                            ASSERT_EQ(info, 0) << where;
                            testing::expect_factor(*dense, type == type_LDL, 1e-9, where);
                            EXPECT_EQ(rank, dense->rank()) << where;
                            // Both lists of marks are in the new numbering.
                            EXPECT_EQ(testing::marked_columns(), dense->dropped) << where;
                            EXPECT_EQ(st.IPAR(ipar::rank), rank) << where;
                            EXPECT_EQ(st.IPAR(ipar::nmarked), m.A.n - rank) << where;
                            // The tolerance grows with n because the log-determinant sums n terms.
                            EXPECT_NEAR(st.RPAR(rpar::logdet), dense->logdet(), 1e-9 * m.A.n) << where;
                            EXPECT_EQ(st.status(), STAT_NUMFAC) << where;
                        }
        }
    }
    // Every way an update reaches its target was met.
    const char* kinds[] = {"small", "direct", "scattered"};
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 2; ++p)
            EXPECT_GT(seen.by_kind[k][p], 0)
                << kinds[k] << (p ? " into a panel-packed" : " into an ordinary") << " target";
    EXPECT_GT(seen.several_groups, 0);
}

// Loads the matrix into the analysed or factorised state again.
void reload_numfac(const numfac_matrix& m) {
    // A factorisation overwrites ELNZ and sets iszero marks in place. The marks are cleared to
    // false4 before the values are loaded again, so that old drops do not carry into the next run.
    const testing::csr_matrix csr = m.csr();
    auto& st = solver_state();
    std::fill(st.iszero.span().begin(), st.iszero.span().end(), false4);
    std::int32_t info = -1;
    load_sx2_matrix(csr.n, csr.ia, csr.ja, csr.a, info);
    ASSERT_EQ(info, 0) << m.name;
}

// The work array is maxMEM plus 64 words, filled with a marker. The last word the kernel changes
// must be exactly maxMEM with the Kachman rule, or the simulated scatter size without it. The 64
// spare words let a write past the prediction show.
TEST_F(NumericFactor, SimulationGivesTheLargestWordTheKernelTouches) {
    for (const numfac_matrix& m : numfac_matrices())
        for (const bool kachman : {true, false}) {
            if (!kachman && !m.definite) continue;
            for (const std::int32_t d : {1, 2, 3, 256})
                for (const std::int32_t nsplit : {3, std::numeric_limits<std::int32_t>::max()}) {
                    const numfac_settings s{type_LDL, kachman, d, 2, nsplit};
                    const std::string where = m.name + ", " + s.text();
                    analyse_numfac(m, s);
                    reload_numfac(m);
                    auto& st = solver_state();
                    // L views the state's arrays: the thread test below reads its factor back from
                    // st.ELNZ.
                    const sx2_factor L = state_factor(st);
                    const std::int32_t ns = low32(st.IPAR(ipar::ns));
                    std::int64_t maxMEM = -1, TMP = -1, LJ = -1;
                    std::int32_t error = -1;
                    kivra_numfac_simulate(L, ns, maxMEM, TMP, LJ, error);
                    EXPECT_EQ(error, 0);
                    // The simulation must report LJ as 0 and TMP equal to maxMEM.
                    EXPECT_EQ(LJ, 0);
                    EXPECT_EQ(TMP, maxMEM);
                    std::vector<double> work = testing::marked_work(maxMEM + 64);
                    detail::kernel_options opt =
                        detail::kachman_options(st.iszero.span(), true, 1e-10, 1e-10, 2, maxMEM);
                    opt.kachman = kachman;
                    opt.threads = 1;
                    opt.work = work;
                    std::int32_t rank = -1;
                    // The kernel is called directly so that it uses this work array.
                    detail::left_looking_factor(L, ns, opt, rank, error);
                    ASSERT_EQ(error, 0) << where;
                    // The Kachman kernel keeps the widest diagonal there too;
                    // the plain one only its scatter blocks.
                    const std::int64_t expected = kachman ? maxMEM : detail::simulate_numfac(L, ns).scatter;
                    EXPECT_EQ(testing::words_used(work), expected) << where;
                }
        }
}

// The same matrix is factored with 1, 2 and 3 threads for each panel size and rule. The 1-thread
// run is the reference for the later runs.
TEST_F(NumericFactor, FactorDoesNotDependOnTheThreadCount) {
    for (const numfac_matrix& m : numfac_matrices())
        for (const std::int32_t d : {1, 2, 3, 256})
            for (const bool kachman : {true, false}) {
                const numfac_settings s{type_LDL, kachman, d, 3, 3};
                const std::string where = m.name + ", " + s.text();
                analyse_numfac(m, s);
                auto& st = solver_state();
                const sx2_factor L = state_factor(st);
                const std::int32_t ns = low32(st.IPAR(ipar::ns));
                std::int64_t maxMEM = 0, TMP = 0, LJ = 0;
                std::int32_t error = -1;
                kivra_numfac_simulate(L, ns, maxMEM, TMP, LJ, error);
                // One thread, then several: the same factor, marks and rank,
                // or, when the plain kernel meets a non-positive pivot, the
                // same failure.
                std::vector<double> one_thread;
                std::vector<bool> marks;
                std::int32_t rank1 = -1, error1 = -1;
                for (const std::int32_t threads : {1, 2, 3}) {
                    // The values are reloaded before each thread count because the previous run
                    // factored them in place.
                    reload_numfac(m);
                    detail::kernel_options opt =
                        detail::kachman_options(st.iszero.span(), true, 1e-10, 1e-10, 3, maxMEM);
                    opt.kachman = kachman;
                    opt.threads = threads;
                    opt.parallel_always = true;
                    std::int32_t rank = -1;
                    detail::left_looking_factor(L, ns, opt, rank, error);
                    if (threads == 1) {
                        one_thread.assign(st.ELNZ.span().begin(), st.ELNZ.span().end());
                        marks = testing::marked_columns();
                        rank1 = rank;
                        error1 = error;
                        // Only the plain kernel on a matrix that is not definite may fail.
                        EXPECT_EQ(error1 != 0, !kachman && !m.definite) << where;
                        continue;
                    }
                    EXPECT_EQ(error, error1) << where << ", " << threads << " threads";
                    EXPECT_EQ(rank, rank1) << where << ", " << threads << " threads";
                    EXPECT_EQ(testing::marked_columns(), marks) << where << ", " << threads << " threads";
                    if (error1 == 0) {
                        // memcmp demands bit-identical factors, not a tolerance, so the arithmetic
                        // order must not depend on the number of threads. The factor is only
                        // compared when the single-thread run succeeded.
                        EXPECT_EQ(std::memcmp(one_thread.data(), st.ELNZ.data(), one_thread.size() * sizeof(double)), 0)
                            << where << ", " << threads << " threads";
                    }
                }
            }
}

// Singular systems: which equations the rule drops, in the caller's
// numbering, and the log-determinant of the kept ones (natural order).
struct numfac_kachman_case {
    std::string name;
    testing::csr_matrix matrix;
    std::vector<std::int32_t> dropped;  // equations
    // This is the log-determinant of the kept pivots only. It is 0 when every pivot is dropped,
    // because the sum is empty.
    double logdet;
};

TEST_F(NumericFactor, KachmanRuleDropsExactlyTheDependentEquations) {
    using testing::from_rows;
    const std::vector<numfac_kachman_case> cases = {
        {"zero row", from_rows({{{1, 2.0}}, {}, {{3, 3.0}}}), {2}, std::log(6.0)},
        {"duplicated equation",
         from_rows({{{1, 2.0}, {2, 1.0}, {3, 1.0}}, {{2, 3.0}, {3, 3.0}}, {{3, 3.0}}}),
         {3},
         std::log(5.0)},
        // Herds 1, 2 and sexes 1, 2 with records (1,1), (1,2), (2,1), (2,2), (2,2):
        // the herds and the sexes both sum to the records.
        {"confounded levels",
         from_rows({{{1, 2.0}, {3, 1.0}, {4, 1.0}}, {{2, 3.0}, {3, 1.0}, {4, 2.0}}, {{3, 2.0}}, {{4, 3.0}}}),
         {4},
         std::log(7.0)},
        {"zero matrix", from_rows({{{1, 0.0}}, {{2, 0.0}}, {{3, 0.0}}}), {1, 2, 3}, 0.0},
        {"two equal equations", from_rows({{{1, 1.0}, {2, 1.0}}, {{2, 1.0}}}), {2}, 0.0},
    };
    for (const auto& c : cases)
        for (const std::int32_t type : {type_LL, type_LDL}) {
            reset_solver_state();
            kivra_set_ipar(ipar::factor_type, type, std::nullopt);
            kivra_set_ipar(ipar::want_logdet, 1, std::nullopt);
            // Method 8 keeps natural order, so the first dependent equation in caller order is the
            // one dropped.
            ASSERT_EQ(testing::analyse(c.matrix, 8), 0) << c.name;
            std::int32_t rank = -1, info = -1;
            double logdet = -1.0;
            KIVRA_FAC_SNLL(c.matrix.n, c.matrix.ia, c.matrix.ja, c.matrix.a, rank, info, &logdet);
            ASSERT_EQ(info, 0) << c.name;
            auto& st = solver_state();
            std::vector<std::int32_t> dropped;
            for (std::int32_t i = 1; i <= c.matrix.n; ++i)
                if (is_set(st.iszero[st.iperm[i - 1] - 1])) dropped.push_back(i);
            EXPECT_EQ(dropped, c.dropped) << c.name;
            EXPECT_EQ(rank, c.matrix.n - static_cast<std::int32_t>(c.dropped.size())) << c.name;
            EXPECT_EQ(st.IPAR(ipar::nmarked), static_cast<std::int64_t>(c.dropped.size())) << c.name;
            EXPECT_NEAR(logdet, c.logdet, 1e-12) << c.name;
            for (const std::int32_t i : c.dropped) {  // pivot 1 (D = 1), nothing below
                // Factor elements are read in the new numbering.
                const std::int64_t j = st.iperm[i - 1];
                EXPECT_EQ(kivra_get_factor_element(j, j), 1.0) << c.name;
                for (std::int64_t r = j + 1; r <= c.matrix.n; ++r)
                    EXPECT_EQ(kivra_get_factor_element(r, j), 0.0) << c.name;
            }
        }
}

TEST_F(NumericFactor, DroppedColumnIsZeroBelowItsPivotInTheOffDiagonalRows) {
    // Supernode {1, 2} with off-diagonal row 4; pivot 2 reduces to 1 - 4 < 0.
    const testing::csr_matrix m =
        testing::from_rows({{{1, 1.0}, {2, 2.0}, {4, 1.0}}, {{2, 1.0}, {4, 1.0}}, {{3, 2.0}, {4, 1.0}}, {{4, 5.0}}});
    // Natural order keeps the supernode {1, 2} that the matrix is built for.
    ASSERT_EQ(testing::analyse(m, 8), 0);
    ASSERT_EQ(solver_state().IPAR(ipar::ns), 2);
    std::int32_t rank = -1, info = -1;
    KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(rank, 3);
    // The dropped pivot 2 leaves a zero at its off-diagonal row 4.
    EXPECT_EQ(kivra_get_factor_element(4, 2), 0.0);
    // D(4) = 5 - 1*1*1 - (1/2)*1*1: column 2 adds nothing.
    EXPECT_NEAR(kivra_get_factor_element(4, 4), 3.5, 1e-14);
}

TEST_F(NumericFactor, AnnouncedFormPrintsItsLinesAndFactorsAlike) {
    // Case 3 is the dense tail in natural order.
    const numfac_matrix& m = numfac_matrices()[3];
    for (const bool ldl : {true, false}) {
        analyse_numfac(m, numfac_settings{ldl ? type_LDL : type_LL, true, 2, 3, 3});
        reload_numfac(m);
        auto& st = solver_state();
        const sx2_factor L = state_factor(st);
        const std::int32_t ns = low32(st.IPAR(ipar::ns));
        std::int64_t maxMEM = 0, TMP = 0, LJ = 0;
        std::int32_t rank = -1, error = -1;
        kivra_numfac_simulate(L, ns, maxMEM, TMP, LJ, error);
        kivra_numfac_snll_kachman(L, ns, st.iszero.span(), ldl, 1e-10, 1e-10, 3, maxMEM, rank, error);
        const std::vector<double> plain(st.ELNZ.span().begin(), st.ELNZ.span().end());
        // The first run changed ELNZ, so the values are loaded again before the second run.
        reload_numfac(m);
        std::int32_t rank2 = -1;
        const std::string out = ::tallix::testing::capture_stdout([&] {
            kivra_numfac_snll_kachman_idx(L, ns, st.iszero.span(), ldl, 1e-10, 1e-10, 3, maxMEM, rank2, error);
        });
        // The indexed entry prints its LDL flag and, for LL, one more line. Its rank and factor
        // must equal the plain entry's exactly.
        EXPECT_EQ(out, ldl ? "SNLL LDL= T\n" : "SNLL LDL= F\n* LDL conversion is not performed.\n");
        EXPECT_EQ(rank2, rank);
        EXPECT_EQ(std::vector<double>(st.ELNZ.span().begin(), st.ELNZ.span().end()), plain);
    }
}

}  // namespace
}  // namespace tallix::kivrapak
