// Fixtures for the solutions, the products and the selected inversion: a
// factor of a chosen matrix put into the solver state with chosen settings,
// and the dense oracles (solutions and inverse of the kept equations, the
// Cholesky factor K of the kept part of P A P').
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric_fixtures.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

namespace tallix::kivrapak::testing {

// A matrix and the settings it is factorised with.
struct factor_case {
    std::string name;
    sym_matrix A;
    std::vector<bool> empty_rows;  // rows that store nothing at all
    std::int32_t d = 256;          // panel size
    std::int32_t type = type_LDL;
    bool kachman = true;
    std::int32_t method = 8;  // natural order; 1 AMD
};

// Factorises the case into a fresh state; the first non-zero info or 0.
inline std::int32_t factorise(const factor_case& c) {
    reset_solver_state();
    kivra_set_ipar(ipar::panel_size, c.d, std::nullopt);
    kivra_set_ipar(ipar::factor_type, c.type, std::nullopt);
    kivra_set_ipar(ipar::kachman, c.kachman ? 1 : 0, std::nullopt);
    const csr_matrix m = c.A.csr(c.empty_rows);
    if (const std::int32_t info = analyse(m, c.method); info != 0) return info;
    std::int32_t info = -1, rank = 0;
    KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
    return info;
}

// The matrices of the tables: sparse random, a dense tail that becomes a
// wide root, a 3-D grid (ordered by AMD) and mixed model equations whose
// dependent equations the factorisation drops.
inline std::vector<factor_case> factor_cases(std::int32_t type, std::vector<std::int32_t> panel_sizes) {
    std::vector<factor_case> cases;
    for (const std::int32_t d : panel_sizes) {
        const std::string tag = " d=" + std::to_string(d) + (type == type_LDL ? " LDL" : " LL");
        cases.push_back({"random" + tag, random_spd(40, 4.0, 3), {}, d, type, true, 8});
        cases.push_back({"dense tail" + tag, dense_tail_spd(40, 9, 5), {}, d, type, true, 8});
        cases.push_back({"grid" + tag, grid_spd(4, 4, 3), {}, d, type, true, 1});
        const mme_matrix mme = mixed_model_equations(5, 30, 80, 7);
        cases.push_back({"mixed model" + tag, mme.A, mme.empty_rows, d, type, true, 1});
    }
    return cases;
}

// Dense oracles of the factorised matrix in the caller's numbering: the
// equations dead in the state (marked in iszero) are left out, the rest
// solved or inverted exactly.
struct dense_oracle {
    std::int32_t n = 0;
    std::vector<double> A;           // n x n, caller's numbering
    std::vector<bool> dead;          // caller's numbering
    std::vector<std::int32_t> kept;  // caller's equations kept, in the factor's order
    std::vector<double> K;           // Cholesky factor of A(kept, kept), kept.size() squared, column-major

    double a(std::int32_t i, std::int32_t j) const { return A[(j - 1) * static_cast<std::size_t>(n) + (i - 1)]; }
    double k(std::size_t i, std::size_t j) const { return K[j * kept.size() + i]; }

    // x = A(kept, kept)^-1 b(kept), 0 elsewhere.
    std::vector<double> solve(const std::vector<double>& b) const {
        const std::size_t m = kept.size();
        std::vector<double> y(m);
        for (std::size_t i = 0; i < m; ++i) {
            double s = b[kept[i] - 1];
            for (std::size_t j = 0; j < i; ++j) s -= k(i, j) * y[j];
            y[i] = s / k(i, i);
        }
        for (std::size_t i = m; i-- > 0;) {
            double s = y[i];
            for (std::size_t j = i + 1; j < m; ++j) s -= k(j, i) * y[j];
            y[i] = s / k(i, i);
        }
        std::vector<double> x(static_cast<std::size_t>(n), 0.0);
        for (std::size_t i = 0; i < m; ++i) x[kept[i] - 1] = y[i];
        return x;
    }
    // (A(kept, kept))^-1 at (i, j), 0 for a dead i or j.
    std::vector<double> inverse() const {
        std::vector<double> Z(static_cast<std::size_t>(n) * n, 0.0);
        for (std::int32_t j = 1; j <= n; ++j) {
            std::vector<double> e(static_cast<std::size_t>(n), 0.0);
            e[j - 1] = 1.0;
            const std::vector<double> z = dead[j - 1] ? std::vector<double>(n, 0.0) : solve(e);
            for (std::int32_t i = 1; i <= n; ++i) Z[(j - 1) * static_cast<std::size_t>(n) + i - 1] = z[i - 1];
        }
        return Z;
    }
    // Products in the factor's order with K of the kept equations: y = K u,
    // inv(K) u or inv(K)' u on the kept positions, 0 on the dead ones.
    enum class product { factor, inverse, inverse_transposed };
    std::vector<double> multiply(product p, const std::vector<double>& u) const {
        const std::size_t m = kept.size();
        const auto& st = solver_state();
        std::vector<std::size_t> place;  // factor position of each kept equation
        for (const std::int32_t e : kept) place.push_back(static_cast<std::size_t>(st.iperm[e - 1] - 1));
        std::vector<double> v(m), y(m, 0.0);
        for (std::size_t i = 0; i < m; ++i) v[i] = u[place[i]];
        if (p == product::factor) {
            for (std::size_t i = 0; i < m; ++i)
                for (std::size_t j = 0; j <= i; ++j) y[i] += k(i, j) * v[j];
        } else if (p == product::inverse) {
            for (std::size_t i = 0; i < m; ++i) {
                double s = v[i];
                for (std::size_t j = 0; j < i; ++j) s -= k(i, j) * y[j];
                y[i] = s / k(i, i);
            }
        } else {
            for (std::size_t i = m; i-- > 0;) {
                double s = v[i];
                for (std::size_t j = i + 1; j < m; ++j) s -= k(j, i) * y[j];
                y[i] = s / k(i, i);
            }
        }
        std::vector<double> out(u.size(), 0.0);
        for (std::size_t i = 0; i < m; ++i) out[place[i]] = y[i];
        return out;
    }
};

// The oracle of the case factorised in the state.
inline dense_oracle oracle_of(const sym_matrix& M) {
    const auto& st = solver_state();
    dense_oracle o;
    o.n = M.n;
    o.A.assign(static_cast<std::size_t>(M.n) * M.n, 0.0);
    for (const auto& [ij, v] : M.upper) {
        o.A[(ij.second - 1) * static_cast<std::size_t>(M.n) + ij.first - 1] = v;
        o.A[(ij.first - 1) * static_cast<std::size_t>(M.n) + ij.second - 1] = v;
    }
    o.dead.assign(static_cast<std::size_t>(M.n), false);
    for (std::int32_t i = 1; i <= M.n; ++i) {
        const std::int32_t e = st.perm[i - 1];
        if (is_set(st.iszero[i - 1]))
            o.dead[e - 1] = true;
        else
            o.kept.push_back(e);
    }
    const std::size_t m = o.kept.size();
    o.K.assign(m * m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
        double d = o.a(o.kept[j], o.kept[j]);
        for (std::size_t l = 0; l < j; ++l) d -= o.k(j, l) * o.k(j, l);
        const double root = std::sqrt(d);
        o.K[j * m + j] = root;
        for (std::size_t i = j + 1; i < m; ++i) {
            double s = o.a(o.kept[i], o.kept[j]);
            for (std::size_t l = 0; l < j; ++l) s -= o.k(i, l) * o.k(j, l);
            o.K[j * m + i] = s / root;
        }
    }
    return o;
}

// Values 1 .. n of a deterministic right-hand side.
inline std::vector<double> test_rhs(std::int32_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<double> b(static_cast<std::size_t>(n));
    for (double& x : b) x = value(gen);
    return b;
}

inline void expect_close(const std::vector<double>& got, const std::vector<double>& expected, double tol,
                         const std::string& where) {
    ASSERT_EQ(got.size(), expected.size()) << where;
    std::int32_t bad = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!(std::abs(got[i] - expected[i]) <= tol * (1.0 + std::abs(expected[i]))) && bad++ < 5)
            ADD_FAILURE() << where << ": entry " << i + 1 << " = " << got[i] << ", expected " << expected[i];
}

}  // namespace tallix::kivrapak::testing
