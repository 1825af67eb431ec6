// Symmetric products and rank-k updates: wrappers, loops and local BLAS.
#include "dense/symmetric_products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dense/blas_lapack.h"
#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using testing::expect_near;
using testing::is_timing_line;
using testing::lines_of;

// A fixed seed gives the same uniform values in [-1, 1) on every run.
std::vector<double> random_values(std::size_t count, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v) x = u(gen);
    return v;
}

TEST(SymmetricProducts, DsymmWrappersAndLoopsReadOnlyTheLowerTriangle) {
    const int m = 5, n = 3;
    std::vector<double> a = random_values(m * m, 1);
    const std::vector<double> b = random_values(m * n, 2);
    std::vector<double> full(m * m);  // A made symmetric from its lower triangle
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) full[i + j * m] = i >= j ? a[i + j * m] : a[j + i * m];
    std::vector<double> expected(m * n);
    // The reference product full·b is m x n, with leading dimension m for both b and the result.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            double s = 0.0;
            for (int l = 0; l < m; ++l) s += full[i + l * m] * b[l + j * m];
            expected[i + j * m] = s;
        }
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < j; ++i) a[i + j * m] = 1e6;  // garbage above the diagonal

    // C starts at 99 and the expected result ignores it, so each form must overwrite C rather than
    // add to it.
    std::vector<double> c1(m * n, 99.0), c2(m * n, 99.0), c3(m * n, 99.0);
    // Only the two wrappers run inside the capture, and each must print exactly one timing line.
    const std::string out = capture_stdout([&] {
        MYDSYMMLL(a, b, c1, m, n);
        MULTDSYMMATBLAS(a, b, c2, m, n);
    });
    MULTDSYMMAT_LOOPS(a, b, c3, m, n);
    expect_near(c1, expected, 1e-13);
    expect_near(c2, expected, 1e-13);
    expect_near(c3, expected, 1e-13);
    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_TRUE(is_timing_line(line, " Multiplication DSYMM LAPACK MKL #threads="));
}

TEST(SymmetricProducts, DsyrkWrappersAndLoopsUpdateTheLowerTriangle) {
    const int n = 4, k = 3;
    std::vector<double> a = random_values(n * k, 3);
    // This is row 1 of column 2 of the n x k array.
    a[1 + 2 * n] = 0.0;  // a zero multiplier the loop form skips
    const std::vector<double> c0 = random_values(n * n, 4);
    std::vector<double> expected = c0;
    // The expected result adds A·A' only on and below the diagonal of C.
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i)
            for (int l = 0; l < k; ++l) expected[i + j * n] += a[i + l * n] * a[j + l * n];

    std::vector<double> c1 = c0, c2 = c0, c3 = c0;
    const std::string out = capture_stdout([&] {
        MYDSYRKLN(a, c1, n, k);
        MULTDSYRKBLAS(a, c2, n, k);
    });
    MULTDSYRK_LOOPS(a, c3, n, k);
    expect_near(c1, expected, 1e-13);
    expect_near(c2, expected, 1e-13);
    expect_near(c3, expected, 1e-13);
    // The strictly upper triangle of c1 must keep its starting values.
    for (int j = 1; j < n; ++j)
        for (int i = 0; i < j; ++i) EXPECT_EQ(c1[i + j * n], c0[i + j * n]);
    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_TRUE(is_timing_line(line, " Rank-k Update DSYRK LAPACK MKL #threads="));
}

// The local routines against BLAS over the selector cases, with alpha and
// beta that are neither 0 nor 1.
TEST(LocalBlas, AgreeWithTheLibrary) {
    const int m = 4, n = 3, k = 5;
    const std::vector<double> a = random_values(25, 5), b = random_values(25, 6), c0 = random_values(25, 7);
    // The selectors mix upper and lower case, so the local routines must accept either.
    for (const char ta : {'N', 't'})
        for (const char tb : {'n', 'T'}) {
            SCOPED_TRACE(std::string("dgemm ") + ta + tb);
            // A leading dimension of 5 covers every shape used here; 25 values fill a 5 x 5 array,
            // which is the largest that is read.
            const int lda = 5, ldb = 5, ldc = 5;
            std::vector<double> c1 = c0, c2 = c0;
            const double alpha = 0.7, beta = -1.3;
            LOCAL_DGEMM(ta, tb, m, n, k, alpha, a.data(), lda, b.data(), ldb, beta, c1.data(), ldc);
            // The trailing 1, 1 are the hidden lengths of the two character arguments in the
            // Fortran calling convention.
            dgemm_(&ta, &tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, c2.data(), &ldc, 1, 1);
            expect_near(c1, c2, 1e-13);
        }
    for (const char side : {'L', 'r'})
        for (const char uplo : {'U', 'l'}) {
            SCOPED_TRACE(std::string("dsymm ") + side + uplo);
            std::vector<double> c1 = c0, c2 = c0;
            const double alpha = 0.7, beta = 0.0;
            const int ld = 5;
            LOCAL_DSYMM(side, uplo, m, n, alpha, a.data(), ld, b.data(), ld, beta, c1.data(), ld);
            dsymm_(&side, &uplo, &m, &n, &alpha, a.data(), &ld, b.data(), &ld, &beta, c2.data(), &ld, 1, 1);
            expect_near(c1, c2, 1e-13);
        }
    for (const char trans : {'N', 't'}) {
        SCOPED_TRACE(std::string("dsyrk ") + trans);
        std::vector<double> c1 = c0, c2 = c0;
        const double alpha = 0.7, beta = 2.0;
        const int ld = 5;
        // One fewer column than k, so the rank-k update uses 4.
        const int kk = k - 1;
        LOCAL_DSYRK('L', trans, n, kk, alpha, a.data(), ld, beta, c1.data(), ld);
        dsyrk_("L", &trans, &n, &kk, &alpha, a.data(), &ld, &beta, c2.data(), &ld, 1, 1);
        expect_near(c1, c2, 1e-13);
    }
}

TEST(LocalBlas, EarlyExitsAndScaling) {
    const std::vector<double> a{1, 2, 3, 4};
    std::vector<double> c{1, 2, 3, 4};
    // With k = 0 there is no product, and C is only scaled by beta = 0.5.
    LOCAL_DGEMM('n', 'n', 2, 2, 0, 1.0, a.data(), 2, a.data(), 2, 0.5, c.data(), 2);
    EXPECT_EQ(c, (std::vector<double>{0.5, 1, 1.5, 2}));
    // With alpha = 0 and beta = 1, C stays as it was.
    LOCAL_DGEMM('n', 'n', 2, 2, 2, 0.0, a.data(), 2, a.data(), 2, 1.0, c.data(), 2);
    EXPECT_EQ(c, (std::vector<double>{0.5, 1, 1.5, 2}));
    std::vector<double> garbage{std::nan(""), std::nan(""), std::nan(""), std::nan("")};
    // With beta = 0, the NaNs in C must not reach the result; in column-major, A·A for A =
    // [[1,3],[2,4]] is {7, 10, 15, 22}.
    LOCAL_DGEMM('n', 'n', 2, 2, 2, 1.0, a.data(), 2, a.data(), 2, 0.0, garbage.data(), 2);
    EXPECT_EQ(garbage, (std::vector<double>{7, 10, 15, 22}));
    // 'u' is rejected even with n = 0, and the message quotes "U".
    EXPECT_EQ(tallix::testing::expect_stop([&] { LOCAL_DSYRK('u', 'N', 0, 0, 1.0, a.data(), 1, 1.0, c.data(), 1); }),
              "This routine does not support \"U\" operations.\n");
}

TEST(SymmetricProducts, PassThroughInterfacesPrintNothing) {
    const std::vector<double> a{1, 2, 3, 4};
    std::vector<double> c(4, 0.0), d(4, 0.0);
    // The pass-through interfaces print no timing line.
    EXPECT_EQ(capture_stdout([&] {
                  INTERFACE_BLAS_DSYRK('L', 'N', 2, 2, 1.0, a.data(), 2, 0.0, c.data(), 2);
                  INTERFACE_BLAS_DSYMM('L', 'U', 2, 2, 1.0, a.data(), 2, a.data(), 2, 0.0, d.data(), 2);
              }),
              "");
    // Only lower entries are checked: 10 = 1² + 3² and 14 = 1·2 + 3·4.
    EXPECT_EQ(c[0], 10.0);
    EXPECT_EQ(c[1], 14.0);
    // 'U' reads the upper triangle, so A acts as [[1,3],[3,4]] and the lower 2 is ignored; times B
    // this gives {7, 11, 15, 25} in column-major.
    EXPECT_EQ(d, (std::vector<double>{7, 11, 15, 25}));
}

}  // namespace
}  // namespace tallix::dense
