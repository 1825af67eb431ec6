// Test matrices for the factorisation interface and their dense references,
// formed with the dense module: the LDL' factor of P A P', the generalised
// inverse with the same pivots dropped, the log-determinant of the kept
// pivots.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dense/cholesky.h"
#include "dense/ginv.h"
#include "dense/matrix.h"
#include "sparse/sparsem.h"

namespace tallix::sparseop::testing {

using dense::matrix;
using sparsem::sparse_ija;
using sparsem::sparse_ija8;

// Upper rows of the symmetric matrix A, every row its diagonal first, then
// the off-diagonal elements (i, j), j > i, where keep(i, j) (1-based) holds,
// in ascending column order.
template <class Keep>
sparse_ija upper_rows(const matrix<double>& A, Keep&& keep) {
    sparse_ija S;
    S.n = static_cast<std::int32_t>(A.rows());
    S.ia.push_back(1);
    for (std::int32_t i = 1; i <= S.n; ++i) {
        S.ja.push_back(i);
        S.a.push_back(A(i - 1, i - 1));
        for (std::int32_t j = i + 1; j <= S.n; ++j)
            if (keep(i, j)) {
                S.ja.push_back(j);
                S.a.push_back(A(i - 1, j - 1));
            }
        S.ia.push_back(static_cast<std::int32_t>(S.ja.size()) + 1);
    }
    S.nnz = static_cast<std::int32_t>(S.ja.size());
    return S;
}

// The stored pattern of A: its nonzero elements.
inline sparse_ija upper_rows(const matrix<double>& A) {
    return upper_rows(A, [&](std::int32_t i, std::int32_t j) { return A(i - 1, j - 1) != 0.0; });
}

inline sparse_ija from_rows(std::initializer_list<std::initializer_list<double>> rows) {
    return upper_rows(matrix<double>::from_rows(rows));
}

// A random sparse symmetric positive definite matrix: a ring and random
// links, diagonally dominant.
inline matrix<double> random_spd(std::int32_t n, unsigned seed, double density = 0.12) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0), coin(0.0, 1.0);
    matrix<double> A(n, n);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = i + 1; j < n; ++j)
            if (j == i + 1 || coin(rng) < density) A(i, j) = A(j, i) = value(rng);
    for (std::int32_t i = 0; i < n; ++i) {
        double s = 1.0;
        for (std::int32_t j = 0; j < n; ++j) s += std::abs(A(i, j));
        A(i, i) = s;
    }
    return A;
}

// Mixed-model-like equations with exact dependencies: X'X for a herd and a
// year factor over random records (the two factors are confounded once),
// plus a level of the year factor that no record reaches (an empty row and
// column) and a duplicated herd column. Integer values, so that every
// dependent pivot is an exact zero up to rounding.
inline matrix<double> dependent_equations(std::int32_t herds, std::int32_t years, unsigned seed) {
    std::mt19937 rng(seed);
    const std::int32_t n = herds + years + 2;  // a duplicated herd, an empty year
    matrix<double> A(n, n);
    auto add = [&](std::int32_t i, std::int32_t j) {
        A(i, j) += 1.0;
        if (i != j) A(j, i) += 1.0;
    };
    for (int r = 0; r < 6 * n; ++r) {
        const std::int32_t h = static_cast<std::int32_t>(rng() % herds);
        const std::int32_t y = herds + 1 + static_cast<std::int32_t>(rng() % years);
        const std::int32_t levels[3] = {h, h == 0 ? herds : -1, y};  // herd 0 is recorded twice
        for (std::int32_t a : levels)
            for (std::int32_t b : levels)
                if (a >= 0 && b >= 0 && a <= b) add(a, b);
    }
    return A;
}

// The dense references of P A P', P given by perm (perm[k] = 1-based
// equation standing (k+1)-th).
struct dense_reference {
    std::vector<double> d;       // pivots of the LDL' factor, 0 where dropped
    matrix<double> U;            // unit upper factor (zero rows where dropped)
    matrix<double> inverse;      // generalised inverse of A in A's numbering
    double log_det = 0.0;
    double det = 1.0;
    std::int32_t rank = 0;
};

inline dense_reference reference_of(const matrix<double>& A, const std::vector<std::int32_t>& perm) {
    const auto n = static_cast<std::int32_t>(A.rows());
    matrix<double> B(n, n);
    for (std::int32_t k = 0; k < n; ++k)
        for (std::int32_t l = 0; l < n; ++l) B(k, l) = A(perm[k] - 1, perm[l] - 1);
    dense_reference r;
    matrix<double> L = B;
    dense::chol_r8(L, &r.rank);
    r.d.assign(static_cast<std::size_t>(n), 0.0);
    r.U = matrix<double>(n, n);
    for (std::int32_t k = 0; k < n; ++k) {
        const double lkk = L(k, k);
        if (lkk == 0.0) continue;
        r.d[k] = lkk * lkk;
        r.log_det += std::log(r.d[k]);
        r.det *= r.d[k];
        r.U(k, k) = 1.0;
        for (std::int32_t j = k + 1; j < n; ++j) r.U(k, j) = L(j, k) / lkk;
    }
    matrix<double> Z = B;
    dense::ginv_r8(Z);
    r.inverse = matrix<double>(n, n);
    for (std::int32_t k = 0; k < n; ++k)
        for (std::int32_t l = 0; l < n; ++l) r.inverse(perm[k] - 1, perm[l] - 1) = Z(k, l);
    return r;
}

inline sparse_ija8 wide(const sparse_ija& S) {
    sparse_ija8 W;
    sparsem::CONVERT_IJA_IJA8(W, S);
    return W;
}

}  // namespace tallix::sparseop::testing
