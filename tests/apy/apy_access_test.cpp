// Elements of the APY block matrix and products with it, against its
// columns; and the Cholesky kernel that ends the run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// 3 core animals (indices 2, 4, 7) and 4 young; Gpp's strict upper
// triangle holds `upper`.
apy mixed_blocks(double upper) {
    // Young animals sit at indices 1, 3, 5 and 6, and they map in that order to Gyy(1) through
    // Gyy(4).
    apy a = fixtures::split_of({false, true, false, true, false, false, true});
    a.Gpp.allocate({3, 3});
    for (std::int32_t j = 1; j <= 3; ++j)
        for (std::int32_t i = 1; i <= 3; ++i) a.Gpp(i, j) = i >= j ? 1.0 + 0.1 * i + 0.01 * j : upper;
    a.Gpy.allocate({3, 4});
    // The 12 Gpy values run from -0.3 upward in steps of 0.05, so each one differs from the
    // others.
    for (std::size_t k = 0; k < 12; ++k) a.Gpy.data()[k] = 0.05 * static_cast<double>(k) - 0.3;
    a.Gyy.allocate({4});
    a.Gyy.data() = {2.0, 2.5, 3.0, 3.5};
    return a;
}

// The block matrix in index order, from its columns.
std::vector<std::vector<double>> columns_of(const apy& a) {
    std::vector<std::vector<double>> B(7, std::vector<double>(7));
    // B[i - 1] is column i; because the matrix is symmetric it is also row i.
    for (std::int32_t i = 1; i <= 7; ++i) apy_g_column(a, i, B[i - 1]);
    return B;
}

TEST(ApyAccess, ElementsEqualTheColumnsAndAreSymmetric) {
    // With -50 in the upper triangle, any read of that triangle would break the match against the
    // columns.
    const apy a = mixed_blocks(-50.0);
    const std::vector<std::vector<double>> B = columns_of(a);
    for (std::int32_t i = 1; i <= 7; ++i)
        for (std::int32_t j = 1; j <= 7; ++j) {
            EXPECT_EQ(apy_g_element(i, j, a), B[i - 1][j - 1]) << i << " " << j;
            EXPECT_EQ(apy_g_element(i, j, a), apy_g_element(j, i, a));
        }
    EXPECT_EQ(apy_g_element(1, 3, a), 0.0);  // two young animals
    // Index 3 is the second young animal, so its diagonal is Gyy(2).
    EXPECT_EQ(apy_g_element(3, 3, a), a.Gyy(2));
    // A core block served with no young animal (Gpy 2 x 0, Gyy empty).
    EXPECT_EQ(apy_g_element_blocks(2, 1, 2, 0, std::vector<std::uint8_t>{1, 1}, std::vector<std::int32_t>{1, 2},
                                   {a.Gpp.data().data(), 2, 2, 3}, {nullptr, 2, 0}, {}),
              a.Gpp(2, 1));
}

TEST(ApyAccess, ChecksBeforeLookingUp) {
    const apy a = mixed_blocks(0.0);
    // Each copy below breaks one requirement. nYoung 0 counts as not set up. Indices must lie in
    // 1..7. Gpy must be 3 x 4 (nCore x nYoung), so 4 x 3 is rejected. Gpp must be allocated. Gyy
    // must hold all 4 young animals.
    apy none = a;
    none.nYoung = 0;
    EXPECT_EQ(testing::expect_stop([&] { apy_g_element(1, 1, none); }), "ERROR: APY structure not set-up\n");
    EXPECT_EQ(testing::expect_stop([&] { apy_g_element(0, 1, a); }), "ERROR: G index out of range:       0       1\n");
    EXPECT_EQ(testing::expect_stop([&] { apy_g_element(1, 8, a); }), "ERROR: G index out of range:       1       8\n");
    apy transposed = a;
    transposed.Gpy.allocate({4, 3});
    EXPECT_EQ(testing::expect_stop([&] { apy_g_element(1, 1, transposed); }),
              "ERROR: Gpy allocated size mismatch       4       3\n");
    apy no_gpp = a;
    no_gpp.Gpp.release();
    EXPECT_EQ(testing::expect_stop([&] { apy_g_element(1, 1, no_gpp); }), "ERROR: Gpp allocated size mismatch\n");
    apy short_gyy = a;
    short_gyy.Gyy.allocate({3});
    EXPECT_EQ(testing::expect_stop([&] { apy_g_element(1, 1, short_gyy); }), "ERROR: gyy allocated size mismatch\n");
}

TEST(ApyAccess, ProductsEqualTheColumns) {
    const apy a = mixed_blocks(-50.0);
    const std::vector<std::vector<double>> B = columns_of(a);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both a single column and three columns are checked against the explicit product of the
    // columns with X.
    for (const std::int32_t k : {1, 3}) {
        dense::matrix<double> X(7, k);
        for (std::int32_t c = 0; c < k; ++c)
            for (std::int32_t r = 0; r < 7; ++r) X(r, c) = std::sin(1.0 + r + 7.0 * c);
        dense::matrix<double> Y(7, k, nan);
        apy_times_matrix(1.5, a, X, 0.0, Y);  // beta 0: the NaN in Y leave no trace
        dense::matrix<double> Z(7, k);
        for (std::int32_t c = 0; c < k; ++c)
            for (std::int32_t r = 0; r < 7; ++r) Z(r, c) = 0.25 * r - c;
        dense::matrix<double> Z0 = Z;
        // This call computes Z = -1 * B X + 0.5 * Z, with the old Z kept in Z0 for the check.
        apy_times_matrix(-1.0, a, X, 0.5, Z);
        for (std::int32_t c = 0; c < k; ++c)
            for (std::int32_t r = 0; r < 7; ++r) {
                double bx = 0.0;
                // B[j][r] is row r of column j, so bx is entry (r, c) of B X.
                for (std::int32_t j = 0; j < 7; ++j) bx += B[j][r] * X(j, c);
                EXPECT_NEAR(Y(r, c), 1.5 * bx, 1e-13) << k << " " << r;
                EXPECT_NEAR(Z(r, c), -bx + 0.5 * Z0(r, c), 1e-13) << k << " " << r;
            }
    }
    // A unit vector gives the animal's column; rows in position order with
    // permute false.
    for (std::int32_t i = 1; i <= 7; ++i) {
        std::vector<double> x(7, 0.0), y(7, nan), xp(7, 0.0), yp(7, nan);
        x[i - 1] = 1.0;
        apy_times_vector(1.0, a, x, 0.0, y);
        EXPECT_EQ(y, B[i - 1]) << i;
        // perm maps an index to its position; with permute false both x and y are laid out by
        // position.
        xp[a.perm(i) - 1] = 1.0;
        apy_times_vector(1.0, a, xp, 0.0, yp, false);
        for (std::int32_t j = 1; j <= 7; ++j) EXPECT_EQ(yp[a.perm(j) - 1], B[i - 1][j - 1]) << i << " " << j;
    }
    // The strict upper triangle of Gpp changes nothing.
    const apy other = mixed_blocks(1e6);
    std::vector<double> x(7, 1.0), y1(7), y2(7);
    apy_times_vector(1.0, a, x, 0.0, y1);
    apy_times_vector(1.0, other, x, 0.0, y2);
    EXPECT_EQ(y1, y2);
}

TEST(ApyCholesky, PrintsFourLinesAndEndsTheRun) {
    // With no core animals and with two, the routine prints the same four lines, typos included,
    // and then stops.
    for (const std::int32_t nCore : {0, 2}) {
        std::vector<double> Gpp(static_cast<std::size_t>(nCore) * nCore), Gpy(static_cast<std::size_t>(nCore)),
            Gyy(1);
        EXPECT_EQ(testing::expect_stop([&] { apy_cholesky_kernel(nCore, 1, Gpp, Gpy, Gyy, 3); }),
                  " Kernel of APY-Cholesky \n"
                  " This subroutine experimental. DPOTRF and DTRSM are temporality commented out.\n"
                  " If you want to activate this subroutine, retrieve these 2 BLAS/LAPACK subroutiones\n"
                  " and put a general interfece for the subroutines for non-MKL programs.\n");
    }
}

}  // namespace
}  // namespace tallix::apysub
