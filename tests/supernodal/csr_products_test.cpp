// Products, forms and traces with compressed rows of both row-start widths
// against a dense oracle; the size checks; forward substitution and the
// dense conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "driver_fixtures.h"
#include "support/testing.h"
#include "supernodal/utils/csr_products.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using tallix::testing::expect_stop;

// Copies the 32-bit row starts into 64-bit ones, so that each routine is checked with both
// row-start widths on identical entries.
std::vector<std::int64_t> widened(const std::vector<std::int32_t>& ia) { return {ia.begin(), ia.end()}; }

// The dense symmetric matrix: every stored entry stands for (i, j) and (j, i).
dense::matrix<double> dense_of(const csr_matrix& m) {
    // Row starts and columns are 1-based, and entries that repeat a pair add up, so a pair stored
    // both above and below the diagonal counts twice.
    dense::matrix<double> A(m.n, m.n, 0.0);
    for (std::int32_t i = 1; i <= m.n; ++i)
        for (std::int32_t k = m.ia[i - 1]; k < m.ia[i]; ++k) {
            const std::int32_t j = m.ja[k - 1];
            A(i - 1, j - 1) += m.a[k - 1];
            // Each off-diagonal entry is mirrored, whichever triangle it was stored in.
            if (j != i) A(j - 1, i - 1) += m.a[k - 1];
        }
    return A;
}

// A fixed seed gives the same vector on every run, so a failing case can be repeated.
std::vector<double> random_vector(std::int32_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (auto& x : v) x = u(gen);
    return v;
}

TEST(CsrProducts, WholeMatrixAgainstTheDenseOracle) {
    // Rows with entries in any order and pairs stored in the lower triangle.
    csr_matrix m = testing::random_matrix(30, 4.0, 7, false);
    // The values are redrawn in [-2, 2) so that signs are mixed.
    std::mt19937 gen(3);
    for (auto& v : m.a) v = std::uniform_real_distribution<double>(-2.0, 2.0)(gen);
    const dense::matrix<double> A = dense_of(m);
    const auto x = random_vector(m.n, 1), y = random_vector(m.n, 2);
    const auto ia8 = widened(m.ia);
    std::vector<double> Ax(static_cast<std::size_t>(m.n), 0.0);
    double xAx = 0.0, xAy = 0.0;
    for (std::int32_t i = 0; i < m.n; ++i)
        for (std::int32_t j = 0; j < m.n; ++j) {
            Ax[i] += A(i, j) * x[j];
            xAx += x[i] * A(i, j) * x[j];
            xAy += x[i] * A(i, j) * y[j];
        }
    // The 32-bit and 64-bit row starts must each match the dense product to within 1e-12 per
    // element.
    for (const auto& product : {kivra_matmul(m.n, m.ia, m.ja, m.a, x), kivra_matmul(m.n, ia8, m.ja, m.a, x)})
        for (std::int32_t i = 0; i < m.n; ++i) EXPECT_NEAR(product[i], Ax[i], 1e-12);
    EXPECT_NEAR(kivra_quadform(m.n, m.ia, m.ja, m.a, x), xAx, 1e-12);
    EXPECT_NEAR(kivra_quadform(m.n, ia8, m.ja, m.a, x), xAx, 1e-12);
    EXPECT_NEAR(kivra_bilinear(m.n, m.ia, m.ja, m.a, x, y), xAy, 1e-12);
    EXPECT_NEAR(kivra_bilinear(m.n, ia8, m.ja, m.a, x, y), xAy, 1e-12);
}

TEST(CsrProducts, TheWorkedTwoByTwo) {
    // The rows hold (1,1)=2, (1,2)=1 and (2,2)=3, so A = [[2,1],[1,3]]: A·(1,1) = (3,4), the form
    // is 2+1+1+3 = 7, and e1'Ae2 = A(1,2) = 1.
    const csr_matrix m{2, {1, 3, 4}, {1, 2, 2}, {2.0, 1.0, 3.0}};
    const std::vector<double> ones = {1, 1}, e1 = {1, 0}, e2 = {0, 1};
    EXPECT_EQ(kivra_matmul(2, m.ia, m.ja, m.a, ones), (std::vector<double>{3, 4}));
    EXPECT_EQ(kivra_quadform(2, m.ia, m.ja, m.a, ones), 7.0);
    EXPECT_EQ(kivra_bilinear(2, m.ia, m.ja, m.a, e1, e2), 1.0);
    const csr_matrix twice{2, {1, 3, 5}, {1, 2, 2, 1}, {2.0, 1.0, 3.0, 1.0}};
    // With (2,1)=1 stored as well, both off-diagonal places hold 2, so the form is 2+2+2+3 = 9.
    EXPECT_EQ(kivra_quadform(2, twice.ia, twice.ja, twice.a, ones), 9.0) << "a pair stored twice counts twice";
    // An empty matrix still has the single row start 1; its product is empty and its form is 0.
    const std::vector<std::int32_t> start = {1};
    EXPECT_TRUE(kivra_matmul(0, start, {}, {}, {}).empty());
    EXPECT_EQ(kivra_quadform(0, start, {}, {}, {}), 0.0);
}

TEST(CsrProducts, SizeChecksStopTheRun) {
    const csr_matrix m{2, {1, 3, 4}, {1, 2, 2}, {2.0, 1.0, 3.0}};
    const std::vector<double> three = {1, 1, 1}, two = {1, 1};
    struct row {
        const char* message;
        std::function<void()> call;
    };
    // Each call breaks one size rule, for example a negative order or a vector of length 3 against
    // order 2.
    const std::vector<row> rows = {
        {"ERROR: kivra_matmul() size mismatch", [&] { kivra_matmul(-1, m.ia, m.ja, m.a, {}); }},
        {"ERROR: kivra_quadform() size mismatch", [&] { kivra_quadform(2, m.ia, m.ja, m.a, three); }},
        {"ERROR: kivra_bilinear() size mismatch", [&] { kivra_bilinear(2, m.ia, m.ja, m.a, two, three); }},
        {"ERROR: kivra_quadform_subset() size mismatch",
         [&] { kivra_quadform_subset(m.ia, m.ja, m.a, two, 1, 1, 3, 3, 2); }},
        {"ERROR: kivra_bilinear_subset() size mismatch",
         [&] { kivra_bilinear_subset(m.ia, m.ja, m.a, two, two, 1, 1, 2, 3); }},
        {"ERROR: kivra_trace_ac() size mismatch",
         [&] { kivra_trace_ac(1, m.ia, m.ja, m.a, m.ia, m.ja, m.a, 1, 1, 1, 2); }},
        {"ERROR: kivra_trace_ac() size mismatch", [&] { kivra_trace_ac(m.ia, m.ja, m.a, 1, 2, 3); }},
    };
    // The stop message must match exactly, including its final newline.
    for (const row& r : rows) EXPECT_EQ(expect_stop(r.call), std::string(r.message) + "\n");
}

TEST(CsrProducts, StridedBlocksAgainstTheDenseOracle) {
    csr_matrix m = testing::random_matrix(12, 5.0, 11, false);
    const dense::matrix<double> A = dense_of(m);
    const auto x = random_vector(m.n, 4), y = random_vector(m.n, 5);
    const auto ia8 = widened(m.ia);
    struct block {
        std::int32_t i1, j1, i2, j2;
        std::optional<std::int32_t> step;
    };
    for (const block& b : {block{1, 1, 12, 12, {}}, block{1, 1, 12, 12, 0}, block{1, 1, 4, 4, 2},
                           block{3, 5, 8, 10, 3}, block{2, 2, 1, 1, 1}, block{5, 1, 12, 12, -4}}) {
        // A missing step, a step of 0 and a negative step all act as step 1 in the oracle.
        const std::int32_t s = b.step && *b.step > 1 ? *b.step : 1;
        double q = 0.0, bl = 0.0;
        // Entries of the block's rows in the block's columns, each stored
        // entry counted for its pair (its mirror is not in the block's rows
        // unless it is stored there too).
        for (std::int32_t i = b.i1; i <= b.i2; i += s)
            for (std::int32_t k = m.ia[i - 1]; k < m.ia[i]; ++k) {
                const std::int32_t j = m.ja[k - 1];
                // Only columns inside the block that lie a whole number of steps from its first
                // column count; for {3,5,8,10,3} that means rows 3 and 6 and columns 5 and 8.
                if (j < b.j1 || j > b.j2 || (j - b.j1) % s != 0) continue;
                const double v = m.a[k - 1];
                // An off-diagonal entry enters the form as 2·x_i·v·x_j, since it stands for both
                // (i,j) and (j,i).
                q += j == i ? x[i - 1] * x[i - 1] * v : 2 * x[i - 1] * v * x[j - 1];
                bl += j == i ? x[i - 1] * y[i - 1] * v : (x[i - 1] * y[j - 1] + y[i - 1] * x[j - 1]) * v;
            }
        // Block {2,2,1,1,1} ends before it starts, so its sums stay 0.
        EXPECT_NEAR(kivra_quadform_subset(m.ia, m.ja, m.a, x, b.i1, b.j1, b.i2, b.j2, b.step), q, 1e-12);
        EXPECT_NEAR(kivra_quadform_subset(ia8, m.ja, m.a, x, b.i1, b.j1, b.i2, b.j2, b.step), q, 1e-12);
        EXPECT_NEAR(kivra_bilinear_subset(m.ia, m.ja, m.a, x, y, b.i1, b.j1, b.i2, b.j2, b.step), bl, 1e-12);
        EXPECT_NEAR(kivra_bilinear_subset(ia8, m.ja, m.a, x, y, b.i1, b.j1, b.i2, b.j2, b.step), bl, 1e-12);
    }
    // The whole matrix as a block is the whole form.
    EXPECT_NEAR(kivra_quadform_subset(m.ia, m.ja, m.a, x, 1, 1, 12, 12), kivra_quadform(12, m.ia, m.ja, m.a, x),
                1e-12);
}

TEST(CsrProducts, TracesOfABlockAndOfItsProductWithASmallMatrix) {
    // C: 6 x 6 upper triangle with values i + j / 10; A: 3 x 3 symmetric.
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(6);
    // Entries whose i + j is a multiple of 3 are left out above the diagonal, so the block has
    // gaps.
    for (std::int32_t i = 1; i <= 6; ++i)
        for (std::int32_t j = i; j <= 6; ++j)
            if ((i + j) % 3 != 0 || i == j) rows[i - 1].emplace_back(j, i + j / 10.0);
    const csr_matrix C = testing::from_rows(rows);
    const csr_matrix A = testing::from_rows({{{1, 2.0}, {2, 0.5}}, {{2, 3.0}, {3, -1.0}}, {{3, 4.0}}});
    const dense::matrix<double> Cd = dense_of(C), Ad = dense_of(A);
    for (const std::int32_t s : {1, 2}) {
        // Step 1 reads C rows 2..4 against columns 1..3; step 2 reads rows and columns 1, 3, 5.
        const std::int32_t i1 = 1, j1 = s == 1 ? 2 : 1;  // j1 >= i1
        double want = 0.0;
        for (std::int32_t p = 0; p < 3; ++p)
            for (std::int32_t q = 0; q < 3; ++q) want += Ad(p, q) * Cd(j1 - 1 + q * s, i1 - 1 + p * s);
        const double got = kivra_trace_ac(3, A.ia, A.ja, A.a, C.ia, C.ja, C.a, i1, j1, i1 + 3 * s - 1, j1 + 3 * s - 1, s);
        EXPECT_NEAR(got, want, 1e-12) << "step " << s;
        const auto wA = widened(A.ia), wC = widened(C.ia);
        // The 64-bit row starts must give bit-identical results, not just results within the
        // tolerance.
        EXPECT_EQ(kivra_trace_ac(3, wA, A.ja, A.a, wC, C.ja, C.a, i1, j1, i1 + 3 * s - 1, j1 + 3 * s - 1, s), got);
    }
    // Diagonals 1, 3 and 5 are summed, stepping by 2 from 1 to 6.
    EXPECT_EQ(kivra_trace_ac(C.ia, C.ja, C.a, 1, 6, 2), Cd(0, 0) + Cd(2, 2) + Cd(4, 4));
    // A range that ends at 2 before its start at 3 covers no diagonal, so the trace is 0.
    EXPECT_EQ(kivra_trace_ac(C.ia, C.ja, C.a, 3, 2), 0.0);
}

TEST(ForwardSolve, CholeskyAndLdlStorages) {
    // L = [[2, 0], [1, 1]] as its rows L': (1, 2.0), (2, 1.0); (2, 1.0).
    const std::vector<std::int32_t> ia = {1, 3, 4}, ja = {1, 2, 2};
    std::vector<double> x = {4, 3};
    // Solving with b = (4,3): x1 = 4/2 = 2, then x2 = (3 − 1·2)/1 = 1.
    csr_forward_solve(2, ia, ja, std::vector<double>{2.0, 1.0, 1.0}, x);
    EXPECT_EQ(x, (std::vector<double>{2, 1}));
    // D = (4, 1), l21 = 0.5.
    x = {2, 2};
    // The expected (1,1) agrees with solving by L·D^½ = [[2,0],[1,1]]: x1 = 2/2 = 1, x2 = (2 −
    // 1·1)/1 = 1.
    csr_forward_solve(2, widened(ia), ja, std::vector<double>{4.0, 0.5, 1.0}, x, true);
    EXPECT_EQ(x, (std::vector<double>{1, 1}));
    // A zero pivot zeroes its entry and leaves the later ones alone.
    x = {2, 2};
    // x1 becomes 0, so x2 = 2 − 0.5·0 = 2.
    csr_forward_solve(2, ia, ja, std::vector<double>{0.0, 0.5, 1.0}, x);
    EXPECT_EQ(x, (std::vector<double>{0, 2}));
}

TEST(DenseToCsr, ConversionCountsAndRefusals) {
    const auto A = dense::matrix<double>::from_rows({{2, 1}, {1, 0}});
    // The -1 fillers show which slots the conversion leaves untouched.
    std::vector<std::int32_t> ia(3, -1), ja(3, -1);
    std::vector<double> a(3, -1.0);
    std::int32_t info = -9;
    dense_to_csr(A, ia, ja, a, info);
    EXPECT_EQ(info, 0);
    // Row 2 stores nothing because its only lower entry, the diagonal, is 0; the third slot keeps
    // its filler.
    EXPECT_EQ(ia, (std::vector<std::int32_t>{1, 3, 3}));
    EXPECT_EQ(ja, (std::vector<std::int32_t>{1, 2, -1}));
    EXPECT_EQ(a, (std::vector<double>{2, 1, -1}));
    std::vector<std::int64_t> ia8(3);
    // With the final flag set, row 2 keeps its zero diagonal, so it takes the third slot.
    dense_to_csr(A, ia8, ja, a, info, true);
    EXPECT_EQ(ia8, (std::vector<std::int64_t>{1, 3, 4}));
    EXPECT_EQ(ja, (std::vector<std::int32_t>{1, 2, 2}));
    EXPECT_EQ(a, (std::vector<double>{2, 1, 0}));
    // Only the lower triangle and the diagonal are counted: 1, 0 and 1 give 2, and the 5 above is
    // ignored.
    EXPECT_EQ(count_dense_nonzeros(dense::matrix<double>::from_rows({{1, 5}, {0, 1}})), 2) << "above is not read";

    const dense::matrix<double> wide(2, 3, 1.0);
    dense_to_csr(wide, ia, ja, a, info);
    // A non-square matrix is refused with -1, yet its lower part still counts 3 entries.
    EXPECT_EQ(info, -1);
    EXPECT_EQ(count_dense_nonzeros(wide), 3);
    std::vector<std::int32_t> short_ja(1);
    // A column array with room for 1 entry, when 2 are needed, is refused with -2.
    dense_to_csr(A, ia, short_ja, a, info);
    EXPECT_EQ(info, -2);
    const dense::matrix<double> nan_diagonal = dense::matrix<double>::from_rows({{std::nan(""), 0}, {0, 0}});
    // A NaN on the diagonal is not equal to 0, so it counts as a nonzero.
    EXPECT_EQ(count_dense_nonzeros(nan_diagonal), 1);
}

}  // namespace
}  // namespace tallix::kivrapak
