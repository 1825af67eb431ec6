// Multiple minimum degree and quotient minimum degree: permutations and
// subscript bounds worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "order_fixtures.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;
using vec = std::vector<std::int32_t>;

// The result of one ordering run; bound starts at -1, so a run that never writes it is visible in
// a comparison.
struct ordered {
    vec perm, iperm;
    std::int64_t bound = -1;
};

// GENMMD takes iperm before perm, the reverse of the other entries, and writes the subscript bound
// through r.bound. The delta and tag limit pass straight through.
ordered run_genmmd(const pattern& p, std::int32_t delta, std::int32_t max_tag) {
    auto g = testing::ordering_graph(p);
    const std::size_t n = static_cast<std::size_t>(p.n);
    ordered r{vec(n), vec(n)};
    vec deg_head(n), sn_size(n), elem_link(n), mark(n);
    EXPECT_EQ(GENMMD(p.n, g.ptr, g.adj, r.iperm, r.perm, delta, deg_head, sn_size, elem_link, mark, max_tag, r.bound),
              0);
    EXPECT_TRUE(testing::is_permutation_pair(p.n, r.perm, r.iperm));
    return r;
}

// qmd_ordering takes perm before iperm and needs six work arrays of length n; the bound comes back
// through r.bound as in run_genmmd.
ordered run_qmd(const pattern& p) {
    auto g = testing::ordering_graph(p);
    const std::size_t n = static_cast<std::size_t>(p.n);
    ordered r{vec(n), vec(n)};
    vec degree(n), mark(n), reach(n), nbr(n), sn_size(n), sn_link(n);
    EXPECT_EQ(qmd_ordering(p.n, g.ptr, g.adj, r.perm, r.iperm, degree, mark, reach, nbr, sn_size, sn_link, r.bound),
              0);
    EXPECT_TRUE(testing::is_permutation_pair(p.n, r.perm, r.iperm));
    return r;
}

struct mmd_exact_case {
    const char* name;
    pattern p;
    vec perm;
    std::int64_t bound;
};

TEST(Mmd, ExactPermutationsAndSubscriptBounds) {
    // MMD reverses the diagonal, where AMD and QMD keep it in increasing order. The bound is 0
    // without edges, 2 for the path of 3, 3 for the complete graph of 4 and 4 for the star.
    const std::vector<mmd_exact_case> cases = {
        {"diagonal: list 1 from its head", testing::from_edges(4, {}), {4, 3, 2, 1}, 0},
        {"complete graph: the last node absorbs the rest", testing::complete_graph(4), {4, 1, 2, 3}, 3},
        {"star of 5, centre 1", testing::star_graph(5, 1), {5, 4, 3, 2, 1}, 4},
        {"path of 3", testing::path_graph(3), {3, 1, 2}, 2},
    };
    for (const auto& c : cases) {
        // Both tag limits lie far above any degree in these graphs, so each case must give the
        // same perm and bound under either.
        for (std::int32_t max_tag : {2147483647, 9999999}) {
            const ordered r = run_genmmd(c.p, 0, max_tag);
            EXPECT_EQ(r.perm, c.perm) << c.name;
            EXPECT_EQ(r.bound, c.bound) << c.name;
        }
    }
}

// Small tag limits only reset the marks more often; a negative delta
// updates after every elimination.
TEST(Mmd, TagLimitAndToleranceKeepValidOrders) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        // 120 vertices with about 4 to 9 neighbours as the seed runs 1 to 6.
        const pattern p = testing::random_graph(120, 3.0 + seed, seed);
        const ordered wide = run_genmmd(p, 0, 2147483647);
        EXPECT_EQ(run_genmmd(p, 0, 500).perm, wide.perm) << seed;
        // Deltas -1 and 3 are only checked for status and a valid permutation pair inside
        // run_genmmd; their orders are not compared.
        run_genmmd(p, -1, 2147483647);
        run_genmmd(p, 3, 2147483647);
    }
}

// Inverse relationship pattern of a pedigree of 200 animals, 10 of them
// founders, each other animal with two parents among the 60 born before it:
// its eliminations reach degrees far above the tag limits below.
pattern small_pedigree() {
    constexpr std::int32_t animals = 200, founders = 10, window = 60;
    std::mt19937 gen(5);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::int32_t a = founders + 1; a <= animals; ++a) {
        // Parents come from the 60 animals just before a, or from 1 onward for the first ones;
        // founders 1 to 10 get none.
        std::uniform_int_distribution<std::int32_t> parent(std::max(1, a - window), a - 1);
        const std::int32_t sire = parent(gen), dam = parent(gen);
        pairs.insert(pairs.end(), {{sire, a}, {dam, a}});
        if (sire != dam) pairs.emplace_back(sire, dam);
    }
    return testing::from_edges(animals, pairs);
}

// A tag limit below the degrees only restarts the marks more often, inside
// the degree update as well: the order is the one of the largest limit.
TEST(Mmd, TagLimitsBelowTheDegreesGiveTheSameOrder) {
    const pattern p = small_pedigree();
    for (std::int32_t delta : {0, -1, 2}) {
        const ordered wide = run_genmmd(p, delta, 2147483647);
        // Limits 2 to 150 all force mark resets. Both perm and bound must match the widest limit
        // for each delta.
        for (std::int32_t max_tag : {2, 3, 7, 40, 150}) {
            const ordered r = run_genmmd(p, delta, max_tag);
            EXPECT_EQ(r.perm, wide.perm) << "delta " << delta << ", limit " << max_tag;
            EXPECT_EQ(r.bound, wide.bound) << "delta " << delta << ", limit " << max_tag;
        }
    }
}

TEST(Mmd, EntryReturnsThePairAndTheCount) {
    const pattern p = testing::star_graph(5, 1);
    auto g = testing::ordering_graph(p);
    vec perm(5), iperm(5);
    std::int64_t count = 0;
    // The entry fills perm and iperm in their usual order and the count through a pointer.
    EXPECT_EQ(mmd_order(5, g.ptr, g.adj, perm, iperm, 0, &count), 0);
    // Reversal is its own inverse: perm[0] is 5 and iperm[4] is 1, so both arrays read 5,4,3,2,1.
    // The count equals GENMMD's bound of 4 for the same star.
    EXPECT_EQ(perm, (vec{5, 4, 3, 2, 1}));
    EXPECT_EQ(iperm, (vec{5, 4, 3, 2, 1}));
    EXPECT_EQ(count, 4);
}

TEST(Mmd, EmptyOrderTouchesNothing) {
    std::int64_t bound = 77;
    // n is zero with a pointer array of just {1} and empty spans everywhere else.
    EXPECT_EQ(GENMMD(0, vec{1}, {}, {}, {}, 0, {}, {}, {}, {}, 2147483647, bound), 0);
    // The bound keeps its 77, so with no vertices nothing is written through it.
    EXPECT_EQ(bound, 77);
}

TEST(Qmd, ExactPermutationsAndSubscriptBounds) {
    // QMD orders differently from MMD. On the star the leaves 2, 3 and 4 go first, then the
    // centre, then leaf 5. The bounds for the path and the star match MMD's.
    const std::vector<mmd_exact_case> cases = {
        {"no edges: increasing order", testing::from_edges(4, {}), {1, 2, 3, 4}, 0},
        {"path of 3", testing::path_graph(3), {1, 2, 3}, 2},
        {"star of 5, centre 1", testing::star_graph(5, 1), {2, 3, 4, 1, 5}, 4},
    };
    for (const auto& c : cases) {
        const ordered r = run_qmd(c.p);
        EXPECT_EQ(r.perm, c.perm) << c.name;
        EXPECT_EQ(r.bound, c.bound) << c.name;
    }
}

}  // namespace
}  // namespace tallix::kivrapak
