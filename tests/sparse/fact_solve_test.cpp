// Solves and half solves with an exported LDL' factor, against hand values
// and a dense LDL' of the same matrix (with a dropped pivot).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <random>

#include "exported_factor.h"
#include "sparse/sparsem.h"

namespace tallix::sparsem {
namespace {

using testing_support::dense_ldl_export;

// Builds a factor straight from compressed-row arrays in the exported layout, so a case can write
// d and U by hand. ia holds 1-based row starts plus one end entry, so n is ia.size() - 1, and each
// row lists its pivot first. For ia {1, 3, 4}, row 1 is entries 1 to 2 of ja and a, and row 2 is
// entry 3.
sparse_ija factor_of(std::vector<std::int32_t> ia, std::vector<std::int32_t> ja, std::vector<double> a) {
    sparse_ija F;
    F.n = static_cast<std::int32_t>(ia.size()) - 1;
    F.nnz = static_cast<std::int32_t>(ja.size());
    F.ia.assign(ia.begin(), ia.end());
    F.ja.assign(ja.begin(), ja.end());
    F.a.assign(a.begin(), a.end());
    return F;
}

// Widens the index arrays to 64 bits, so each case can run the ija8 variants on the same factor
// and expect identical numbers.
sparse_ija8 wide(const sparse_ija& F) {
    sparse_ija8 F8;
    CONVERT_IJA_IJA8(F8, F);
    return F8;
}

// A = G G' + I (positive definite) or G G' (rank deficient), order n.
densem gram(std::int32_t n, std::int32_t rank, bool ridge, unsigned seed) {
    // The fixed seed makes every matrix the same from run to run. G is n by rank, stored row by
    // row, so A(i, j) is the dot product of rows i and j of G. With rank below n and no ridge, A
    // has rank at most rank, and pivots then drop in the dense factor.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> G(static_cast<std::size_t>(n * rank));
    for (double& g : G) g = value(rng);
    densem A;
    init_densem(A, n);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j) {
            double s = ridge && i == j ? 1.0 : 0.0;
            for (std::int32_t r = 0; r < rank; ++r) s += G[(i - 1) * rank + r] * G[(j - 1) * rank + r];
            set_densem(s, i, j, A);
        }
    return A;
}

// Inverts a 1-based permutation so that iperm(perm(k)) = k. For perm {2, 3, 1}: k = 1 writes
// iperm(2) = 1, k = 2 writes iperm(3) = 2 and k = 3 writes iperm(1) = 3, which gives {3, 1, 2}.
// perm must hold each of 1..n once.
std::vector<std::int32_t> inverse_of(const std::vector<std::int32_t>& perm) {
    std::vector<std::int32_t> iperm(perm.size());
    for (std::size_t k = 0; k < perm.size(); ++k) iperm[perm[k] - 1] = static_cast<std::int32_t>(k + 1);
    return iperm;
}

TEST(SolveFact, OrderTwoByHand) {
    // d = (2, 4) with U(1, 2) = 0.5, so A = U' D U = [[2, 1], [1, 4.5]]. For b = (1, 2), the
    // forward sweep gives (1, 1.5) and dividing by d gives (0.5, 0.375). The back sweep then gives
    // x1 = 0.5 - 0.5 * 0.375 = 0.3125. Every value is exact in binary, hence EXPECT_EQ.
    const sparse_ija F = factor_of({1, 3, 4}, {1, 2, 2}, {2.0, 0.5, 4.0});
    std::vector<double> x = {1.0, 2.0};
    solve_fact_ija(F, x);
    EXPECT_EQ(x, (std::vector<double>{0.3125, 0.375}));
    std::vector<double> x8 = {1.0, 2.0};
    solve_fact_ija8(wide(F), x8);
    EXPECT_EQ(x8, x);
}

TEST(SolveFact, PermutationsEitherWay) {
    // Factor row k stands for original index perm(k), so the pivots 1, 2 and 4 sit at original
    // indices 2, 3 and 1. b = (8, 3, 10) then solves to (8/4, 3/1, 10/2) = (2, 3, 5).
    const sparse_ija F = factor_of({1, 2, 3, 4}, {1, 2, 3}, {1.0, 2.0, 4.0});  // A = diag(4, 1, 2)
    const std::vector<std::int32_t> perm = {2, 3, 1}, iperm = {3, 1, 2};
    struct Case {
        std::optional<std::span<const std::int32_t>> perm, iperm;
        std::vector<double> expected;
    };
    // perm, iperm or both must describe the same order. The last case passes iperm {3, 1, 2} as
    // perm, which places the pivots at original indices 3, 1 and 2. That gives A = diag(2, 4, 1)
    // and x = (4, 0.75, 10).
    const std::vector<Case> cases = {
        {perm, std::nullopt, {2, 3, 5}},
        {std::nullopt, iperm, {2, 3, 5}},
        {perm, iperm, {2, 3, 5}},
        {iperm, std::nullopt, {4, 0.75, 10}},
    };
    for (const Case& c : cases) {
        std::vector<double> x = {8, 3, 10}, x8 = x;
        solve_fact_ija(F, x, c.perm, c.iperm);
        EXPECT_EQ(x, c.expected);
        solve_fact_ija8(wide(F), x8, c.perm, c.iperm);
        EXPECT_EQ(x8, c.expected);
    }
    // An explicit identity permutation must give exactly the same result as passing none.
    const std::vector<std::int32_t> identity = {1, 2, 3};
    std::vector<double> with = {8, 3, 10}, without = with;
    solve_fact_ija(F, with, identity);
    solve_fact_ija(F, without);
    EXPECT_EQ(with, without);
}

TEST(SolveFact, DenseLdlOfTheSameMatrixEveryForm) {
    const std::int32_t n = 7;
    const densem A = gram(n, n, true, 3);
    const std::vector<std::int32_t> perm = {4, 7, 1, 3, 6, 2, 5}, iperm = inverse_of(perm);
    const sparse_ija F = dense_ldl_export(A, perm);
    const sparse_ija8 F8 = wide(F);
    const std::int32_t nrhs = 3;
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    // Right-hand sides are interleaved: B[k * nrhs + r] is row k + 1 of right-hand side r, the
    // layout the block forms read and write.
    std::vector<double> B(static_cast<std::size_t>(nrhs * n));
    for (double& b : B) b = value(rng);
    B[0 * nrhs + 1] = 0.0;  // a zero value, passed over by the single forms

    std::vector<double> X = B, X8 = B, Xi = B;
    solve_fact_ija_multi(F, nrhs, X, perm);
    solve_fact_ija_multi8(F8, nrhs, X8, std::nullopt, iperm);
    solve_fact_ija_multi(F, nrhs, Xi, std::nullopt, iperm);
    for (std::int32_t r = 0; r < nrhs; ++r) {
        std::vector<double> b(n), x(n);
        // Each column is taken out and solved alone with the single form, which is the reference
        // for the three block results.
        for (std::int32_t k = 0; k < n; ++k) b[k] = x[k] = B[k * nrhs + r];
        solve_fact_ija(F, x, std::nullopt, iperm);
        for (std::int32_t i = 1; i <= n; ++i) {
            double Ax = 0.0;
            for (std::int32_t j = 1; j <= n; ++j) Ax += get_densem(i, j, A) * x[j - 1];
            // The residual is taken in the original order, so a permutation applied the wrong way
            // round fails here.
            EXPECT_NEAR(Ax, b[i - 1], 1e-10) << r << " " << i;
            EXPECT_NEAR(X[(i - 1) * nrhs + r], x[i - 1], 1e-12);
            EXPECT_NEAR(X8[(i - 1) * nrhs + r], x[i - 1], 1e-12);
            // The two index widths given the same iperm must agree bit for bit, not only within a
            // tolerance.
            EXPECT_EQ(Xi[(i - 1) * nrhs + r], X8[(i - 1) * nrhs + r]);
        }
    }
}

TEST(SolveFact, DroppedPivotGivesZeroInEveryForm) {
    // Rank 4 of order 6: two pivots are dropped; b lies in the range of A.
    const std::int32_t n = 6;
    // Without the ridge, A = G G' has rank 4, so the oracle stores d = 0 in two rows.
    const densem A = gram(n, 4, false, 5);
    const std::vector<std::int32_t> perm = {2, 5, 1, 6, 3, 4}, iperm = inverse_of(perm);
    const sparse_ija F = dense_ldl_export(A, perm);
    std::vector<std::int32_t> dropped;
    // The pivot is the first stored entry of row k, at position ia(k). A zero there marks a
    // dropped pivot, recorded by its original index perm(k).
    for (std::int32_t k = 1; k <= n; ++k)
        if (F.a[F.ia[k - 1] - 1] == 0.0) dropped.push_back(perm[k - 1]);
    ASSERT_EQ(dropped.size(), 2u);
    std::vector<double> b(n, 0.0);
    // b = A z lies in the range of A, so x can be zero at the dropped indices and still satisfy A
    // x = b.
    const std::vector<double> z = {1.0, -2.0, 0.5, 3.0, -1.0, 2.0};
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j) b[i - 1] += get_densem(i, j, A) * z[j - 1];

    std::vector<double> x = b, x8 = b, X = b;
    solve_fact_ija(F, x, perm);
    solve_fact_ija8(wide(F), x8, std::nullopt, iperm);
    solve_fact_ija_multi(F, 1, X, perm);
    for (std::int32_t i : dropped) {
        EXPECT_EQ(x[i - 1], 0.0);
        EXPECT_EQ(x8[i - 1], 0.0);
        EXPECT_EQ(X[i - 1], 0.0);
    }
    for (std::int32_t i = 1; i <= n; ++i) {
        double Ax = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) Ax += get_densem(i, j, A) * x[j - 1];
        EXPECT_NEAR(Ax, b[i - 1], 1e-9) << i;
        EXPECT_NEAR(X[i - 1], x[i - 1], 1e-12);
        EXPECT_NEAR(x8[i - 1], x[i - 1], 1e-12);
    }
}

TEST(SolveFact, ZeroPivotWithEntriesStillPassesItsValueOn) {
    // d(1) = 0 with U(1, 2) = 0.5: the value of equation 1 reaches equation 2
    // in the forward sweep, and equation 1 itself comes out 0.
    const sparse_ija F = factor_of({1, 3, 4}, {1, 2, 2}, {0.0, 0.5, 4.0});
    // In the forward sweep, row 2 becomes 5 - 0.5 * 2 = 4, and 4 / 4 = 1. Row 1 has no pivot and
    // ends at 0, not at 0 - 0.5 * 1, so the back sweep writes nothing into it.
    std::vector<double> x = {2.0, 5.0}, X = x;
    solve_fact_ija(F, x);
    solve_fact_ija_multi(F, 1, X);
    EXPECT_EQ(x, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(X, x);
}

TEST(SolveFact, EmptyAndZeroCases) {
    // A zero right-hand side must stay exactly zero, and nrhs 0 on an empty block must be
    // accepted. An order 0 factor (ia = {1}) with an empty permutation must leave even a longer x
    // untouched.
    const sparse_ija F = factor_of({1, 3, 4}, {1, 2, 2}, {2.0, 0.5, 4.0});
    std::vector<double> zeros(2, 0.0);
    solve_fact_ija(F, zeros);
    EXPECT_EQ(zeros, std::vector<double>(2, 0.0));
    std::vector<double> none;
    solve_fact_ija_multi(F, 0, none);
    sparse_ija empty = factor_of({1}, {}, {});
    std::vector<double> x = {7.0};
    const std::vector<std::int32_t> no_perm;
    solve_fact_ija(empty, x, no_perm);
    EXPECT_EQ(x[0], 7.0);
}

TEST(SolveFact, ThreadsSharingOneFactorMatchTheSequentialSolve) {
    const std::int32_t n = 40, vectors = 64;
    const densem A = gram(n, n, true, 6);
    std::vector<std::int32_t> perm(n);
    // 7k mod 40 + 1 is a permutation because 7 and 40 share no factor.
    for (std::int32_t k = 0; k < n; ++k) perm[k] = (k * 7) % n + 1;
    const std::vector<std::int32_t> iperm = inverse_of(perm);
    const sparse_ija F = dense_ldl_export(A, perm);
    std::vector<std::vector<double>> sequential(vectors), parallel(vectors);
    // Each vector has a single nonzero, 1 + v at row v mod n, so vectors 40 to 63 reuse rows with
    // other scales.
    for (std::int32_t v = 0; v < vectors; ++v) {
        sequential[v].assign(n, 0.0);
        sequential[v][v % n] = 1.0 + v;
        parallel[v] = sequential[v];
        solve_fact_ija(F, sequential[v], std::nullopt, iperm);
    }
#pragma omp parallel for num_threads(8) schedule(dynamic)
    for (std::int32_t v = 0; v < vectors; ++v) solve_fact_ija(F, parallel[v], std::nullopt, iperm);
    EXPECT_EQ(parallel, sequential);
}

TEST(HalfSolve, ForwardAndBackwardHalvesByHand) {
    // B = [[4, 2], [2, 10]]: d = (4, 9), U(1, 2) = 0.5.
    const sparse_ija F = factor_of({1, 3, 4}, {1, 2, 2}, {4.0, 0.5, 9.0});
    const sparse_ija8 F8 = wide(F);
    std::vector<double> x = {2.0, 3.0}, x8 = x;
    // inv_fact_rows runs the forward sweep and scales row k by 1 / sqrt(d(k)): x1 = 2 / 2 = 1 and
    // x2 = (3 - 0.5 * 2) / 3 = 2/3.
    inv_fact_rows(2, F.ia, F.ja, F.a, x, 1);
    inv_fact_rows8(2, F8.ia, F8.ja, F8.a, x8, 1);
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 2.0 / 3.0);
    EXPECT_EQ(x8, x);
    EXPECT_NEAR(x[0] * x[0] + x[1] * x[1], 13.0 / 9.0, 1e-15);  // x' B^-1 x
    // The back half scales (1, 2/3) by 1 / sqrt(d) to get (1/2, 2/9). Its back sweep gives x1 =
    // 1/2 - 0.5 * 2/9 = 7/18, so the two halves together produce B^-1 (2, 3).
    inv_fact_t(2, F.ia, F.ja, F.a, x);
    inv_fact_t8(2, F8.ia, F8.ja, F8.a, x8);
    EXPECT_NEAR(x[0], 7.0 / 18.0, 1e-15);
    EXPECT_NEAR(x[1], 2.0 / 9.0, 1e-15);
    EXPECT_EQ(x8, x);

    // The last argument is the first row processed, and the rows before it must be zero. Because
    // x1 = 0, starting at row 1 or row 2 gives the same (0, 3/3).
    for (std::int32_t first : {1, 2}) {
        std::vector<double> late = {0.0, 3.0};
        inv_fact_rows(2, F.ia, F.ja, F.a, late, first);
        EXPECT_EQ(late, (std::vector<double>{0.0, 1.0}));
    }
    std::vector<double> untouched = {2.0, 3.0};
    // With n = 1 and first = 2, no row is processed, and entries past n are never touched.
    inv_fact_rows(1, F.ia, F.ja, F.a, untouched, 2);
    EXPECT_EQ(untouched, (std::vector<double>{2.0, 3.0}));
}

TEST(HalfSolve, BlockFormMatchesTheSingleForm) {
    const sparse_ija F = factor_of({1, 3, 4}, {1, 2, 2}, {4.0, 0.5, 9.0});
    const sparse_ija8 F8 = wide(F);
    // ldx 3 > nrhs 2: the third row of X is left alone.
    std::vector<double> X = {2.0, 0.0, -7.0, 3.0, 3.0, -7.0}, X8 = X;
    // The arguments after X are ldx, nrhs and first. Row i of right-hand side r sits at X[(i - 1)
    // * ldx + r - 1], so the columns are (2, 3), which becomes (1, 2/3), and (0, 3), which becomes
    // (0, 1).
    inv_fact_rows_multi(2, F.ia, F.ja, F.a, X, 3, 2, 1);
    inv_fact_rows_multi8(2, F8.ia, F8.ja, F8.a, X8, 3, 2, 1);
    EXPECT_NEAR(X[0], 1.0, 1e-15);
    EXPECT_NEAR(X[3], 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(X[1], 0.0, 1e-15);
    EXPECT_NEAR(X[4], 1.0, 1e-15);
    EXPECT_EQ(X[2], -7.0);
    EXPECT_EQ(X[5], -7.0);
    EXPECT_EQ(X8, X);
}

// A row zero in every right-hand side passes nothing on in both forms, so
// they agree even where the factor holds a value that is not finite.
TEST(HalfSolve, ZeroRowsPassNothingOn) {
    // U(1, 2) is infinite, but row 1 is zero in every column, so no update from it is applied and
    // 0 * inf never forms a NaN. The columns (0, 3) and (0, 6) become (0, 1) and (0, 2).
    const sparse_ija F =
        factor_of({1, 3, 4}, {1, 2, 2}, {4.0, std::numeric_limits<double>::infinity(), 9.0});
    std::vector<double> x = {0.0, 3.0}, X = {0.0, 0.0, 3.0, 6.0};
    inv_fact_rows(2, F.ia, F.ja, F.a, x, 1);
    inv_fact_rows_multi(2, F.ia, F.ja, F.a, X, 2, 2, 1);
    EXPECT_EQ(x, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(X, (std::vector<double>{0.0, 0.0, 1.0, 2.0}));
}

TEST(HalfSolve, HalvesOfTheDenseLdlGiveTheInverseForm) {
    const std::int32_t n = 6;
    const densem A = gram(n, n, true, 7);
    const std::vector<std::int32_t> identity = {1, 2, 3, 4, 5, 6};
    const sparse_ija F = dense_ldl_export(A, identity);
    // y is zero in rows 1 and 2, so the half solve may start at row 3. Since y = D^-1/2 U'^-1 x,
    // y' y equals x' A^-1 x, the dot product of x with full.
    std::vector<double> y = {0.0, 0.0, 1.5, -2.0, 0.0, 1.0}, full = y, x = y;
    inv_fact_rows(n, F.ia, F.ja, F.a, y, 3);
    double yy = 0.0;
    for (double v : y) yy += v * v;
    solve_fact_ija(F, full);
    double xBx = 0.0;
    for (std::int32_t i = 0; i < n; ++i) xBx += x[i] * full[i];
    EXPECT_NEAR(yy, xBx, 1e-12);
    inv_fact_t(n, F.ia, F.ja, F.a, y);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(y[i], full[i], 1e-12);
}

TEST(HalfSolve, ZeroAndNegativePivots) {
    // d(1) = 0 with U(1, 2) = 0.5: equation 1 gives 0 and passes nothing on.
    const sparse_ija F = factor_of({1, 3, 4}, {1, 2, 2}, {0.0, 0.5, 9.0});
    // Unlike the full solve, the half solve passes nothing on from a zero pivot: x2 = 3 / 3 = 1,
    // not (3 - 0.5 * 2) / 3. The block form with ldx 1 and nrhs 1 must agree.
    std::vector<double> x = {2.0, 3.0}, X = x, back = x;
    inv_fact_rows(2, F.ia, F.ja, F.a, x, 1);
    inv_fact_rows_multi(2, F.ia, F.ja, F.a, X, 1, 1, 1);
    inv_fact_t(2, F.ia, F.ja, F.a, back);
    EXPECT_EQ(x, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(X, x);
    EXPECT_EQ(back[0], 0.0);
    const sparse_ija N = factor_of({1, 3, 4}, {1, 2, 2}, {-4.0, 0.5, 9.0});
    std::vector<double> v = {2.0, 3.0};
    // With d(1) = -4, the factor 1 / sqrt(-4) makes x1 NaN. Row 2 still gets (3 - 0.5 * 2) / 3 =
    // 2/3, because the update uses x1 before it is scaled.
    inv_fact_rows(2, N.ia, N.ja, N.a, v, 1);
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_EQ(v[1], 2.0 / 3.0);
}

}  // namespace
}  // namespace tallix::sparsem
