// The compact package's uses of a factor: products with the Cholesky factor,
// the sparse inverse in place and keeping the factor, copies to memory and
// to a unit, the statistics, and sparse right-hand-side solves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "package.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/units.h"
#include "reference.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"

namespace tallix::sparseop {
namespace {

using testing::package;
using testing::perm_of;
using testing::from_rows;
using testing::upper_rows;
using tallix::testing::capture_stdout;
using tallix::testing::scoped_work_dir;

class MorvelTasks : public ::testing::Test {
protected:
    // Each test starts from the reset package state, with dir held for the life of the test.
    void SetUp() override { reset_morvel90_state(); }
    scoped_work_dir dir;
};

// Writes an ordering file for task 70 that eliminates the equations in the
// order given (perm: 1-based equation at each position).
void order_by(package& p, const std::vector<std::int32_t>& perm) {
    std::vector<std::int32_t> iperm(perm.size());
    // iperm is the inverse of perm: equation perm[k] sits at position k+1.
    for (std::size_t k = 0; k < perm.size(); ++k) iperm[perm[k] - 1] = static_cast<std::int32_t>(k + 1);
    const int unit = 98;
    open_unit(unit, {.file = "order.txt", .status = file_status::replace});
    // The size line holds n and n*n as the subscript count.
    write_free(unit, static_cast<std::int32_t>(perm.size()), static_cast<std::int32_t>(perm.size() * perm.size()));
    // Then perm and iperm, ten seven-wide integers to a line, the layout of the fort.99 file that
    // task 10 writes.
    write_formatted_or_stop(unit, "(10I7)", {perm, iperm});
    morvel_args a;
    // ioor names the unit task 70 reads the ordering from; tasks 20 and 40 then complete the
    // factorisation on that order.
    a.ioor = unit;
    ASSERT_EQ(p.run(70, a), 0);
    close_unit(unit);
    ASSERT_EQ(p.run(20), 0);
    ASSERT_EQ(p.run(40), 0);
}

// Products with Lc = U' D^(1/2): a kept pivot counts whatever its size.
struct product_case {
    const char* name;
    std::vector<double> d;  // diagonal matrix
    // Task number passed to apply.
    std::int32_t task;
    // Input vector and expected result.
    std::vector<double> v, expected;
};

class FactorProducts : public MorvelTasks, public ::testing::WithParamInterface<product_case> {};

TEST_P(FactorProducts, OnADiagonalMatrix) {
    const product_case& c = GetParam();
    dense::matrix<double> A(static_cast<std::int64_t>(c.d.size()), static_cast<std::int64_t>(c.d.size()));
    for (std::size_t i = 0; i < c.d.size(); ++i) A(i, i) = c.d[i];
    package p(upper_rows(A));
    ASSERT_EQ(p.factorise(), 0);
    // For a diagonal matrix Lc is diag(sqrt(d)): task 100 multiplies by it and tasks 95 and 90
    // divide by it, so d = (4, 9) gives (2, 3) and (0.5, 1/3).
    const auto y = p.apply(c.task, c.v);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.expected[i], 1e-14) << i;
}

// The 1e9 cases show that a large kept pivot enters as its square root; the zero pivot of the last
// case is dropped and gives 0 in the inverse product.
INSTANTIATE_TEST_SUITE_P(
    Cases, FactorProducts,
    ::testing::Values(product_case{"factor", {4, 9}, 100, {1, 1}, {2, 3}},
                      product_case{"inverse", {4, 9}, 95, {1, 1}, {0.5, 1.0 / 3}},
                      product_case{"inverse_transposed", {4, 9}, 90, {1, 1}, {0.5, 1.0 / 3}},
                      product_case{"large_pivot_inverse", {1e9, 1}, 95, {1, 1}, {1 / std::sqrt(1e9), 1}},
                      product_case{"large_pivot_transposed", {1e9, 1}, 90, {1, 1}, {1 / std::sqrt(1e9), 1}},
                      product_case{"large_pivot_factor", {1e9, 1}, 100, {1, 1}, {std::sqrt(1e9), 1}},
                      product_case{"dropped_pivot", {4, 0, 9}, 95, {1, 1, 1}, {0.5, 0, 1.0 / 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// y = Q_out op(Lc) Q_in x for every permutation variant, against the dense
// factor of P A P'.
TEST_F(MorvelTasks, ProductVariantsMatchTheDenseFactor) {
    const auto A = testing::random_spd(30, 4);
    package p(upper_rows(A));
    ASSERT_EQ(p.factorise(), 0);
    const auto perm = perm_of(p);
    const auto ref = testing::reference_of(A, perm);
    const std::int32_t n = 30;
    dense::matrix<double> Lc(n, n);  // U' D^(1/2)
    for (std::int32_t k = 0; k < n; ++k)
        for (std::int32_t j = k; j < n; ++j) Lc(j, k) = ref.U(k, j) * std::sqrt(ref.d[k]);
    std::vector<double> x(n);
    std::iota(x.begin(), x.end(), 1.0);
    auto to_factor = [&](const std::vector<double>& v) {
        std::vector<double> w(n);
        // to_factor moves a vector from equation order to elimination order (position k takes
        // equation perm[k]); to_matrix undoes it.
        for (std::int32_t k = 0; k < n; ++k) w[k] = v[perm[k] - 1];
        return w;
    };
    auto to_matrix = [&](const std::vector<double>& w) {
        std::vector<double> v(n);
        for (std::int32_t k = 0; k < n; ++k) v[perm[k] - 1] = w[k];
        return v;
    };
    // Untransposed: forward substitution with Lc; transposed: back substitution with Lc'.
    auto lower_solve = [&](std::vector<double> b, bool transposed) {
        if (!transposed) {
            for (std::int32_t i = 0; i < n; ++i) {
                for (std::int32_t k = 0; k < i; ++k) b[i] -= Lc(i, k) * b[k];
                b[i] /= Lc(i, i);
            }
        } else {
            for (std::int32_t i = n - 1; i >= 0; --i) {
                for (std::int32_t k = i + 1; k < n; ++k) b[i] -= Lc(k, i) * b[k];
                b[i] /= Lc(i, i);
            }
        }
        return b;
    };
    // Tasks 90..93 use Lc' and 95..98 use Lc; offset 0 permutes both in and out, 1 only in, 2 only
    // out, 3 neither. Task 96, for instance, applies Lc^-1 to x in elimination order and leaves
    // the result in that order.
    for (std::int32_t first : {90, 95})
        for (std::int32_t offset = 0; offset < 4; ++offset) {
            const bool pre = offset <= 1, post = offset % 2 == 0;
            std::vector<double> expected = lower_solve(pre ? to_factor(x) : x, first == 90);
            if (post) expected = to_matrix(expected);
            const auto y = p.apply(first + offset, x);
            for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(y[i], expected[i], 1e-12) << first + offset;
        }
    std::vector<double> y(n, 0.0);
    const auto xf = to_factor(x);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t k = 0; k <= i; ++k) y[i] += Lc(i, k) * xf[k];
    const auto expected = to_matrix(y);
    const auto got = p.apply(100, x);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(got[i], expected[i], 1e-11);
}

TEST_F(MorvelTasks, BlockProductEqualsTheVectorProductFromTheFirstEquationOn) {
    const auto A = testing::random_spd(20, 9);
    package p(upper_rows(A));
    ASSERT_EQ(p.factorise(), 0);
    const std::int32_t m = 2, n = 20;
    std::vector<double> block(static_cast<std::size_t>(m * n));
    for (std::int32_t k = 0; k < n; ++k) {
        // The block interleaves m vectors: element k of vector r is block[k*m + r].
        block[k * m] = k + 1.0;
        block[k * m + 1] = k % 3 - 1.0;
    }
    for (std::int32_t task : {115, 118}) {
        // counts gives the number of vectors and the first equation the product starts from.
        std::int32_t counts[2] = {m, 1};
        std::vector<double> v = block;
        morvel_args a;
        a.v = v;
        a.aux = counts;
        const std::string out = capture_stdout([&] { p.run(task, a); });
        ASSERT_EQ(p.ierr, 0);
        EXPECT_EQ(out, task == 115 ? free_line_of(m, 1) + "\n xperm\n" : free_line_of(m, 1) + "\n xnoperm\n xnoperm\n");
        for (std::int32_t r = 0; r < m; ++r) {
            std::vector<double> x(n);
            for (std::int32_t k = 0; k < n; ++k) x[k] = block[k * m + r];
            // Tasks 115 and 118 must apply, vector by vector, what tasks 95 and 98 do.
            const auto y = p.apply(task - 20, x);
            for (std::int32_t k = 0; k < n; ++k) EXPECT_NEAR(v[k * m + r], y[k], 1e-13);
        }
    }
    // From equation 2 on, the first block passes unchanged.
    std::int32_t counts[2] = {m, 2};
    std::vector<double> v = block;
    morvel_args a;
    a.v = v;
    a.aux = counts;
    capture_stdout([&] { p.run(118, a); });
    // The first element of each vector is at block index 0 and 1, and both are left unchanged.
    EXPECT_EQ(v[0], block[0]);
    EXPECT_EQ(v[1], block[1]);
}

TEST_F(MorvelTasks, BlockProductAsksForRoomForTheBlock) {
    package p(upper_rows(testing::random_spd(10, 2)));
    ASSERT_EQ(p.factorise(), 0);
    // After resizing to exactly nneed there is no spare room for a block of 50 vectors of length
    // 10.
    p.resize(p.nneed);
    std::int32_t counts[2] = {50, 1};
    std::vector<double> v(500, 1.0);
    morvel_args a;
    a.v = v;
    a.aux = counts;
    capture_stdout([&] { p.run(117, a); });
    // 11701 is task 117 times 100 plus 1, and the block is left as it was.
    EXPECT_EQ(p.ierr, 11701);
    EXPECT_EQ(v, std::vector<double>(500, 1.0));
}

// The sparse inverse in place: the elements of the inverse at the input's
// positions, the rows and columns as given.
TEST_F(MorvelTasks, InverseInPlaceByHand) {
    package p(from_rows({{2, 1}, {1, 2}}));
    ASSERT_EQ(p.factorise(), 0);
    ASSERT_EQ(p.run(61), 0);
    EXPECT_EQ(p.A.ia, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(p.A.ja, (std::vector<std::int32_t>{1, 2, 2}));
    // The inverse is [[2, -1], [-1, 2]]/3, written over the stored (1,1), (1,2) and (2,2).
    for (std::size_t e = 0; e < 3; ++e) EXPECT_NEAR(p.A.a[e], (std::vector<double>{2.0 / 3, -1.0 / 3, 2.0 / 3})[e], 1e-15);

    package q(testing::upper_rows(dense::matrix<double>::from_rows({{4, 0, 0}, {0, 0, 0}, {0, 0, 9}})));
    ASSERT_EQ(q.factorise(), 0);
    // q stores the zero (2,2) as well; that pivot is dropped, so its element of the inverse is 0,
    // beside 1/4 and 1/9.
    ASSERT_EQ(q.run(61), 0);
    EXPECT_EQ(q.A.a, (std::vector<double>{0.25, 0.0, 1.0 / 9}));
}

TEST_F(MorvelTasks, InverseInPlaceLeavesTheRowsAsGiven) {
    // Row 1 stored as (1,1), (1,3), (1,2); node 3 eliminated before node 1,
    // node 2 after it.
    const auto dense = dense::matrix<double>::from_rows({{4, 1, 1}, {1, 4, 0}, {1, 0, 4}});
    sparse_ija A = upper_rows(dense);
    // Row 1's entries are reordered to columns 1, 3, 2 with values 4, 1, 1; row 2 is (2,2) and row
    // 3 is (3,3).
    A.ja = {1, 3, 2, 2, 3};
    A.a = {4, 1, 1, 4, 4};
    package p(A);
    // perm {3, 1, 2} eliminates node 3 first, then 1, then 2.
    order_by(p, {3, 1, 2});
    ASSERT_EQ(p.run(61), 0);
    EXPECT_EQ(p.A.ia, A.ia);
    EXPECT_EQ(p.A.ja, A.ja);
    // The matrix is non-singular, so its inverse does not depend on the order and the reference on
    // the identity order serves.
    const auto ref = testing::reference_of(dense, {1, 2, 3});
    for (std::int32_t i = 1; i <= 3; ++i)
        for (std::int32_t e = p.A.ia[i - 1]; e < p.A.ia[i]; ++e)
            EXPECT_NEAR(p.A.a[e - 1], ref.inverse(i - 1, p.A.ja[e - 1] - 1), 1e-15);
}

TEST_F(MorvelTasks, InverseInPlaceMatchesTheGeneralisedInverse) {
    // The second matrix has dependent equations, so its reference inverse is the generalised one
    // for the same order as the package, hence perm_of(p).
    for (const auto& A : {testing::random_spd(40, 31), testing::dependent_equations(6, 5, 32)}) {
        package p(upper_rows(A));
        ASSERT_EQ(p.factorise(), 0);
        const auto ref = testing::reference_of(A, perm_of(p));
        ASSERT_EQ(p.run(61), 0);
        for (std::int32_t i = 1; i <= p.A.n; ++i)
            for (std::int32_t e = p.A.ia[i - 1]; e < p.A.ia[i]; ++e) {
                const std::int32_t j = p.A.ja[e - 1];
                // Task 61 keeps the upper-triangle pattern, so every stored column is at or right
                // of its row.
                EXPECT_LE(i, j);
                EXPECT_NEAR(p.A.a[e - 1], ref.inverse(i - 1, j - 1), 1e-9 * (1 + std::abs(ref.inverse(i - 1, j - 1))));
            }
    }
}

TEST_F(MorvelTasks, InverseKeepingTheFactorReturnsBothTriangles) {
    package p(from_rows({{2, 1}, {1, 2}}));
    order_by(p, {2, 1});
    // Task 60 writes both triangles of the inverse: 4 entries for the 2-by-2 matrix, two to a row.
    ASSERT_EQ(p.run(60), 0);
    EXPECT_EQ(p.A.ia, (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(p.A.ja, (std::vector<std::int32_t>{2, 1, 2, 1}));  // row 1: partner first; row 2: diagonal first
    for (std::size_t e = 0; e < 4; ++e)
        EXPECT_NEAR(p.A.a[e], (std::vector<double>{-1.0 / 3, 2.0 / 3, 2.0 / 3, -1.0 / 3})[e], 1e-15);
    // A (1, 1) = (3, 3), so the solve still gives (1, 1).
    const auto x = p.apply(50, {3, 3});  // the factor is still there
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
}

TEST_F(MorvelTasks, MemoryCopyRestoresTheFirstFactor) {
    const auto A = testing::random_spd(15, 41), B = testing::random_spd(15, 42);
    package p(upper_rows(A));
    ASSERT_EQ(p.factorise(), 0);
    const std::vector<double> b(15, 1.0);
    const auto xa = p.apply(50, b);
    const std::int32_t nwork = p.nwork;
    const std::int32_t max_needed = morvel_state().count(morvel_package_state::max_needed);
    // With one word of work the copy to memory is refused as 7201, and the recorded maximum need
    // is not raised.
    p.nwork = 1;
    EXPECT_EQ(p.run(72), 7201);
    EXPECT_EQ(morvel_state().count(morvel_package_state::max_needed), max_needed);
    p.nwork = nwork;
    // The saved words are sized at half of nneed plus one, the saved state at 50.
    std::vector<std::uint64_t> words(static_cast<std::size_t>(p.nneed / 2 + 1)), state(50);
    morvel_args save;
    save.saved_words = words;
    save.saved_state = state;
    // Task 72 copies the factor out; task 73 later copies it back over the factor of B, so the
    // solution for A returns exactly.
    ASSERT_EQ(p.run(72, save), 0);
    p.A = upper_rows(B);
    ASSERT_EQ(p.factorise(), 0);
    EXPECT_NE(p.apply(50, b), xa);
    ASSERT_EQ(p.run(73, save), 0);
    EXPECT_EQ(p.apply(50, b), xa);
}

TEST_F(MorvelTasks, UnitCopyWritesOneValueARecord) {
    package p(upper_rows(dense::matrix<double>::from_rows({{4, 1, 1}, {1, 4, 1}, {1, 1, 4}})));
    ASSERT_EQ(p.factorise(), 0);
    // For this full 3-by-3 matrix maxju is 2 and maxu is 3.
    ASSERT_EQ(morvel_state().count(morvel_package_state::maxju), 2);
    ASSERT_EQ(morvel_state().count(morvel_package_state::maxu), 3);
    // Unit 30 is opened unformatted and replaced, and task 74 writes to it through iout.
    open_unit(30, {.file = "copy.bin", .form = file_form::unformatted, .status = file_status::replace});
    morvel_args a;
    a.iout = 30;
    ASSERT_EQ(p.run(74, a), 0);
    close_unit(30);
    EXPECT_EQ(inquire_file("copy.bin").size, 50 * 16 + 28 * 12);  // 78 records
}

TEST_F(MorvelTasks, StatisticsAddThePathLinesAfterASparseSolve) {
    package p(from_rows({{2, 1}, {1, 2}}));
    auto lines = [&] {
        const std::string out = capture_stdout([&] { p.run(80); });
        return std::count(out.begin(), out.end(), '\n');
    };
    // Before any factor exists the statistics run to 5 + 18 lines.
    EXPECT_EQ(lines(), 5 + 18);
    ASSERT_EQ(p.factorise(), 0);
    // In these tests task 51 is run before each sparse solve by task 52.
    ASSERT_EQ(p.run(51), 0);
    std::int32_t rows[1] = {1};
    const double vals[1] = {1.0};
    std::vector<double> v(1);
    morvel_args a;
    a.aux = rows;
    a.vals = vals;
    // m1 is the number of right-hand-side rows; with one_list = 1 the solution is returned at
    // those same rows.
    a.m1 = 1;
    a.one_list = 1;
    a.v = v;
    ASSERT_EQ(p.run(52, a), 0);
    // After a sparse solve the statistics have 6 more lines.
    EXPECT_EQ(lines(), 5 + 24);
}

TEST_F(MorvelTasks, SparseRightHandSidesGiveElementsOfTheInverse) {
    package p(from_rows({{2, 1}, {1, 2}}));
    ASSERT_EQ(p.factorise(), 0);
    ASSERT_EQ(p.run(51), 0);
    std::int32_t first[1] = {1}, wanted[1] = {2};
    const double vals[1] = {1.0};
    std::vector<double> v(1);
    morvel_args a;
    a.aux = first;
    a.vals = vals;
    a.m1 = 1;
    a.one_list = 1;
    a.v = v;
    ASSERT_EQ(p.run(52, a), 0);
    // The right-hand side e1 gives column 1 of the inverse of [[2, 1], [1, 2]]: element (1,1) =
    // 2/3.
    EXPECT_NEAR(v[0], 2.0 / 3, 1e-15);
    a.one_list = 0;
    a.wanted_rows = wanted;
    a.m2 = 1;
    // With one_list 0, wanted_rows picks row 2 instead, giving the element -1/3.
    ASSERT_EQ(p.run(52, a), 0);
    EXPECT_NEAR(v[0], -1.0 / 3, 1e-15);
}

TEST_F(MorvelTasks, SparseRightHandSidesWithJoiningPathsEqualAFullSolve) {
    const auto A = testing::random_spd(50, 51, 0.05);
    package p(upper_rows(A));
    ASSERT_EQ(p.factorise(), 0);
    std::vector<double> b(50, 0.0);
    // b has three non-zero elements, at rows 4, 18 and 41 counted from 1, the rows given to the
    // sparse solve below.
    b[3] = 1.0;
    b[17] = -2.0;
    b[40] = 0.5;
    const auto x = p.apply(50, b);
    ASSERT_EQ(p.run(51), 0);
    // The sparse solve takes the same three rows and values and asks for four rows of the
    // solution, which must match the full solve.
    std::int32_t rows[3] = {4, 18, 41}, wanted[4] = {1, 10, 25, 50};
    const double vals[3] = {1.0, -2.0, 0.5};
    std::vector<double> v(4);
    morvel_args a;
    a.aux = rows;
    a.vals = vals;
    a.m1 = 3;
    a.wanted_rows = wanted;
    a.m2 = 4;
    a.v = v;
    ASSERT_EQ(p.run(52, a), 0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(v[i], x[wanted[i] - 1], 1e-13);
}

}  // namespace
}  // namespace tallix::sparseop
