// Every ordering method on random and structured graphs: the result is a
// permutation, and the fill of its factor, counted from the definition, is
// within a stated margin of the approximate minimum degree fill.
#include <gtest/gtest.h>

#include <functional>

#include "order_fixtures.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;
using vec = std::vector<std::int32_t>;

using orderer = std::function<int(const pattern&, vec&, vec&)>;

// One ordering under test: a name for failure messages, a callable that fills perm and iperm from
// a pattern and must return 0, and the ratio its summed fill may reach over the summed AMD fill.
struct fill_method {
    const char* name;
    orderer order;
    double margin;  // allowed fill relative to AMD, over all graphs together
};

// Adapts an ordering entry that takes the order and a prebuilt adjacency graph (ptr, adj) to the
// orderer signature, building the graph from the pattern on every call.
template <auto Order>
int with_graph(const pattern& p, vec& perm, vec& iperm) {
    auto g = testing::ordering_graph(p);
    return Order(p.n, g.ptr, g.adj, perm, iperm);
}

const std::vector<fill_method>& fill_methods() {
    // Built once on first call and shared by every later call; the margins run from 1.03 to 1.10
    // and bound the total over all graphs, not each graph alone.
    static const std::vector<fill_method> list = {
        {"QAMD", with_graph<qamd_order>, 1.03},
        {"AMF", with_graph<amf_order>, 1.03},
        {"AMDPRE",
         [](const pattern& p, vec& perm, vec& iperm) {
             auto g = testing::ordering_graph(p);
             // Unlike the others, this entry takes the stored rows (ia, ja) of the pattern as well
             // as the graph built from them.
             return amdpre_order(p.n, p.ia, p.ja, g.ptr, g.adj, perm, iperm);
         },
         1.05},
        {"MMD",
         [](const pattern& p, vec& perm, vec& iperm) {
             auto g = testing::ordering_graph(p);
             return mmd_order(p.n, g.ptr, g.adj, perm, iperm);
         },
         1.05},
        {"QMD",
         [](const pattern& p, vec& perm, vec& iperm) {
             auto g = testing::ordering_graph(p);
             const std::size_t n = static_cast<std::size_t>(p.n);
             // This entry needs six work arrays of length n and a bound passed by reference, all
             // supplied by the caller.
             vec degree(n), mark(n), reach(n), nbr(n), sn_size(n), sn_link(n);
             std::int64_t bound = 0;
             return qmd_ordering(p.n, g.ptr, g.adj, perm, iperm, degree, mark, reach, nbr, sn_size, sn_link, bound);
         },
         1.10},
    };
    return list;
}

// Twelve graphs in all: two grids, a path of 300, six random graphs of 400 vertices whose second
// argument grows with the seed, and three random graphs of 300 built with extra arguments.
std::vector<pattern> graphs() {
    std::vector<pattern> list = {testing::grid_graph(20, 20), testing::grid_graph(31, 7), testing::path_graph(300)};
    for (std::uint32_t seed = 1; seed <= 6; ++seed) list.push_back(testing::random_graph(400, 2.0 + seed, seed));
    for (std::uint32_t seed = 7; seed <= 9; ++seed) list.push_back(testing::random_graph(300, 3.0, seed, 3, 0.4));
    return list;
}

// Failures are recorded with EXPECT rather than ASSERT, so the fill is still counted and returned
// after a bad status or permutation.
std::int64_t fill_of(const pattern& p, const orderer& order) {
    vec perm(p.n), iperm(p.n);
    EXPECT_EQ(order(p, perm, iperm), 0);
    EXPECT_TRUE(testing::is_permutation_pair(p.n, perm, iperm));
    return testing::factor_offdiagonal_count(p, perm);
}

TEST(Fill, EveryMethodStaysNearTheAmdFill) {
    const auto list = graphs();
    std::int64_t amd_total = 0, natural_total = 0;
    std::vector<std::int64_t> amd_fill;
    for (const auto& p : list) {
        amd_fill.push_back(fill_of(p, with_graph<amd_order>));
        amd_total += amd_fill.back();
        vec natural(p.n);
        // The natural order is the identity in 1-based numbering, so vertex k gets position k + 1.
        for (std::int32_t k = 0; k < p.n; ++k) natural[k] = k + 1;
        natural_total += testing::factor_offdiagonal_count(p, natural);
    }
    // AMD must beat the natural order by more than a factor of three in total, or the fill
    // comparison below could not tell a good order from a poor one.
    EXPECT_LT(amd_total * 3, natural_total);  // the oracle tells orders apart
    for (const auto& m : fill_methods()) {
        std::int64_t total = 0;
        for (std::size_t g = 0; g < list.size(); ++g) {
            const std::int64_t fill = fill_of(list[g], m.order);
            // Per-graph ceiling of twice the AMD fill plus n; for example AMD fill 1000 on a
            // 400-vertex graph allows up to 2400.
            EXPECT_LE(fill, 2 * amd_fill[g] + list[g].n) << m.name << " graph " << g;
            total += fill;
        }
        // The sum over all graphs must stay within the margin; with margin 1.05 and an AMD total
        // of 20000, up to 21000 passes.
        EXPECT_LE(static_cast<double>(total), m.margin * static_cast<double>(amd_total))
            << m.name << ": " << total << " against AMD " << amd_total;
    }
}

}  // namespace
}  // namespace tallix::kivrapak
