// Small symmetric structures for the ordering tests, their ordering
// graphs, and an oracle for the fill of a permutation that does not use
// any ordering code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak::testing {

// Compressed rows, 1-based values, upper triangle with the diagonal first.
struct pattern {
    std::int32_t n = 0;
    std::vector<std::int32_t> ia{1};
    std::vector<std::int32_t> ja;
};

// Builds the upper-triangle pattern of the given undirected edges (each
// pair listed once, in any orientation); rows keep the order given.
inline pattern from_edges(std::int32_t n, const std::vector<std::pair<std::int32_t, std::int32_t>>& edges) {
    std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) rows[i - 1].push_back(i);
    for (auto [a, b] : edges) rows[std::min(a, b) - 1].push_back(std::max(a, b));
    pattern p;
    p.n = n;
    for (const auto& r : rows) {
        p.ja.insert(p.ja.end(), r.begin(), r.end());
        p.ia.push_back(static_cast<std::int32_t>(p.ja.size()) + 1);
    }
    return p;
}

inline pattern path_graph(std::int32_t n) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    for (std::int32_t i = 1; i < n; ++i) e.emplace_back(i, i + 1);
    return from_edges(n, e);
}

inline pattern star_graph(std::int32_t n, std::int32_t centre) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    for (std::int32_t i = 1; i <= n; ++i)
        if (i != centre) e.emplace_back(centre, i);
    return from_edges(n, e);
}

// nx by ny five-point grid, vertices numbered row by row.
inline pattern grid_graph(std::int32_t nx, std::int32_t ny) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    auto id = [&](std::int32_t x, std::int32_t y) { return y * nx + x + 1; };
    for (std::int32_t y = 0; y < ny; ++y)
        for (std::int32_t x = 0; x < nx; ++x) {
            if (x + 1 < nx) e.emplace_back(id(x, y), id(x + 1, y));
            if (y + 1 < ny) e.emplace_back(id(x, y), id(x, y + 1));
        }
    return from_edges(nx * ny, e);
}

inline pattern complete_graph(std::int32_t n) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i + 1; j <= n; ++j) e.emplace_back(i, j);
    return from_edges(n, e);
}

// Random graph with about `degree` neighbours a vertex, plus `dense_rows`
// rows joined to a fraction `dense_share` of all vertices.
inline pattern random_graph(std::int32_t n, double degree, std::uint32_t seed, std::int32_t dense_rows = 0,
                            double dense_share = 0.5) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::int32_t> pick(1, n);
    std::set<std::pair<std::int32_t, std::int32_t>> e;
    const auto m = static_cast<std::int64_t>(degree * n / 2);
    for (std::int64_t k = 0; k < m; ++k) {
        const std::int32_t a = pick(gen), b = pick(gen);
        if (a != b) e.emplace(std::min(a, b), std::max(a, b));
    }
    std::bernoulli_distribution take(dense_share);
    for (std::int32_t d = 0; d < dense_rows; ++d) {
        const std::int32_t r = pick(gen);
        for (std::int32_t j = 1; j <= n; ++j)
            if (j != r && take(gen)) e.emplace(std::min(r, j), std::max(r, j));
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> edges(e.begin(), e.end());
    std::shuffle(edges.begin(), edges.end(), gen);
    return from_edges(n, edges);
}

struct graph32 {
    std::vector<std::int32_t> ptr, adj;
};
struct graph64 {
    std::vector<std::int64_t> ptr;
    std::vector<std::int32_t> adj;
};

inline graph32 ordering_graph(const pattern& p) {
    graph32 g;
    g.ptr.assign(static_cast<std::size_t>(p.n) + 1, 0);
    g.adj.assign(static_cast<std::size_t>(get_size_for_graph_robust(p.n, p.ia, p.ja)), 0);
    build_ordering_graph(p.n, p.ia, p.ja, g.ptr, g.adj);
    return g;
}

inline graph64 ordering_graph8(const pattern& p) {
    graph64 g;
    g.ptr.assign(static_cast<std::size_t>(p.n) + 1, 0);
    g.adj.assign(static_cast<std::size_t>(get_size_for_graph_robust(p.n, p.ia, p.ja)), 0);
    build_ordering_graph8(p.n, p.ia, p.ja, g.ptr, g.adj);
    return g;
}

// The kernels' arrays for a graph in the kernel's width, with `spare`
// words of workspace beyond the lists and `heads` list heads; unit sizes.
template <class Int>
struct kernel_input {
    Int n = 0, pfree = 0, iwlen = 0;
    std::vector<Int> node_ptr, node_len, ws, sv_size, elem_len, prev_link, degree, work, next_link, mark, deg_head;
    kernel_input(const pattern& p, Int spare, std::size_t heads) {
        const auto g = ordering_graph8(p);
        n = p.n;
        pfree = static_cast<Int>(g.ptr[p.n]);
        iwlen = pfree - 1 + spare;
        node_ptr.assign(g.ptr.begin(), g.ptr.end());
        ws.assign(static_cast<std::size_t>(iwlen), 0);
        std::copy(g.adj.begin(), g.adj.begin() + (pfree - 1), ws.begin());
        const std::size_t nn = static_cast<std::size_t>(n);
        node_len.resize(nn);
        for (std::size_t i = 0; i < nn; ++i) node_len[i] = static_cast<Int>(g.ptr[i + 1] - g.ptr[i]);
        sv_size.assign(nn, 1);
        sv_size[0] = -1;
        elem_len = prev_link = degree = work = next_link = mark = std::vector<Int>(nn);
        deg_head.assign(heads, 0);
    }
    std::vector<std::int32_t> order() const { return {prev_link.begin(), prev_link.end()}; }
    ordering_workspace<Int> workspace() {
        ordering_workspace<Int> w{.iwlen = iwlen, .pfree = pfree};
        w.node_ptr = node_ptr;
        w.node_len = node_len;
        w.ws = ws;
        w.sv_size = sv_size;
        w.elem_len = elem_len;
        w.prev_link = prev_link;
        w.degree = degree;
        w.next_link = next_link;
        w.mark = mark;
        return w;
    }
};

inline bool is_permutation_pair(std::int32_t n, const std::vector<std::int32_t>& perm,
                                const std::vector<std::int32_t>& iperm) {
    std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t j = perm[k - 1];
        if (j < 1 || j > n || seen[j] || iperm[j - 1] != k) return false;
        seen[j] = true;
    }
    return true;
}

// Off-diagonal entries of the Cholesky factor of P A P' for perm (new to
// old), counted from the definition: the elimination tree by the first
// off-diagonal row of each column, then every row's pattern as the union
// of the tree paths from its lower neighbours.
inline std::int64_t factor_offdiagonal_count(const pattern& p, const std::vector<std::int32_t>& perm) {
    const std::int32_t n = p.n;
    std::vector<std::int32_t> iperm(static_cast<std::size_t>(n));
    for (std::int32_t k = 1; k <= n; ++k) iperm[perm[k - 1] - 1] = k;
    std::vector<std::vector<std::int32_t>> lower(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = p.ia[i - 1]; k < p.ia[i]; ++k) {
            const std::int32_t a = iperm[i - 1], b = iperm[p.ja[k - 1] - 1];
            if (a != b) lower[std::max(a, b)].push_back(std::min(a, b));
        }
    std::vector<std::int32_t> parent(static_cast<std::size_t>(n) + 1, 0), mark(static_cast<std::size_t>(n) + 1, 0);
    std::int64_t count = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        mark[i] = i;
        for (std::int32_t k : lower[i]) {
            for (std::int32_t j = k; mark[j] != i; j = parent[j]) {
                mark[j] = i;
                ++count;
                if (parent[j] == 0) {
                    parent[j] = i;
                    break;
                }
            }
        }
    }
    return count;
}

}  // namespace tallix::kivrapak::testing
