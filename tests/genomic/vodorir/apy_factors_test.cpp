// The APY factors of G and of the G-inverse, and the dense factor: the
// products of the assembled factors against the matrices they stand for,
// formed here from the blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_fixtures.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::vodorir {
namespace {

using fixtures::dmat;

// The APY G of the blocks of M in APY order: M's core and core-young blocks,
// young off-diagonals Gpy' Gpp^-1 Gpy, young diagonal M's.
dmat apy_g_of(const dmat& M, std::int64_t nc) {
    // For each young k, p solves Gpp p = M(core, k); each young-young off-diagonal then becomes p
    // · M(core, l), while core rows, core-young entries and young diagonals stay as in M. With nc
    // = 0, p is empty, so every young off-diagonal becomes 0 and G is diag(M). With nc = n, the
    // loop is skipped and G is M.
    const std::int64_t n = M.rows();
    dmat G = M;
    testing::dense_rows Gpp(static_cast<std::size_t>(nc), std::vector<double>(static_cast<std::size_t>(nc)));
    for (std::int64_t i = 0; i < nc; ++i)
        for (std::int64_t j = 0; j < nc; ++j) Gpp[i][j] = M(i, j);
    for (std::int64_t k = nc; k < n; ++k) {
        std::vector<double> gpy(static_cast<std::size_t>(nc));
        for (std::int64_t i = 0; i < nc; ++i) gpy[i] = M(i, k);
        // Solving against the core block avoids forming Gpp^-1 explicitly.
        const std::vector<double> p = testing::dense_solve(Gpp, gpy);
        for (std::int64_t l = nc; l < n; ++l) {
            // The young diagonal keeps M's value, so only off-diagonals are replaced.
            if (l == k) continue;
            double s = 0.0;
            for (std::int64_t i = 0; i < nc; ++i) s += p[i] * M(i, l);
            G(k, l) = s;
        }
    }
    return G;
}

// The three core counts cover all young, a mix, and all core.
TEST(VodorirApyFactors, FactorOfGReproducesTheApyGWithoutReadingTheUpperTriangle) {
    const dmat M = fixtures::spd_matrix(5);
    for (const std::int32_t nc : {0, 2, 5}) {
        apysub::apy a = fixtures::apy_blocks_of(M, nc);
        // The strict upper triangle of Gpp (1-based i < j) is set to NaN. Any read of it would
        // carry NaN into L and fail the comparison, so only the lower triangle may be used.
        for (std::int32_t j = 2; j <= nc; ++j)
            for (std::int32_t i = 1; i < j; ++i) a.Gpp(i, j) = fixtures::nan_value;
        // info starts at -1, so expecting 0 shows that the call set it.
        std::int32_t info = -1;
        CHOLESKY_APYG(a, info);
        EXPECT_EQ(info, 0);
        const dmat L = fixtures::apy_g_factor(a);
        fixtures::expect_near_matrix(fixtures::product(L, fixtures::transpose(L)), apy_g_of(M, nc), 1e-10);
    }
}

// Forty animals with seven core leave 33 young to share among the threads.
TEST(VodorirApyFactors, YoungLoopGivesTheSameBitsOnOneAndFourThreads) {
    const dmat M = fixtures::spd_matrix(40);
    apysub::apy one = fixtures::apy_blocks_of(M, 7);
    // The copy gives both calls identical input.
    apysub::apy four = one;
    std::int32_t info1 = -1, info4 = -1;
    CHOLESKY_APYG(one, info1, 1);
    CHOLESKY_APYG(four, info4, 4);
    EXPECT_EQ(info1, 0);
    EXPECT_EQ(info4, 0);
    // The results are compared exactly, with no tolerance, so the young loop must not depend on
    // how its work is split over threads.
    EXPECT_EQ(one.Gyy.data(), four.Gyy.data());
    EXPECT_EQ(one.Gpy.data(), four.Gpy.data());
}

TEST(VodorirApyFactors, CoreBlockNotPositiveDefiniteReturnsInfoAndLeavesTheOtherBlocks) {
    apysub::apy a = fixtures::apy_blocks_of(fixtures::spd_matrix(4), 2);
    // Gpp(2, 2) = -1 makes the second core pivot negative. info then reports 2, the failing
    // column.
    a.Gpp(2, 2) = -1.0;
    // The copy is taken after the corruption, so any change to Gpy or Gyy by the call would show.
    const apysub::apy before = a;
    std::int32_t info = 0;
    CHOLESKY_APYG(a, info);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(a.Gpy.data(), before.Gpy.data());
    EXPECT_EQ(a.Gyy.data(), before.Gyy.data());
}

// Gpp = I, so W = Gpy and the term of young 2 is Gyy(2) - 0.5.
TEST(VodorirApyFactors, MendelianTermNotPositiveStopsWithTheSmallestPositionOnAnyThreadCount) {
    struct stop_case {
        double gyy2;
        double gyy3;
        const char* line;
    };
    // Young 1 has a zero Gpy column, so its term is Gyy(1) = 1. Young 2 and 3 have columns (0.5,
    // 0.5), so each term is Gyy minus 0.5. Case one gives 0, case two gives NaN, and case three
    // gives 0.4985 - 0.5 = -0.0015 at position 3. In case four both terms are bad (-0.5 and -1.5),
    // and 2 must be reported on any thread count.
    const stop_case cases[] = {
        {0.5, 2.0, "zero or negative Mendelian samplig=         2  0.0000E+00\n"},
        {fixtures::nan_value, 2.0, "zero or negative Mendelian samplig=         2         NaN\n"},
        {2.0, 0.4985, "zero or negative Mendelian samplig=         3 -1.5000E-03\n"},
        {0.0, -1.0, "zero or negative Mendelian samplig=         2 -5.0000E-01\n"},
    };
    for (const stop_case& c : cases) {
        for (const std::int32_t threads : {1, 4}) {
            apysub::apy a = fixtures::apy_blocks_of(fixtures::identity(5), 2);
            a.Gpy(1, 2) = 0.5;
            a.Gpy(2, 2) = 0.5;
            a.Gpy(1, 3) = 0.5;
            a.Gpy(2, 3) = 0.5;
            a.Gyy(2) = c.gyy2;
            a.Gyy(3) = c.gyy3;
            std::int32_t info = 0;
            // expect_stop returns the printed stop line. The thread count is streamed so a failure
            // shows which run differed.
            EXPECT_EQ(testing::expect_stop([&] { CHOLESKY_APYG(a, info, threads); }), c.line) << threads;
        }
    }
}

// M in young-first order with a diagonal young block: the G-inverse blocks.
TEST(VodorirApyFactors, FactorOfTheGInverseReproducesItsBlocks) {
    // The matrix is laid out as [[D, C'], [C, B]] with D = diag(g) over the three young.
    const std::int32_t ny = 3, nc = 2;
    dmat M(5, 5, 0.0);
    const double g[] = {2.0, 3.0, 4.0};
    const double C[2][3] = {{0.5, -1.0, 0.25}, {1.0, 0.5, -0.75}};
    for (int k = 0; k < ny; ++k) M(k, k) = g[k];
    for (int i = 0; i < nc; ++i)
        for (int k = 0; k < ny; ++k) M(ny + i, k) = M(k, ny + i) = C[i][k];
    // B = C diag(1/g) C' + [[2, 0.5], [0.5, 1]].
    const double S[2][2] = {{2.0, 0.5}, {0.5, 1.0}};
    for (int i = 0; i < nc; ++i)
        for (int j = 0; j < nc; ++j) {
            double s = S[i][j];
            for (int k = 0; k < ny; ++k) s += C[i][k] * C[j][k] / g[k];
            M(ny + i, ny + j) = s;
        }
    apysub::apy a;
    a.nGen = 5;
    a.nCore = nc;
    a.nYoung = ny;
    a.Gpp.allocate({nc, nc});
    a.Gpy.allocate({nc, ny});
    a.Gyy.allocate({ny});
    for (int i = 1; i <= nc; ++i)
        for (int j = 1; j <= nc; ++j) a.Gpp(i, j) = j > i ? fixtures::nan_value : M(ny + i - 1, ny + j - 1);
    for (int i = 1; i <= nc; ++i)
        for (int k = 1; k <= ny; ++k) a.Gpy(i, k) = C[i - 1][k - 1];
    for (int k = 1; k <= ny; ++k) a.Gyy(k) = g[k - 1];
    std::int32_t info = -1;
    cholesky_ApyGi(a, info);
    EXPECT_EQ(info, 0);
    const dmat Li = fixtures::apy_gi_factor(a);
    // Li Li' must rebuild the whole young-first matrix, including the core block B.
    fixtures::expect_near_matrix(fixtures::product(Li, fixtures::transpose(Li)), M, 1e-12);
}

TEST(VodorirApyFactors, YoungEntryOfTheGInverseNotPositiveStopsBeforeAnyChange) {
    // Zero, negative zero, a negative value and NaN must all be rejected.
    for (const double bad : {0.0, -0.0, -1.0, fixtures::nan_value}) {
        apysub::apy a = fixtures::apy_blocks_of(fixtures::spd_matrix(4), 2);
        a.Gyy(2) = bad;
        const apysub::apy before = a;
        std::int32_t info = 0;
        EXPECT_EQ(testing::expect_stop([&] { cholesky_ApyGi(a, info); }), "cholesky_ApyGi: too small Gyy - stop.\n");
        // Gpy and the earlier Gyy(1) are unchanged, so the check runs before any block is written.
        EXPECT_EQ(a.Gpy.data(), before.Gpy.data());
        EXPECT_EQ(a.Gyy(1), before.Gyy(1));
    }
}

TEST(VodorirApyFactors, BlocksThatDoNotMatchTheCountsStop) {
    apysub::apy a = fixtures::apy_blocks_of(fixtures::spd_matrix(4), 2);
    // Releasing Gpy leaves its size out of step with nCore and nYoung.
    a.Gpy.release();
    std::int32_t info = 0;
    EXPECT_EQ(testing::expect_stop([&] { CHOLESKY_APYG(a, info); }),
              "CHOLESKY_APYG: the blocks Gpp, Gpy and Gyy do not match nCore = 2 and nYoung = 2\n");
}

TEST(VodorirApyFactors, DenseFactorZeroesTheUpperTriangleWhateverInfoSays) {
    const dmat A = fixtures::spd_matrix(4);
    sparsem::densem d = fixtures::densem_of(A);
    std::int32_t info = -1;
    cholesky_densem(d, info);
    EXPECT_EQ(info, 0);
    const dmat L = fixtures::matrix_of(d);
    // The densem values are stored column-major in a, so a[i + n j] is entry (i, j).
    for (std::int64_t j = 1; j < 4; ++j)
        for (std::int64_t i = 0; i < j; ++i) EXPECT_EQ(L(i, j), 0.0);
    fixtures::expect_near_matrix(fixtures::product(L, fixtures::transpose(L)), A, 1e-10);

    // The first pivot is 1 and L21 = 2, so the second pivot is 1 - 4 = -3 and info becomes 2.
    // a[3], a[6] and a[7] are the upper entries (0,1), (0,2) and (1,2), which must still be zeroed
    // after the failure.
    sparsem::densem bad = fixtures::densem_of(dmat::from_rows({{1.0, 2.0, 3.0}, {2.0, 1.0, 4.0}, {3.0, 4.0, 1.0}}));
    cholesky_densem(bad, info);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(bad.a[3], 0.0);
    EXPECT_EQ(bad.a[6], 0.0);
    EXPECT_EQ(bad.a[7], 0.0);
}

}  // namespace
}  // namespace tallix::vodorir
