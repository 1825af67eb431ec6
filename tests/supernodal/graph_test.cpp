// Structure checks, graph sizing and the graph builders.
#include <gtest/gtest.h>

#include "order_fixtures.h"
#include "support/testing.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;

// A pattern as 1-based row starts ia and column indices ja, with the code both checkers must
// return.
struct check_case {
    const char* name;
    std::int32_t n;
    std::vector<std::int32_t> ia, ja;
    std::int32_t ierr;
};

// Negative codes name a row-start position (ia(2) = 0 gives -2), positive codes the ja position of
// a column outside 1..n (position 5 gives 5); as the twelfth case shows, a start below 1 at
// position 3 is reported even though position 2 already lies beyond the end.
TEST(CheckIaJa, CodesForBothRowPointerWidths) {
    const std::vector<check_case> cases = {
        {"valid", 3, {1, 3, 4, 5}, {1, 2, 2, 3}, 0},
        {"first pointer not 1", 3, {2, 3, 4, 5}, {1, 2, 2, 3}, -1},
        {"zero first pointer", 3, {0, 3, 4, 5}, {1, 2, 2, 3}, -1},
        {"pointer below 1", 3, {1, 0, 4, 5}, {1, 2, 2, 3}, -2},
        {"third pointer below 1", 3, {1, 3, 0, 5}, {1, 2, 2, 3, 3}, -3},
        {"column above n", 3, {1, 3, 4, 5}, {1, 2, 4, 3}, 3},
        {"column 0", 3, {1, 3, 4, 5}, {0, 2, 2, 3}, 1},
        {"column 0 at position 5", 4, {1, 3, 4, 6, 7}, {1, 2, 2, 3, 0, 4}, 5},
        {"decreasing pointers", 3, {1, 3, 2, 4}, {1, 2, 3}, -3},
        {"row start beyond the end", 3, {1, 5, 4, 4}, {1, 2, 3}, -2},
        {"last row start beyond the end", 3, {1, 2, 5, 4}, {1, 2, 3}, -3},
        {"a start below 1 keeps its code after one beyond the end", 3, {1, 7, 0, 6}, {1, 2, 3, 1, 2}, -3},
        {"last start below 1", 3, {1, 2, 2, 0}, {1}, -4},
        {"empty order", 0, {1}, {}, 0},
    };
    for (const auto& c : cases) {
        // A 64-bit copy of ia runs the same case through the 64-bit checker, which must agree
        // exactly.
        const std::vector<std::int64_t> ia8(c.ia.begin(), c.ia.end());
        const std::int32_t ierr4 = check_ia_ja(c.n, c.ia, c.ja), ierr8 = check_ia_ja8(c.n, ia8, c.ja);
        EXPECT_EQ(ierr4, c.ierr) << c.name;
        EXPECT_EQ(ierr8, c.ierr) << c.name;
    }
}

TEST(GraphSize, TheFormerEntryStops) {
    // The former entry must stop with this exact two-line message instead of returning a size.
    EXPECT_EQ(tallix::testing::expect_stop([] { get_size_for_graph(3, 4); }),
              "This function (get_size_for_graph) is obsolete.\n"
              "You have to use new function [get_size_for_graph_robust(n,ia,ja) ].\n");
}

TEST(GraphSize, CountsOffDiagonalEntriesTwice) {
    const pattern full_upper = testing::complete_graph(5);
    // Five vertices fully connected hold 10 off-diagonal pairs, each counted once per end, giving
    // 20.
    EXPECT_EQ(get_size_for_graph_robust(5, full_upper.ia, full_upper.ja), 20);
    // Every stored entry here is diagonal, including the repeat in row 1, so the count is 0.
    const std::vector<std::int32_t> ia = {1, 3, 4, 5}, ja = {1, 1, 2, 3};  // diagonal of row 1 twice
    EXPECT_EQ(get_size_for_graph_robust(3, ia, ja), 0);
    const std::vector<std::int64_t> ia8(ia.begin(), ia.end());
    EXPECT_EQ(get_size_for_graph_robust8(3, ia8, ja), 0);
    // An empty order with the single start 1 counts nothing.
    EXPECT_EQ(get_size_for_graph_robust(0, std::vector<std::int32_t>{1}, {}), 0);
}

// Lists in scan order: rows r < v storing v, then v's own columns in
// stored order.
TEST(OrderingGraph, ListsInScanOrderForEveryWidth) {
    // Row 1: 3, 2; row 2: 4; row 3: 4.
    const std::vector<std::int32_t> ia = {1, 4, 6, 8, 9}, ja = {1, 3, 2, 2, 4, 3, 4, 4};
    // Vertex 1 lists 3 and 2 from its own row; vertex 2 lists 1 (row 1 stores 2) then 4; vertex 3
    // lists 1 then 4; vertex 4 lists 2 and 3 from the rows that store it.
    const std::vector<std::int32_t> ptr_expected = {1, 3, 5, 7, 9};
    const std::vector<std::int32_t> adj_expected = {3, 2, 1, 4, 1, 4, 2, 3};

    std::vector<std::int32_t> ptr4(5), adj4(8);
    build_ordering_graph(4, ia, ja, ptr4, adj4);
    EXPECT_EQ(ptr4, ptr_expected);
    EXPECT_EQ(adj4, adj_expected);

    // This variant reads 32-bit row starts but writes 64-bit pointers.
    std::vector<std::int64_t> ptr48(5);
    std::vector<std::int32_t> adj48(8);
    build_ordering_graph8(4, ia, ja, ptr48, adj48);
    EXPECT_EQ(std::vector<std::int32_t>(ptr48.begin(), ptr48.end()), ptr_expected);
    EXPECT_EQ(adj48, adj_expected);

    const std::vector<std::int64_t> ia8(ia.begin(), ia.end());
    std::vector<std::int64_t> ptr8(5);
    std::vector<std::int32_t> adj8(8);
    // The 64-bit builder also returns a status, which must be 0 here.
    const std::int32_t stat = build_adjacency_graph8(4, ia8, ja, ptr8, adj8);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(std::vector<std::int32_t>(ptr8.begin(), ptr8.end()), ptr_expected);
    EXPECT_EQ(adj8, adj_expected);
}

// A pair stored twice or in both triangles gives the graph of the pair
// stored once; the freed tail of adj is cleared.
TEST(OrderingGraph, RepeatedPairsGiveTheGraphOfThePairStoredOnce) {
    // The second pattern mirrors each off-diagonal entry into the row of its column and repeats
    // one entry of row 1, so every pair is stored more than once.
    const pattern once = testing::random_graph(30, 4.0, 11);
    // Both triangles: every row holds its lower entries too, and row 1
    // stores its first entry again.
    std::vector<std::vector<std::int32_t>> rows(30);
    for (std::int32_t i = 1; i <= 30; ++i)
        for (std::int32_t k = once.ia[i - 1]; k < once.ia[i]; ++k) {
            rows[i - 1].push_back(once.ja[k - 1]);
            if (once.ja[k - 1] != i) rows[once.ja[k - 1] - 1].push_back(i);
        }
    // Appends a copy of row 1's second entry, giving row 1 a repeated column.
    rows[0].push_back(rows[0][1]);
    pattern twice;
    twice.n = 30;
    for (const auto& r : rows) {
        twice.ja.insert(twice.ja.end(), r.begin(), r.end());
        twice.ia.push_back(static_cast<std::int32_t>(twice.ja.size()) + 1);
    }
    const auto g1 = testing::ordering_graph(once);
    const auto g2 = testing::ordering_graph(twice);
    EXPECT_EQ(g2.ptr, g1.ptr);
    // adj of the repeated pattern is longer; only its leading part must match, and the tail left
    // by dropped repeats must be zero.
    ASSERT_GT(g2.adj.size(), g1.adj.size());
    EXPECT_EQ(std::vector<std::int32_t>(g2.adj.begin(), g2.adj.begin() + g1.adj.size()), g1.adj);
    for (std::size_t p = g1.adj.size(); p < g2.adj.size(); ++p) EXPECT_EQ(g2.adj[p], 0);
}

TEST(OrderingGraph, SkipsDiagonalAndColumnsOutsideTheOrder) {
    // Row 1 holds its diagonal, a column 0 and column 2; row 2 holds column 7 beyond n = 3; row 3
    // holds only its diagonal; so the pair 1-2 is the only edge kept.
    const std::vector<std::int32_t> ia = {1, 4, 5, 6}, ja = {1, 0, 2, 7, 3};
    std::vector<std::int32_t> ptr(4), adj(6, 9);
    build_ordering_graph(3, ia, ja, ptr, adj);
    EXPECT_EQ(ptr, (std::vector<std::int32_t>{1, 2, 3, 3}));
    // The 9s placed beforehand show the unused tail of adj is overwritten with 0.
    EXPECT_EQ(adj, (std::vector<std::int32_t>{2, 1, 0, 0, 0, 0}));
}

TEST(OrderingGraph, EmptyOrderSetsOnlyTheFirstPointer) {
    std::vector<std::int32_t> ptr = {5};
    // With no vertices the builder writes ptr[0] = 1, replacing the 5, and nothing else.
    build_ordering_graph(0, std::vector<std::int32_t>{1}, {}, ptr, {});
    EXPECT_EQ(ptr[0], 1);
}

TEST(PermutedGraph, NewNumbersSmallerEndFirstForEveryWidth) {
    // Path 1-2-3 renumbered by iperm (3, 1, 2).
    const pattern p = testing::path_graph(3);
    // iperm renumbers old 1, 2, 3 as 3, 1, 2, so edge 1-2 becomes 3-1 and edge 2-3 becomes 1-2;
    // new vertex 1 therefore lists 3 then 2, and vertices 2 and 3 each list 1.
    const std::vector<std::int32_t> iperm = {3, 1, 2};
    const std::vector<std::int32_t> ptr_expected = {1, 3, 4, 5};
    const std::vector<std::int32_t> adj_expected = {3, 2, 1, 1};
    const std::vector<std::int64_t> ia8(p.ia.begin(), p.ia.end());

    std::vector<std::int32_t> ptr(4), adj(4);
    build_permuted_graph(3, p.ia, p.ja, iperm, ptr, adj);
    EXPECT_EQ(ptr, ptr_expected);
    EXPECT_EQ(adj, adj_expected);
    // Width suffixes: 84 reads 64-bit ia into 32-bit ptr, 48 reads 32-bit ia into 64-bit ptr, 8
    // uses 64 bits for both; all four must give the same graph.
    build_permuted_graph84(3, ia8, p.ja, iperm, ptr, adj);
    EXPECT_EQ(ptr, ptr_expected);
    EXPECT_EQ(adj, adj_expected);

    std::vector<std::int64_t> ptr8(4);
    build_permuted_graph48(3, p.ia, p.ja, iperm, ptr8, adj);
    EXPECT_EQ(std::vector<std::int32_t>(ptr8.begin(), ptr8.end()), ptr_expected);
    EXPECT_EQ(adj, adj_expected);
    build_permuted_graph8(3, ia8, p.ja, iperm, ptr8, adj);
    EXPECT_EQ(std::vector<std::int32_t>(ptr8.begin(), ptr8.end()), ptr_expected);
    EXPECT_EQ(adj, adj_expected);
}

}  // namespace
}  // namespace tallix::kivrapak
