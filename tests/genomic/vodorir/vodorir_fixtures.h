// Fixtures of the factor tests: dense products written as plain loops, a
// positive definite matrix, the APY blocks of a matrix, and the dense
// triangular factors assembled from factored blocks, all formed here
// without the module's routines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "dense/matrix.h"
#include "apy/apysub.h"
#include "pedigree/pedigreesub.h"
#include "support/dense_oracle.h"
#include "sparse/sparsem.h"

namespace tallix::vodorir::fixtures {

using dmat = dense::matrix<double>;

inline constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

inline void expect_near_matrix(const dmat& a, const dmat& b, double tol) {
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_EQ(a.cols(), b.cols());
    for (std::int64_t i = 0; i < a.rows(); ++i)
        for (std::int64_t j = 0; j < a.cols(); ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

inline dmat identity(std::int64_t n) {
    dmat I(n, n, 0.0);
    for (std::int64_t i = 0; i < n; ++i) I(i, i) = 1.0;
    return I;
}

inline dmat transpose(const dmat& a) {
    dmat t(a.cols(), a.rows());
    for (std::int64_t i = 0; i < a.rows(); ++i)
        for (std::int64_t j = 0; j < a.cols(); ++j) t(j, i) = a(i, j);
    return t;
}

inline dmat product(const dmat& a, const dmat& b) {
    dmat c(a.rows(), b.cols(), 0.0);
    for (std::int64_t i = 0; i < a.rows(); ++i)
        for (std::int64_t j = 0; j < b.cols(); ++j)
            for (std::int64_t k = 0; k < a.cols(); ++k) c(i, j) += a(i, k) * b(k, j);
    return c;
}

// B B' + n I for a fixed B of small integers: positive definite.
inline dmat spd_matrix(std::int64_t n) {
    dmat B(n, n);
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) B(i, j) = static_cast<double>((3 * i + 5 * j + 1) % 7) - 3.0;
    dmat G = product(B, transpose(B));
    for (std::int64_t i = 0; i < n; ++i) G(i, i) += static_cast<double>(n);
    return G;
}

// The APY blocks of M held in APY order (core first): Gpp its core block
// (both triangles), Gpy its core-young block, Gyy its young diagonal; iperm
// the identity.
inline apysub::apy apy_blocks_of(const dmat& M, std::int32_t nCore) {
    apysub::apy a;
    a.nGen = static_cast<std::int32_t>(M.rows());
    a.nCore = nCore;
    a.nYoung = a.nGen - nCore;
    a.Gpp.allocate({nCore, nCore});
    a.Gpy.allocate({nCore, a.nYoung});
    a.Gyy.allocate({a.nYoung});
    a.iperm.allocate({a.nGen});
    for (std::int32_t i = 1; i <= a.nGen; ++i) a.iperm(i) = i;
    for (std::int32_t i = 1; i <= nCore; ++i)
        for (std::int32_t j = 1; j <= nCore; ++j) a.Gpp(i, j) = M(i - 1, j - 1);
    for (std::int32_t i = 1; i <= nCore; ++i)
        for (std::int32_t k = 1; k <= a.nYoung; ++k) a.Gpy(i, k) = M(i - 1, nCore + k - 1);
    for (std::int32_t k = 1; k <= a.nYoung; ++k) a.Gyy(k) = M(nCore + k - 1, nCore + k - 1);
    return a;
}

// L = [Lpp 0 ; W' diag(d)] in APY order from factored blocks.
inline dmat apy_g_factor(const apysub::apy& a) {
    const std::int32_t nc = a.nCore, ny = a.nYoung;
    dmat L(nc + ny, nc + ny, 0.0);
    for (std::int32_t j = 1; j <= nc; ++j)
        for (std::int32_t i = j; i <= nc; ++i) L(i - 1, j - 1) = a.Gpp(i, j);
    for (std::int32_t k = 1; k <= ny; ++k) {
        for (std::int32_t j = 1; j <= nc; ++j) L(nc + k - 1, j - 1) = a.Gpy(j, k);
        L(nc + k - 1, nc + k - 1) = a.Gyy(k);
    }
    return L;
}

// Li = [diag(d) 0 ; W Lpp] in young-first order from factored blocks.
inline dmat apy_gi_factor(const apysub::apy& a) {
    const std::int32_t nc = a.nCore, ny = a.nYoung;
    dmat L(nc + ny, nc + ny, 0.0);
    for (std::int32_t k = 1; k <= ny; ++k) {
        L(k - 1, k - 1) = a.Gyy(k);
        for (std::int32_t j = 1; j <= nc; ++j) L(ny + j - 1, k - 1) = a.Gpy(j, k);
    }
    for (std::int32_t j = 1; j <= nc; ++j)
        for (std::int32_t i = j; i <= nc; ++i) L(ny + i - 1, ny + j - 1) = a.Gpp(i, j);
    return L;
}

// Tabular A of a pedigree numbered parents first (ped[0] unused). With
// Gamma (nmf x nmf) the codes n+1..n+nmf are metafounders related by Gamma:
// A then has their rows and columns after the animals', each animal the
// mean of its parents plus its Mendelian sampling.
inline dmat tabular_a(const std::vector<pedigreesub::parents>& ped, const dmat& Gamma = dmat()) {
    const std::int64_t n = static_cast<std::int64_t>(ped.size()) - 1, nmf = Gamma.rows();
    dmat A(n + nmf, n + nmf, 0.0);
    for (std::int64_t i = 0; i < nmf; ++i)
        for (std::int64_t j = 0; j < nmf; ++j) A(n + i, n + j) = Gamma(i, j);
    auto a = [&](std::int32_t i, std::int32_t j) { return i == 0 || j == 0 ? 0.0 : A(i - 1, j - 1); };
    for (std::int32_t i = 1; i <= n; ++i) {
        const pedigreesub::parents p = ped[static_cast<std::size_t>(i)];
        for (std::int32_t j = 1; j <= n + nmf; ++j)
            if (j < i || j > n) A(i - 1, j - 1) = A(j - 1, i - 1) = 0.5 * (a(j, p.sire) + a(j, p.dam));
        A(i - 1, i - 1) = 1.0 + 0.5 * a(p.sire, p.dam);
    }
    return A;
}

inline dmat inverse_of(const dmat& M) {
    const std::int64_t n = M.rows();
    tallix::testing::dense_rows rows(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) rows[i][j] = M(i, j);
    dmat inv(n, n);
    for (std::int64_t j = 0; j < n; ++j) {
        std::vector<double> e(static_cast<std::size_t>(n), 0.0);
        e[j] = 1.0;
        const std::vector<double> x = tallix::testing::dense_solve(rows, e);
        for (std::int64_t i = 0; i < n; ++i) inv(i, j) = x[i];
    }
    return inv;
}

inline dmat submatrix(const dmat& M, const std::vector<std::int32_t>& rows, const std::vector<std::int32_t>& cols) {
    dmat S(static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(cols.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < cols.size(); ++j) S(i, j) = M(rows[i] - 1, cols[j] - 1);
    return S;
}

inline sparsem::densem densem_of(const dmat& m) {
    sparsem::densem d;
    d.n = static_cast<std::int32_t>(m.rows());
    d.a.assign(m.values().begin(), m.values().end());
    return d;
}

inline dmat matrix_of(const sparsem::densem& d) {
    dmat m(d.n, d.n);
    std::copy(d.a.begin(), d.a.end(), m.values().begin());
    return m;
}

}  // namespace tallix::vodorir::fixtures
