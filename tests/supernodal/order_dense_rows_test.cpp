// Orderings of graphs with a few very long rows (the fixed effects of
// mixed-model equations, rows joined to a large share of a grid): every
// method must give the permutation recorded from its plain form, which
// rescanned every list at every pivot step. A permutation is recorded as
// its FNV-1a hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "order_fixtures.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;
using vec = std::vector<std::int32_t>;
using edge_list = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Draws from 0..k-1 on the raw generator output (the same on every library).
std::int32_t draw(std::mt19937& gen, std::int32_t k) { return static_cast<std::int32_t>(gen() % static_cast<std::uint32_t>(k)); }

// Mixed-model equations: two sex levels, then herd-years, then animals.
// Nine animals in ten have a record in a herd-year and a sex level; the
// A-inverse joins every animal to its parents and the parents to each
// other. Parents come from the recent animals (sires among every 20th).
pattern mme_with_sex(std::int32_t animals, std::int32_t herd_years, std::uint32_t seed) {
    std::mt19937 gen(seed);
    const std::int32_t a0 = 2 + herd_years;
    edge_list e;
    const std::int32_t founders = animals / 10;
    for (std::int32_t a = 1; a <= animals; ++a) {
        if (draw(gen, 10) != 0) {
            e.emplace_back(1 + draw(gen, 2), a0 + a);
            e.emplace_back(3 + draw(gen, herd_years), a0 + a);
        }
        if (a <= founders) continue;
        const std::int32_t window = std::max(founders, a / 3);
        std::int32_t sire = a - 1 - draw(gen, window);
        sire -= sire % 20;
        const std::int32_t dam = a - 1 - draw(gen, window);
        const bool has_sire = sire >= 1 && draw(gen, 8) != 0, has_dam = draw(gen, 8) != 0;
        if (has_sire) e.emplace_back(a0 + a, a0 + sire);
        if (has_dam) e.emplace_back(a0 + a, a0 + dam);
        if (has_sire && has_dam && sire != dam) e.emplace_back(a0 + sire, a0 + dam);
    }
    return testing::from_edges(a0 + animals, e);
}

// An nx by ny five-point grid, then `rows` rows each joined to about 40% of
// the grid's vertices.
pattern grid_with_dense_rows(std::int32_t nx, std::int32_t ny, std::int32_t rows, std::uint32_t seed) {
    std::mt19937 gen(seed);
    edge_list e;
    auto id = [&](std::int32_t x, std::int32_t y) { return y * nx + x + 1; };
    for (std::int32_t y = 0; y < ny; ++y)
        for (std::int32_t x = 0; x < nx; ++x) {
            if (x + 1 < nx) e.emplace_back(id(x, y), id(x + 1, y));
            if (y + 1 < ny) e.emplace_back(id(x, y), id(x, y + 1));
        }
    for (std::int32_t r = 1; r <= rows; ++r)
        for (std::int32_t v = 1; v <= nx * ny; ++v)
            if (draw(gen, 5) < 2) e.emplace_back(nx * ny + r, v);
    return testing::from_edges(nx * ny + rows, e);
}

std::uint64_t fnv1a(const vec& perm) {
    std::uint64_t h = 14695981039346656037u;
    for (const std::int32_t v : perm) {
        for (int b = 0; b < 4; ++b) {
            h ^= (static_cast<std::uint32_t>(v) >> (8 * b)) & 0xffu;
            h *= 1099511628211u;
        }
    }
    return h;
}

// One method on a pattern: its permutation, after a check of its status
// and of the permutation pair.
using method = vec (*)(const pattern&);

template <class Graph, class Run>
vec checked_order(const pattern& p, Graph g, Run&& run) {
    vec perm(p.n), iperm(p.n);
    EXPECT_EQ(run(g, perm, iperm), 0);
    EXPECT_TRUE(testing::is_permutation_pair(p.n, perm, iperm));
    return perm;
}

template <auto Order, auto MakeGraph>
vec graph_method(const pattern& p) {
    return checked_order(p, MakeGraph(p), [&](auto& g, vec& perm, vec& iperm) {
        return Order(p.n, g.ptr, g.adj, perm, iperm);
    });
}

vec mmd_method(const pattern& p) {
    return checked_order(p, testing::ordering_graph(p), [&](auto& g, vec& perm, vec& iperm) {
        return mmd_order(p.n, g.ptr, g.adj, perm, iperm);
    });
}

vec amdpre_method(const pattern& p) {
    return checked_order(p, testing::ordering_graph(p), [&](auto& g, vec& perm, vec& iperm) {
        return amdpre_order(p.n, p.ia, p.ja, g.ptr, g.adj, perm, iperm);
    });
}

struct recorded {
    const char* method_name;
    method run;
    std::uint64_t mme, grid;
};

TEST(OrderDenseRows, PermutationsAsRecordedFromThePlainKernels) {
    const pattern mme = mme_with_sex(3000, 120, 20261214);
    const pattern grid = grid_with_dense_rows(40, 40, 8, 34);
    const std::vector<recorded> table = {
        {"AMD", graph_method<amd_order, testing::ordering_graph>, 4955763031232980142u, 6394780962376038755u},
        {"AMD, 8-byte", graph_method<amd_order8, testing::ordering_graph8>, 4955763031232980142u, 6394780962376038755u},
        {"QAMD", graph_method<qamd_order, testing::ordering_graph>, 15018658641578056434u, 5571650347992676755u},
        {"AMF", graph_method<amf_order, testing::ordering_graph>, 5571596558721793650u, 9443968276213304251u},
        {"AMF, 8-byte", graph_method<amf_order8, testing::ordering_graph8>, 5571596558721793650u, 9443968276213304251u},
        {"MMD", mmd_method, 4299706707357719826u, 17610256704519582791u},
        {"AMD with dense rows aside", amdpre_method, 14910642123590123166u, 1600250993313442995u},
    };
    for (const auto& r : table) {
        EXPECT_EQ(fnv1a(r.run(mme)), r.mme) << r.method_name << " on the equations";
        EXPECT_EQ(fnv1a(r.run(grid)), r.grid) << r.method_name << " on the grid";
    }
}

// The AMD and AMF kernels with the lists of at least `long_list` entries
// kept aside (a length above n keeps none: the plain kernel), in a
// workspace with `spare` free words; MMD with the same lists kept aside and
// a tolerance delta.
template <class Int>
vec kernel_order(const pattern& p, bool fill, Int long_list, Int spare) {
    const Int n = p.n;
    testing::kernel_input<Int> k(p, spare, static_cast<std::size_t>(fill ? 2 * n + 2 : n));
    auto w = k.workspace();
    w.long_list = long_list;
    std::vector<Int> fill_score(static_cast<std::size_t>(n));
    if constexpr (sizeof(Int) == 4) {
        EXPECT_EQ(fill ? amf_kernel(n, 2 * n, w, fill_score, k.deg_head) : amd_kernel(n, w, k.deg_head), 0);
    } else {
        EXPECT_EQ(fill ? amf_kernel8(n, 2 * n, w, fill_score, k.deg_head) : amd_kernel8(n, w, k.deg_head), 0);
    }
    return k.order();
}

vec mmd_kernel_order(const pattern& p, std::int32_t long_list, std::int32_t delta) {
    auto g = testing::ordering_graph(p);
    const auto n = static_cast<std::size_t>(p.n);
    vec perm(n), iperm(n), deg_head(n), sn_size(n), elem_link(n), mark(n);
    std::int64_t bound = 0;
    EXPECT_EQ(GENMMD(p.n, g.ptr, g.adj, iperm, perm, delta, deg_head, sn_size, elem_link, mark, 2147483647, bound,
                     long_list),
              0);
    return perm;
}

// Whatever lists are kept aside, in a roomy workspace or one so tight that
// it is compressed again and again, the permutation is the plain kernel's.
TEST(OrderDenseRows, KernelsGiveThePlainOrderWhicheverListsAreKeptAside) {
    const std::vector<std::pair<const char*, pattern>> patterns = {
        {"equations", mme_with_sex(1500, 60, 5)},
        {"grid with dense rows", grid_with_dense_rows(25, 20, 8, 7)},
        {"random with dense rows", testing::random_graph(400, 4.0, 3, 6, 0.5)},
        {"grid", testing::grid_graph(17, 13)},
    };
    for (const auto& [name, p] : patterns) {
        const std::int32_t n = p.n;
        for (const bool fill : {false, true}) {
            for (const std::int32_t spare : {4 * n, n}) {
                const vec plain = kernel_order<std::int32_t>(p, fill, n + 1, spare);
                for (const std::int32_t long_list : {1, 5, 40}) {
                    EXPECT_EQ(kernel_order<std::int32_t>(p, fill, long_list, spare), plain)
                        << name << (fill ? ", AMF" : ", AMD") << ", lists from " << long_list << ", spare " << spare;
                    EXPECT_EQ(kernel_order<std::int64_t>(p, fill, long_list, spare), plain)
                        << name << (fill ? ", AMF" : ", AMD") << ", 8-byte, lists from " << long_list << ", spare "
                        << spare;
                }
            }
        }
        for (const std::int32_t delta : {0, 3, -1}) {
            const vec plain = mmd_kernel_order(p, n + 1, delta);
            for (const std::int32_t long_list : {1, 5, 40})
                EXPECT_EQ(mmd_kernel_order(p, long_list, delta), plain)
                    << name << ", MMD, lists from " << long_list << ", delta " << delta;
        }
    }
}

}  // namespace
}  // namespace tallix::kivrapak
