// What the benchmarks of the supernodal solver share: the four standard
// matrices with values, each with its ordering and a right-hand side, the peak resident memory of the process (from
// common/child_process.h), and (when CHOLMOD is installed) a CHOLMOD copy
// of a matrix held as compressed upper rows and its analysis in a given
// order.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "valued_matrices.h"

#ifdef TALLIX_WITH_CHOLMOD
#include <cholmod.h>
#endif

namespace tallix::bench {

struct named_matrix {
    const char* name;
    std::function<valued_matrix()> make;
};

inline const std::vector<named_matrix>& standard_matrices() {
    static const std::vector<named_matrix> list = {
        {"grid3d_40x40x40", [] { return grid_laplacian(40, 40, 40); }},
        {"grid3d_60x60x60", [] { return grid_laplacian(60, 60, 60); }},
        {"animal_model_1M", [] { return animal_model(1000000); }},
        {"hinverse_500k_10k_genotyped", [] { return hinverse_like(500000, 10000); }},
    };
    return list;
}

// A matrix with our AMD ordering (post-ordered, dense rows last:
// amd_dense_rows_last) and the right-hand side b(i) = sin(0.001 i), made
// once per process and matrix.
struct ordered_case {
    valued_matrix m;
    vec perm;
    std::vector<double> b;
};

inline const ordered_case& ordered(const named_matrix& mx) {
    static std::map<std::string, std::unique_ptr<ordered_case>> cache;
    auto& slot = cache[mx.name];
    if (!slot) {
        slot = std::make_unique<ordered_case>();
        slot->m = mx.make();
        slot->perm = amd_dense_rows_last(slot->m);
        slot->b.resize(static_cast<std::size_t>(slot->m.n));
        for (std::size_t i = 0; i < slot->b.size(); ++i) slot->b[i] = std::sin(0.001 * static_cast<double>(i + 1));
    }
    return *slot;
}

#ifdef TALLIX_WITH_CHOLMOD
// The upper triangle by rows, read by CHOLMOD as the lower triangle by
// columns (0-based).
inline cholmod_sparse* cholmod_lower_columns(const valued_matrix& m, cholmod_common& common) {
    cholmod_sparse* A = cholmod_allocate_sparse(m.n, m.n, m.ja.size(), 1, 1, -1, CHOLMOD_REAL, &common);
    auto* col = static_cast<int*>(A->p);
    auto* row = static_cast<int*>(A->i);
    auto* val = static_cast<double*>(A->x);
    for (std::size_t k = 0; k < m.ia.size(); ++k) col[k] = m.ia[k] - 1;
    for (std::size_t k = 0; k < m.ja.size(); ++k) {
        row[k] = m.ja[k] - 1;
        val[k] = m.a[k];
    }
    return A;
}

// CHOLMOD's supernodal analysis in the given elimination order (1-based,
// as the solver's perm), postordered; nullptr when it fails.
inline cholmod_factor* cholmod_analyse_in_order(cholmod_sparse* A, std::span<const std::int32_t> order,
                                                cholmod_common& common) {
    common.nmethods = 1;
    common.method[0].ordering = CHOLMOD_GIVEN;
    common.postorder = 1;
    common.supernodal = CHOLMOD_SUPERNODAL;
    std::vector<int> perm;
    for (const std::int32_t k : order) perm.push_back(k - 1);
    return cholmod_analyze_p(A, perm.data(), nullptr, 0, &common);
}
#endif

}  // namespace tallix::bench
