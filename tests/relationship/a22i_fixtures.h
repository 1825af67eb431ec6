// Pedigrees for the tests of the A22-inverse components, with the dense
// oracles they are checked against: A22 by the tabular method (Colleau's
// Mendelian sampling variances, group inbreeding, metafounders with Gamma),
// the gene fractions Q of the groups, and small dense products and inverses
// written here, independently of the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22i_components.h"
#include "support/testing.h"

namespace tallix::a22matrix::a22i_fixtures {

using pedigreesub::parents;

// A pedigree of n animals with `extra` group or metafounder codes n+1..n+extra,
// the inbreeding of code 0 and of the extra codes (base_F, codes 0..n+extra),
// Gamma for metafounders (empty for groups) and the genotyped animals.
struct pedigree_case {
    std::vector<parents> ped;
    std::int32_t extra = 0;
    std::vector<double> base_F;
    dense::matrix<double> Gamma;
    std::vector<std::int32_t> genotyped;

    std::int32_t n() const { return static_cast<std::int32_t>(ped.size()) - 1; }
};

// A random pedigree with `extra` codes; every third animal from the 4th on
// is genotyped, and so is the last one. Metafounders: no parent is left at
// code 0 (the unknown parents go to the metafounders in turn) and the
// metafounders' F is Gamma(k, k) - 1; groups: F(g) = group_F.
inline pedigree_case random_case(std::int32_t n, std::int32_t extra, bool metafounders, double group_F,
                                 std::uint64_t seed) {
    pedigree_case c;
    c.ped = pedigreesub::fixtures::random_pedigree({.n = n, .extra_codes = extra, .seed = seed});
    c.extra = extra;
    c.base_F.assign(static_cast<std::size_t>(n + extra) + 1, 0.0);
    if (metafounders) {
        c.Gamma = pedigreesub::fixtures::random_gamma(extra, seed + 7);
        std::int32_t next = 0;
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t* p : {&c.ped[i].sire, &c.ped[i].dam})
                if (*p == 0) *p = n + 1 + (next++ % extra);
        for (std::int32_t k = 1; k <= extra; ++k) c.base_F[n + k] = c.Gamma(k - 1, k - 1) - 1.0;
    } else {
        for (std::int32_t k = 1; k <= extra; ++k) c.base_F[n + k] = group_F;
    }
    for (std::int32_t i = 4; i <= n; i += 3) c.genotyped.push_back(i);
    if (c.genotyped.back() != n) c.genotyped.push_back(n);
    return c;
}

// A over codes 0..n+nmf by the tabular method.
inline dense::matrix<double> oracle_a(const pedigree_case& c) {
    return pedigreesub::fixtures::tabular_a_from_inbreeding(c.ped, c.base_F, c.Gamma);
}

// The inbreeding by code the builders read: animals from A, the rest from base_F.
inline std::vector<double> inbreeding_of(const pedigree_case& c) {
    return pedigreesub::fixtures::inbreeding_by_code(oracle_a(c), c.base_F, c.n());
}

// A22 of the genotyped animals.
inline dense::matrix<double> oracle_a22(const pedigree_case& c) {
    const dense::matrix<double> A = oracle_a(c);
    const auto m = static_cast<std::int64_t>(c.genotyped.size());
    dense::matrix<double> A22(m, m);
    for (std::int64_t i = 0; i < m; ++i)
        for (std::int64_t j = 0; j < m; ++j) A22(i, j) = A(c.genotyped[i], c.genotyped[j]);
    return A22;
}

// Q2(k, g): the share of the k-th genotyped animal's genes from group g.
inline dense::matrix<double> oracle_q2(const pedigree_case& c) {
    const std::int32_t n = c.n();
    dense::matrix<double> Q(n + 1, c.extra);
    for (std::int32_t i = 1; i <= n; ++i)  // parents first
        for (const std::int32_t p : {c.ped[i].sire, c.ped[i].dam}) {
            if (p > n) Q(i, p - n - 1) += 0.5;
            else if (p > 0)
                for (std::int32_t g = 0; g < c.extra; ++g) Q(i, g) += 0.5 * Q(p, g);
        }
    dense::matrix<double> Q2(static_cast<std::int64_t>(c.genotyped.size()), c.extra);
    for (std::size_t k = 0; k < c.genotyped.size(); ++k)
        for (std::int32_t g = 0; g < c.extra; ++g) Q2(static_cast<std::int64_t>(k), g) = Q(c.genotyped[k], g);
    return Q2;
}

inline dense::matrix<double> multiply(const dense::matrix<double>& A, const dense::matrix<double>& B) {
    dense::matrix<double> C(A.rows(), B.cols());
    for (std::int64_t j = 0; j < B.cols(); ++j)
        for (std::int64_t k = 0; k < A.cols(); ++k)
            for (std::int64_t i = 0; i < A.rows(); ++i) C(i, j) += A(i, k) * B(k, j);
    return C;
}

inline dense::matrix<double> transpose(const dense::matrix<double>& A) {
    dense::matrix<double> T(A.cols(), A.rows());
    for (std::int64_t j = 0; j < A.cols(); ++j)
        for (std::int64_t i = 0; i < A.rows(); ++i) T(j, i) = A(i, j);
    return T;
}

// Inverse of a non-singular matrix by Gauss-Jordan elimination with partial pivoting.
inline dense::matrix<double> inverse(dense::matrix<double> A) {
    const std::int64_t n = A.rows();
    dense::matrix<double> X(n, n);
    for (std::int64_t i = 0; i < n; ++i) X(i, i) = 1.0;
    for (std::int64_t k = 0; k < n; ++k) {
        std::int64_t p = k;
        for (std::int64_t i = k + 1; i < n; ++i)
            if (std::abs(A(i, k)) > std::abs(A(p, k))) p = i;
        for (std::int64_t j = 0; j < n; ++j) {
            std::swap(A(k, j), A(p, j));
            std::swap(X(k, j), X(p, j));
        }
        const double d = A(k, k);
        for (std::int64_t j = 0; j < n; ++j) {
            A(k, j) /= d;
            X(k, j) /= d;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            if (i == k || A(i, k) == 0.0) continue;
            const double f = A(i, k);
            for (std::int64_t j = 0; j < n; ++j) {
                A(i, j) -= f * A(k, j);
                X(i, j) -= f * X(k, j);
            }
        }
    }
    return X;
}

inline dense::matrix<double> identity(std::int64_t n) {
    dense::matrix<double> I(n, n);
    for (std::int64_t i = 0; i < n; ++i) I(i, i) = 1.0;
    return I;
}

// The components of the case (quietly built).
inline a22ic build_components(const pedigree_case& c, bool metafounders = false, bool remove_upg = false) {
    a22ic ic;
    const std::vector<double> F = inbreeding_of(c);
    const dense::matrix<double> gammainv = metafounders ? inverse(c.Gamma) : dense::matrix<double>{};
    testing::capture_stdout([&] {
        get_a22_inverse_components(c.genotyped, c.ped, F, ic, metafounders, gammainv, remove_upg);
    });
    return ic;
}

// The A22-inverse of the components as a dense matrix (its product with I).
inline dense::matrix<double> dense_a22i(const a22ic& ic) {
    const dense::matrix<double> I = identity(ic.Ai22.n);
    dense::matrix<double> S(ic.Ai22.n, ic.Ai22.n);
    A22IC_TIMES_MATRIX(1.0, ic, I, 0.0, S);
    return S;
}

inline double max_abs_difference(const dense::matrix<double>& A, const dense::matrix<double>& B) {
    double m = 0.0;
    for (std::int64_t j = 0; j < A.cols(); ++j)
        for (std::int64_t i = 0; i < A.rows(); ++i) m = std::max(m, std::abs(A(i, j) - B(i, j)));
    return m;
}

}  // namespace tallix::a22matrix::a22i_fixtures
