// Jacobi eigen-decomposition, eigenvalue repair and the square-matrix printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "itsolve/multidiag.h"
#include "matrix_checks.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::multidiag {
namespace {

using testing::capture_stdout;
using testing::leading;
using testing::matrix;

struct eigen_result {
    std::vector<double> a, d, v;
    std::int32_t nrot = -1;
};

eigen_result run_jacobi(const matrix<double>& m, std::int32_t np) {
    const auto n = static_cast<std::int32_t>(m.rows());
    eigen_result r;
    r.a.assign(static_cast<std::size_t>(np) * np, -7.0);
    testing::store_leading(r.a, np, m);
    r.d.assign(static_cast<std::size_t>(n), 0.0);
    r.v.assign(static_cast<std::size_t>(np) * np, 0.0);
    jacobi_eigen(r.a, n, np, r.d, r.v, r.nrot);
    return r;
}

TEST(JacobiEigen, DecomposesAKnownSpectrumAndKeepsTheLowerTriangle) {
    const std::vector<double> spectrum = {4.0, -1.5, 0.25, 9.0};
    const matrix<double> a = testing::with_spectrum(spectrum, testing::rotation_product(4, 0.3));
    const std::int32_t np = 6;  // leading dimension above the order
    const eigen_result r = run_jacobi(a, np);

    std::vector<double> sorted = r.d;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> expected = spectrum;
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(sorted[i], expected[i], 1e-12);
    EXPECT_GT(r.nrot, 0);

    // A V = V D and V'V = I for the original A.
    const matrix<double> v = leading(r.v, np, 4);
    EXPECT_LT(testing::max_abs_difference(testing::multiply(a, v), testing::multiply(v, testing::diagonal(r.d))),
              1e-12);
    EXPECT_LT(testing::max_abs_difference(testing::multiply(testing::transpose(v), v), testing::identity(4)), 1e-13);

    // Diagonal, lower triangle and the rows beyond the order unchanged; the
    // strict upper triangle destroyed (zeroed by the rotations).
    const matrix<double> after = leading(r.a, np, 4);
    for (int j = 0; j < 4; ++j)
        for (int i = j; i < 4; ++i) EXPECT_EQ(after(i, j), a(i, j));
    EXPECT_GT(testing::max_abs_difference(after, a), 0.1);
    EXPECT_EQ(r.a[4], -7.0);
    EXPECT_EQ(r.a[5], -7.0);
}

TEST(JacobiEigen, DiagonalMatrixReturnsAtOnce) {
    for (std::int32_t n : {1, 3}) {
        matrix<double> a(n, n);
        for (int i = 0; i < n; ++i) a(i, i) = 2.0 - i;
        const eigen_result r = run_jacobi(a, n);
        EXPECT_EQ(r.nrot, 0) << n;
        for (int i = 0; i < n; ++i) EXPECT_EQ(r.d[i], 2.0 - i) << n;
        EXPECT_EQ(leading(r.v, n, n), testing::identity(n)) << n;
    }
}

// Orders above 100 need work vectors of their own size.
TEST(JacobiEigen, LargeTridiagonalMatrix) {
    const std::int32_t n = 120;
    matrix<double> a(n, n);
    for (int i = 0; i < n; ++i) {
        a(i, i) = 2.0;
        if (i + 1 < n) a(i, i + 1) = a(i + 1, i) = -1.0;
    }
    const eigen_result r = run_jacobi(a, n);
    std::vector<double> sorted = r.d;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 1; k <= n; ++k)
        EXPECT_NEAR(sorted[k - 1], 2.0 - 2.0 * std::cos(k * std::numbers::pi / (n + 1)), 1e-11) << k;
}

TEST(RepairNegativeEigenvalues, RemovesOnlyNegativeComponents) {
    const matrix<double> q = testing::rotation_product(3, 1.1);
    struct Case {
        const char* name;
        matrix<double> a;
        matrix<double> repaired;  // a without its negative eigenvalues
        std::int32_t nneg;
    };
    const std::vector<Case> cases = {
        {"positive definite", testing::with_spectrum({3.0, 2.0, 1.0}, q), testing::with_spectrum({3.0, 2.0, 1.0}, q), 0},
        {"eigenvalue exactly 0", matrix<double>::from_rows({{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 0.0, 2.0}}),
         matrix<double>::from_rows({{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 0.0, 2.0}}), 0},
        {"eigenvalue -1e-30", testing::diagonal({3.0, -1e-30, 1.0}), testing::diagonal({3.0, 0.0, 1.0}), 1},
        {"eigenvalue -2", testing::with_spectrum({3.0, -2.0, 1.0}, q), testing::with_spectrum({3.0, 0.0, 1.0}, q), 1},
        {"two negative", testing::with_spectrum({-3.0, -2.0, 1.0}, q), testing::with_spectrum({0.0, 0.0, 1.0}, q), 2},
    };
    for (const Case& c : cases) {
        eigen_result r = run_jacobi(c.a, 3);
        const std::vector<double> d_before = r.d;
        std::int32_t nneg = -1;
        repair_negative_eigenvalues(r.a, 3, 3, r.d, r.v, nneg);
        EXPECT_EQ(nneg, c.nneg) << c.name;
        // Every other eigenpair is kept; the negative ones become 0 in a and
        // 1e-10 (single precision) in d. The upper triangle is restored.
        EXPECT_LT(testing::max_abs_difference(leading(r.a, 3, 3), c.repaired), 1e-13) << c.name;
        for (int i = 0; i < 3; ++i) {
            const double expected = d_before[i] < 0.0 ? 1.000000013351432e-10 : d_before[i];
            EXPECT_EQ(r.d[i], expected) << c.name;
        }
    }
}

// v(l) d v(j) and v(j) d v(l) can round apart; the repair removes the same
// amount from both mirrored elements, so a symmetric matrix stays exactly
// symmetric.
TEST(RepairNegativeEigenvalues, KeepsTheMatrixExactlySymmetric) {
    for (double seed : {0.3, 0.7, 1.1, 1.9}) {
        const matrix<double> a = testing::with_spectrum({2.0, -0.5, 1.0, -3.0}, testing::rotation_product(4, seed));
        eigen_result r = run_jacobi(a, 4);
        std::int32_t nneg = -1;
        repair_negative_eigenvalues(r.a, 4, 4, r.d, r.v, nneg);
        ASSERT_EQ(nneg, 2) << "seed " << seed;
        const matrix<double> repaired = leading(r.a, 4, 4);
        EXPECT_EQ(testing::max_abs_difference(repaired, testing::transpose(repaired)), 0.0) << "seed " << seed;
    }
}

TEST(PrintSquareMatrix, RowsThenAnEmptyRecord) {
    const std::vector<double> a = {1.0, 2.0, 99.0, 3.0, 4.0, 99.0};  // 2 x 2, leading dimension 3
    EXPECT_EQ(capture_stdout([&] { print_square_matrix(a, 3, 2, stdout_unit, "(2F6.2)"); }),
              "  1.00  3.00\n  2.00  4.00\n\n");
    EXPECT_EQ(capture_stdout([&] { print_square_matrix(a, 3, 0, stdout_unit, "(2F6.2)"); }), "\n");
}

}  // namespace
}  // namespace tallix::multidiag
