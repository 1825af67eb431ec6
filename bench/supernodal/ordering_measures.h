// What the ordering benchmarks measure of a permutation, and their anchor:
// the off-diagonal entries of the Cholesky factor of P A P' and the AMD of
// the SuiteSparse library, loaded at run time when installed.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

#include "patterns.h"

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

}  // namespace tallix::bench
