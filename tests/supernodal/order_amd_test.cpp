// Approximate minimum degree: permutations worked by hand, width twins,
// workspace compression.
#include <gtest/gtest.h>

#include "order_fixtures.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;
using perm_t = std::vector<std::int32_t>;

// Builds the 4-byte ordering graph and runs the AMD entry on it. It records a non-zero status or a
// bad permutation pair without stopping, so callers still compare the returned perm. It copies
// iperm out only when a pointer is given.
perm_t amd4(const pattern& p, perm_t* iperm_out = nullptr) {
    auto g = testing::ordering_graph(p);
    perm_t perm(p.n), iperm(p.n);
    EXPECT_EQ(amd_order(p.n, g.ptr, g.adj, perm, iperm), 0);
    EXPECT_TRUE(testing::is_permutation_pair(p.n, perm, iperm));
    if (iperm_out) *iperm_out = iperm;
    return perm;
}

// The same run with 8-byte pointers; the adjacency stays 4-byte, as graph64 holds it, so only the
// pointer width differs from amd4.
perm_t amd8(const pattern& p) {
    auto g = testing::ordering_graph8(p);
    perm_t perm(p.n), iperm(p.n);
    EXPECT_EQ(amd_order8(p.n, g.ptr, g.adj, perm, iperm), 0);
    EXPECT_TRUE(testing::is_permutation_pair(p.n, perm, iperm));
    return perm;
}

// One named pattern and the perm expected for it, with perm[k-1] the vertex placed k-th, as
// is_permutation_pair checks against iperm.
struct exact_case {
    const char* name;
    pattern p;
    perm_t perm;
};

// Worked by hand from the elimination rules: lowest degree first, the most
// recently listed vertex among equals, mass elimination and supervariables
// numbered before their element's pivot.
TEST(Amd, ExactPermutationsOnSmallGraphs) {
    // A graph with no edges keeps the identity, and the complete graph of 4 does too. Isolated
    // vertices 1, 3 and 5 come before the joined pair 2-4.
    const std::vector<exact_case> cases = {
        {"path of 5", testing::path_graph(5), {5, 4, 3, 1, 2}},
        {"star of 5, centre 1", testing::star_graph(5, 1), {5, 4, 3, 2, 1}},
        {"2 by 2 grid", testing::grid_graph(2, 2), {4, 1, 2, 3}},
        {"complete graph of 4", testing::complete_graph(4), {1, 2, 3, 4}},
        {"diagonal of 4", testing::from_edges(4, {}), {1, 2, 3, 4}},
        {"isolated vertices first", testing::from_edges(5, {{2, 4}}), {1, 3, 5, 2, 4}},
    };
    for (const auto& c : cases) {
        // Both widths must reproduce the hand-worked order, so the two kernels also agree with
        // each other on these cases.
        EXPECT_EQ(amd4(c.p), c.perm) << c.name;
        EXPECT_EQ(amd8(c.p), c.perm) << c.name;
    }
}

TEST(Amd, BothWidthsGiveIdenticalPermutations) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        // Seeds 1 to 12 give 237 to 644 vertices, about 3 to 7 neighbours each, and 0 to 2 dense
        // rows.
        const pattern p = testing::random_graph(200 + 37 * seed, 3.0 + seed % 5, seed, seed % 3);
        EXPECT_EQ(amd4(p), amd8(p)) << "seed " << seed;
    }
    // A 17 by 13 grid has 221 vertices, a structured case beside the random ones.
    const pattern grid = testing::grid_graph(17, 13);
    EXPECT_EQ(amd4(grid), amd8(grid));
}

// A workspace just large enough for the lists forces compressions; the
// permutation stays that of the roomy workspace.
TEST(Amd, SmallWorkspaceCompressesWithoutChangingTheOrder) {
    const pattern p = testing::random_graph(300, 6.0, 5);
    const perm_t expected = amd4(p);
    const std::int32_t n = p.n;
    // Only n spare words beyond the lists: kernel_input sets iwlen to pfree-1+n, and gives n list
    // heads.
    testing::kernel_input<std::int32_t> k(p, n, static_cast<std::size_t>(n));
    auto w = k.workspace();
    // The count starts at -1, so a positive value after the call can only come from the kernel.
    w.n_compress = -1;
    ASSERT_EQ(amd_kernel(n, w, k.deg_head), 0);
    EXPECT_GT(w.n_compress, 0);
    // The kernel leaves the order in prev_link, which order() reads back.
    EXPECT_EQ(k.order(), expected);
    EXPECT_GT(w.pfree, w.iwlen);  // the peak use a roomy workspace would have needed
}

TEST(Amd, EmptyOrderReturnsPfreeOneLess) {
    ordering_workspace<std::int64_t> w{.iwlen = 1, .pfree = 1, .n_compress = 5};
    EXPECT_EQ(amd_kernel8(0, w, {}), 0);
    // With n zero the kernel still writes pfree one below its start of 1, and resets the
    // compression count from 5 to 0.
    EXPECT_EQ(w.pfree, 0);
    EXPECT_EQ(w.n_compress, 0);
}

TEST(Amd, WorkspaceShorterThanTheListsIsRefused) {
    const pattern p = testing::path_graph(4);
    auto g = testing::ordering_graph(p);
    std::vector<std::int32_t> ws(g.adj.begin(), g.adj.end()), arrays(4 * 8);
    std::span<std::int32_t> a(arrays);
    std::vector<std::int32_t> node_len = {1, 2, 2, 1};
    // The lists fill ptr[4]-1 words from position 1, so an iwlen of ptr[4]-2 leaves one word too
    // few.
    ordering_workspace<std::int32_t> w{.iwlen = g.ptr[4] - 2, .pfree = g.ptr[4]};
    w.node_ptr = g.ptr;
    w.node_len = node_len;
    w.ws = ws;
    // The arrays are disjoint four-word slices of one buffer, with words 16 to 19 passed as the
    // list heads.
    w.sv_size = a.subspan(0, 4);
    w.elem_len = a.subspan(4, 4);
    w.prev_link = a.subspan(8, 4);
    w.degree = a.subspan(12, 4);
    w.next_link = a.subspan(20, 4);
    w.mark = a.subspan(24, 4);
    EXPECT_EQ(amd_kernel(4, w, a.subspan(16, 4)), info_order_overflow);
}

}  // namespace
}  // namespace tallix::kivrapak
