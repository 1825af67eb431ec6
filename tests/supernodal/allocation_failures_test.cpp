// Every allocation with a status of every step, made to fail in turn by the
// platform's countdown: the step answers its code for a shortage of memory
// and leaves the solver as it found it. The ordering graph answers its
// status even with the process's out-of-memory handler installed.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "driver_fixtures.h"
#include "platform/fallible.h"
#include "platform/process.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/solve_steps.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;

class AllocationFailures : public testing::StateTest {
protected:
    void TearDown() override {
        fail_allocations_after(-1);
        testing::StateTest::TearDown();
    }
    // A matrix with supernodes of every kind at panel size 3: wide roots
    // packed in panels, normal blocks with rows below.
    csr_matrix m = testing::band_matrix(40);
};

struct step_case {
    const char* name;
    std::int32_t status;             // the status the step starts from
    std::set<std::int32_t> answers;  // its codes for a shortage of memory
    std::function<std::int32_t(csr_matrix&)> run;
};

// Brings a fresh solver to the status with the matrix, panel size 3.
void reach(const csr_matrix& m, std::int32_t status) {
    kivra_init();
    kivra_set_ipar(ipar::panel_size, 3, std::nullopt);
    std::int32_t info = 0, rank = 0;
    if (status >= STAT_ORD) kivra_order(m.n, m.ia, m.ja, 1, info);
    if (status >= STAT_SYMFAC) kivra_symfac(m.n, m.ia, m.ja, info);
    if (status >= STAT_NUMFAC) KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
    ASSERT_EQ(info, 0);
    ASSERT_EQ(solver_state().status(), status);
}

TEST_F(AllocationFailures, EveryStepAnswersItsCodeAndLeavesTheSolverAsItWas) {
    const std::vector<step_case> cases = {
        {"ordering", STAT_INIT, {info_no_memory},
         [](csr_matrix& a) {
             std::int32_t info = 0;
             kivra_order(a.n, a.ia, a.ja, 1, info);
             return info;
         }},
        {"symbolic", STAT_ORD, {info_no_memory},
         [](csr_matrix& a) {
             std::int32_t info = 0;
             kivra_symfac(a.n, a.ia, a.ja, info);
             return info;
         }},
        {"numeric", STAT_SYMFAC, {info_no_memory},
         [](csr_matrix& a) {
             std::int32_t info = 0, rank = 0;
             KIVRA_FAC_SNLL(a.n, a.ia, a.ja, a.a, rank, info);
             return info;
         }},
        {"solve", STAT_NUMFAC, {info_no_memory},
         [](csr_matrix& a) {
             std::vector<double> b(static_cast<std::size_t>(a.n), 1.0), x(b.size());
             std::int32_t info = 0;
             kivra_solve(b, x, info);
             return info;
         }},
        {"several right-hand sides", STAT_NUMFAC, {info_no_memory},
         [](csr_matrix& a) {
             std::vector<double> X(static_cast<std::size_t>(a.n) * 2, 1.0);
             std::int32_t info = 0;
             kivra_msolve(false, 2, X, info);
             return info;
         }},
        {"product", STAT_NUMFAC, {info_no_memory},
         [](csr_matrix& a) {
             std::vector<double> x(static_cast<std::size_t>(a.n), 1.0), y(x.size());
             std::int32_t info = 0;
             mult_sx2_vector(x, y, info, true);
             return info;
         }},
        {"selected inversion", STAT_NUMFAC, {info_no_memory, info_numfac_trouble},
         [](csr_matrix& a) {
             std::vector<double> values = a.a;
             std::int32_t info = 0;
             kivra_spinv(a.n, a.ia, a.ja, values, info);
             return info;
         }},
    };
    for (const step_case& c : cases) {
        std::int64_t failures = 0;
        for (std::int64_t successes = 0;; ++successes) {
            reach(m, c.status);
            const auto before = testing::take_snapshot();
            csr_matrix input = m;
            fail_allocations_after(successes);
            const std::int32_t info = c.run(input);
            fail_allocations_after(-1);
            if (info == info_ok) break;
            ++failures;
            EXPECT_TRUE(c.answers.contains(info)) << c.name << " after " << successes << ": info " << info;
            EXPECT_TRUE(testing::same_state(testing::take_snapshot(), before)) << c.name << " after " << successes;
            ASSERT_LT(successes, 1000) << c.name;
        }
        EXPECT_GT(failures, 0) << c.name << ": no allocation with a status";
    }
}

TEST_F(AllocationFailures, TheOrderingGraphAnswersItsStatusUnderTheOutOfMemoryHandler) {
    const std::new_handler previous = std::get_new_handler();
    install_out_of_memory_handler();
    std::vector<std::int32_t> xadj(static_cast<std::size_t>(m.n) + 1, 7), adj(m.ja.size() * 2, 7);
    std::vector<std::int64_t> xadj8(xadj.size(), 7);
    fail_allocations_after(0);
    const std::int32_t ierr = build_ordering_graph(m.n, m.ia, m.ja, xadj, adj);
    fail_allocations_after(0);
    const std::int32_t ierr8 = build_ordering_graph8(m.n, m.ia, m.ja, xadj8, adj);
    fail_allocations_after(-1);
    std::set_new_handler(previous);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(ierr8, 1);
    EXPECT_EQ(xadj, std::vector<std::int32_t>(xadj.size(), 0));
    EXPECT_EQ(xadj8, std::vector<std::int64_t>(xadj.size(), 0));
    EXPECT_EQ(adj, std::vector<std::int32_t>(adj.size(), 0));
}

}  // namespace
}  // namespace tallix::kivrapak
