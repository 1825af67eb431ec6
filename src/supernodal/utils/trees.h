// Trees given by parent arrays (elimination trees of columns or of
// supernodes): DOT drawings for GraphViz, children lists, levels by a
// depth-first walk, and a statistics report. Nodes are numbered 1..n;
// parent(k) >= 1 is the parent of k (within 1..n), parent(k) <= 0 makes k
// a root. The walks keep their own stack, so a tree as deep as it has
// nodes (a chain) is walked like any other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tallix::kivrapak {

// ---- DOT files ------------------------------------------------------------------
// "digraph tree {", "  graph [rankdir = BT]", one line "<node>-><parent>;"
// (both in fields of 10) for every node with a parent, in node order, "}".
// Nothing is written when no unit from 10 to 1000 is free or the file
// cannot be opened.
void write_tree_dot(std::string_view file, std::int32_t n, std::span<const std::int32_t> parent);
// The supernodal elimination tree of the solver state (snode_parent), from
// status 20 on; nothing before the state was ever initialised.
void kivra_write_etree_dot(std::string_view file);

// ---- Children lists and levels ----------------------------------------------------

// nkids(p) = number of children of p; nroots, when given, the number of roots.
void count_tree_kids(std::int32_t n, std::span<const std::int32_t> parent, std::span<std::int32_t> nkids,
                     std::int32_t* nroots = nullptr);
// xkids(1) = 1, xkids(k+1) = xkids(k) + nkids(k).
void tree_kids_start(std::int32_t n, std::span<const std::int32_t> nkids, std::span<std::int32_t> xkids);
// kids(xkids(p) ..) = the children of p in increasing order.
void fill_tree_kids(std::int32_t n, std::span<const std::int32_t> parent, std::span<const std::int32_t> xkids,
                    std::span<std::int32_t> kids);

// Depth-first walk in pre-order from `node` at level lev, children in
// order: level(k) = its depth below the walk's start plus lev (nodes met
// before keep theirs); maxlevel rises to the deepest level given.
void assign_levels_dfs(std::span<const std::int32_t> xkids, std::span<const std::int32_t> kids, std::int32_t node,
                       std::span<std::int32_t> level, std::int32_t lev, std::int32_t& maxlevel);
// The same walk where an only child keeps its parent's level (a level
// counts the branching nodes above), printing for every child, before its
// subtree, "one child:" with the node and the child when it is an only
// child, then the pair line (node, child, number of children, xkids(node+1),
// xkids(node)).
void assign_levels_dfs_group(std::span<const std::int32_t> xkids, std::span<const std::int32_t> kids,
                             std::int32_t node, std::span<std::int32_t> level, std::int32_t lev,
                             std::int32_t& maxlevel);
// Children lists of the forest, then levels from every root in increasing
// order (level -1 for nodes no root reaches); method 1 walks grouped and
// prints "dfs group" before each root. maxlevel is the greatest level over
// all trees of the forest.
void build_tree_levels(std::int32_t n, std::span<const std::int32_t> parent, std::span<std::int32_t> nkids,
                       std::span<std::int32_t> xkids, std::span<std::int32_t> kids, std::span<std::int32_t> level,
                       std::int32_t& nroots, std::int32_t& maxlevel, std::optional<std::int32_t> method = {});
// "Tree Statistics:", " Levels:", the node count of every level 0..maxlevel,
// "  Total:" with n and the nodes counted, an example node of the deepest
// level with its path to the root; then nkids(k), k = 1..n, one free-format
// line each on unit 120 ("fort.120" unless the caller connected it).
void print_tree_statistics(std::int32_t n, std::span<const std::int32_t> parent);

}  // namespace tallix::kivrapak
