// The solvers on hash matrices multiply from compressed rows made once per
// solve: the same rounds and solution as a dense solve of the same matrix
// where the table's slot order and the row order round differently, the
// slot-order products after one NOTE line when the rows cannot be
// allocated, and the same bits on one and on several threads.
#include <omp.h>

#include <cmath>
#include <random>

#include "platform/fallible.h"
#include "solver_fixtures.h"
#include "sparseop/sparseop.h"

namespace tallix::itsolve {
namespace {

// Order 40, off-diagonal elements of magnitudes 1e-4 to 1e4 in a third of
// the places, diagonally dominant by rows and columns: sums of its products
// round differently in different orders.
matrix<double> mixed_magnitudes(bool symmetric) {
    constexpr std::int64_t n = 40;
    std::mt19937_64 rng(symmetric ? 5 : 6);
    std::uniform_real_distribution<double> u(-1.0, 1.0), e(-4.0, 4.0);
    matrix<double> a(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i)
            if (i != j && (i + 2 * j) % 3 == 0 && (!symmetric || i < j)) a(i, j) = u(rng) * std::pow(10.0, e(rng));
    if (symmetric)
        for (std::int64_t j = 0; j < n; ++j)
            for (std::int64_t i = j + 1; i < n; ++i) a(i, j) = a(j, i);
    for (std::int64_t i = 0; i < n; ++i) {
        double sum = 1.0;
        for (std::int64_t j = 0; j < n; ++j) sum += std::abs(a(i, j)) + std::abs(a(j, i));
        a(i, i) = sum;
    }
    return a;
}

std::vector<double> mixed_rhs(std::int64_t n) {
    std::vector<double> b(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) b[i] = std::pow(-3.0, i % 5) + 0.01 * static_cast<double>(i);
    return b;
}

// Within 1e-9 of the largest element of the expected solution.
void expect_close(const std::vector<double>& x, const std::vector<double>& expected) {
    double largest = 0.0;
    for (double v : expected) largest = std::max(largest, std::abs(v));
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], expected[i], 1e-9 * largest) << i;
}

solve_record solve(method m, const auto& A, const std::vector<double>& b, std::vector<double>& x) {
    const solver_options& options = sparsem::current_solver_options();
    if (m == method::pcg) return solve_pcg(A, b, x, options, std::nullopt, 0);
    if (m == method::cgs) return solve_cgs(A, b, x, options);
    return solve_bicgstab(A, b, x, options);
}

struct storage_case {
    method m;
    char letter;
};

std::vector<storage_case> every_method_and_letter() {
    std::vector<storage_case> cases;
    for (method m : {method::pcg, method::cgs, method::bicgstab})
        for (char letter : {'u', 'f'}) cases.push_back({m, letter});
    return cases;
}

std::string note_of(const std::string& routine) {
    return " NOTE: " + routine + ": no memory for the matrix in compressed rows; products from the hash table\n";
}

std::string routine_of(method m) {
    return m == method::pcg ? "SOLVE_SPARSE_HASHM_PCG"
                            : m == method::cgs ? "SOLVE_SPARSE_HASHM_CGS" : "SOLVE_SPARSE_HASHM_BiCGSTAB";
}

using HashProductsTest = SolverTest;

TEST_F(HashProductsTest, RowOrderRoundsLikeADenseSolve) {
    sparsem::set_solver_options(1e-20f);
    for (const storage_case& c : every_method_and_letter()) {
        SCOPED_TRACE(::testing::Message() << name_of(c.m) << " on storage " << c.letter);
        const matrix<double> a = mixed_magnitudes(c.m == method::pcg);
        const sparse_hashm h = to_hashm(a, c.letter);
        const matrix<double> seen = c.letter == 'u' ? upper_symmetric(a) : a;
        const std::vector<double> b = mixed_rhs(a.rows());

        // The fixture does what it is for: with storage 'u' the two orders
        // round differently ('f' rows keep the slot order within a row).
        const std::vector<double> slot_order = sparseop::mult_hashm_vector(h, b);
        sparsem::sparse_ija8 rows;
        ASSERT_TRUE(sparsem::hash_product_rows(rows, h, "test"));
        std::vector<double> row_order(b.size());
        sparseop::gemv_ija8(false, 1.0, rows, b, row_order);
        if (c.letter == 'u') {
            EXPECT_NE(slot_order, row_order);
        }

        std::vector<double> x(b.size()), x_dense(b.size());
        solve_record hash{}, dense{};
        const std::string printed = testing::capture_stdout([&] {
            hash = solve(c.m, h, b, x);
            dense = solve(c.m, to_densem(seen), b, x_dense);
        });
        EXPECT_EQ(printed.find("NOTE"), std::string::npos);
        EXPECT_EQ(hash.end, solve_ending::converged);
        EXPECT_EQ(hash.rounds, dense.rounds);
        const std::vector<double> expected = dense_solution(seen, b);
        expect_close(x, expected);
    }
}

TEST_F(HashProductsTest, RowsThatCannotBeAllocatedLeaveTheSlotOrderAndOneNote) {
    sparsem::set_solver_options(1e-20f);
    for (const storage_case& c : every_method_and_letter()) {
        SCOPED_TRACE(::testing::Message() << name_of(c.m) << " on storage " << c.letter);
        const matrix<double> a = mixed_magnitudes(c.m == method::pcg);
        const sparse_hashm h = to_hashm(a, c.letter);
        const std::vector<double> b = mixed_rhs(a.rows());
        std::vector<double> x(b.size()), x_rows(b.size());
        solve_record fallback{}, from_rows{};
        const std::string printed = testing::capture_stdout([&] {
            fail_allocations_after(0);
            fallback = solve(c.m, h, b, x);
            fail_allocations_after(-1);
        });
        testing::capture_stdout([&] { from_rows = solve(c.m, h, b, x_rows); });

        const std::string note = note_of(routine_of(c.m));
        const std::size_t at = printed.find(note);
        ASSERT_NE(at, std::string::npos) << printed;
        EXPECT_EQ(printed.find("NOTE", at + note.size()), std::string::npos) << printed;
        // After the first line of CGS and BiCGSTAB and the storage warning of
        // PCG, before any round.
        const bool after_first_line = c.m != method::pcg || c.letter == 'f';
        EXPECT_EQ(at, after_first_line ? printed.find('\n') + 1 : 0) << printed;
        EXPECT_EQ(fallback.end, solve_ending::converged);
        EXPECT_EQ(fallback.rounds, from_rows.rounds);
        const std::vector<double> expected = dense_solution(c.letter == 'u' ? upper_symmetric(a) : a, b);
        expect_close(x, expected);
    }
}

// Order 40,000 with four stored upper diagonals: 280,000 elements in both
// triangles, enough for the product to run its rows on several threads.
TEST_F(HashProductsTest, SameBitsAndLinesOnOneAndOnSeveralThreads) {
    constexpr std::int32_t n = 40000;
    sparse_hashm h;
    sparsem::init_hashm(h, n, 4 * std::int64_t{n});
    for (std::int32_t i = 1; i <= n; ++i) {
        sparsem::add_hashm(4.0 + 1e-3 * (i % 17), i, i, h);
        if (i + 1 <= n) sparsem::add_hashm(-1.0, i, i + 1, h);
        if (i + 7 <= n) sparsem::add_hashm(-0.7 + 1e-5 * (i % 13), i, i + 7, h);
        if (i + 101 <= n) sparsem::add_hashm(3e-4 * (i % 5), i, i + 101, h);
    }
    const std::vector<double> b = mixed_rhs(n);
    const auto run = [&](int threads) {
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        std::vector<double> x(n);
        const std::string printed = testing::capture_stdout([&] { SOLVE_SPARSE_HASHM_PCG(h, b, x); });
        omp_set_num_threads(saved);
        return std::pair{printed, x};
    };
    const auto [lines_one, x_one] = run(1);
    const auto [lines_four, x_four] = run(4);
    EXPECT_EQ(lines_four, lines_one);
    EXPECT_EQ(x_four, x_one);
    EXPECT_NE(lines_one.find(" iterations,"), std::string::npos) << lines_one;
    // The solution solves the system: b - A x from the slot-order product.
    const std::vector<double> ax = sparseop::mult_hashm_vector(h, x_one);
    double rr = 0.0, bb = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        rr += (b[i] - ax[i]) * (b[i] - ax[i]);
        bb += b[i] * b[i];
    }
    EXPECT_LT(rr / bb, 1e-10);
}

}  // namespace
}  // namespace tallix::itsolve
