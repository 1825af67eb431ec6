// The diagonal and block-diagonal preconditioners against dense inverses,
// and their use by the solvers.
#include <iomanip>
#include <sstream>

#include "itsolve/detail.h"
#include "solver_fixtures.h"
#include "sparseop/sparseop.h"

namespace tallix::itsolve {
namespace {

using testing::matrix;

using PreconditionerTest = SolverTest;

matrix<double> blocked_nonsymmetric_5x5() {
    matrix<double> a(5, 5);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) a(i, j) = i == j ? 4.0 + i : 0.3 * ((2 * i + 3 * j) % 5 - 2);
    return a;
}

// M^-1 as a dense matrix, column j = M^-1 e_j.
matrix<double> applied(const solver_preconditioner& M, std::int64_t n) {
    matrix<double> m(n, n);
    for (std::int64_t j = 0; j < n; ++j) {
        std::vector<double> e(static_cast<std::size_t>(n), 0.0), y(static_cast<std::size_t>(n), -1.0);
        e[j] = 1.0;
        apply_solver_preconditioner(M, e, y);
        for (std::int64_t i = 0; i < n; ++i) m(i, j) = y[i];
    }
    return m;
}

// The inverse of the symmetric matrix formed by the upper triangles of the
// diagonal blocks of order s of a, the last block cut at n.
matrix<double> block_inverse(const matrix<double>& a, std::int64_t s) {
    const std::int64_t n = a.rows();
    matrix<double> inv(n, n);
    for (std::int64_t first = 0; first < n; first += s) {
        const std::int64_t size = std::min(s, n - first);
        matrix<double> block(size, size);
        for (std::int64_t j = 0; j < size; ++j)
            for (std::int64_t i = 0; i <= j; ++i) block(i, j) = block(j, i) = a(first + i, first + j);
        const matrix<double> bi = dense::lu_inverse_fn_r8(block);
        for (std::int64_t j = 0; j < size; ++j)
            for (std::int64_t i = 0; i < size; ++i) inv(first + i, first + j) = bi(i, j);
    }
    return inv;
}

TEST_F(PreconditionerTest, DiagonalInvertsTheDiagonalAndKeepsZeros) {
    matrix<double> a = blocked_nonsymmetric_5x5();
    a(2, 2) = 0.0;
    for (storage s : {storage::densem, storage::hash_upper, storage::hash_full}) {
        const densem d = to_densem(a);
        const sparse_hashm h = to_hashm(a, s == storage::hash_full ? 'f' : 'u');
        for (std::optional<std::int32_t> block_size : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{1}}) {
            solver_preconditioner M =
                s == storage::densem ? build_solver_preconditioner(d, block_size) : build_solver_preconditioner(h, block_size);
            EXPECT_EQ(M.type, solver_preconditioner::kind::diagonal);
            matrix<double> expected(5, 5);
            for (int i = 0; i < 5; ++i) expected(i, i) = a(i, i) == 0.0 ? 0.0 : 1.0 / a(i, i);
            EXPECT_EQ(applied(M, 5), expected) << name_of(s);
            release_solver_preconditioner(M);
            EXPECT_TRUE(M.inverse_diagonal.empty());
        }
    }
}

// A solve reads its preconditioner from the compressed rows it multiplies
// with: the same bits as the table's, with a diagonal left out of the table
// and one stored as zero.
TEST_F(PreconditionerTest, SolvesReadTheSameElementsFromTheirRows) {
    matrix<double> a = blocked_nonsymmetric_5x5();
    a(0, 0) = 1.0 / 3.0;
    a(2, 2) = 0.0;
    for (char letter : {'u', 'f'}) {
        sparse_hashm h = to_hashm(a, letter);
        sparsem::add_hashm(0.0, 4, 4, h);
        const detail::hash_products products = detail::products_of(h, "test");
        ASSERT_TRUE(products.rows.allocated());
        for (std::optional<std::int32_t> block_size : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{2}}) {
            SCOPED_TRACE(::testing::Message() << letter << ", block size " << block_size.value_or(1));
            const solver_preconditioner from_table = build_solver_preconditioner(h, block_size);
            const solver_preconditioner from_rows = detail::build_preconditioner(products, block_size);
            EXPECT_EQ(from_rows.inverse_diagonal, from_table.inverse_diagonal);
            EXPECT_EQ(from_rows.blocks.a, from_table.blocks.a);
            EXPECT_EQ(from_rows.blocks.ja, from_table.blocks.ja);
        }
    }
}

TEST_F(PreconditionerTest, BlocksInvertTheirUpperTriangles) {
    const matrix<double> a = blocked_nonsymmetric_5x5();
    for (storage s : {storage::densem, storage::hash_upper, storage::hash_full}) {
        for (std::int32_t size : {2, 3, 4, 5, 7}) {
            SCOPED_TRACE(::testing::Message() << name_of(s) << ", block size " << size);
            const densem d = to_densem(a);
            const sparse_hashm h = to_hashm(a, s == storage::hash_full ? 'f' : 'u');
            solver_preconditioner M =
                s == storage::densem ? build_solver_preconditioner(d, size) : build_solver_preconditioner(h, size);
            EXPECT_EQ(M.type, solver_preconditioner::kind::block_diagonal);
            EXPECT_EQ(M.blocks.inverse, -1);
            EXPECT_LT(testing::max_abs_difference(applied(M, 5), block_inverse(a, size)), 1e-14);
            release_solver_preconditioner(M);
            EXPECT_FALSE(M.blocks.allocated());
            EXPECT_EQ(M.blocks.tag, "IJA4");
        }
    }
}

// With one block holding the whole matrix the preconditioner is A^-1, so
// conjugate gradients end in round 1.
TEST_F(PreconditionerTest, OneBlockSolvesInOneRound) {
    const matrix<double> a = testing::with_spectrum({1.0, 2.0, 3.0, 5.0, 8.0}, testing::rotation_product(5, 0.6));
    const std::vector<double> b = {1.0, -2.0, 0.5, 3.0, 1.5};
    const std::vector<double> expected = dense_solution(a, b);
    for (storage s : {storage::densem, storage::hash_upper}) {
        std::vector<double> x(5);
        const std::string printed = run_solver(method::pcg, s, a, b, x, 5, 1);
        EXPECT_EQ(printed.rfind(s == storage::densem ? "1 iterations," : "    1 iterations,", 0), 0u) << printed;
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12) << name_of(s);
    }
}

// Blocks of 2 on a nonsymmetric system: every method still reaches the
// solution of the matrix its storage stands for.
TEST_F(PreconditionerTest, BlockPreconditionedSolves) {
    sparsem::set_solver_options(1e-24f);
    const matrix<double> a = blocked_nonsymmetric_5x5();
    const std::vector<double> b = {1.0, 2.0, -1.0, 0.5, 3.0};
    for (method m : {method::cgs, method::bicgstab})
        for (storage s : {storage::densem, storage::hash_upper, storage::hash_full}) {
            std::vector<double> x(5);
            run_solver(m, s, a, b, x, 2);
            const std::vector<double> expected = dense_solution(seen_as(a, s), b);
            for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], expected[i], 1e-10) << name_of(m) << " on " << name_of(s);
        }
}

// The factorisation interface reuses a numeric factorisation it holds for a
// matrix of the same order. The preconditioner resets it first, so another
// caller's factorisation of a matrix with the same pattern does not leak
// into the inverted blocks, and resets it after, so the next caller starts
// afresh too.
TEST_F(PreconditionerTest, FactorisationsOfOtherCallersAreNeverReused) {
    const matrix<double> a = blocked_nonsymmetric_5x5();
    matrix<double> other = upper_symmetric(a);  // same pattern as the blocks of 5, other values
    for (int i = 0; i < 5; ++i) other(i, i) += 3.0;
    const auto upper_rows = [](const matrix<double>& m) {
        sparse_hashm h;
        sparsem::init_hashm(h, 5);
        for (std::int32_t i = 1; i <= 5; ++i)
            for (std::int32_t j = i; j <= 5; ++j) sparsem::add_hashm(m(i - 1, j - 1), i, j, h);
        sparse_ija rows;
        sparsem::CONVERT_HASH_IJA(rows, h);
        return rows;
    };
    sparseop::reset_morvel90_state();
    sparse_ija held = upper_rows(other);
    sparseop::MORVEL90R4("factorization", held);

    const densem d = to_densem(a);
    solver_preconditioner M = build_solver_preconditioner(d, 5);
    EXPECT_LT(testing::max_abs_difference(applied(M, 5), block_inverse(a, 5)), 1e-14);
    release_solver_preconditioner(M);

    sparse_ija next = upper_rows(other);
    sparseop::MORVEL90R4("invert", next);
    const matrix<double> other_inverse = dense::lu_inverse_fn_r8(other);
    for (std::int32_t i = 1; i <= 5; ++i)
        for (std::int32_t p = next.ia[i - 1]; p < next.ia[i]; ++p)
            EXPECT_NEAR(next.a[p - 1], other_inverse(i - 1, next.ja[p - 1] - 1), 1e-14);
    sparseop::reset_morvel90_state();
}

// A block size below 1 has no blocks to step through: building refuses it
// (the solvers refuse it first under their own names).
TEST_F(PreconditionerTest, BlockSizeBelowOneIsRefused) {
    const densem d = to_densem(testing::identity(3));
    const sparse_hashm h = to_hashm(testing::identity(3), 'u');
    for (std::int32_t s : {0, -3}) {
        std::ostringstream size;  // one blank, then the integer in 11 columns
        size << ' ' << std::setw(11) << s;
        const std::string message = " ERROR: build_solver_preconditioner: block size must be at least 1: " + size.str() + "\n";
        EXPECT_EQ(testing::expect_stop([&] { build_solver_preconditioner(d, s); }), message);
        EXPECT_EQ(testing::expect_stop([&] { build_solver_preconditioner(h, s); }), message);
    }
}

TEST_F(PreconditionerTest, HashMatrixNotReadyStops) {
    sparse_hashm h = to_hashm(testing::identity(2), 'u');
    h.status = 2;
    std::vector<double> x(2);
    const std::vector<double> b = {1.0, 1.0};
    EXPECT_EQ(testing::expect_stop([&] { SOLVE_SPARSE_HASHM_PCG(h, b, x); }),
              " Structure sparse_hashm not ready; probably sorted\n");
    EXPECT_EQ(testing::expect_stop([&] { SOLVE_SPARSE_HASHM_CGS(h, b, x, 2); }),
              " Solving by SOLVE_SPARSE_HASHM_CGS\n Structure sparse_hashm not ready; probably sorted\n");
}

}  // namespace
}  // namespace tallix::itsolve
