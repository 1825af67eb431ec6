// Elimination tree and postorder against their definitions, renumbering,
// inversion of permutations and elapsed time on the counting clock.
#include <gtest/gtest.h>

#include "order_fixtures.h"
#include "platform/clocks.h"
#include "supernodal/steps.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;
using vec = std::vector<std::int32_t>;

// parent(j) = the first row below j in column j of the factor, from a dense
// symbolic elimination.
vec tree_by_definition(const pattern& p) {
    const std::int32_t n = p.n;
    // Dense table indexed from 1, so pattern numbers need no shift; each stored entry is mirrored,
    // so the pattern may hold either triangle.
    std::vector<std::vector<bool>> nz(n + 1, std::vector<bool>(n + 1, false));
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = p.ia[i - 1]; k < p.ia[i]; ++k) nz[i][p.ja[k - 1]] = nz[p.ja[k - 1]][i] = true;
    vec parent(n, 0);
    // Eliminating k joins every pair of its neighbours above k (the fill). The first such i met in
    // ascending order is the nearest one, and it becomes k's parent; roots keep 0.
    for (std::int32_t k = 1; k <= n; ++k) {
        for (std::int32_t i = k + 1; i <= n; ++i) {
            if (!nz[i][k]) continue;
            if (parent[k - 1] == 0) parent[k - 1] = i;
            for (std::int32_t j = k + 1; j <= n; ++j)
                if (nz[j][k]) nz[i][j] = nz[j][i] = true;
        }
    }
    return parent;
}

TEST(EliminationTree, MatchesTheDefinitionForBothPointerWidths) {
    std::vector<pattern> cases = {testing::path_graph(7), testing::star_graph(6, 6), testing::grid_graph(5, 4),
                                  testing::from_edges(5, {})};
    // Eight random graphs of 40 vertices, seeds 1 to 8, add to the regular shapes above.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) cases.push_back(testing::random_graph(40, 2.5, seed));
    for (const auto& p : cases) {
        const auto g4 = testing::ordering_graph(p);
        const auto g8 = testing::ordering_graph8(p);
        // Filled with -1 so any entry the routine leaves unwritten shows up as a mismatch.
        vec parent4(p.n, -1), parent8(p.n, -1);
        elimination_tree(p.n, g4.ptr, g4.adj, parent4);
        elimination_tree8(p.n, g8.ptr, g8.adj, parent8);
        EXPECT_EQ(parent4, tree_by_definition(p)) << "n=" << p.n;
        // The 64-bit pointer variant is checked against the 32-bit result rather than a second
        // oracle.
        EXPECT_EQ(parent8, parent4);
    }
}

TEST(Postorder, ChildrenAndRootsAscendingChildrenFirst) {
    struct tree_case {
        const char* name;
        vec parent, post;
    };
    const std::vector<tree_case> cases = {
        {"path", {2, 3, 4, 0}, {1, 2, 3, 4}},
        {"star on the last vertex", {5, 5, 5, 5, 0}, {1, 2, 3, 4, 5}},
        {"forest of n roots", {0, 0, 0}, {1, 2, 3}},
        // 5 has children 2 and 1 (1 first), 3 has child 4; roots 3 and 5.
        {"two trees", {5, 5, 0, 3, 0}, {4, 3, 1, 2, 5}},
    };
    for (const auto& c : cases) {
        vec post(c.parent.size(), -1);
        // post[k] is the vertex placed k-th; in the two trees, root 3's subtree (4, 3) comes
        // before root 5's (1, 2, 5).
        postorder_tree(static_cast<std::int32_t>(c.parent.size()), c.parent, post);
        EXPECT_EQ(post, c.post) << c.name;
    }
}

// After renumbering, every subtree is contiguous and children precede
// their parent; the permutation follows the postorder.
TEST(ApplyPostorder, RenumbersTreePermutationAndInverse) {
    vec parent = {5, 5, 0, 3, 0}, post(5), perm = {1, 2, 3, 4, 5}, iperm(5);
    postorder_tree(5, parent, post);
    // Starting from the identity, perm becomes the postorder itself and iperm its inverse (old 1
    // is new 3). parent is rewritten in new numbers: new 1 (old 4) had parent old 3, now new 2.
    // post ends as the identity.
    apply_postorder(5, parent, post, perm, iperm);
    EXPECT_EQ(perm, (vec{4, 3, 1, 2, 5}));
    EXPECT_EQ(iperm, (vec{3, 4, 2, 1, 5}));
    EXPECT_EQ(parent, (vec{2, 0, 5, 5, 0}));
    EXPECT_EQ(post, (vec{1, 2, 3, 4, 5}));
}

TEST(ApplyPostorder, PathTreeLeavesThePermutationUnchanged) {
    vec parent = {2, 3, 4, 0}, post(4), perm = {3, 1, 4, 2}, iperm(4);
    postorder_tree(4, parent, post);
    // The path is already in postorder, so perm is kept, and iperm is set to the inverse of
    // {3,1,4,2}.
    apply_postorder(4, parent, post, perm, iperm);
    EXPECT_EQ(perm, (vec{3, 1, 4, 2}));
    EXPECT_EQ(iperm, (vec{2, 4, 1, 3}));
}

TEST(InvertPermutation, SkipsEntriesOutsideTheRange) {
    vec iperm(4, 0);
    invert_permutation(4, vec{2, 4, 1, 3}, iperm);
    EXPECT_EQ(iperm, (vec{3, 1, 4, 2}));
    std::vector<std::int32_t> guarded = {-7, 0, 0, 0, 0, -7};  // fences around 4 entries
    // Only the entry 2, at position 1, lies in 1..4, so only slot 2 gets 1. The entries 9, 0 and
    // -3 are skipped, and the -7 fences show nothing is written outside the span.
    invert_permutation(4, vec{2, 9, 0, -3}, std::span<std::int32_t>(guarded).subspan(1, 4));
    EXPECT_EQ(guarded, (vec{-7, 0, 1, 0, 0, -7}));
}

TEST(ElapsedTime, CountsAcrossOneWrapIn64Bits) {
    // 20000 counts give 2.0 seconds.
    EXPECT_DOUBLE_EQ(kivra_elapsed_time(100, 20100), 2.0);
    // An end below the start is read as one wrap: the counts up to the clock's maximum are added
    // to the end before dividing by the rate.
    EXPECT_DOUBLE_EQ(kivra_elapsed_time(100, 50),
                     (50.0 + static_cast<double>(count_clock_max) - 100.0) / count_clock_rate);
    // The same rule with a start near the largest 32-bit signed value, which the expectation
    // writes out as a literal together with the rate.
    EXPECT_DOUBLE_EQ(kivra_elapsed_time(2147483000, 600), (600.0 + 2147483647.0 - 2147483000.0) / 10000.0);
}

}  // namespace
}  // namespace tallix::kivrapak
