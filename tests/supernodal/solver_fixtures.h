// Fixtures for the solver steps: structures with one or both triangles and
// empty rows, a fresh solver state per test, the steps run in a row, and a
// dense boolean elimination as the oracle of the factor's structure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

namespace tallix::kivrapak::testing {

// Compressed rows as the solver takes them; a row may hold any columns.
struct csr_matrix {
    std::int32_t n = 0;
    std::vector<std::int32_t> ia{1}, ja;
    std::vector<double> a;
};

// Rows given as lists of (column, value).
inline csr_matrix from_rows(const std::vector<std::vector<std::pair<std::int32_t, double>>>& rows) {
    csr_matrix m;
    m.n = static_cast<std::int32_t>(rows.size());
    for (const auto& row : rows) {
        for (const auto& [col, value] : row) {
            m.ja.push_back(col);
            m.a.push_back(value);
        }
        m.ia.push_back(static_cast<std::int32_t>(m.ja.size()) + 1);
    }
    return m;
}

// The worked example of the factor storage and the solves, A = [[4, 0, 2],
// [0, 5, 1], [2, 1, 3]], as upper rows with the diagonal first.
inline csr_matrix worked_matrix() { return from_rows({{{1, 4.0}, {3, 2.0}}, {{2, 5.0}, {3, 1.0}}, {{3, 3.0}}}); }

// A random symmetric pattern: about `degree` neighbours a row, stored as
// the upper triangle with the diagonal first, or with both triangles; a
// share of rows left without any entry (not even the diagonal).
inline csr_matrix random_matrix(std::int32_t n, double degree, std::uint32_t seed, bool both_triangles,
                                double empty_share = 0.0) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::int32_t> pick(1, n);
    std::bernoulli_distribution empty(empty_share);
    std::vector<bool> is_empty(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 1; i <= n; ++i) is_empty[i] = empty(gen);
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i)
        if (!is_empty[i]) rows[i - 1].emplace_back(i, 10.0 + i);
    const auto pairs = static_cast<std::int64_t>(degree * n / 2);
    for (std::int64_t k = 0; k < pairs; ++k) {
        std::int32_t i = pick(gen), j = pick(gen);
        if (i == j || is_empty[i] || is_empty[j]) continue;
        if (i > j) std::swap(i, j);
        auto& row = rows[i - 1];
        if (std::find_if(row.begin(), row.end(), [&](const auto& e) { return e.first == j; }) != row.end())
            continue;  // a pair drawn again is stored once
        row.emplace_back(j, -1.0);
        if (both_triangles) rows[j - 1].emplace_back(i, -1.0);
    }
    return from_rows(rows);
}

// A fresh solver state for every test.
class StateTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_solver_state(); }
    void TearDown() override { reset_solver_state(); }
};

// Orders (method, with perm for method 9) and analyses m; returns the
// first non-zero info, 0 when both steps succeed.
inline std::int32_t analyse(const csr_matrix& m, std::int32_t method, std::vector<std::int32_t> perm = {}) {
    std::int32_t info = -1;
    kivra_order(m.n, m.ia, m.ja, method, info, perm);
    if (info != 0) return info;
    kivra_symfac(m.n, m.ia, m.ja, info);
    return info;
}

// The structure of the Cholesky factor of P A P' by dense boolean
// elimination: L[j][i] for row i >= j of column j (new numbering, 1-based).
struct dense_factor_structure {
    std::int32_t n = 0;
    std::vector<std::vector<bool>> L;  // L[j][i], column j
    std::vector<std::int32_t> parent;  // parent[j], 0 for a root
    std::vector<std::int64_t> colcnt;  // colcnt[j], diagonal included

    std::vector<std::int32_t> rows(std::int32_t j) const {
        std::vector<std::int32_t> r;
        for (std::int32_t i = j; i <= n; ++i)
            if (L[j][i]) r.push_back(i);
        return r;
    }
};

inline dense_factor_structure eliminate(const csr_matrix& m, const std::vector<std::int32_t>& iperm) {
    const std::int32_t n = m.n;
    std::vector<std::vector<bool>> B(n + 1, std::vector<bool>(n + 1, false));
    for (std::int32_t i = 1; i <= n; ++i) {
        B[iperm[i - 1]][iperm[i - 1]] = true;
        for (std::int32_t k = m.ia[i - 1]; k < m.ia[i]; ++k) {
            const std::int32_t p = iperm[i - 1], q = iperm[m.ja[k - 1] - 1];
            B[p][q] = B[q][p] = true;
        }
    }
    dense_factor_structure f;
    f.n = n;
    f.L.assign(n + 1, std::vector<bool>(n + 1, false));
    f.parent.assign(n + 1, 0);
    f.colcnt.assign(n + 1, 0);
    for (std::int32_t k = 1; k <= n; ++k) {
        f.L[k][k] = true;
        for (std::int32_t i = k + 1; i <= n; ++i) {
            if (!B[i][k]) continue;
            f.L[k][i] = true;
            if (f.parent[k] == 0) f.parent[k] = i;
            for (std::int32_t j = k + 1; j <= n; ++j)
                if (B[j][k]) B[i][j] = B[j][i] = true;
        }
        f.colcnt[k] = static_cast<std::int64_t>(f.rows(k).size());
    }
    return f;
}

}  // namespace tallix::kivrapak::testing
