// Multiple minimum degree and quotient minimum degree: permutations and
// subscript bounds worked by hand.
#include <gtest/gtest.h>

#include "order_fixtures.h"
#include "supernodal/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;
using vec = std::vector<std::int32_t>;

struct ordered {
    vec perm, iperm;
    std::int64_t bound = -1;
};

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

struct exact_case {
    const char* name;
    pattern p;
    vec perm;
    std::int64_t bound;
};

TEST(Mmd, ExactPermutationsAndSubscriptBounds) {
    const std::vector<exact_case> cases = {
        {"diagonal: list 1 from its head", testing::from_edges(4, {}), {4, 3, 2, 1}, 0},
        {"complete graph: the last node absorbs the rest", testing::complete_graph(4), {4, 1, 2, 3}, 3},
        {"star of 5, centre 1", testing::star_graph(5, 1), {5, 4, 3, 2, 1}, 4},
        {"path of 3", testing::path_graph(3), {3, 1, 2}, 2},
    };
    for (const auto& c : cases) {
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
        const pattern p = testing::random_graph(120, 3.0 + seed, seed);
        const ordered wide = run_genmmd(p, 0, 2147483647);
        EXPECT_EQ(run_genmmd(p, 0, 500).perm, wide.perm) << seed;
        run_genmmd(p, -1, 2147483647);
        run_genmmd(p, 3, 2147483647);
    }
}

TEST(Mmd, EntryReturnsThePairAndTheCount) {
    const pattern p = testing::star_graph(5, 1);
    auto g = testing::ordering_graph(p);
    vec perm(5), iperm(5);
    std::int64_t count = 0;
    EXPECT_EQ(mmd_order(5, g.ptr, g.adj, perm, iperm, 0, &count), 0);
    EXPECT_EQ(perm, (vec{5, 4, 3, 2, 1}));
    EXPECT_EQ(iperm, (vec{5, 4, 3, 2, 1}));
    EXPECT_EQ(count, 4);
}

TEST(Mmd, EmptyOrderTouchesNothing) {
    std::int64_t bound = 77;
    EXPECT_EQ(GENMMD(0, vec{1}, {}, {}, {}, 0, {}, {}, {}, {}, 2147483647, bound), 0);
    EXPECT_EQ(bound, 77);
}

TEST(Qmd, ExactPermutationsAndSubscriptBounds) {
    const std::vector<exact_case> cases = {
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
