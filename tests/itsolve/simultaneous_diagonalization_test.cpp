// Simultaneous diagonalization by weighted plane rotations and its kernels.
#include <gtest/gtest.h>

#include <numbers>

#include "itsolve/multidiag.h"
#include "matrix_checks.h"

namespace tallix::multidiag {
namespace {

using testing::leading;
using testing::matrix;

// Every stacked matrix and the rotation B share this leading dimension, so slab m of the stack
// starts at m * stack_ld * stack_ld.
constexpr std::int64_t stack_ld = scratch_ld;

// k matrices stacked as the rotation takes them (leading dimension 20).
std::vector<double> stack(const std::vector<matrix<double>>& ms) {
    // Zero-filled and at least one slab long even for an empty list, so the padding outside each
    // leading n by n block is zero and the stack of the same inputs always compares equal.
    std::vector<double> a(static_cast<std::size_t>(stack_ld * stack_ld) * std::max<std::size_t>(ms.size(), 1), 0.0);
    // Slab m holds ms[m] column by column in its leading block; the rest of the slab stays zero.
    for (std::size_t m = 0; m < ms.size(); ++m) testing::store_leading(a, stack_ld, ms[m], static_cast<std::int64_t>(m));
    return a;
}

// The -99 starting values show whether the call wrote flag and nsweep at all.
struct rotation_result {
    std::vector<double> a, b;
    std::int32_t flag = -99, nsweep = -99;
};

rotation_result rotate(const std::vector<matrix<double>>& ms, const std::vector<double>& w, std::int32_t n,
                       std::int32_t k) {
    rotation_result r;
    r.a = stack(ms);
    // B is filled with 7.0 before the call, so a test can tell whether the routine wrote it; the
    // argument checks expect every entry still 7.0.
    r.b.assign(static_cast<std::size_t>(stack_ld * stack_ld), 7.0);
    simultaneous_diagonalization(r.a, w, r.b, n, k, r.flag, r.nsweep);
    return r;
}

// Every rotated matrix is B' A_m B of its input, and B is orthogonal.
void expect_rotation_of(const rotation_result& r, const std::vector<matrix<double>>& ms, std::int64_t n,
                        double tol = 1e-12) {
    // Only the leading n by n block of B is checked; the padding around it is ignored.
    const matrix<double> b = leading(r.b, stack_ld, n);
    EXPECT_LT(testing::max_abs_difference(testing::multiply(testing::transpose(b), b), testing::identity(n)), 1e-13);
    // The tolerance is passed in because the restart case is congruent only to about 1e-6 and not
    // to rounding level.
    for (std::size_t m = 0; m < ms.size(); ++m)
        EXPECT_LT(testing::max_abs_difference(leading(r.a, stack_ld, n, static_cast<std::int64_t>(m)),
                                              testing::congruence(ms[m], b)),
                  tol)
            << "matrix " << m + 1;
}

// Each rejected call must set its flag and leave the stack and B exactly as given: 1 for k = 0 or
// 6, 2 for n = 1 or 21, 3 for a zero or negative weight, -2 when the second matrix is one bit off
// symmetric.
TEST(SimultaneousDiagonalization, ArgumentChecksLeaveEverythingUntouched) {
    // Symmetric positive definite test matrix, with eigenvalues 3, 2, 1 rotated by
    // rotation_product.
    const matrix<double> spd = testing::with_spectrum({3.0, 2.0, 1.0}, testing::rotation_product(3, 0.5));
    matrix<double> almost = spd;
    almost(2, 0) = std::nextafter(almost(2, 0), 10.0);  // mirrored element differs in the last bit
    struct Case {
        const char* name;
        std::int32_t n, k;
        std::vector<double> w;
        std::vector<matrix<double>> ms;
        std::int32_t flag;
    };
    const std::vector<Case> cases = {
        {"k = 0", 3, 0, {1.0}, {spd}, 1},
        {"k = 6", 3, 6, {1, 1, 1, 1, 1, 1}, {spd, spd, spd, spd, spd, spd}, 1},
        {"n = 1", 1, 1, {1.0}, {spd}, 2},
        {"n = 21", 21, 1, {1.0}, {spd}, 2},
        {"zero weight", 3, 2, {1.0, 0.0}, {spd, spd}, 3},
        {"negative weight", 3, 2, {-1.0, 1.0}, {spd, spd}, 3},
        {"second matrix not symmetric", 3, 2, {1.0, 1.0}, {spd, almost}, -2},
    };
    for (const Case& c : cases) {
        const rotation_result r = rotate(c.ms, c.w, c.n, c.k);
        EXPECT_EQ(r.flag, c.flag) << c.name;
        // Exact vector equality, so a write anywhere in the stack, padding included, fails the
        // case.
        EXPECT_EQ(r.a, stack(c.ms)) << c.name;
        EXPECT_EQ(r.b, std::vector<double>(stack_ld * stack_ld, 7.0)) << c.name;
    }
}

// With k = 1 and weight 1 the joint rotation reduces to diagonalizing one symmetric matrix, so the
// rotated diagonal must hold the given spectrum.
TEST(SimultaneousDiagonalization, OneMatrixIsAJacobiDiagonalization) {
    const std::vector<double> spectrum = {5.0, -1.0, 2.5, 0.5};
    const matrix<double> a = testing::with_spectrum(spectrum, testing::rotation_product(4, 0.7));
    const rotation_result r = rotate({a}, {1.0}, 4, 1);
    ASSERT_EQ(r.flag, 0);
    expect_rotation_of(r, {a}, 4);
    const matrix<double> rotated = leading(r.a, stack_ld, 4);
    EXPECT_LT(testing::max_abs_offdiagonal(rotated), 1e-12);
    // The rotation fixes no order of the eigenvalues, so they are sorted before the smallest (-1)
    // and largest (5) are compared.
    std::vector<double> d = {rotated(0, 0), rotated(1, 1), rotated(2, 2), rotated(3, 3)};
    std::sort(d.begin(), d.end());
    EXPECT_NEAR(d[0], -1.0, 1e-12);
    EXPECT_NEAR(d[3], 5.0, 1e-12);
}

// Three matrices built on the same eigenvectors q with different spectra can all be diagonalized
// by one B; the unequal weights must not change that.
TEST(SimultaneousDiagonalization, CommonEigenvectorsDiagonaliseEveryMatrix) {
    const matrix<double> q = testing::rotation_product(4, 1.3);
    const std::vector<matrix<double>> ms = {testing::with_spectrum({1.0, 2.0, 3.0, 4.0}, q),
                                            testing::with_spectrum({0.5, 0.1, 2.0, 0.3}, q),
                                            testing::with_spectrum({1.0, 1.0, 2.0, 7.0}, q)};
    const rotation_result r = rotate(ms, {1.0, 3.0, 0.5}, 4, 3);
    ASSERT_EQ(r.flag, 0);
    // At least two sweeps are expected for these inputs.
    EXPECT_GE(r.nsweep, 2);
    expect_rotation_of(r, ms, 4);
    for (std::int64_t m = 0; m < 3; ++m) EXPECT_LT(testing::max_abs_offdiagonal(leading(r.a, stack_ld, 4, m)), 1e-12) << m;
}

// Diagonal input: the first run does not move B, so the rotation restarts
// from the perturbed B and diagonalises again from there. The perturbing
// factors 0.8 and 0.6 are single-precision values whose squares sum to
// 1 + 5e-8, so the restarted matrices are congruent to the inputs only to
// that order.
TEST(SimultaneousDiagonalization, DiagonalInputRestartsFromAPerturbedRotation) {
    const std::vector<matrix<double>> ms = {testing::diagonal({1.0, 2.0, 3.0}), testing::diagonal({4.0, 1.0, 2.0})};
    const rotation_result r = rotate(ms, {1.0, 1.0}, 3, 2);
    ASSERT_EQ(r.flag, 0);
    EXPECT_GT(r.nsweep, 1);  // sweeps of the second run
    expect_rotation_of(r, ms, 3, 1e-6);
    // B differing from the identity shows that the restart moved it away from where the first run
    // left it.
    EXPECT_NE(leading(r.b, stack_ld, 3), testing::identity(3));
    for (std::int64_t m = 0; m < 2; ++m) EXPECT_LT(testing::max_abs_offdiagonal(leading(r.a, stack_ld, 3, m)), 1e-7);
}

// Matrices without common eigenvectors: the rotation lowers the weighted
// off-diagonal sum and the results stay congruent to the inputs.
TEST(SimultaneousDiagonalization, NoCommonEigenvectorsLowersTheOffDiagonals) {
    // The two spectra sit on different rotations, so no single B diagonalizes both and only a
    // reduction of the off-diagonals can be asked for.
    const std::vector<matrix<double>> ms = {testing::with_spectrum({1.0, 2.0, 3.0}, testing::rotation_product(3, 0.2)),
                                            testing::with_spectrum({3.0, 1.0, 0.5}, testing::rotation_product(3, 2.1))};
    // Sums w_m * a_ij^2 over the strict upper triangle only; the matrices are symmetric, so the
    // lower triangle would just double it.
    const auto offdiagonal_sum = [](const std::vector<matrix<double>>& as, const std::vector<double>& w) {
        double s = 0.0;
        for (std::size_t m = 0; m < as.size(); ++m)
            for (std::int64_t j = 0; j < 3; ++j)
                for (std::int64_t i = 0; i < j; ++i) s += w[m] * as[m](i, j) * as[m](i, j);
        return s;
    };
    // Equal weights and a 1:50 weighting must each at least halve the weighted sum they are
    // measured with.
    for (const std::vector<double>& w : {std::vector<double>{1.0, 1.0}, std::vector<double>{1.0, 50.0}}) {
        const rotation_result r = rotate(ms, w, 3, 2);
        ASSERT_EQ(r.flag, 0);
        expect_rotation_of(r, ms, 3);
        const std::vector<matrix<double>> rotated = {leading(r.a, stack_ld, 3, 0), leading(r.a, stack_ld, 3, 1)};
        EXPECT_LT(offdiagonal_sum(rotated, w), 0.5 * offdiagonal_sum(ms, w));
    }
    // A large weight on the second matrix diagonalises it nearly alone.
    const rotation_result heavy = rotate(ms, {1.0, 1e6}, 3, 2);
    // Only the heavily weighted matrix is checked, and to a loose 1e-2, since the first still
    // pulls B slightly.
    EXPECT_LT(testing::max_abs_offdiagonal(leading(heavy.a, stack_ld, 3, 1)), 1e-2);
}

// The angle minimises sum_m w_m (a_pq cos 2t + h sin 2t)^2 over a fine grid.
TEST(JointRotationAngle, MinimisesTheWeightedOffDiagonalSquares) {
    struct Case {
        const char* name;
        // Each entry gives the 2 by 2 block at rows and columns p and q of one matrix.
        std::vector<std::array<double, 3>> pairs;  // a_pp, a_pq, a_qq per matrix
        std::vector<double> w;
    };
    const std::vector<Case> cases = {
        {"one matrix", {{{2.0, 0.7, 1.0}}}, {1.0}},
        {"two matrices", {{{2.0, 0.7, 1.0}}, {{0.3, -0.4, 1.5}}}, {1.0, 2.0}},
        {"C < 0, S > 0", {{{1.0, 2.0, 1.5}}}, {1.0}},
        {"C < 0, S < 0", {{{1.5, 2.0, 1.0}}}, {1.0}},
        {"three matrices", {{{1.0, 0.1, 4.0}}, {{2.0, 3.0, 2.5}}, {{0.0, -1.0, 0.2}}}, {0.5, 1.0, 3.0}},
    };
    for (const Case& c : cases) {
        // t holds four blocks of five, one slot per matrix: t[m] a_pp, t[m + 5] and t[m + 10] the
        // two copies of a_pq, t[m + 15] a_qq; this layout allows at most five matrices.
        std::array<double, 20> t{};
        for (std::size_t m = 0; m < c.pairs.size(); ++m) {
            t[m] = c.pairs[m][0];
            t[m + 5] = t[m + 10] = c.pairs[m][1];
            t[m + 15] = c.pairs[m][2];
        }
        std::array<double, 4> q{};
        // q is read as a plane rotation: cosine in q[0] and q[3], sine in q[1] and -sine in q[2],
        // as the checks below require.
        joint_rotation_angle(t, q, c.w, static_cast<std::int32_t>(c.pairs.size()));
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1], 1.0, 1e-15) << c.name;
        EXPECT_EQ(q[0], q[3]) << c.name;
        EXPECT_EQ(q[1], -q[2]) << c.name;
        // Off-diagonal entry after rotating by theta, with h = (a_qq - a_pp) / 2; for the
        // one-matrix case (2, 0.7, 1), h = -0.5 and off = 0.7 cos 2t - 0.5 sin 2t, which is zero
        // where tan 2t = 1.4.
        const auto objective = [&](double theta) {
            double s = 0.0;
            for (std::size_t m = 0; m < c.pairs.size(); ++m) {
                const double h = (c.pairs[m][2] - c.pairs[m][0]) / 2.0;
                const double off = c.pairs[m][1] * std::cos(2 * theta) + h * std::sin(2 * theta);
                s += c.w[m] * off * off;
            }
            return s;
        };
        // The angle is recovered from the returned cosine and sine with atan2.
        const double chosen = objective(std::atan2(q[1], q[0]));
        // 4001 grid points from -pi/2 to pi/2 in steps of pi/4000; the objective repeats every
        // pi/2, so this covers two full periods, and 1e-12 absorbs rounding.
        for (int i = -2000; i <= 2000; ++i)
            EXPECT_LE(chosen, objective(i * std::numbers::pi / 4000.0) + 1e-12) << c.name << " at grid " << i;
    }
}

// With a_pp = a_qq, h = 0 and the off-diagonal is 0.5 cos 2t, zero at t = -pi/4; the exact
// comparison pins which of the two zeros is returned.
TEST(JointRotationAngle, EqualDiagonalsTurnByMinusQuarterPi) {
    std::array<double, 20> t{};
    t[0] = t[15] = 2.0;
    t[5] = t[10] = 0.5;
    std::array<double, 4> q{};
    joint_rotation_angle(t, q, std::vector<double>{1.0}, 1);
    // The expected quarter turn uses pi rounded to single precision, and the checks are exact, so
    // the routine must build its angle from the same rounded constant.
    const double quarter = static_cast<double>(3.14159265358979f) / 4.0;
    EXPECT_EQ(q[0], std::cos(-quarter));
    EXPECT_EQ(q[1], std::sin(-quarter));
}

TEST(GramSchmidtQr, OrthonormalFactorTimesUpperFactor) {
    const std::int32_t n = 3, lda = 4;
    const matrix<double> a = matrix<double>::from_rows({{2.0, 1.0, 0.5}, {1.0, 3.0, -1.0}, {0.0, 1.0, 4.0}});
    // r is filled with -5.0 so the test can see that nothing below the diagonal is written.
    std::vector<double> work(lda * lda, 0.0), q(lda * lda, 0.0), r(lda * lda, -5.0);
    testing::store_leading(work, lda, a);
    gram_schmidt_qr(work, q, r, n, lda);
    const matrix<double> qm = leading(q, lda, n);
    matrix<double> rm = leading(r, lda, n);
    // Each strictly lower entry is checked against the fill value and then zeroed, so that Q R is
    // formed with a true upper triangle.
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) {
            EXPECT_EQ(rm(i, j), -5.0);  // below the diagonal: not written
            rm(i, j) = 0.0;
        }
    EXPECT_LT(testing::max_abs_difference(testing::multiply(testing::transpose(qm), qm), testing::identity(n)), 1e-15);
    EXPECT_LT(testing::max_abs_difference(testing::multiply(qm, rm), a), 1e-14);
}

// b is n by m (3 by 2); the call overwrites only the upper triangle of the leading m by m block of
// aa with that of B' A B.
TEST(CongruenceUpper, UpperTriangleOfTheCongruence) {
    const std::int32_t n = 3, m = 2;
    const matrix<double> a = testing::with_spectrum({2.0, 1.0, 3.0}, testing::rotation_product(3, 0.4));
    matrix<double> b(n, m);
    b(0, 0) = 1.0, b(1, 0) = 2.0, b(2, 0) = -1.0, b(0, 1) = 0.5, b(2, 1) = 3.0;
    std::vector<double> aa(stack_ld * stack_ld, 0.0), bb(stack_ld * stack_ld, 0.0);
    testing::store_leading(aa, stack_ld, a);
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) bb[j * stack_ld + i] = b(i, j);
    congruence_upper(aa, bb, n, m);
    const matrix<double> expected = testing::congruence(a, b);
    // Only i <= j < m is compared; everything else must keep its input value.
    for (int j = 0; j < m; ++j)
        for (int i = 0; i <= j; ++i) EXPECT_NEAR(aa[j * stack_ld + i], expected(i, j), 1e-13);
    EXPECT_EQ(aa[0 * stack_ld + 1], a(1, 0));  // below the diagonal: kept
    EXPECT_EQ(aa[2 * stack_ld + 2], a(2, 2));  // beyond m: kept
}

TEST(EigenRotation2x2, FirstColumnIsTheLeadingEigenvector) {
    struct Case {
        const char* name;
        std::array<double, 4> a;
        std::array<double, 4> q;  // expected exactly: a diagonal input gives the identity or a quarter turn
        bool exact;
    };
    const std::vector<Case> cases = {
        {"already diagonal, larger first", {3.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}, true},
        {"already diagonal, larger second", {1.0, 0.0, 0.0, 3.0}, {0.0, 1.0, -1.0, 0.0}, true},
        {"coupled", {2.0, 1.0, 1.0, -1.0}, {}, false},
    };
    for (const Case& c : cases) {
        std::array<double, 4> q{};
        // a and q are 2 by 2 in column order: a[2] is row 0, column 1.
        eigen_rotation_2x2(c.a, q);
        if (c.exact) {
            EXPECT_EQ(q, c.q) << c.name;
            continue;
        }
        // For [[2, 1], [1, -1]] the eigenvalues are 0.5 +/- sqrt(1.5^2 + 1^2), so the larger is
        // 0.5 + sqrt(3.25), about 2.303.
        const double lambda = 0.5 + std::sqrt(2.25 + 1.0);
        // Checks A q = lambda q on the first column of q, using a's column-order entries.
        EXPECT_NEAR(c.a[0] * q[0] + c.a[2] * q[1], lambda * q[0], 1e-14) << c.name;
        EXPECT_NEAR(c.a[1] * q[0] + c.a[3] * q[1], lambda * q[1], 1e-14) << c.name;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1], 1.0, 1e-15) << c.name;
        // The second column must be the first turned by a quarter turn, so q is a rotation.
        EXPECT_EQ(q[2], -q[1]) << c.name;
        EXPECT_EQ(q[3], q[0]) << c.name;
    }
}

}  // namespace
}  // namespace tallix::multidiag
