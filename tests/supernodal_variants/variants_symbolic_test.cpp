// The alternative symbolic factorisations: compressed subscripts and the
// partition with its column map against the dense elimination, and the
// uncompressed and direct steps against kivra_symfac on the same ordering.
#include <gtest/gtest.h>

#include <numeric>

#include "supernodal/solver_fixtures.h"
#include "support/testing.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/symbolic/symbolic.h"
#include "supernodal_variants/symbolic_variants.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using vec = std::vector<std::int32_t>;
using vec8 = std::vector<std::int64_t>;

// The permuted graph of m under iperm.
struct permuted_graph {
    vec xadj, adj;
};
// Sizes xadj to n + 1 pointers and adj from get_size_for_graph_robust on the unpermuted pattern,
// then lets build_permuted_graph fill both arrays in place under iperm.
permuted_graph graph_of(const csr_matrix& m, const vec& iperm) {
    permuted_graph g;
    g.xadj.resize(m.n + 1);
    g.adj.resize(static_cast<std::size_t>(get_size_for_graph_robust(m.n, m.ia, m.ja)));
    build_permuted_graph(m.n, m.ia, m.ja, iperm, g.xadj, g.adj);
    return g;
}

// Numbers from 1, as the library's permutations do: n = 3 gives {1, 2, 3}.
vec identity_perm(std::int32_t n) {
    vec p(n);
    std::iota(p.begin(), p.end(), 1);
    return p;
}

// Stores only the upper triangle: row i holds columns i to min(n, i + band), all 1.0. For example,
// banded(5, 1) ends row 5 at column 5, band 0 gives a diagonal, and band n - 1 gives a full upper
// triangle.
csr_matrix banded(std::int32_t n, std::int32_t band) {
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(n);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i; j <= std::min(n, i + band); ++j) rows[i - 1].emplace_back(j, 1.0);
    return testing::from_rows(rows);
}

// colcnt is the expected count of L's entries per column, diagonal included, and pool_used is what
// maxsub must hold after the call.
struct subscript_case {
    const char* name;
    csr_matrix m;
    vec8 colcnt;
    std::int64_t pool_used;
};

// Under the identity ordering the counts follow the band directly. Tridiagonal columns 1 to 4 each
// hold themselves and the next row, which gives 2, and the last column gives 1. The dense case
// gives 5, 4, 3, 2, 1.
TEST(CompressedSubscripts, CountsAndPoolOfSmallShapes) {
    const std::vector<subscript_case> cases = {
        {"one equation", banded(1, 0), {1}, 0},
        {"tridiagonal", banded(5, 1), {2, 2, 2, 2, 1}, 4},
        {"dense", banded(5, 4), {5, 4, 3, 2, 1}, 4},
        {"diagonal", banded(3, 0), {1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        const auto g = graph_of(c.m, identity_perm(c.m.n));
        vec8 colcnt(c.m.n);
        std::int64_t maxsub = 0;
        // Starting ierr at -1 makes a call that never writes it fail the check.
        std::int32_t ierr = -1;
        find_compressed_subscripts(c.m.n, g.xadj, g.adj, maxsub, colcnt, ierr);
        EXPECT_EQ(ierr, 0) << c.name;
        EXPECT_EQ(colcnt, c.colcnt) << c.name;
        EXPECT_EQ(maxsub, c.pool_used) << c.name;
    }
}

// Column counts and the partition's BSUB against the dense elimination, on
// random patterns with one or both triangles stored, from a pool of one
// entry (it must grow) and from the default.
TEST(CompressedSubscripts, MatchDenseEliminationAndGrowThePool) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        // Odd seeds store one triangle and even seeds store both, so the graph builder is
        // exercised on both layouts.
        const bool both = seed % 2 == 0;
        const auto m = testing::random_matrix(40, 3.0, seed, both, 0.1);
        const vec iperm = identity_perm(m.n);
        const auto f = testing::eliminate(m, iperm);
        const auto g = graph_of(m, iperm);
        for (const std::int64_t first_pool : {std::int64_t{1}, std::int64_t{0}}) {
            vec8 colcnt(m.n);
            std::int64_t maxsub = first_pool;
            std::int32_t ierr = -1;
            find_compressed_subscripts(m.n, g.xadj, g.adj, maxsub, colcnt, ierr);
            ASSERT_EQ(ierr, 0);
            // The oracle's colcnt is indexed from 1 and ours from 0, hence j against j - 1.
            for (std::int32_t j = 1; j <= m.n; ++j) EXPECT_EQ(colcnt[j - 1], f.colcnt[j]) << seed << " col " << j;

            // Drops the oracle's unused slot 0, so parent holds the 1-based parent of column j at
            // index j - 1.
            vec parent(f.parent.begin() + 1, f.parent.end());
            std::int32_t ns = 0;
            // The first call only counts supernodes into ns, so that snode can be sized ns + 1 and
            // sol2snode n before the second call fills them.
            find_maximal_supernode_map(m.n, parent, colcnt, ns);
            vec snode(ns + 1), sol2snode(m.n), snode_parent(ns);
            find_maximal_supernode_map(m.n, parent, colcnt, ns, snode, sol2snode);
            find_supernodal_etree_linear(parent, ns, snode, snode_parent);
            std::int64_t nLNZ = 0, nheight = 0, nBSUB = 0;
            // The 2 matches the block argument passed at the second find_compressed_subscripts, so
            // nBSUB sizes BSUB for the same layout.
            kivra_symfac_sizes2(m.n, colcnt, ns, snode, snode_parent, 2, nLNZ, nheight, nBSUB);
            vec8 EXTLNZ(ns + 1), XBSUB(ns + 1);
            vec BSUB(nBSUB), map(m.n);
            // The partition refers to these arrays, and the second call fills EXTLNZ, XBSUB, BSUB
            // and map through it, recomputing colcnt as well.
            const subscript_partition part{ns, snode, EXTLNZ, XBSUB, BSUB, map};
            std::int64_t pool = first_pool;
            find_compressed_subscripts(m.n, g.xadj, g.adj, pool, colcnt, ierr, &part, 2);
            ASSERT_EQ(ierr, 0);
            EXPECT_EQ(map, sol2snode);
            // EXTLNZ is closed by nLNZ + 1, one past L's last entry.
            EXPECT_EQ(EXTLNZ[ns], nLNZ + 1) << seed;
            for (std::int32_t s = 1; s <= ns; ++s) {
                // snode is 1-based with a closing entry, so snode[s] (0-based index) is the first
                // column of supernode s + 1, and one less is the last column of s.
                const std::int32_t last = snode[s] - 1;
                vec expected;
                for (std::int32_t r : f.rows(last))
                    if (r > last) expected.push_back(r);
                // XBSUB holds 1-based starts, so supernode s's rows run from XBSUB[s - 1] - 1 up
                // to, but not including, XBSUB[s] - 1 in the 0-based BSUB. They must equal the
                // oracle's rows below its last column.
                EXPECT_EQ(vec(BSUB.begin() + XBSUB[s - 1] - 1, BSUB.begin() + XBSUB[s] - 1), expected)
                    << seed << " supernode " << s;
            }
        }
    }
}

TEST(CompressedSubscripts, BlockStartsWithoutPanelSize) {
    // Tridiagonal of order 3: columns 1 and 2 hold 2 entries, column 3 one.
    const auto m = banded(3, 1);
    const auto g = graph_of(m, identity_perm(3));
    vec8 colcnt(3), EXTLNZ(3), XBSUB(3);
    // snode {1, 2, 4} puts column 1 alone and columns 2 and 3 together. Only row 2 lies below
    // supernode 1, and nothing lies below column 3, so BSUB needs a single slot.
    vec snode = {1, 2, 4}, BSUB(1), map(3);
    const subscript_partition part{2, snode, EXTLNZ, XBSUB, BSUB, map};
    std::int64_t pool = 0;
    std::int32_t ierr = -1;
    find_compressed_subscripts(3, g.xadj, g.adj, pool, colcnt, ierr, &part);
    EXPECT_EQ(EXTLNZ, (vec8{1, 3, 6}));  // lptr(f) + f - 1, closed by nnz(L) + 1
    // Supernode 2 owns no rows, so its start and the closing start are both 2.
    EXPECT_EQ(XBSUB, (vec8{1, 2, 2}));
    EXPECT_EQ(BSUB, (vec{2}));
}

// parent is 1-based with 0 for a root, and snode lists supernode starts closed by n + 1.
struct map_case {
    const char* name;
    vec parent;
    vec8 colcnt;
    vec snode;
};

// Columns merge only along a parent chain whose counts drop by one. "full" has 4, 3, 2, 1 and
// gives one supernode. In "tridiagonal" only columns 3 and 4 (counts 2 and 1) merge, giving {1, 2,
// 3, 5}. With no parents, "diagonal" keeps every column apart.
TEST(SupernodeMap, PartitionsAndMapsColumns) {
    const std::vector<map_case> cases = {
        {"one column", {0}, {1}, {1, 2}},
        {"full", {2, 3, 4, 0}, {4, 3, 2, 1}, {1, 5}},
        {"tridiagonal", {2, 3, 4, 0}, {2, 2, 2, 1}, {1, 2, 3, 5}},
        {"diagonal", {0, 0, 0}, {1, 1, 1}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<std::int32_t>(c.parent.size());
        std::int32_t ns = -1;
        find_maximal_supernode_map(n, c.parent, c.colcnt, ns);
        // snode carries the closing n + 1, hence ns + 1 entries.
        ASSERT_EQ(ns + 1, static_cast<std::int32_t>(c.snode.size())) << c.name;
        vec snode(ns + 1), map(n);
        find_maximal_supernode_map(n, c.parent, c.colcnt, ns, snode, map);
        EXPECT_EQ(snode, c.snode) << c.name;
        for (std::int32_t s = 1; s <= ns; ++s)
            for (std::int32_t j = snode[s - 1]; j < snode[s]; ++j) EXPECT_EQ(map[j - 1], s) << c.name;
        vec main_snode(ns + 1);
        std::int32_t main_ns = 0;
        // The main library's find_maximal_supernode must produce the same starts.
        find_maximal_supernode(n, c.parent, c.colcnt, main_ns, main_snode);
        EXPECT_EQ(main_snode, snode) << c.name;
    }
}

// ---- The steps against kivra_symfac -------------------------------------------------

struct step_settings {
    // Panel size 256 and the largest int32 for nsplit are the values these tests treat as
    // defaults.
    std::int32_t d = 256;
    bool auto_panel = false;
    std::int32_t nsplit = 2147483647;
};

// With auto_panel set, d is ignored and no panel size is written, while nsplit is always written.
void apply_settings(const step_settings& s) {
    if (s.auto_panel) kivra_set_ipar(ipar::auto_panel, 1, std::nullopt);
    else kivra_set_ipar(ipar::panel_size, s.d, std::nullopt);
    kivra_set_ipar(ipar::nsplit, s.nsplit, std::nullopt);
}

// Everything the symbolic step leaves in the state.
struct analysed_state {
    vec perm, iperm, snode, snode_parent, sol2snode, BSUB, EXIDIAG;
    vec8 EXTLNZ, XBSUB, ipar;
    std::int64_t nLNZ = 0;
    // The defaulted comparison covers every member, so one == checks all arrays, the chosen IPAR
    // entries and nLNZ.
    bool operator==(const analysed_state&) const = default;
};
template <class T>
std::vector<T> copy_array(const solver_array<T>& a) {
    return std::vector<T>(a.span().begin(), a.span().end());
}
// nLNZ is taken from ELNZ's size, so two states compare equal only if they reserve the same
// storage for L.
analysed_state snapshot() {
    auto& st = solver_state();
    analysed_state a{copy_array(st.perm),  copy_array(st.iperm), copy_array(st.snode), copy_array(st.snode_parent), copy_array(st.sol2snode),
               copy_array(st.BSUB),  copy_array(st.EXIDIAG), copy_array(st.EXTLNZ), copy_array(st.XBSUB), {}, st.ELNZ.size()};
    // Only these IPAR entries are compared, in this order.
    for (std::int32_t k : {1, 10, 43, 44, 45, 46, 47, 54}) a.ipar.push_back(st.IPAR(k));
    return a;
}

// The table runs the defaults, a panel size of 2, panel size 1 with nsplit 3, panel size 3 with
// nsplit 2, and the automatic panel.
const std::vector<step_settings> step_table = {{256, false, 2147483647}, {2, false, 2147483647}, {1, false, 3},
                                               {3, false, 2}, {256, true, 2147483647}};

class SymbolicVariantSteps : public testing::StateTest {};

TEST_F(SymbolicVariantSteps, UncompressedEqualsTheMainStep) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const auto m = testing::random_matrix(50, 3.0, seed, seed % 2 == 0, 0.05);
        for (const auto& set : step_table) {
            // Each run resets the state and reapplies the settings, so neither side inherits
            // arrays or parameters from the other.
            reset_solver_state();
            apply_settings(set);
            ASSERT_EQ(testing::analyse(m, 1), 0);
            const analysed_state expected = snapshot();
            reset_solver_state();
            apply_settings(set);
            std::int32_t info = -1;
            // The same ordering choice 1 as the analyse call above, so only the symbolic step
            // differs.
            kivra_order(m.n, m.ia, m.ja, 1, info);
            kivra_symfac_uncompressed(m.n, m.ia, m.ja, info);
            ASSERT_EQ(info, 0);
            EXPECT_EQ(solver_state().status(), STAT_SYMFAC);
            EXPECT_TRUE(snapshot() == expected) << "seed " << seed << " d " << set.d;
        }
    }
}

// The direct step post-orders the ordering itself: the main step on the
// renumbered permutation must find the same structure.
TEST_F(SymbolicVariantSteps, DirectEqualsTheMainStepOnItsPostorder) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const auto m = testing::random_matrix(50, 3.0, seed, seed % 2 == 0, 0.05);
        for (const auto& set : step_table) {
            reset_solver_state();
            apply_settings(set);
            std::int32_t info = -1;
            // Post-ordering is switched off before ordering, leaving the direct step to renumber
            // the ordering itself.
            kivra_set_ipar(ipar::postorder, 0, std::nullopt);
            kivra_order(m.n, m.ia, m.ja, 1, info);
            kivra_symfac_direct(m.n, m.ia, m.ja, info);
            ASSERT_EQ(info, 0);
            const analysed_state direct = snapshot();
            vec check(m.n);
            // Inverting the returned perm must give the stored iperm.
            invert_permutation(m.n, direct.perm, check);
            EXPECT_EQ(check, direct.iperm);
            auto parent = testing::eliminate(m, direct.iperm).parent;
            // A post-ordered elimination tree has every parent after its child, which the oracle's
            // tree under direct.iperm must show.
            for (std::int32_t j = 1; j < m.n; ++j) EXPECT_TRUE(parent[j] == 0 || parent[j] > j);
            reset_solver_state();
            apply_settings(set);
            // Option 9 with direct.perm hands the direct step's permutation to the main analysis.
            ASSERT_EQ(testing::analyse(m, 9, direct.perm), 0);
            analysed_state expected = snapshot();
            EXPECT_TRUE(direct == expected) << "seed " << seed << " d " << set.d;
        }
    }
}

// The step is tried three ways with verbosity 3: before any ordering (info 3), with n that does
// not match the ordering (info 4), and with a column index of 7 in a matrix of order 6 (info 91).
// The first two print nothing, and the last leaves the state at STAT_ORD.
TEST_F(SymbolicVariantSteps, RefusalsAreSilent) {
    const auto m = banded(6, 2);
    for (auto step : {kivra_symfac_uncompressed, kivra_symfac_direct}) {
        reset_solver_state();
        std::int32_t info = -1;
        std::string out = tallix::testing::capture_stdout([&] { step(m.n, m.ia, m.ja, info, 3); });
        EXPECT_EQ(info, 3);
        EXPECT_EQ(out, "");
        kivra_order(m.n, m.ia, m.ja, 8, info);
        out = tallix::testing::capture_stdout([&] { step(m.n - 1, m.ia, m.ja, info, 3); });
        EXPECT_EQ(info, 4);
        EXPECT_EQ(out, "");
        auto bad = m;
        bad.ja[2] = 7;
        out = tallix::testing::capture_stdout([&] { step(bad.n, bad.ia, bad.ja, info, 3); });
        EXPECT_EQ(info, 91);
        EXPECT_EQ(solver_state().status(), STAT_ORD);
    }
}

// Verbosity 2 prints nothing, and -3 prints the statistics. ns, |L0|/|A| and max_kids lines appear
// for both steps, but only the uncompressed step prints nLNZ and find_row_indices, and neither
// prints nBSUB.
TEST_F(SymbolicVariantSteps, StatisticsInElevenColumns) {
    const auto m = banded(6, 2);
    for (auto step : {kivra_symfac_uncompressed, kivra_symfac_direct}) {
        reset_solver_state();
        std::int32_t info = -1;
        kivra_order(m.n, m.ia, m.ja, 8, info);
        const std::string quiet = tallix::testing::capture_stdout([&] { step(m.n, m.ia, m.ja, info, 2); });
        EXPECT_EQ(quiet, "");
        reset_solver_state();
        kivra_order(m.n, m.ia, m.ja, 8, info);
        const std::string out = tallix::testing::capture_stdout([&] { step(m.n, m.ia, m.ja, info, -3); });
        ASSERT_EQ(info, 0);
        EXPECT_NE(out.find("   ns       =          4\n"), std::string::npos) << out;
        EXPECT_NE(out.find("   |L0|/|A| =      1.000\n"), std::string::npos) << out;
        EXPECT_NE(out.find("   max_kids =          1          1\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("nBSUB"), std::string::npos);
        const bool uncompressed = step == kivra_symfac_uncompressed;
        EXPECT_EQ(out.find("   nLNZ     =         18\n") != std::string::npos, uncompressed) << out;
        EXPECT_EQ(out.find("   * find_row_indices\n") != std::string::npos, uncompressed) << out;
    }
}

TEST_F(SymbolicVariantSteps, InitCopyResetsLikeInit) {
    const auto m = banded(5, 1);
    ASSERT_EQ(testing::analyse(m, 1), 0);
    // Called after a full analysis, so the reset has arrays and parameters to undo: status returns
    // to STAT_INIT, ELNZ and perm are released, and the panel size goes back to 256.
    kivra_init_copy();
    const auto& st = solver_state();
    EXPECT_EQ(st.status(), STAT_INIT);
    EXPECT_FALSE(st.ELNZ.present());
    EXPECT_FALSE(st.perm.present());
    EXPECT_EQ(st.IPAR(ipar::panel_size), 256);
}

}  // namespace
}  // namespace tallix::kivrapak
