// Multivariate normal vectors, Wishart and inverse-Wishart matrices and the
// partitioned inverse-Wishart draw.
#include "random/multivariate_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dense/ginv.h"
#include "dense/matrix_ops.h"
#include "random/deviates.h"
#include "random/generator.h"
#include "random_test_support.h"
#include "support/testing.h"

namespace tallix::random {
namespace {

using dense::matrix;
using tallix::testing::expect_stop;
using testing::steps_taken;

using MultivariateDraws = testing::FreshGenerator;

const matrix<double> scale3 = matrix<double>::from_rows({{2.0, 0.6, -0.4}, {0.6, 1.0, 0.3}, {-0.4, 0.3, 1.5}});

TEST_F(MultivariateDraws, NormalVectorEdgeCases) {
    random_int();
    const std::vector<double> none;
    EXPECT_EQ(steps_taken([&] { EXPECT_TRUE(GEN_MV_NORMAL(none, matrix<double>(0, 0)).empty()); }), 0);
    // One element: mean + sqrt(cov) z, and exactly the mean for |cov| < 1e-10
    // (a normal deviate is still taken).
    const std::vector<double> mean = {3.0};
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    const double z = normal_deviate();
    SETSD(s1, s2);
    EXPECT_EQ(GEN_MV_NORMAL(mean, matrix<double>::from_rows({{4.0}}))[0], 3.0 + 2.0 * z);
    EXPECT_EQ(GEN_MV_NORMAL(mean, matrix<double>::from_rows({{1e-11}}))[0], 3.0);
}

TEST_F(MultivariateDraws, NormalVectorFailures) {
    const std::vector<double> mean = {0.0, 0.0};
    const std::string out = expect_stop([&] { GEN_MV_NORMAL(mean, scale3); });
    EXPECT_EQ(out.rfind(" GEN_MV_NORMAL: cov is not of the order of mean: ", 0), 0u) << out;
    // Not positive semidefinite: the dense module's stop, after the deviates.
    EXPECT_EQ(expect_stop([&] {
                  GEN_MV_NORMAL(mean, matrix<double>::from_rows({{1.0, 2.0}, {2.0, 1.0}}));
              }),
              "  Matrix not semipositive-definite, row            2\n");
}

// Sample mean and covariance of 50,000 draws, within 5 standard errors.
TEST_F(MultivariateDraws, NormalVectorMoments) {
    const std::vector<double> mean = {1.0, -2.0, 0.5};
    const int n = 50000;
    std::vector<std::vector<double>> draws(3, std::vector<double>(n));
    for (int k = 0; k < n; ++k) {
        const std::vector<double> x = GEN_MV_NORMAL(mean, scale3);
        for (int i = 0; i < 3; ++i)
            draws[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = x[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < 3; ++i) {
        const auto m = testing::sample_moments(draws[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(m.mean, mean[static_cast<std::size_t>(i)], 5.0 * m.mean_se) << i;
        EXPECT_NEAR(m.variance, scale3(i, i), 5.0 * m.variance_se) << i;
    }
    // Covariance of elements 1 and 3: the standard error of a sample
    // covariance is about sqrt((s11 s33 + s13^2)/n).
    double c13 = 0.0;
    for (int k = 0; k < n; ++k) c13 += (draws[0][k] - mean[0]) * (draws[2][k] - mean[2]);
    c13 /= n;
    EXPECT_NEAR(c13, -0.4, 5.0 * std::sqrt((2.0 * 1.5 + 0.16) / n));
}

TEST_F(MultivariateDraws, WishartOfOrderOneIsAScaledChiSquare) {
    random_int();
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    const float g = standard_gamma_deviate(2.5f);  // shape df/2 for df = 5
    SETSD(s1, s2);
    const matrix<double> w = GEN_WISHART(matrix<double>::from_rows({{3.0}}), 5);
    const double root = static_cast<double>(std::sqrt(2.0f * g));
    EXPECT_NEAR(w(0, 0), 3.0 * root * root, 1e-12);
}

// E[W] = df S over 20,000 draws (each element within 5 standard errors of
// its sample mean).
TEST_F(MultivariateDraws, WishartMeanIsDegreesOfFreedomTimesScale) {
    const int df = 6;
    const int n = 20000;
    std::vector<std::vector<double>> elem(9, std::vector<double>(n));
    for (int k = 0; k < n; ++k) {
        const matrix<double> w = GEN_WISHART(scale3, df);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                elem[static_cast<std::size_t>(i + 3 * j)][static_cast<std::size_t>(k)] = w(i, j);
        ASSERT_NEAR(w(0, 1), w(1, 0), 1e-12 * (1.0 + std::abs(w(0, 1))));
    }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const auto m = testing::sample_moments(elem[static_cast<std::size_t>(i + 3 * j)]);
            EXPECT_NEAR(m.mean, df * scale3(i, j), 5.0 * m.mean_se) << i << "," << j;
        }
}

TEST_F(MultivariateDraws, InverseWishartIsTheGeneralizedInverseOfTheSameDraw) {
    random_int();
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    const matrix<double> w = GEN_WISHART(scale3, 5);
    SETSD(s1, s2);
    EXPECT_EQ(GEN_INV_WISHART(scale3, 5), dense::ginv_fn_r8(w));
}

TEST_F(MultivariateDraws, ZeroRowOfTheScaleGivesZeroRowsInBothDraws) {
    const matrix<double> s = matrix<double>::from_rows({{2.0, 0.0, 0.5}, {0.0, 0.0, 0.0}, {0.5, 0.0, 1.0}});
    const matrix<double> w = GEN_WISHART(s, 4);
    const matrix<double> wi = GEN_INV_WISHART(s, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w(1, i), 0.0);
        EXPECT_EQ(w(i, 1), 0.0);
        EXPECT_EQ(wi(1, i), 0.0);
        EXPECT_EQ(wi(i, 1), 0.0);
    }
    EXPECT_GT(w(0, 0), 0.0);
    EXPECT_GT(wi(2, 2), 0.0);
}

TEST_F(MultivariateDraws, WishartArgumentChecks) {
    EXPECT_EQ(expect_stop([] { GEN_WISHART(scale3, 2); }), " GEN_WISHART: df < n:            2           3\n");
    EXPECT_EQ(expect_stop([] { GEN_INV_WISHART(scale3, 2); }), " GEN_INV_WISHART: df < n:            2           3\n");
    const std::vector<std::int32_t> none;
    matrix<double> w;
    std::vector<double> sd;
    EXPECT_EQ(expect_stop([&] { GEN_INV_WISHART_UNITVAR(none, scale3, 2, w, sd); }),
              " GEN_INV_WISHART_UNITVAR: df < n:            2           3\n");
    const std::string out = expect_stop([] { GEN_WISHART(matrix<double>(2, 3), 5); });
    EXPECT_EQ(out.rfind(" GEN_WISHART: scale matrix not square: ", 0), 0u) << out;
    for (const std::int32_t bad : {0, 4}) {
        const std::vector<std::int32_t> positions = {1, bad};
        const std::string o = expect_stop([&] { GEN_INV_WISHART_UNITVAR(positions, scale3, 5, w, sd); });
        EXPECT_EQ(o.rfind(" GEN_INV_WISHART_UNITVAR: position outside 1..n: ", 0), 0u) << o;
    }
}

TEST_F(MultivariateDraws, UnitVarianceRescaling) {
    random_int();
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    const matrix<double> plain = GEN_INV_WISHART(scale3, 7);
    matrix<double> w;
    std::vector<double> sd;
    // No position: the plain draw, every sd 1.
    SETSD(s1, s2);
    GEN_INV_WISHART_UNITVAR({}, scale3, 7, w, sd);
    EXPECT_EQ(w, plain);
    EXPECT_EQ(sd, (std::vector<double>{1.0, 1.0, 1.0}));
    // Positions 3 and 1 (3 twice): their variances become 1.
    SETSD(s1, s2);
    const std::vector<std::int32_t> positions = {3, 1, 3};
    GEN_INV_WISHART_UNITVAR(positions, scale3, 7, w, sd);
    EXPECT_EQ(sd[0], std::sqrt(plain(0, 0)));
    EXPECT_EQ(sd[1], 1.0);
    EXPECT_EQ(sd[2], std::sqrt(plain(2, 2)));
    EXPECT_NEAR(w(0, 0), 1.0, 1e-15);
    EXPECT_NEAR(w(2, 2), 1.0, 1e-15);
    EXPECT_EQ(w(1, 1), plain(1, 1));
    EXPECT_EQ(w(0, 2), plain(0, 2) / sd[0] / sd[2]);
    EXPECT_EQ(w(1, 0), plain(1, 0) / sd[0]);
}

TEST_F(MultivariateDraws, UnitVarianceOfADroppedVariableStops) {
    const matrix<double> s = matrix<double>::from_rows({{2.0, 0.0}, {0.0, 0.0}});
    const std::vector<std::int32_t> positions = {2};
    matrix<double> w;
    std::vector<double> sd;
    EXPECT_EQ(expect_stop([&] { GEN_INV_WISHART_UNITVAR(positions, s, 3, w, sd); }),
              " GEN_INV_WISHART_UNITVAR: zero variance at position            2\n");
}

// ---- The partitioned draw ---------------------------------------------------

// S of order 5 over p = (4, 1) and q = (2, 5); position 3 is in neither list.
const matrix<double> scale5 = matrix<double>::from_rows({{3.0, 0.0, 0.2, 0.0, 0.0},
                                                         {0.0, 2.0, 0.1, 0.0, 0.4},
                                                         {0.2, 0.1, 1.0, 0.3, 0.0},
                                                         {0.0, 0.0, 0.3, 2.5, 0.0},
                                                         {0.0, 0.4, 0.0, 0.0, 1.5}});

// The blocks of the result follow from the three draws taken in order: X on
// S_pp with nu degrees of freedom, the coupling B from N(P S_pq, S_qq.p (x) X)
// and Y on S_qq.p with nu - np degrees of freedom. Here S_pq = 0, so the
// coupling's mean is 0 and S_qq.p = S_qq.
TEST_F(MultivariateDraws, PartitionedDrawIsAssembledFromItsThreeDraws) {
    const std::vector<std::int32_t> p = {4, 1};
    const std::vector<std::int32_t> q = {2, 5};
    const std::int32_t nu = 7;
    random_int();
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    matrix<double> w(5, 5, -9.0);
    std::vector<double> sd(4, -9.0);
    GEN_INV_WISHART_BLOCK_UNITVAR(p, q, scale5, nu, w, sd);

    SETSD(s1, s2);
    const matrix<double> spp = matrix<double>::from_rows({{2.5, 0.0}, {0.0, 3.0}});
    const matrix<double> sqq = matrix<double>::from_rows({{2.0, 0.4}, {0.4, 1.5}});
    const matrix<double> x = GEN_INV_WISHART(spp, nu);
    const std::vector<double> b = GEN_MV_NORMAL(std::vector<double>(4, 0.0), dense::kronecker_r8(x, sqq));
    const matrix<double> y = GEN_INV_WISHART(sqq, nu - 2);
    const double sd1 = std::sqrt(y(0, 0)), sd2 = std::sqrt(y(1, 1));
    EXPECT_EQ(sd[0], sd1);
    EXPECT_EQ(sd[1], sd2);
    EXPECT_EQ(sd[2], -9.0);  // beyond nq: untouched
    // R = Y standardized; W_qq = R, W_pq = -B R, W_pp = X + B R B'.
    const double r12 = y(0, 1) / sd1 / sd2;
    EXPECT_NEAR(w(1, 1), 1.0, 1e-15);
    EXPECT_NEAR(w(4, 4), 1.0, 1e-15);
    EXPECT_NEAR(w(1, 4), r12, 1e-15);
    EXPECT_NEAR(w(4, 1), r12, 1e-15);
    // B(k, j) = b((j-1) np + k).
    const double bm[2][2] = {{b[0], b[2]}, {b[1], b[3]}};
    const double rm[2][2] = {{1.0, r12}, {r12, 1.0}};
    const std::int64_t pos_p[2] = {3, 0}, pos_q[2] = {1, 4};
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j) {
            const double br = bm[k][0] * rm[0][j] + bm[k][1] * rm[1][j];
            EXPECT_NEAR(w(pos_p[k], pos_q[j]), -br, 1e-12);
            EXPECT_NEAR(w(pos_q[j], pos_p[k]), -br, 1e-12);
        }
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) {
            double brb = 0.0;
            for (int j = 0; j < 2; ++j)
                for (int m = 0; m < 2; ++m) brb += bm[k][j] * rm[j][m] * bm[l][m];
            EXPECT_NEAR(w(pos_p[k], pos_p[l]), x(k, l) + brb, 1e-12 * (1.0 + std::abs(x(k, l))));
        }
    // Row and column 3 are in neither list: untouched.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w(2, i), -9.0);
        EXPECT_EQ(w(i, 2), -9.0);
    }
}

// With S_pq != 0 the coupling is drawn around P S_pq with the Schur
// complement S_qq - S_pq' P S_pq as its outer covariance, and the q block
// comes from that complement. p = (1, 2), q = (3, 4); S_pp^-1 = [[4, -2],
// [-2, 8]] / 7.
TEST_F(MultivariateDraws, PartitionedDrawCouplesThroughTheSchurComplement) {
    const matrix<double> s = matrix<double>::from_rows(
        {{2.0, 0.5, 0.3, 0.1}, {0.5, 1.0, 0.2, -0.4}, {0.3, 0.2, 1.5, 0.25}, {0.1, -0.4, 0.25, 2.0}});
    const std::vector<std::int32_t> p = {1, 2};
    const std::vector<std::int32_t> q = {3, 4};
    const std::int32_t nu = 9;
    random_int();
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    matrix<double> w(4, 4);
    std::vector<double> sd(2);
    GEN_INV_WISHART_BLOCK_UNITVAR(p, q, s, nu, w, sd);

    // M = S_pp^-1 S_pq, column by column, and S_qq.p = S_qq - S_pq' M.
    const double spq[2][2] = {{0.3, 0.1}, {0.2, -0.4}};
    const double pinv[2][2] = {{4.0 / 7.0, -2.0 / 7.0}, {-2.0 / 7.0, 8.0 / 7.0}};
    std::vector<double> mu(4);
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) mu[2 * j + k] = pinv[k][0] * spq[0][j] + pinv[k][1] * spq[1][j];
    matrix<double> schur = matrix<double>::from_rows({{1.5, 0.25}, {0.25, 2.0}});
    for (int j = 0; j < 2; ++j)
        for (int m = 0; m < 2; ++m) schur(j, m) -= spq[0][j] * mu[2 * m] + spq[1][j] * mu[2 * m + 1];

    SETSD(s1, s2);
    const matrix<double> x = GEN_INV_WISHART(matrix<double>::from_rows({{2.0, 0.5}, {0.5, 1.0}}), nu);
    const std::vector<double> b = GEN_MV_NORMAL(mu, dense::kronecker_r8(x, schur));
    const matrix<double> y = GEN_INV_WISHART(schur, nu - 2);
    EXPECT_NEAR(sd[0], std::sqrt(y(0, 0)), 1e-12);
    EXPECT_NEAR(sd[1], std::sqrt(y(1, 1)), 1e-12);
    const double r12 = y(0, 1) / std::sqrt(y(0, 0)) / std::sqrt(y(1, 1));
    EXPECT_NEAR(w(2, 3), r12, 1e-12);
    // W_pq = -B R with B(k, j) = b(2 (j - 1) + k).
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(w(k, 2), -(b[k] + b[2 + k] * r12), 1e-12) << k;
        EXPECT_NEAR(w(k, 3), -(b[k] * r12 + b[2 + k]), 1e-12) << k;
    }
}

TEST_F(MultivariateDraws, PartitionedDrawWithOneListEmpty) {
    random_int();
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    // No p: the standardized inverse-Wishart draw on S_qq.
    const std::vector<std::int32_t> q = {2, 5};
    matrix<double> w(5, 5, -9.0);
    std::vector<double> sd(2, -9.0);
    GEN_INV_WISHART_BLOCK_UNITVAR({}, q, scale5, 4, w, sd);
    SETSD(s1, s2);
    const matrix<double> y = GEN_INV_WISHART(matrix<double>::from_rows({{2.0, 0.4}, {0.4, 1.5}}), 4);
    EXPECT_EQ(sd[0], std::sqrt(y(0, 0)));
    EXPECT_NEAR(w(1, 4), y(0, 1) / sd[0] / sd[1], 1e-15);
    EXPECT_EQ(w(0, 0), -9.0);
    // No q: the plain inverse-Wishart draw on S_pp; sd untouched.
    SETSD(s1, s2);
    const std::vector<std::int32_t> p = {1, 3};
    matrix<double> w2(5, 5, -9.0);
    std::vector<double> sd2(2, -9.0);
    GEN_INV_WISHART_BLOCK_UNITVAR(p, {}, scale5, 4, w2, sd2);
    SETSD(s1, s2);
    const matrix<double> x = GEN_INV_WISHART(matrix<double>::from_rows({{3.0, 0.2}, {0.2, 1.0}}), 4);
    EXPECT_EQ(w2(0, 0), x(0, 0));
    EXPECT_EQ(w2(0, 2), x(0, 1));
    EXPECT_EQ(w2(2, 2), x(1, 1));
    EXPECT_EQ(sd2, (std::vector<double>{-9.0, -9.0}));
}

TEST_F(MultivariateDraws, PartitionedDrawArgumentChecks) {
    const std::vector<std::int32_t> p = {1, 2};
    const std::vector<std::int32_t> q = {3};
    const std::vector<std::int32_t> bad = {6};
    matrix<double> w(5, 5);
    std::vector<double> sd(1);
    EXPECT_EQ(expect_stop([&] { GEN_INV_WISHART_BLOCK_UNITVAR(p, q, scale5, 2, w, sd); }),
              " GEN_INV_WISHART_BLOCK_UNITVAR: nu < np + nq:            2           2           1\n");
    EXPECT_EQ(expect_stop([&] { GEN_INV_WISHART_BLOCK_UNITVAR(p, bad, scale5, 5, w, sd); }),
              " GEN_INV_WISHART_BLOCK_UNITVAR: position outside 1..n:            6\n");
    matrix<double> small(4, 4);
    const std::string out = expect_stop([&] { GEN_INV_WISHART_BLOCK_UNITVAR(p, q, scale5, 5, small, sd); });
    EXPECT_EQ(out.rfind(" GEN_INV_WISHART_BLOCK_UNITVAR: S and W must both be n x n: ", 0), 0u) << out;
}

// A position in both lists has no variance left in the Schur complement: the
// drawn q block has a zero variance there, which would divide by 0.
TEST_F(MultivariateDraws, PositionInBothListsLeavesNoVarianceToStandardize) {
    const std::vector<std::int32_t> p = {1, 3};
    const std::vector<std::int32_t> q = {3, 4};
    matrix<double> w(5, 5);
    std::vector<double> sd(2);
    EXPECT_EQ(expect_stop([&] { GEN_INV_WISHART_BLOCK_UNITVAR(p, q, scale5, 8, w, sd); }),
              " GEN_INV_WISHART_BLOCK_UNITVAR: zero variance drawn at position            3\n");
}

}  // namespace
}  // namespace tallix::random
