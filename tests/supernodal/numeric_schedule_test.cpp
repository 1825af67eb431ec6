// The numeric factorisation where its schedule matters: a pedigree's
// inverse relationship matrix bordered by a dense block of genotyped
// animals, whose many narrow supernodes update the dense root in gathered
// batches, and a wide forest of independent subtrees for the threads.
// Against the dense LL' / LDL' of P A P', the words the kernel uses against
// the simulation, and the same factor on every thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "numeric_fixtures.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak {
namespace {

using testing::sym_matrix;

// One named test matrix with a flag; `definite` decides whether the plain (non-Kachman) kernel is
// also run on it in the thread tests. The H-inverse-like matrix is flagged false because its
// factor drops one equation (rank n-1).
struct schedule_matrix {
    std::string name;
    sym_matrix A;
    bool definite;
};

// Built once on the first call, as a function-local static, so every test sees the same two
// matrices; index 0 is the H-inverse-like matrix that the gather and word tests rely on.
const std::vector<schedule_matrix>& schedule_matrices() {
    static const std::vector<schedule_matrix> list = {
        {"H-inverse-like", testing::hinverse_like_matrix(400, 70, 5), false},
        {"wide forest", testing::wide_forest_matrix(), true},
    };
    return list;
}

// The state is reset first so that each loop iteration starts from nothing, and the settings are
// made before the analysis that depends on them. An ASSERT_EQ inside this void helper only leaves
// the helper, so the calling test carries on after a failed analysis.
void analyse_with(const sym_matrix& A, std::int32_t type, bool kachman, std::int32_t d) {
    reset_solver_state();
    kivra_set_ipar(ipar::panel_size, d, std::nullopt);
    kivra_set_ipar(ipar::factor_type, type, std::nullopt);
    kivra_set_ipar(ipar::kachman, kachman ? 1 : 0, std::nullopt);
    kivra_set_ipar(ipar::want_logdet, 1, std::nullopt);
    ASSERT_EQ(testing::analyse(A.csr(), 1), 0);
}

class NumericSchedule : public testing::StateTest {};

TEST_F(NumericSchedule, NarrowUpdatersOfTheDenseBlockAreGatheredAndTheFactorIsExact) {
    const schedule_matrix& m = schedule_matrices()[0];
    const testing::csr_matrix csr = m.A.csr();
    // Panel sizes 2, 8 and 256 change the supernode partition; every combination must still
    // produce gathered batches and match the dense factor.
    for (const std::int32_t d : {2, 8, 256})
        for (const std::int32_t type : {type_LL, type_LDL}) {
            const std::string where = "d " + std::to_string(d) + " type " + std::to_string(type);
            analyse_with(m.A, type, true, d);
            auto& st = solver_state();
            // The simulation runs on the analysed structure before any values are loaded; its
            // census counts the gathered batches and the updaters they hold.
            const detail::simulation_result sim = detail::simulate_numfac(state_factor(st), low32(st.IPAR(ipar::ns)));
            EXPECT_GT(sim.census.gathered, 0) << where;
            // More than two updaters per batch on average, so the batching really groups many
            // narrow supernodes and not just pairs.
            EXPECT_GT(sim.census.gathered_updaters, 2 * sim.census.gathered) << where;
            // The dense reference is the factor of P A P' under the state's inverse permutation;
            // `true` asks it to drop pivots as the Kachman kernel does, so it reports the dropped
            // columns and the rank.
            const testing::dense_factor dense = testing::dense_cholesky(m.A, testing::state_iperm(), true);
            // The matrix is singular by exactly one, so the reference drops one equation.
            ASSERT_EQ(dense.rank(), m.A.n - 1);
            std::int32_t rank = -1, info = -1;
            KIVRA_FAC_SNLL(csr.n, csr.ia, csr.ja, csr.a, rank, info);
            ASSERT_EQ(info, 0) << where;
            testing::expect_factor(dense, type == type_LDL, 1e-9, where);
            EXPECT_EQ(rank, m.A.n - 1) << where;
            // The columns the kernel marked as dropped must be the same set that the dense
            // reference dropped.
            EXPECT_EQ(testing::marked_columns(), dense.dropped) << where;
            // The tolerance grows with the order: for n = 400 it is 4e-7.
            EXPECT_NEAR(st.RPAR(rpar::logdet), dense.logdet(), 1e-9 * m.A.n) << where;
            // The high-water mark that the driver records must equal the simulation's maxMEM.
            EXPECT_EQ(st.IPAR(ipar::maxmem), sim.maxMEM) << where;
        }
}

TEST_F(NumericSchedule, SimulationGivesTheLargestWordOfTheGatheredBatches) {
    const schedule_matrix& m = schedule_matrices()[0];
    for (const std::int32_t d : {2, 256}) {
        analyse_with(m.A, type_LDL, true, d);
        auto& st = solver_state();
        const testing::csr_matrix csr = m.A.csr();
        std::int32_t info = -1;
        // Loads the values straight into the factor storage, so that the kernel can be called
        // without the driver.
        load_sx2_matrix(csr.n, csr.ia, csr.ja, csr.a, info);
        ASSERT_EQ(info, 0);
        const sx2_factor L = state_factor(st);
        const std::int32_t ns = low32(st.IPAR(ipar::ns));
        const detail::simulation_result sim = detail::simulate_numfac(L, ns);
        // The work vector is pre-marked and 64 words longer than maxMEM; words_used then counts
        // how far the kernel wrote, so a run past maxMEM shows as well as one that falls short of
        // it.
        std::vector<double> work = testing::marked_work(sim.maxMEM + 64);
        detail::kernel_options opt = detail::kachman_options(st.iszero.span(), true, 1e-10, 1e-10, 2, sim.maxMEM);
        // One thread, so the count of words used comes from a single workspace.
        opt.threads = 1;
        opt.work = work;
        std::int32_t rank = -1, error = -1;
        detail::left_looking_factor(L, ns, opt, rank, error);
        ASSERT_EQ(error, 0);
        // Equality rather than at most: the simulated bound must be exactly the largest word the
        // kernel uses.
        EXPECT_EQ(testing::words_used(work), sim.maxMEM) << "d " << d;
    }
}

// Factorises m on every count of `threads` (1 first): the dense factor on
// one thread, the same bits on the others. With `panels`, every supernode is
// factorised by column panels on the team (ordinary ones 16 columns wide,
// panel-packed ones in their own).
void expect_dense_factor_and_same_bits(const schedule_matrix& m, std::int32_t type, bool kachman, std::int32_t d,
                                       std::initializer_list<std::int32_t> threads, bool panels) {
    const std::string where = m.name + (kachman ? ", kachman" : ", plain") + ", d " + std::to_string(d);
    analyse_with(m.A, type, kachman, d);
    auto& st = solver_state();
    const sx2_factor L = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    // The one simulated maxMEM sizes the workspace for every thread count in the loop.
    const std::int64_t maxMEM = detail::simulate_numfac(L, ns).maxMEM;
    // The kachman flag is passed on, so plain runs are compared with an undropped Cholesky factor.
    const testing::dense_factor dense = testing::dense_cholesky(m.A, testing::state_iperm(), kachman);
    const testing::csr_matrix csr = m.A.csr();
    const bool ldl = type == type_LDL;
    // Filled on the first, one-thread pass. `threads` must begin with 1; otherwise this stays
    // empty and the memcmp below compares zero bytes and passes on anything.
    std::vector<double> one_thread;
    for (const std::int32_t t : threads) {
        // Clears the drop marks of the previous run, because marked_columns reads them after each
        // factorisation.
        std::fill(st.iszero.span().begin(), st.iszero.span().end(), false4);
        std::int32_t info = -1;
        // Reloads the values, because the previous factorisation overwrote the storage in place.
        load_sx2_matrix(csr.n, csr.ia, csr.ja, csr.a, info);
        ASSERT_EQ(info, 0);
        detail::kernel_options opt = detail::kachman_options(st.iszero.span(), ldl, 1e-10, 1e-10, 3, maxMEM);
        opt.kachman = kachman;
        opt.threads = t;
        // Set on every run so that the threaded schedule is taken for every thread count of the
        // loop.
        opt.parallel_always = true;
        if (panels) {
            // With a minimum work of 0, every supernode qualifies for the panel team; ordinary
            // supernodes are then split into 16-column panels.
            opt.panel_team_min_work = 0.0;
            opt.panel_team_width = 16;
        }
        std::int32_t rank = -1, error = -1;
        detail::left_looking_factor(L, ns, opt, rank, error);
        ASSERT_EQ(error, 0) << where << ", " << t << " threads";
        EXPECT_EQ(rank, dense.rank()) << where << ", " << t << " threads";
        EXPECT_EQ(testing::marked_columns(), dense.dropped) << where << ", " << t << " threads";
        if (t == 1) {
            testing::expect_factor(dense, ldl, 1e-9, where);
            // The one-thread factor becomes the bit pattern that every other thread count must
            // reproduce.
            one_thread.assign(st.ELNZ.span().begin(), st.ELNZ.span().end());
            continue;
        }
        // A bitwise comparison, not a tolerance: the thread count must not change any rounding, so
        // the order of the summations must not depend on it.
        EXPECT_EQ(std::memcmp(one_thread.data(), st.ELNZ.data(), one_thread.size() * sizeof(double)), 0)
            << where << ", " << t << " threads";
    }
}

// LDL' with panel size 8. The plain kernel runs only on the definite wide forest, because the
// H-inverse-like matrix needs an equation dropped.
TEST_F(NumericSchedule, FactorIsTheSameOnOneTwoFourAndEightThreads) {
    for (const schedule_matrix& m : schedule_matrices())
        for (const bool kachman : {true, false})
            if (kachman || m.definite) expect_dense_factor_and_same_bits(m, type_LDL, kachman, 8, {1, 2, 4, 8}, false);
}

// LL' with panel-team factorisation at panel sizes 8 and 256; the count of 3 threads gives a team
// that does not divide evenly.
TEST_F(NumericSchedule, SupernodesFactorisedByPanelsOnTheTeamGiveTheDenseFactorOnEveryThreadCount) {
    for (const schedule_matrix& m : schedule_matrices())
        for (const bool kachman : {true, false})
            for (const std::int32_t d : {8, 256})
                if (kachman || m.definite)
                    expect_dense_factor_and_same_bits(m, type_LL, kachman, d, {1, 2, 3, 4, 8}, true);
}

// The pedigree's chains of narrow supernodes are factorised as one block
// each (chains found from the structure, the partition unchanged): the
// dense factor, the dropped equation and the log-determinant, in both
// layouts of the root and both factor types.
TEST_F(NumericSchedule, ChainsOfNarrowSupernodesGiveTheDenseFactor) {
    // A larger pedigree with a smaller dense block than the first schedule matrix, so that chains
    // of narrow supernodes appear.
    const sym_matrix A = testing::hinverse_like_matrix(600, 40, 11);
    const testing::csr_matrix csr = A.csr();
    for (const std::int32_t d : {2, 8, 256})
        for (const std::int32_t type : {type_LL, type_LDL}) {
            const std::string where = "d " + std::to_string(d) + " type " + std::to_string(type);
            analyse_with(A, type, true, d);
            auto& st = solver_state();
            const std::int32_t ns = low32(st.IPAR(ipar::ns));
            const detail::simulation_result sim = detail::simulate_numfac(state_factor(st), ns);
            EXPECT_GT(sim.census.chains, 0) << where;
            // More than two supernodes per chain on average, so the chains really link several
            // supernodes.
            EXPECT_GT(sim.census.chained, 2 * sim.census.chains) << where;
            const testing::dense_factor dense = testing::dense_cholesky(A, testing::state_iperm(), true);
            std::int32_t rank = -1, info = -1;
            KIVRA_FAC_SNLL(csr.n, csr.ia, csr.ja, csr.a, rank, info);
            ASSERT_EQ(info, 0) << where;
            testing::expect_factor(dense, type == type_LDL, 1e-9, where);
            EXPECT_EQ(rank, A.n - 1) << where;
            EXPECT_EQ(testing::marked_columns(), dense.dropped) << where;
            EXPECT_NEAR(st.RPAR(rpar::logdet), dense.logdet(), 1e-9 * A.n) << where;
            // The number of supernodes after factorisation equals the analysed one: chaining
            // leaves the partition unchanged.
            EXPECT_EQ(st.IPAR(ipar::ns), ns) << where;
        }
}

}  // namespace
}  // namespace tallix::kivrapak
