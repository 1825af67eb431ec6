// The stack-based factorisation variants against the left-looking kernel
// of the numeric step, on path, star, forest and random supernodal trees,
// panel sizes that pack the roots, and singular systems; their simulation,
// trace and refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "supernodal/solver_fixtures.h"
#include "support/testing.h"
#include "supernodal/factor_access.h"
#include "supernodal_variants/stack_factor.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using vec = std::vector<std::int32_t>;

// Checks the stack-based factorisation variants 1 and 2 against the reference factor from
// KIVRA_FAC_SNLL, on path, star, two-block and random matrices, for several panel sizes and both
// factor types. The StackVariants fixture first analyses and factorises to keep the reference
// factor, zero marks and rank. reload then puts the original values back into the same storage,
// lengths_for sizes the work from kivra_numfac_simulate_stack, and a variant factorises in place.
// Further tests check the variants' trace output, their refusal of short work lengths and of
// parent arrays that are not a postorder, and the simulation's sizes on hand-built trees.
csr_matrix tridiagonal_matrix(std::int32_t n) {
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(n);
    for (std::int32_t i = 1; i <= n; ++i) {
        // Column indices are 1-based. Each row holds diagonal 4 and -1 to the next column, which
        // keeps the matrix diagonally dominant.
        rows[i - 1].emplace_back(i, 4.0);
        if (i < n) rows[i - 1].emplace_back(i + 1, -1.0);
    }
    return testing::from_rows(rows);
}
// Every equation tied to the last one.
csr_matrix arrow_matrix(std::int32_t n) {
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(n);
    for (std::int32_t i = 1; i <= n; ++i) {
        // A diagonal of 2n against couplings 1+i (for n = 9: 18 against 2..9) keeps the matrix
        // positive definite.
        rows[i - 1].emplace_back(i, 2.0 * n);
        if (i < n) rows[i - 1].emplace_back(n, 1.0 + i);
    }
    return testing::from_rows(rows);
}
// Two random blocks side by side.
csr_matrix two_blocks(std::uint32_t seed) {
    const auto a = testing::random_matrix(20, 3.0, seed, false), b = testing::random_matrix(25, 3.0, seed + 1, false);
    csr_matrix m = a;
    m.n = a.n + b.n;
    for (std::size_t k = 0; k < b.ja.size(); ++k) {
        // b's columns are shifted past a's, and no entry couples the two blocks, so the analysis
        // gives two separate trees.
        m.ja.push_back(b.ja[k] + a.n);
        m.a.push_back(b.a[k]);
    }
    // ia is 1-based. b.ia[0] is skipped because a.ia.back() already marks where b's first row
    // begins; each later pointer is shifted by a.ia.back() - 1, the count of a's entries.
    for (std::size_t i = 1; i < b.ia.size(); ++i) m.ia.push_back(b.ia[i] + a.ia.back() - 1);
    return m;
}

struct stack_factor_case {
    const char* name;
    csr_matrix m;
    // Passed to testing::analyse as its ordering argument.
    std::int32_t method;
};
std::vector<stack_factor_case> stack_factor_cases() {
    return {{"path", tridiagonal_matrix(12), 8},
            {"star", arrow_matrix(9), 8},
            {"forest", two_blocks(3), 1},
            {"random", testing::random_matrix(60, 4.0, 5, false), 1},
            {"random both triangles", testing::random_matrix(60, 4.0, 6, true), 1},
            {"singular, empty rows", testing::random_matrix(50, 3.0, 7, false, 0.1), 1}};
}

// The lengths the simulation asks for.
stack_work_lengths lengths_for(const sx2_factor& L, std::int32_t ns, std::span<const std::int32_t> parent,
                               bool two_ends, std::int32_t thr) {
    stack_work_sizes need;
    std::int32_t error = -1;
    // Variant 1 gets the largest int32 as its threshold, so no update reaches the row count from
    // which updates are panel-packed.
    kivra_numfac_simulate_stack(L.XBSUB, ns, L.snode, parent, L.d, two_ends ? thr : 2147483647, need, error);
    EXPECT_EQ(error, 0);
    stack_work_lengths w;
    for (std::int32_t s = 1; s <= ns; ++s)
        w.lr = std::max<std::int32_t>(w.lr, static_cast<std::int32_t>(L.XBSUB[s] - L.XBSUB[s - 1]));
    // Variant 2 needs the simulated peak; variant 1 needs only the largest single update.
    w.lw = two_ends ? need.peak : need.max_update;
    w.capacity = need.max_depth;
    w.idx_length = need.max_index_storage;
    w.val_length = need.max_value_storage;
    w.diag_length = need.max_width;
    return w;
}

struct stack_run {
    bool two_ends;
    std::int32_t thr;
};

class StackVariants : public testing::StateTest {
protected:
    // Analyses and factorises m with the numeric step; keeps the factor.
    void reference(const csr_matrix& m, std::int32_t method, std::int32_t d, bool ldl) {
        reset_solver_state();
        kivra_set_ipar(ipar::panel_size, d, std::nullopt);
        kivra_set_ipar(ipar::factor_type, ldl ? type_LDL : type_LL, std::nullopt);
        // Set before the analysis, so that both the reference and the variants work on the same
        // layout.
        kivra_set_ipar(ipar::kachman_block, 3, std::nullopt);
        ASSERT_EQ(testing::analyse(m, method), 0);
        std::int32_t rank = 0, info = -1;
        KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
        ASSERT_EQ(info, 0);
        auto& st = solver_state();
        factor_.assign(st.ELNZ.span().begin(), st.ELNZ.span().end());
        marks_.assign(st.iszero.span().begin(), st.iszero.span().end());
        rank_ = rank;
    }
    // Loads m again into the state's storage.
    void reload(const csr_matrix& m) {
        auto& st = solver_state();
        // Zeroes the values and the zero marks before loading, so nothing left from the reference
        // factor survives into the variant's input.
        std::fill(st.ELNZ.span().begin(), st.ELNZ.span().end(), 0.0);
        std::fill(st.iszero.span().begin(), st.iszero.span().end(), false4);
        ASSERT_EQ(load_csr_into_sx2<std::int32_t>(state_factor(st), m.n, m.ia, m.ja, m.a, st.iperm.span(),
                                                  st.iszero.span()),
                  sx2_load::done);
    }
    std::vector<double> factor_;
    std::vector<logical4> marks_;
    std::int32_t rank_ = 0;
};

TEST_F(StackVariants, FactorEqualsTheLeftLookingKernel) {
    // Variant 1 ignores the threshold. Variant 2 runs with thresholds 1 and 3 and with the largest
    // int32.
    const std::vector<stack_run> runs = {{false, 0}, {true, 1}, {true, 3}, {true, 2147483647}};
    for (const auto& c : stack_factor_cases())
        for (const std::int32_t d : {1, 2, 3, 256})
            for (const bool ldl : {false, true}) {
                reference(c.m, c.method, d, ldl);
                auto& st = solver_state();
                const std::int32_t ns = low32(st.IPAR(ipar::ns));
                for (const auto& run : runs) {
                    reload(c.m);
                    const sx2_factor L = state_factor(st);
                    const stack_factor_options opt{ldl, 1e-10, 1e-10, 3, run.thr};
                    const auto work = lengths_for(L, ns, st.snode_parent.span(), run.two_ends, run.thr);
                    std::int32_t rank = -1, info = -1;
                    // The variants print a trace; it is captured to keep it out of the test
                    // output.
                    tallix::testing::capture_stdout([&] {
                        if (run.two_ends) kivra_numfac_variant2(L, ns, st.snode_parent.span(), st.iszero.span(), opt, work, rank, info);
                        else kivra_numfac_variant1(L, ns, st.snode_parent.span(), st.iszero.span(), opt, work, rank, info);
                    });
                    const std::string where = std::string(c.name) + " d " + std::to_string(d) + " ldl " +
                                              std::to_string(ldl) + " thr " + std::to_string(run.thr) +
                                              (run.two_ends ? " variant 2" : " variant 1");
                    ASSERT_EQ(info, 0) << where;
                    EXPECT_EQ(rank, rank_) << where;
                    // Rows found to be zero must be marked exactly as the reference marks them,
                    // which matters for the singular case.
                    EXPECT_EQ(std::vector<logical4>(st.iszero.span().begin(), st.iszero.span().end()), marks_) << where;
                    for (std::size_t k = 0; k < factor_.size(); ++k)
                        ASSERT_NEAR(st.ELNZ[k], factor_[k], 1e-10 * (1.0 + std::abs(factor_[k]))) << where << " at " << k;
                }
            }
}

TEST_F(StackVariants, TraceCountsThePendingUpdates) {
    const auto m = tridiagonal_matrix(6);
    reference(m, 8, 256, true);
    auto& st = solver_state();
    reload(m);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    const sx2_factor L = state_factor(st);
    std::int32_t rank = 0, info = -1;
    const std::string out = tallix::testing::capture_stdout([&] {
        kivra_numfac_variant1(L, ns, st.snode_parent.span(), st.iszero.span(), {},
                              lengths_for(L, ns, st.snode_parent.span(), false, 0), rank, info);
    });
    ASSERT_EQ(info, 0);
    // 31 characters: "VARIANT 1 " (10), twenty asterisks and a newline.
    EXPECT_EQ(out.substr(0, 31), "VARIANT 1 ********************\n");
    EXPECT_NE(out.find("pop  norm "), std::string::npos);
    EXPECT_NE(out.find("\n - U value"), std::string::npos);
    EXPECT_NE(out.find("next/full      4      5\n"), std::string::npos) << out;

    // No supernode at all: times zero, nothing counted.
    const std::string empty = tallix::testing::capture_stdout([&] {
        kivra_numfac_variant2(sx2_factor{}, 0, {}, {}, {}, {}, rank, info);
    });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(empty,
              "VARIANT 2 ********************\npop  norm    0.00\nmod  norm    0.00\npush norm    0.00\n"
              " - index     0.00\n - U value   0.00\npop  panel   0.00\nmod  panel   0.00\nnext/full      0      0\n");
}

// Too little work, or a numbering that is not a postorder: refused before
// anything is changed or printed.
TEST_F(StackVariants, RefusesShortWorkAndForeignNumbering) {
    const auto m = arrow_matrix(9);
    reference(m, 8, 256, false);
    auto& st = solver_state();
    reload(m);
    const std::vector<double> loaded(st.ELNZ.span().begin(), st.ELNZ.span().end());
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    const sx2_factor L = state_factor(st);
    const auto enough = lengths_for(L, ns, st.snode_parent.span(), true, 3);
    // Six copies of the sufficient lengths, each with one length reduced by one.
    std::vector<stack_work_lengths> short_work(6, enough);
    short_work[0].lr -= 1;
    short_work[1].lw -= 1;
    short_work[2].capacity -= 1;
    short_work[3].idx_length -= 1;
    short_work[4].val_length -= 1;
    short_work[5].diag_length -= 1;
    const stack_factor_options opt{false, 1e-10, 1e-10, 3, 3};
    for (const auto& work : short_work) {
        std::int32_t rank = 0, info = -1;
        const std::string out = tallix::testing::capture_stdout([&] {
            kivra_numfac_variant2(L, ns, st.snode_parent.span(), st.iszero.span(), opt, work, rank, info);
        });
        EXPECT_EQ(info, 1);
        // The refusal happens before the trace header is printed.
        EXPECT_EQ(out, "");
    }
    vec shuffled(st.snode_parent.span().begin(), st.snode_parent.span().end());
    ASSERT_GE(ns, 3);
    // Parents are indexed by supernode minus one. Supernode 1 now hangs under supernode ns-1,
    // which is made a child of ns, so the numbering is no longer a postorder.
    shuffled[0] = ns - 1;  // leave supernode 1 under a later sibling subtree
    shuffled[ns - 2] = ns;
    std::int32_t rank = 0, info = -1;
    kivra_numfac_variant1(L, ns, shuffled, st.iszero.span(), opt, enough, rank, info);
    EXPECT_EQ(info, 4);
    // Refused with info 4, and the loaded values are left unchanged.
    EXPECT_EQ(std::vector<double>(st.ELNZ.span().begin(), st.ELNZ.span().end()), loaded);
}

struct simulation_case {
    const char* name;
    vec snode, parent;
    std::vector<std::int64_t> XBSUB;
    std::int32_t threshold;
    stack_work_sizes want;
};

TEST(StackSimulation, SizesOfPathStarAndPanelUpdates) {
    const std::vector<simulation_case> cases = {
        // Path {1}{2}{3}{4}: one row each to the next, the root none.
        {"path", {1, 2, 3, 4, 5}, {2, 3, 4, 0}, {1, 2, 3, 4, 4}, 1000, {1, 2, 0, 0, 0, 1}},
        // Star: three children of width 1 with 2 rows (the parent's two
        // columns), the last one pending; two pushed.
        {"star", {1, 2, 3, 4, 6}, {4, 4, 4, 0}, {1, 3, 5, 7, 7}, 1000, {4, 4, 2, 4, 6, 2}},
        // The same with panel-packed updates from 2 rows on, d = 1.
        {"star packed", {1, 2, 3, 4, 6}, {4, 4, 4, 0}, {1, 3, 5, 7, 7}, 2, {3, 3, 2, 4, 6, 2}},
        {"empty", {1}, {}, {1}, 1000, {}},
    };
    for (const auto& c : cases) {
        const auto ns = static_cast<std::int32_t>(c.parent.size());
        stack_work_sizes got;
        std::int32_t error = -1;
        // Every case uses panel size 1.
        kivra_numfac_simulate_stack(c.XBSUB, ns, c.snode, c.parent, 1, c.threshold, got, error);
        EXPECT_EQ(error, 0) << c.name;
        EXPECT_EQ(got.max_update, c.want.max_update) << c.name;
        EXPECT_EQ(got.peak, c.want.peak) << c.name;
        EXPECT_EQ(got.max_depth, c.want.max_depth) << c.name;
        EXPECT_EQ(got.max_index_storage, c.want.max_index_storage) << c.name;
        EXPECT_EQ(got.max_value_storage, c.want.max_value_storage) << c.name;
        EXPECT_EQ(got.max_width, c.want.max_width) << c.name;
    }
}

}  // namespace
}  // namespace tallix::kivrapak
