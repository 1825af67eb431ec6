// What the ordering benchmarks run and measure: the methods from the
// compressed upper triangle (graph build included), the off-diagonal
// entries of the Cholesky factor of P A P', and their anchor, the AMD of the
// SuiteSparse library, loaded at run time when installed.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "patterns.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::bench {

// Off-diagonal entries of the factor of P A P' (row subtrees of the
// elimination tree).
inline std::int64_t factor_entries(const pattern& p, const vec& perm) {
    const std::int32_t n = p.n;
    vec iperm(n + 1);
    for (std::int32_t k = 1; k <= n; ++k) iperm[perm[k - 1]] = k;
    vec ptr(n + 2, 0), lower;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = p.ia[i - 1]; k < p.ia[i]; ++k) {
            const std::int32_t a = iperm[i], b = iperm[p.ja[k - 1]];
            if (a != b) ++ptr[std::max(a, b) + 1];
        }
    for (std::int32_t v = 1; v <= n; ++v) ptr[v + 1] += ptr[v];
    lower.resize(ptr[n + 1]);
    vec fill_at(ptr.begin(), ptr.end());
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = p.ia[i - 1]; k < p.ia[i]; ++k) {
            const std::int32_t a = iperm[i], b = iperm[p.ja[k - 1]];
            if (a != b) lower[fill_at[std::max(a, b)]++] = std::min(a, b);
        }
    vec parent(n + 1, 0), mark(n + 1, 0);
    std::int64_t count = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        mark[i] = i;
        for (std::int32_t q = ptr[i]; q < ptr[i + 1]; ++q) {
            for (std::int32_t j = lower[q]; mark[j] != i; j = parent[j]) {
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

// SuiteSparse AMD through its documented C entry. It orders the pattern of
// A + A', so it takes the same compressed upper triangle as the methods
// here (read as columns, 0-based copy made outside the timing) and forms
// the symmetric graph itself, as the graph builders do for the others.
using suitesparse_amd_fn = int (*)(int, const int*, const int*, int*, double*, double*);
inline suitesparse_amd_fn suitesparse_amd() {
    static const suitesparse_amd_fn fn = [] {
        void* lib = dlopen("libamd.so", RTLD_NOW);
        return lib ? reinterpret_cast<suitesparse_amd_fn>(dlsym(lib, "amd_order")) : nullptr;
    }();
    return fn;
}

// The methods as the benchmarks run them.
using order_fn = std::function<void(const pattern&, vec&)>;

template <auto Order>
inline void graph_method(const pattern& p, vec& perm) {
    vec xadj(p.n + 1), adj(static_cast<std::size_t>(kivrapak::get_size_for_graph_robust(p.n, p.ia, p.ja))), iperm(p.n);
    kivrapak::build_ordering_graph(p.n, p.ia, p.ja, xadj, adj);
    Order(p.n, xadj, adj, perm, iperm);
}

template <auto Order>
inline void graph8_method(const pattern& p, vec& perm) {
    std::vector<std::int64_t> xadj(p.n + 1);
    vec adj(static_cast<std::size_t>(kivrapak::get_size_for_graph_robust(p.n, p.ia, p.ja))), iperm(p.n);
    kivrapak::build_ordering_graph8(p.n, p.ia, p.ja, xadj, adj);
    Order(p.n, xadj, adj, perm, iperm);
}

inline void amdpre_method(const pattern& p, vec& perm) {
    vec xadj(p.n + 1), adj(static_cast<std::size_t>(kivrapak::get_size_for_graph_robust(p.n, p.ia, p.ja))), iperm(p.n);
    kivrapak::build_ordering_graph(p.n, p.ia, p.ja, xadj, adj);
    kivrapak::amdpre_order(p.n, p.ia, p.ja, xadj, adj, perm, iperm);
}

inline void mmd_method(const pattern& p, vec& perm) {
    vec xadj(p.n + 1), adj(static_cast<std::size_t>(kivrapak::get_size_for_graph_robust(p.n, p.ia, p.ja))), iperm(p.n);
    kivrapak::build_ordering_graph(p.n, p.ia, p.ja, xadj, adj);
    kivrapak::mmd_order(p.n, xadj, adj, perm, iperm);
}

}  // namespace tallix::bench
