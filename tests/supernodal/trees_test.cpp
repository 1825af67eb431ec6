// Trees: DOT files of a forest and of the supernodal elimination tree,
// children lists, both level rules with the grouped walk's lines, the
// statistics report and its unit-120 lines, and a chain as deep as it is long.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver_fixtures.h"
#include "platform/format.h"
#include "platform/units.h"
#include "support/testing.h"
#include "supernodal/utils/trees.h"

namespace tallix::kivrapak {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using vec = std::vector<std::int32_t>;

class Trees : public testing::StateTest {
protected:
    tallix::testing::scoped_work_dir dir;
};

TEST_F(Trees, DotFilesOfAForestAndOfTheSolversTree) {
    // Parent 0 marks a root. Nodes 1 and 2 hang below node 3, so the file gets exactly two
    // child->parent lines, each number right-justified in ten columns, and the root adds no line.
    write_tree_dot("forest.dot", 3, vec{3, 3, 0});
    EXPECT_EQ(read_text_file("forest.dot"),
              "digraph tree {\n  graph [rankdir = BT]\n         1->         3;\n         2->         3;\n}\n");
    // A lone root gives only the header line and the closing brace.
    write_tree_dot("root.dot", 1, vec{0});
    EXPECT_EQ(read_text_file("root.dot"), "digraph tree {\n  graph [rankdir = BT]\n}\n");

    kivra_write_etree_dot("never.dot");  // the solver was never initialised
    EXPECT_FALSE(std::filesystem::exists("never.dot"));
    // Factorising a band matrix of order 10 gives the solver a supernodal tree to write.
    ASSERT_EQ(testing::factorise_matrix(testing::band_matrix(10), 1), 0);
    kivra_write_etree_dot("etree.dot");
    const kivra_module_state& st = solver_state();
    std::string expected = "digraph tree {\n  graph [rankdir = BT]\n";
    // The expected text is rebuilt from the solver's own supernode parents. Supernodes are
    // numbered from 1, an edge appears only where the parent is positive, and format_text applies
    // the same I10 layout as the forest file.
    for (std::int64_t s = 1; s <= st.snode_parent.size(); ++s)
        if (st.snode_parent[s - 1] > 0)
            expected += format_text("(I10,A,I10,A)", {s, "->", st.snode_parent[s - 1], ";"}) + "\n";
    EXPECT_EQ(read_text_file("etree.dot"), expected + "}\n");
}

TEST_F(Trees, NoFreeUnitNoFile) {
    open_spec spec;
    // Units 10 through 1000 are all held open first, so write_tree_dot finds no free unit; the
    // only outcome checked is that forest.dot never appears.
    for (std::int32_t unit = 10; unit <= 1000; ++unit) {
        spec.file = "held." + std::to_string(unit);
        ASSERT_EQ(open_unit(unit, spec), 0);
    }
    write_tree_dot("forest.dot", 3, vec{3, 3, 0});
    for (std::int32_t unit = 10; unit <= 1000; ++unit) close_unit(unit, false);
    EXPECT_FALSE(std::filesystem::exists("forest.dot"));
}

// Outputs of build_tree_levels for one parent array, together with whatever it printed to stdout.
struct forest_levels {
    vec nkids, xkids, kids, level;
    std::int32_t nroots = -1, maxlevel = -1;
    std::string printed;
};

forest_levels levels_of(const vec& parent, std::optional<std::int32_t> method = {}) {
    const auto n = static_cast<std::int32_t>(parent.size());
    // Every output starts at -7, so an entry the routine leaves untouched stands out; nkids and
    // xkids get n + 1 slots, kids and level get n.
    forest_levels f{vec(n + 1, -7), vec(n + 1, -7), vec(n, -7), vec(n, -7), -1, -1, {}};
    f.printed = capture_stdout(
        [&] { build_tree_levels(n, parent, f.nkids, f.xkids, f.kids, f.level, f.nroots, f.maxlevel, method); });
    // Only the first n child counts are compared, so the extra slot is dropped.
    f.nkids.resize(static_cast<std::size_t>(n));
    return f;
}

TEST_F(Trees, ChildrenListsAndPlainLevels) {
    // Node 1 is the root, 2 and 3 hang below it, 4 below 2 and 5 below 4. xkids holds 1-based
    // starts into kids: node 1's children sit at 1..2 and node 2's at 3, nodes 3 and 5 get empty
    // ranges, and the final 5 closes the list. Only n - nroots = 4 slots of kids hold children,
    // and the last slot holds 0.
    const forest_levels f = levels_of({0, 1, 1, 2, 4});
    EXPECT_EQ(f.nkids, (vec{2, 1, 0, 1, 0}));
    EXPECT_EQ(f.xkids, (vec{1, 3, 4, 4, 5, 5}));
    EXPECT_EQ(f.kids, (vec{2, 3, 4, 5, 0}));
    EXPECT_EQ(f.level, (vec{0, 1, 1, 2, 3}));
    EXPECT_EQ(f.maxlevel, 3);
    EXPECT_EQ(f.nroots, 1);
    EXPECT_EQ(f.printed, "");
    // Nodes 3 and 4 are roots and node 4's children 1, 2, 5 come out ascending; the two slots past
    // the three children hold 0.
    EXPECT_EQ(levels_of({4, 4, 0, 0, 4}).kids, (vec{1, 2, 5, 0, 0})) << "children in increasing order";

    std::int32_t roots = -1;
    vec nkids(3);
    // Nodes 1 and 2 have parent 0, so two roots are counted.
    count_tree_kids(3, vec{0, 0, 1}, nkids, &roots);
    EXPECT_EQ(roots, 2);
}

TEST_F(Trees, GroupedLevelsKeepOnlyChildrenOnTheirParentsLevel) {
    // With method 1, a node that is its parent's only child stays on the parent's level. Node 4 is
    // 2's only child and 5 is 4's, so both share level 1 with nodes 2 and 3. Each 'one child:'
    // line names such a parent and child just before the line for that child.
    const forest_levels f = levels_of({0, 1, 1, 2, 4}, 1);
    EXPECT_EQ(f.level, (vec{0, 1, 1, 1, 1}));
    EXPECT_EQ(f.printed,
              "dfs group\n"
              "     1     2       2     3     1\n"
              "one child:       2       4\n"
              "     2     4       1     4     3\n"
              "one child:       4       5\n"
              "     4     5       1     5     4\n"
              "     1     3       2     3     1\n");
}

TEST_F(Trees, StatisticsReportAndItsUnitLines) {
    // One node is at depth 0, two at depth 1, and one each at depths 2 and 3. Total gives the node
    // count and the visited count, and the example path runs from node 5 up to root 1.
    EXPECT_EQ(capture_stdout([] { print_tree_statistics(5, vec{0, 1, 1, 2, 4}); }),
              "Tree Statistics:\n Levels:\n"
              "  level     0 :         1\n  level     1 :         2\n"
              "  level     2 :         1\n  level     3 :         1\n"
              "  Total:         5         5\n"
              " Example node=         5\n     5     4     2     1\n");
    // Closing unit 120 completes fort.120, which holds each node's child count, the same 2, 1, 0,
    // 1, 0 as nkids in the test above.
    close_unit(120);
    EXPECT_EQ(read_text_file("fort.120"), "           2\n           1\n           0\n           1\n           0\n");

    // Two trees, the deeper one first: the report lists the deepest level
    // of the forest, not of the last tree walked.
    const std::string two = capture_stdout([] { print_tree_statistics(5, vec{0, 1, 2, 0, 4}); });
    // Nodes 1..3 form a chain of depth 2 and nodes 4..5 one of depth 1 that is walked after it,
    // yet level 2 must still be the last line before Total.
    EXPECT_NE(two.find("  level     2 :         1\n  Total:         5         5\n"), std::string::npos) << two;
    // The example path starts at node 3, the deepest node of the forest.
    EXPECT_NE(two.find(" Example node=         3\n     3     2     1\n"), std::string::npos) << two;
    EXPECT_EQ(levels_of({0, 1, 2, 0, 4}).maxlevel, 2);

    // No root: nothing visited, no example.
    EXPECT_EQ(capture_stdout([] { print_tree_statistics(2, vec{2, 1}); }),
              "Tree Statistics:\n Levels:\n  level     0 :         0\n  Total:         2         0\n");
    close_unit(120);
    // fort.120 is deleted so the next check can show that an empty input (n = 0) does not create
    // it again.
    std::filesystem::remove("fort.120");
    EXPECT_EQ(capture_stdout([] { print_tree_statistics(0, {}); }),
              "Tree Statistics:\n Levels:\n  level     0 :         0\n  Total:         0         0\n");
    close_unit(120);
    EXPECT_FALSE(std::filesystem::exists("fort.120"));
}

TEST_F(Trees, ChainsAsDeepAsTheyAreLong) {
    // Node k + 1 hangs below node k; node 1 is the root.
    const auto chain = [](std::int32_t n) {
        vec parent(static_cast<std::size_t>(n));
        // parent[k] = k is the parent of node k + 1 in 1-based numbering, so node 1 gets 0 and
        // becomes the root.
        for (std::int32_t k = 0; k < n; ++k) parent[k] = k;
        return parent;
    };
    // A chain of a million nodes drives the plain levels to 999999, the depth of the last node.
    const forest_levels plain = levels_of(chain(1000000));
    EXPECT_EQ(plain.maxlevel, 999999);
    EXPECT_EQ(plain.level.back(), 999999);
    // In grouped mode each node is its parent's only child, so every node stays on level 0. The
    // printout is the 'dfs group' line plus a 'one child:' line and a visit line for each of the
    // 99999 edges.
    const forest_levels grouped = levels_of(chain(100000), 1);
    EXPECT_EQ(grouped.maxlevel, 0);
    EXPECT_EQ(std::count(grouped.printed.begin(), grouped.printed.end(), '\n'), 2 * 99999 + 1);
}

}  // namespace
}  // namespace tallix::kivrapak
