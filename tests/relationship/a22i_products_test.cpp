// Products with the A22-inverse against A22 of the tabular oracle inverted
// densely here: every form (record or components, matrix or vector, the
// accumulating ADD_ forms), any thread count, views into larger matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "a22i_fixtures.h"

namespace tallix::a22matrix {
namespace {

using a22i_fixtures::pedigree_case;

// Y0 and X of n rows and m columns with distinct values.
dense::matrix<double> wavy_matrix(std::int64_t n, std::int64_t m, double seed) {
    dense::matrix<double> M(n, m);
    for (std::int64_t j = 0; j < m; ++j)
        for (std::int64_t i = 0; i < n; ++i) M(i, j) = std::sin(seed + 0.37 * static_cast<double>(i + 11 * j));
    return M;
}

class A22InverseProducts : public ::testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override {
        pc_ = a22i_fixtures::random_case(120, 0, false, 0.0, static_cast<std::uint64_t>(GetParam()));
        ic_ = a22i_fixtures::build_components(pc_);
        n_ = ic_.ngen;
        S_ = a22i_fixtures::inverse(a22i_fixtures::oracle_a22(pc_));
    }
    // alpha S X + beta Y with the dense oracle.
    dense::matrix<double> expected(double alpha, const dense::matrix<double>& X, double beta,
                                   const dense::matrix<double>& Y) const {
        dense::matrix<double> R = a22i_fixtures::multiply(S_, X);
        for (std::int64_t j = 0; j < R.cols(); ++j)
            for (std::int64_t i = 0; i < R.rows(); ++i) R(i, j) = alpha * R(i, j) + beta * Y(i, j);
        return R;
    }

    pedigree_case pc_;
    a22ic ic_;
    std::int32_t n_ = 0;
    dense::matrix<double> S_;
};

// The general form from the record and from the components, on 1 and 3
// threads: the oracle's values, and one bit pattern for any thread count.
TEST_P(A22InverseProducts, MatrixFormsMatchTheDenseInverse) {
    const dense::matrix<double> X = wavy_matrix(n_, 7, 0.5), Y0 = wavy_matrix(n_, 7, 2.0);
    const dense::matrix<double> want = expected(0.75, X, -1.5, Y0);
    dense::matrix<double> Y1 = Y0, Y3 = Y0, Yc = Y0;
    A22IC_TIMES_MATRIX(0.75, ic_, X, -1.5, Y1);
    A22IC_TIMES_MATRIX(0.75, ic_, X, -1.5, Y3, 3);
    A22I_TIMES_MATRIX(0.75, ic_.Ai11f, ic_.Ai21, ic_.Ai22, ic_.iperm, X, -1.5, Yc, 2);
    EXPECT_LT(a22i_fixtures::max_abs_difference(Y1, want), 1e-10);
    EXPECT_EQ(Y1, Y3);
    EXPECT_EQ(Y1, Yc);
}

TEST_P(A22InverseProducts, VectorFormsMatchTheMatrixForm) {
    const dense::matrix<double> X = wavy_matrix(n_, 1, 1.5), Y0 = wavy_matrix(n_, 1, 3.0);
    dense::matrix<double> Ym = Y0;
    A22IC_TIMES_MATRIX(2.0, ic_, X, 0.5, Ym);
    std::vector<double> yr(Y0.values().begin(), Y0.values().end()), yc = yr;
    A22IC_TIMES_VECTOR(2.0, ic_, X.values(), 0.5, yr);
    A22I_TIMES_VECTOR(2.0, ic_.Ai11f, ic_.Ai21, ic_.Ai22, ic_.iperm, X.values(), 0.5, yc, 4);
    EXPECT_EQ(yr, std::vector<double>(Ym.values().begin(), Ym.values().end()));
    EXPECT_EQ(yc, yr);
}

// Twice Y += 0.5 A22-inverse X equals Y = A22-inverse X + Y, in all four ADD_ forms.
TEST_P(A22InverseProducts, AddFormsAccumulate) {
    const dense::matrix<double> X = wavy_matrix(n_, 3, 4.0), Y0 = wavy_matrix(n_, 3, 5.0);
    const dense::matrix<double> want = expected(1.0, X, 1.0, Y0);
    dense::matrix<double> Yr = Y0, Yc = Y0;
    for (int k = 0; k < 2; ++k) {
        ADD_A22IC_TIMES_MATRIX(Yr, 0.5, ic_, X, 2);
        ADD_A22I_TIMES_MATRIX(Yc, 0.5, ic_.Ai11f, ic_.Ai21, ic_.Ai22, ic_.iperm, X);
    }
    EXPECT_LT(a22i_fixtures::max_abs_difference(Yr, want), 1e-10);
    EXPECT_LT(a22i_fixtures::max_abs_difference(Yc, want), 1e-10);
    std::vector<double> yr(Y0.values().begin(), Y0.values().begin() + n_), yc = yr;
    const std::span<const double> x0 = X.values().first(static_cast<std::size_t>(n_));
    for (int k = 0; k < 2; ++k) {
        ADD_A22IC_TIMES_VECTOR(yr, 0.5, ic_, x0);
        ADD_A22I_TIMES_VECTOR(yc, 0.5, ic_.Ai11f, ic_.Ai21, ic_.Ai22, ic_.iperm, x0);
    }
    for (std::int32_t i = 0; i < n_; ++i) {
        EXPECT_NEAR(yr[static_cast<std::size_t>(i)], want(i, 0), 1e-10);
        EXPECT_NEAR(yc[static_cast<std::size_t>(i)], want(i, 0), 1e-10);
    }
}

// X and Y as views into larger matrices (leading dimension above the rows)
// give what contiguous copies give.
TEST_P(A22InverseProducts, ViewsIntoLargerMatrices) {
    const dense::matrix<double> bigX = wavy_matrix(n_ + 5, 6, 6.0);
    dense::matrix<double> bigY = wavy_matrix(n_ + 9, 8, 7.0);
    const dense::matrix_ref<const double> X = bigX.ref().block(3, 1, n_, 4);
    const dense::matrix_ref<double> Y = bigY.ref().block(2, 2, n_, 4);
    dense::matrix<double> Ycopy = dense::copy_of(Y);
    A22IC_TIMES_MATRIX(1.0, ic_, dense::copy_of(X), 2.0, Ycopy, 2);
    A22IC_TIMES_MATRIX(1.0, ic_, X, 2.0, Y, 2);
    EXPECT_EQ(dense::copy_of(Y), Ycopy);
    EXPECT_EQ(bigY(1, 2), wavy_matrix(n_ + 9, 8, 7.0)(1, 2));  // outside the view: untouched
}

INSTANTIATE_TEST_SUITE_P(Seeds, A22InverseProducts, ::testing::Values(21, 22));

// An empty block 1: the operator is Ai22 itself.
TEST(A22InverseProductsEmptyBlock, OperatorIsAi22) {
    pedigree_case c = a22i_fixtures::random_case(25, 0, false, 0.0, 23);
    c.genotyped.clear();
    for (std::int32_t i = 1; i <= c.n(); ++i) c.genotyped.push_back(i);
    const a22ic ic = a22i_fixtures::build_components(c);
    ASSERT_EQ(ic.Ai11f.n, 0);
    const dense::matrix<double> X = wavy_matrix(c.n(), 2, 8.0), Y0 = wavy_matrix(c.n(), 2, 9.0);
    dense::matrix<double> Y = Y0;
    A22IC_TIMES_MATRIX(3.0, ic, X, 0.25, Y);
    for (std::int64_t j = 0; j < 2; ++j)
        for (std::int64_t i = 0; i < c.n(); ++i) {
            double ai22x = 0.0;
            for (std::int64_t k = 0; k < c.n(); ++k) {
                const auto r = static_cast<std::int32_t>(std::min(i, k) + 1);
                const auto s = static_cast<std::int32_t>(std::max(i, k) + 1);
                ai22x += sparsem::get_ija(r, s, ic.Ai22) * X(k, j);
            }
            EXPECT_NEAR(Y(i, j), 3.0 * ai22x + 0.25 * Y0(i, j), 1e-12);
        }
}

// beta Y is formed as written: beta 0 keeps a NaN already in Y.
TEST(A22InverseProductsEmptyBlock, ZeroBetaKeepsNaN) {
    const a22ic ic = a22i_fixtures::build_components(a22i_fixtures::random_case(25, 0, false, 0.0, 24));
    std::vector<double> x(static_cast<std::size_t>(ic.ngen), 1.0), y(x.size(), 0.0);
    y[0] = std::numeric_limits<double>::quiet_NaN();
    A22IC_TIMES_VECTOR(1.0, ic, x, 0.0, y);
    EXPECT_TRUE(std::isnan(y[0]));
    EXPECT_FALSE(std::isnan(y[1]));
}

}  // namespace
}  // namespace tallix::a22matrix
