// Test oracle: the LDL' factor of a dense symmetric matrix in a given pivot
// order, laid out as the factorisation interface exports it (row k: the
// pivot d(k), then U(k, j) for j > k). A pivot below the tolerance is
// dropped: d(k) = 0 and row k and column k of U are zero.
#pragma once

#include <cmath>
#include <vector>

#include "sparse/sparsem.h"

namespace tallix::sparsem::testing_support {

// perm(k) (1-based) is the original index of factor row k.
inline sparse_ija dense_ldl_export(const densem& A, const std::vector<std::int32_t>& perm, double tol = 1e-9) {
    const std::int32_t n = A.n;
    auto B = [&](std::int32_t k, std::int32_t l) { return get_densem(perm[k - 1], perm[l - 1], A); };
    std::vector<double> d(n + 1, 0.0), U(static_cast<std::size_t>((n + 1) * (n + 1)), 0.0);
    auto u = [&](std::int32_t k, std::int32_t j) -> double& { return U[static_cast<std::size_t>(k * (n + 1) + j)]; };
    for (std::int32_t k = 1; k <= n; ++k) {
        double dk = B(k, k);
        for (std::int32_t m = 1; m < k; ++m) dk -= u(m, k) * u(m, k) * d[m];
        if (std::abs(dk) < tol) {
            for (std::int32_t m = 1; m < k; ++m) u(m, k) = 0.0;
            continue;
        }
        d[k] = dk;
        for (std::int32_t j = k + 1; j <= n; ++j) {
            double s = B(k, j);
            for (std::int32_t m = 1; m < k; ++m) s -= u(m, k) * d[m] * u(m, j);
            u(k, j) = s / dk;
        }
    }
    sparse_ija F;
    F.n = n;
    F.ia.push_back(1);
    for (std::int32_t k = 1; k <= n; ++k) {
        F.ja.push_back(k);
        F.a.push_back(d[k]);
        for (std::int32_t j = k + 1; j <= n; ++j)
            if (u(k, j) != 0.0) {
                F.ja.push_back(j);
                F.a.push_back(u(k, j));
            }
        F.ia.push_back(static_cast<std::int32_t>(F.ja.size()) + 1);
    }
    F.nnz = static_cast<std::int32_t>(F.ja.size());
    return F;
}

}  // namespace tallix::sparsem::testing_support
