// The ordering step: its answers, every method for both row-start widths,
// the post-ordering, the state it leaves and the talkative lines.
#include <gtest/gtest.h>

#include <numeric>

#include "order_fixtures.h"
#include "solver_fixtures.h"
#include "support/testing.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using vec = std::vector<std::int32_t>;

// The fixture gives each test the shared solver state, which the tests read through solver_state()
// and clear with reset_solver_state() wherever one test makes more than one ordering call.
class OrderingStep : public testing::StateTest {};

// Copies the permutation held in the solver state into a plain vector, so EXPECT_EQ can compare it
// with an expected vector or with the caller's output.
vec state_perm() { return vec(solver_state().perm.span().begin(), solver_state().perm.span().end()); }

// True when every subtree of the elimination tree of P A P' is numbered
// contiguously, ending at its root (a postorder).
bool is_postordered(const csr_matrix& m) {
    // The elimination tree is built under the state's inverse permutation. Parent indices are
    // 1-based, and 0 marks a root.
    const auto f = testing::eliminate(m, vec(solver_state().iperm.span().begin(), solver_state().iperm.span().end()));
    // Each node counts itself. Slot 0 is unused so that nodes keep their 1-based numbers.
    vec size(m.n + 1, 1);
    // Adding each child's size into its parent in rising j relies on every parent number being
    // larger than its child's, as in an elimination tree. A subtree's size is therefore final
    // before j reaches its root.
    for (std::int32_t j = 1; j <= m.n; ++j)
        if (f.parent[j] != 0) size[f.parent[j]] += size[j];
    // In a postorder, j's subtree is exactly the size[j]-1 numbers just below j. For the chain
    // 1→2→3, size[3] = 3 and k runs over 1 and 2.
    for (std::int32_t j = 1; j <= m.n; ++j)
        for (std::int32_t k = j - size[j] + 1; k < j; ++k) {
            // Parents are climbed while they stay below j. From k = 1 in that chain, a goes 1, 2,
            // 3 and stops at j, so 1 lies in j's subtree. Stopping at a root (0) or jumping past j
            // means k is outside it, and the numbering is not a postorder.
            std::int32_t a = k;
            while (a != 0 && a < j) a = f.parent[a];
            if (a != j) return false;
        }
    return true;
}

// Every accepted method, through each entry point it has, must fill the state, hand the caller the
// same permutation pair and leave that pair post-ordered.
TEST_F(OrderingStep, EveryMethodLeavesAPostorderedPermutation) {
    const csr_matrix m = testing::random_matrix(60, 3.0, 21, false, 0.05);
    const std::vector<std::int64_t> ia8(m.ia.begin(), m.ia.end());
    // Methods 0, 4 and 5 get no 8-byte run. The last loop of FailuresAndWhatTheyLeave shows the
    // 8-byte entry refusing them with info 6.
    const struct {
        std::int32_t method;
        bool eight;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {5, false}};
    for (const auto& c : cases) {
        for (const bool use8 : {false, true}) {
            if (use8 && !c.eight) continue;
            // Each run starts from a fresh state, so the checks below see only this call's
            // results.
            reset_solver_state();
            vec perm(m.n, 0), iperm(m.n, 0);
            // info starts at -1, so a call that never writes it cannot pass the assertion.
            std::int32_t info = -1;
            // Output is captured for the caution line that method 0 prints.
            const std::string out = tallix::testing::capture_stdout([&] {
                if (use8) kivra_order8(m.n, ia8, m.ja, c.method, info, perm, iperm);
                else kivra_order(m.n, m.ia, m.ja, c.method, info, perm, iperm);
            });
            ASSERT_EQ(info, 0) << "method " << c.method << (use8 ? " (8)" : "");
            const auto& st = solver_state();
            EXPECT_EQ(st.status(), STAT_ORD);
            EXPECT_EQ(st.IPAR(ipar::neq), m.n);
            // nnz is the count of stored entries, which is the length of ja.
            EXPECT_EQ(st.IPAR(ipar::nnz), static_cast<std::int64_t>(m.ja.size()));
            EXPECT_EQ(st.IPAR(ipar::method_used), c.method);
            EXPECT_GE(st.RPAR(rpar::order_cpu), 0.0);
            EXPECT_GE(st.RPAR(rpar::order_wall), 0.0);
            // perm and iperm must be inverse permutations of 1..n.
            EXPECT_TRUE(testing::is_permutation_pair(m.n, state_perm(), vec(st.iperm.span().begin(),
                                                                             st.iperm.span().end())));
            EXPECT_EQ(perm, state_perm()) << "the caller's copy";
            EXPECT_EQ(iperm, vec(st.iperm.span().begin(), st.iperm.span().end()));
            EXPECT_TRUE(is_postordered(m)) << "method " << c.method;
            if (c.method == 0) {
                EXPECT_EQ(out, " Caution: You actually use a dummy subroutine for METIS_NodeND.\n");
            }
        }
    }
}

// For methods 1, 2, 3 and 8, the 4-byte and the 8-byte row starts must produce the identical
// permutation.
TEST_F(OrderingStep, BothWidthsAgree) {
    const csr_matrix m = testing::random_matrix(80, 4.0, 3, true, 0.1);
    const std::vector<std::int64_t> ia8(m.ia.begin(), m.ia.end());
    for (const std::int32_t method : {1, 2, 3, 8}) {
        std::int32_t info = -1;
        reset_solver_state();
        // No output vectors are passed, so the result is read from the state.
        kivra_order(m.n, m.ia, m.ja, method, info);
        const vec four = state_perm();
        reset_solver_state();
        kivra_order8(m.n, ia8, m.ja, method, info);
        EXPECT_EQ(state_perm(), four) << method;
    }
}

// With post-ordering switched off, method 1 must return exactly what amd_order gives on the same
// graph. Any reordering beyond that in the first test therefore comes from the post-ordering.
TEST_F(OrderingStep, WithoutPostorderTheMethodsPermutationStands) {
    const csr_matrix m = testing::random_matrix(50, 3.0, 8, false);
    const testing::pattern p{m.n, m.ia, m.ja};
    // ordering_graph turns the pattern into the ptr/adj form that amd_order takes.
    auto g = testing::ordering_graph(p);
    vec perm(m.n), iperm(m.n);
    ASSERT_EQ(amd_order(m.n, g.ptr, g.adj, perm, iperm), 0);
    // The switch is set on the fresh state before the step, and the step reads it.
    kivra_set_ipar(ipar::postorder, 0, std::nullopt);
    std::int32_t info = -1;
    kivra_order(m.n, m.ia, m.ja, 1, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(state_perm(), perm);
}

TEST_F(OrderingStep, NaturalAndUserOrders) {
    const csr_matrix m = testing::random_matrix(12, 3.0, 4, false);
    vec identity(m.n);
    // Permutations are 1-based, so the identity is 1..n.
    std::iota(identity.begin(), identity.end(), 1);
    std::int32_t info = -1;
    kivra_order(m.n, m.ia, m.ja, 8, info);
    EXPECT_EQ(state_perm(), identity) << "no post-ordering for the natural order";
    reset_solver_state();
    // Method 9 without a permutation also gives the identity.
    kivra_order(m.n, m.ia, m.ja, 9, info);
    EXPECT_EQ(state_perm(), identity) << "method 9 without a permutation";
    reset_solver_state();
    // The user's permutation is the reversed order n..1.
    vec given(identity.rbegin(), identity.rend());
    kivra_order(m.n, m.ia, m.ja, 9, info, given);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(state_perm(), vec(identity.rbegin(), identity.rend()));
    // Since perm[n-1] = 1, the inverse puts n at index 0. For n = 12, iperm[0] = 12.
    EXPECT_EQ(solver_state().iperm[0], m.n);
}

// Each rejected input returns its own info and leaves no permutation. How far the state is
// initialised depends on whether n was refused first.
TEST_F(OrderingStep, FailuresAndWhatTheyLeave) {
    const csr_matrix m = testing::random_matrix(6, 2.0, 2, false);
    struct failure_case {
        const char* name;
        std::int32_t n;
        vec ia, ja;
        std::int32_t method;
        vec perm;
        std::int32_t info;
    } cases[] = {
        {"n = 0", 0, {1}, {}, 1, {}, 4},
        {"first row start not 1", 3, {2, 3, 4, 5}, {1, 2, 3}, 1, {}, 91},
        {"row start below 1", 3, {1, 0, 4, 5}, {1, 2, 3, 3}, 1, {}, 91},
        {"row start beyond the end", 3, {1, 6, 4, 5}, {1, 2, 3, 3}, 1, {}, 91},
        {"column above n", 3, {1, 3, 4, 5}, {1, 4, 2, 3}, 1, {}, 91},
        {"method 7", m.n, m.ia, m.ja, 7, {}, 6},
        {"method -1", m.n, m.ia, m.ja, -1, {}, 6},
        {"user order with a repeat", 3, {1, 2, 3, 4}, {1, 2, 3}, 9, {1, 1, 3}, 6},
        {"user order outside 1..n", 3, {1, 2, 3, 4}, {1, 2, 3}, 9, {1, 4, 2}, 6},
        {"permutation shorter than n", 3, {1, 2, 3, 4}, {1, 2, 3}, 9, {1, 2}, 4},
    };
    for (const auto& c : cases) {
        reset_solver_state();
        vec perm = c.perm;
        std::int32_t info = -1;
        kivra_order(c.n, c.ia, c.ja, c.method, info, perm);
        EXPECT_EQ(info, c.info) << c.name;
        const auto& st = solver_state();
        // n < 1 is refused before the state is initialised, so the status stays 0, first_call
        // stays set and method_used stays 0. Every other case reaches STAT_INIT with method_used
        // -1.
        const bool untouched = c.n < 1;  // refused before even a fresh state is initialised
        EXPECT_EQ(st.status(), untouched ? 0 : STAT_INIT) << c.name;
        EXPECT_EQ(is_set(st.first_call), untouched) << c.name;
        // No failure keeps a permutation or its inverse.
        EXPECT_FALSE(st.perm.present() || st.iperm.present()) << c.name;
        EXPECT_EQ(st.IPAR(ipar::neq), 0) << c.name;
        EXPECT_EQ(st.IPAR(ipar::method_used), untouched ? 0 : -1) << c.name;
    }
    const std::vector<std::int64_t> ia8(m.ia.begin(), m.ia.end());
    // The 8-byte entry answers 6 for methods 0, 4, 5 and 11. Through the 4-byte entry, method 11
    // instead stops the program, as MethodElevenEndsTheProgram shows.
    for (const std::int32_t method : {0, 4, 5, 11}) {
        reset_solver_state();
        std::int32_t info = -1;
        kivra_order8(m.n, ia8, m.ja, method, info);
        EXPECT_EQ(info, 6) << "8-byte method " << method;
        EXPECT_FALSE(solver_state().perm.present());
    }
}

// Once the symbolic step has run, a new ordering call is refused with info 3. The status,
// permutation and factor values that step left are all kept.
TEST_F(OrderingStep, RefusedAfterTheSymbolicStepWithoutTouchingIt) {
    const csr_matrix m = testing::random_matrix(10, 2.0, 6, false);
    ASSERT_EQ(testing::analyse(m, 1), 0);
    const vec before = state_perm();
    std::int32_t info = -1;
    // The last argument 3 makes the refusal print its line.
    const std::string out = tallix::testing::capture_stdout([&] { kivra_order(m.n, m.ia, m.ja, 1, info, {}, {}, 3); });
    EXPECT_EQ(info, 3);
    EXPECT_EQ(out, "   ERR_STEP: status>STAT_ORD        20\n");
    EXPECT_EQ(solver_state().status(), STAT_SYMFAC);
    EXPECT_EQ(state_perm(), before);
    EXPECT_TRUE(solver_state().ELNZ.present());
    // With -3 the parameter error is printed as well, and n = 0 gives info 4.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { kivra_order(0, m.ia, m.ja, 1, info, {}, {}, -3); }),
              "   ERR_PARAM: n<1         0\n");
    EXPECT_EQ(info, 4);
}

TEST_F(OrderingStep, TalkativeLines) {
    // Three equations with upper entries (1,1), (1,2), (2,2), (2,3) and (3,3): five stored
    // entries.
    const csr_matrix m = testing::from_rows({{{1, 1.0}, {2, 1.0}}, {{2, 1.0}, {3, 1.0}}, {{3, 1.0}}});
    std::int32_t info = -1;
    // At verbosity 3, method 1 prints the sizes, the method name, the post-ordering and the check.
    const std::string out = tallix::testing::capture_stdout([&] { kivra_order(m.n, m.ia, m.ja, 1, info, {}, {}, 3); });
    // glen 4; iwlen = max(4 + 6 + 1, trunc(1.25 * 5)); iwlen8 = max(6, 11).
    EXPECT_EQ(out,
              "   glen/iwlen/iwlen8             4            11            11\n"
              "   Ordering = AMD4\n"
              "   postordering...\n"
              "   checking...\n");
    reset_solver_state();
    // Method 9 without a permutation prints equal sizes of 4 and no post-ordering line.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { kivra_order(m.n, m.ia, m.ja, 9, info, {}, {}, 3); }),
              "   glen/iwlen/iwlen8             4             4             4\n"
              "   Ordering = user\n"
              "   checking...\n");
    reset_solver_state();
    // Verbosity 2 prints nothing.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { kivra_order(m.n, m.ia, m.ja, 1, info, {}, {}, 2); }), "");
}

TEST_F(OrderingStep, MethodElevenEndsTheProgram) {
    const csr_matrix m = testing::random_matrix(5, 2.0, 1, false);
    std::int32_t info = -1;
    // expect_stop runs the call, catches the program's stop and returns what was printed.
    const std::string out = tallix::testing::expect_stop([&] { kivra_order(m.n, m.ia, m.ja, 11, info); });
    EXPECT_NE(out.find("Not supported in this version."), std::string::npos);
}

TEST_F(OrderingStep, DenseRowsOfAmdpreAreCounted) {
    // Forty equations: every diagonal, row 1 coupled to all the others, and a chain of entries (i,
    // i+1) for i from 2 to 39.
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(40);
    for (std::int32_t i = 1; i <= 40; ++i) rows[i - 1].emplace_back(i, 1.0);
    for (std::int32_t j = 2; j <= 40; ++j) rows[0].emplace_back(j, 1.0);  // row 1 joins everything
    for (std::int32_t i = 2; i < 40; ++i) rows[i - 1].emplace_back(i + 1, 1.0);
    const csr_matrix m = testing::from_rows(rows);
    std::int32_t info = -1;
    // Method 5 counts row 1 as the single dense row.
    kivra_order(m.n, m.ia, m.ja, 5, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(solver_state().IPAR(ipar::ndense), 1);
    reset_solver_state();
    // Method 1 leaves ndense at 0 on the same matrix.
    kivra_order(m.n, m.ia, m.ja, 1, info);
    EXPECT_EQ(solver_state().IPAR(ipar::ndense), 0);
}

}  // namespace
}  // namespace tallix::kivrapak
