// The dense kernels of one supernode: the Kachman factorisation in its
// unblocked, blocked and panel-packed forms against LAPACK and against a
// dense elimination with the dropping rule, the rule at its boundaries, the
// plain panel-wise Cholesky, and the conversion to LDL' form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "dense/blas_lapack.h"
#include "numeric_fixtures.h"
#include "supernodal/numeric/numeric.h"

namespace tallix::kivrapak {
namespace {

using dense_block = std::vector<double>;  // n x n column-major

double& at(dense_block& A, std::int32_t n, std::int32_t i, std::int32_t j) { return A[j * std::size_t(n) + i]; }

dense_block random_spd_block(std::int32_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    dense_block A(std::size_t(n) * n);
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j; i < n; ++i) at(A, n, i, j) = at(A, n, j, i) = u(gen);
    for (std::int32_t i = 0; i < n; ++i) at(A, n, i, i) = n + 1.0 + u(gen);
    return A;
}

dense_block lapack_cholesky(dense_block A, std::int32_t n) {
    std::int32_t info = 0;
    dpotrf_("L", &n, A.data(), &n, &info, 1);
    EXPECT_EQ(info, 0);
    return A;
}

std::vector<double> diagonal_of(dense_block& A, std::int32_t n) {
    std::vector<double> d;
    for (std::int32_t i = 0; i < n; ++i) d.push_back(at(A, n, i, i));
    return d;
}

// The block in the panel-packed layout of width n and panel size d.
std::vector<double> to_panels(dense_block& A, std::int32_t n, std::int32_t d) {
    const std::int64_t np = sx2::panel_count(n, d);
    std::vector<double> P(static_cast<std::size_t>(sx2::panel_start(np, d, np)), 0.0);
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j; i < n; ++i) P[sx2::panel_offset(i, j, np, d)] = at(A, n, i, j);
    return P;
}
dense_block from_panels(const std::vector<double>& P, std::int32_t n, std::int32_t d) {
    dense_block A(std::size_t(n) * n, 0.0);
    const std::int64_t np = sx2::panel_count(n, d);
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j; i < n; ++i) at(A, n, i, j) = P[sx2::panel_offset(i, j, np, d)];
    return A;
}

void expect_lower(dense_block got, dense_block want, std::int32_t n, double tol, const std::string& where) {
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j; i < n; ++i)
            EXPECT_NEAR(at(got, n, i, j), at(want, n, i, j), tol) << where << " (" << i << "," << j << ")";
}

TEST(DiagKernels, EveryPathGivesTheCholeskyFactor) {
    for (const std::int32_t n : {1, 5, 7, 12}) {
        dense_block A = random_spd_block(n, 40 + n);
        const dense_block L = lapack_cholesky(A, n);
        const std::vector<double> diag = diagonal_of(A, n);
        for (const std::int32_t nb : {1, 2, 3, n - 1, n, n + 1}) {
            dense_block B = A;
            std::vector<logical4> marks(n, false4);
            std::int32_t lost = 9, info = 9;
            kachman_diag_factor(n, B.data(), n, 1e-10, 1e-10, lost, diag.data(), marks.data(), nb, info);
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(info, 0);
            EXPECT_EQ(marks, std::vector<logical4>(n, false4));
            expect_lower(B, L, n, 1e-12, "n " + std::to_string(n) + " nb " + std::to_string(nb));
        }
        dense_block B = A;
        std::vector<logical4> marks(n, false4);
        std::int32_t lost = 9, info = 9;
        kachman_diag_factor_unblocked(n, B.data(), n, 1e-10, 1e-10, lost, diag.data(), marks.data(), info);
        expect_lower(B, L, n, 1e-12, "unblocked n " + std::to_string(n));
        for (const std::int32_t d : {1, 2, 3, 5}) {
            if (d >= n) continue;  // a panel-packed block is wider than its panels
            const auto np = static_cast<std::int32_t>(sx2::panel_count(n, d));
            std::vector<double> P = to_panels(A, n, d);
            kachman_diag_factor_panel(n, P.data(), d, np, info, 1e-10, 1e-10, lost, diag.data(), marks.data());
            EXPECT_EQ(lost, 0);
            expect_lower(from_panels(P, n, d), L, n, 1e-12,
                         "panels n " + std::to_string(n) + " d " + std::to_string(d));
            P = to_panels(A, n, d);
            cholesky_diag_factor_panel(n, P.data(), d, np, info);
            EXPECT_EQ(info, 0);
            expect_lower(from_panels(P, n, d), L, n, 1e-12, "plain panels d " + std::to_string(d));
        }
    }
}

// One pivot against the rule's boundaries, on the 3 x 3 block
// [[4,2,0],[2,a,0],[0,0,1]] whose second reduced pivot is a - 1.
struct rule_case {
    std::string name;
    double a22, diag2, tol_abs, tol_rel;
    bool dropped;
};

TEST(DiagKernels, KachmanRuleAtItsBoundaries) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<rule_case> cases = {
        {"clear pivot", 5.0, 5.0, 1e-10, 1e-10, false},
        {"zero row", 0.0, 0.0, 1e-10, 1e-10, true},  // and a zero reduced pivot
        {"second row a copy of the first, halved", 1.0, 1.0, 1e-10, 1e-10, true},
        {"reference equal to tol_abs", 5.0, 0.5, 0.5, 1e-10, true},
        {"reduced pivot equal to tol_rel * reference", 5.0, 8.0, 1e-10, 0.5, true},
        {"reduced pivot just above", 5.0, 8.0, 1e-10, 0.49, false},
        {"reference NaN", 5.0, nan, 1e-10, 1e-10, true},
        {"pivot NaN", nan, 5.0, 1e-10, 1e-10, true},
    };
    for (const auto& c : cases) {
        dense_block A = {4.0, 2.0, 0.0, 2.0, c.a22, 0.0, 0.0, 0.0, 1.0};
        if (c.name == "zero row") A[1] = A[3] = 0.0;
        const std::vector<double> diag = {4.0, c.diag2, 1.0};
        std::vector<logical4> marks(3, false4);
        std::int32_t lost = 7, info = 7;
        kachman_diag_factor_unblocked(3, A.data(), 3, c.tol_abs, c.tol_rel, lost, diag.data(), marks.data(), info);
        EXPECT_EQ(lost, c.dropped ? 1 : 0) << c.name;
        EXPECT_EQ(marks[1], c.dropped ? true4 : false4) << c.name;
        EXPECT_EQ(marks[0] | marks[2], false4) << c.name;
        if (c.dropped) {
            EXPECT_EQ(at(A, 3, 1, 1), 1.0) << c.name;
        }
        EXPECT_EQ(at(A, 3, 2, 1), 0.0) << c.name;
    }
    // n < 1: nothing to do.
    std::int32_t lost = 3, info = 3;
    kachman_diag_factor(0, nullptr, 1, 1e-10, 1e-10, lost, nullptr, nullptr, 2, info);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(info, 0);
    kachman_diag_factor_panel(4, nullptr, 2, 0, info, 1e-10, 1e-10, lost, nullptr, nullptr);
    EXPECT_EQ(lost, 0);
}

// Equations 2 and 6 lose their diagonal: their pivots are negative and are
// dropped; their columns must be zero below the pivot in every path, so the
// later pivots are those of the matrix without them.
TEST(DiagKernels, DroppedColumnIsZeroBelowItsPivotInEveryPath) {
    const std::int32_t n = 9;
    dense_block A = random_spd_block(n, 77);
    at(A, n, 1, 1) = 0.0;
    at(A, n, 5, 5) = 0.0;
    testing::sym_matrix S;
    S.n = n;
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j; i < n; ++i) S.upper[{j + 1, i + 1}] = at(A, n, i, j);
    std::vector<std::int32_t> identity(n);
    for (std::int32_t i = 0; i < n; ++i) identity[i] = i + 1;
    const testing::dense_factor want = testing::dense_cholesky(S, identity, true);
    ASSERT_EQ(want.rank(), n - 2);
    dense_block L(std::size_t(n) * n);
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j; i < n; ++i) at(L, n, i, j) = want.at(i + 1, j + 1);
    const std::vector<double> diag = diagonal_of(A, n);
    for (const std::int32_t nb : {1, 2, 3, 4}) {
        dense_block B = A;
        std::vector<logical4> marks(n, false4);
        std::int32_t lost = 0, info = 0;
        kachman_diag_factor(n, B.data(), n, 1e-10, 1e-10, lost, diag.data(), marks.data(), nb, info);
        EXPECT_EQ(lost, 2);
        expect_lower(B, L, n, 1e-12, "nb " + std::to_string(nb));
    }
    for (const std::int32_t d : {2, 3, 4}) {
        std::vector<double> P = to_panels(A, n, d);
        std::vector<logical4> marks(n, false4);
        std::int32_t lost = 0, info = 0;
        kachman_diag_factor_panel(n, P.data(), d, static_cast<std::int32_t>(sx2::panel_count(n, d)), info, 1e-10, 1e-10,
                                  lost, diag.data(), marks.data());
        EXPECT_EQ(lost, 2);
        expect_lower(from_panels(P, n, d), L, n, 1e-12, "panels d " + std::to_string(d));
        EXPECT_EQ(marks[1], true4);
        EXPECT_EQ(marks[5], true4);
    }
}

TEST(DiagKernels, PlainPanelsStopAtTheFirstFailingPanel) {
    // Width 5, d = 2: the first panel is definite, the third pivot is not.
    const std::int32_t n = 5, d = 2;
    dense_block A = random_spd_block(n, 5);
    at(A, n, 2, 2) = -1.0;
    std::vector<double> P = to_panels(A, n, d);
    std::int32_t info = 0;
    cholesky_diag_factor_panel(n, P.data(), d, 3, info);
    EXPECT_EQ(info, 1);  // the first column of the second panel
    dense_block got = from_panels(P, n, d);
    dense_block first(A);
    std::int32_t two = 2;
    dpotrf_("L", &two, first.data(), &n, &info, 1);  // columns 0 and 1 of the factor
    for (std::int32_t i = 2; i < n; ++i)
        for (std::int32_t j = 0; j < 2; ++j) {
            double s = at(A, n, i, j);
            for (std::int32_t k = 0; k < j; ++k) s -= at(first, n, i, k) * at(first, n, j, k);
            at(first, n, i, j) = s / at(first, n, j, j);
        }
    for (std::int32_t j = 0; j < 2; ++j)
        for (std::int32_t i = j; i < n; ++i) EXPECT_NEAR(at(got, n, i, j), at(first, n, i, j), 1e-12);
    // Row 4 of the second panel: updated by the first panel, not solved.
    const double updated =
        at(A, n, 4, 3) - at(first, n, 4, 0) * at(first, n, 3, 0) - at(first, n, 4, 1) * at(first, n, 3, 1);
    EXPECT_NEAR(at(got, n, 4, 3), updated, 1e-12);
}

TEST(DiagKernels, ZeroFlaggedDiagonal) {
    dense_block A = {1.0, 2.0, 2.0, 3.0};
    zero_flagged_diagonal(2, A.data(), 2, std::vector<logical4>{false4, false4});
    EXPECT_EQ(A, (dense_block{1.0, 2.0, 2.0, 3.0}));
    zero_flagged_diagonal(2, A.data(), 2, std::vector<logical4>{2, true4});  // 2: bit 0 clear
    EXPECT_EQ(A, (dense_block{1.0, 2.0, 2.0, 0.0}));
}

TEST(DiagKernels, CholeskyToLdlKeepsDroppedAndNonPositivePivots) {
    // Supernode 1: columns 1, 2 with row 5 below (ordinary, 2 x 3 values);
    // supernode 2: columns 3..5, panel-packed with d = 2 (np = 2, 12 values).
    const std::vector<std::int32_t> snode = {1, 3, 6}, sol2snode = {1, 1, 2, 2, 2}, BSUB = {5};
    const std::vector<std::int64_t> XBSUB = {1, 2, 2}, EXTLNZ = {1, 7, 19};
    std::vector<double> values = {2.0, 4.0, /*upper*/ 0.0, 1.0, /*row 5*/ 6.0, 8.0,
                                  // panel 0 (rows 3..6, columns 3, 4), panel 1 (rows 5, 6, columns 5, 6)
                                  -1.0, 3.0, 5.0, 0.0, 0.0, 0.5, 7.0, 0.0, 3.0, 0.0, 0.0, 0.0};
    const sx2_factor L{5, 2, snode, sol2snode, EXTLNZ, XBSUB, BSUB, values};
    cholesky_to_ldl(L, 2);
    const std::vector<double> expected = {
        4.0,  2.0, 0.0, 1.0, 3.0, 8.0,  // l = 2 scaled; the dropped pivot 1 keeps its column
        -1.0, 3.0, 5.0, 0.0, 0.0, 0.25, 14.0, 0.0, 9.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(values, expected);
}

}  // namespace
}  // namespace tallix::kivrapak
