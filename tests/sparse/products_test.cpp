// Traces of products and quadratic forms of every storage variant against
// dense products of the same symmetric matrices.
#include <gtest/gtest.h>

#include <random>

#include "sparse/detail.h"
#include "sparse/sparsem.h"
#include "support/testing.h"

namespace tallix::sparsem {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

// One symmetric matrix in every form: upper-stored hash, upper rows (32 and
// 64 bits), rows with both triangles, and dense.
struct symmetric_forms {
    // hash is the upper-stored source, and every other member is converted from it.
    sparse_hashm hash;
    sparse_ija upper, both;
    sparse_ija8 upper8, both8;
    densem dense;
};

// Every diagonal entry is stored, and each upper off-diagonal entry is kept with probability
// density. Values lie in [-2, 2), and the seed makes every run identical.
symmetric_forms random_symmetric(std::int32_t n, unsigned seed, double density = 0.4) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-2.0, 2.0), coin(0.0, 1.0);
    symmetric_forms f;
    init_hashm(f.hash, n);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i; j <= n; ++j)
            if (i == j || coin(rng) < density) add_hashm(value(rng), i, j, f.hash);
    CONVERT_HASH_IJA(f.upper, f.hash);
    CONVERT_HASH_IJA8(f.upper8, f.hash);
    // The trailing 1 asks for rows holding both triangles, as the both and both8 members need.
    CONVERT_HASH_IJA_GENERAL(f.both, f.hash, 1);
    CONVERT_HASH_IJA_GENERAL8(f.both8, f.hash, 1);
    convert_hashm_densem(f.dense, f.hash);
    return f;
}

// Each component is uniform in [-1, 1) and reproducible from the seed.
std::vector<double> random_vector(std::int32_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) v = value(rng);
    return x;
}

class ProductsTest : public ::testing::Test {
protected:
    // The limits are process-wide values reached by reference, and some tests lower them to force
    // the parallel paths. Restoring 100000000 keeps later tests on the serial paths.
    void TearDown() override {
        detail::trace_parallel_limit() = 100000000;
        detail::quadr_parallel_threshold() = 100000000;
    }
};

TEST_F(ProductsTest, ExactTracesAgreeWithTheDenseTrace) {
    const symmetric_forms A = random_symmetric(9, 1), B = random_symmetric(9, 2);
    const double expected = TRACE_DENSEM(A.dense, B.dense);
    // Consistent symmetric input must give tr(AB) in every form without printing anything, and the
    // argument order must not matter.
    const std::string quiet = capture_stdout([&] {
        EXPECT_NEAR(TRACE_IJA(A.upper, B.upper), expected, 1e-12);
        EXPECT_NEAR(TRACE_IJA(A.both, B.both), expected, 1e-12);
        EXPECT_NEAR(TRACE_IJA8(A.upper8, B.upper8), expected, 1e-12);
        EXPECT_NEAR(TRACE_IJA8(A.both8, B.both8), expected, 1e-12);
        EXPECT_NEAR(TRACE_HASHM(A.hash, B.hash), expected, 1e-12);
        EXPECT_NEAR(TRACE_HASHM(B.hash, A.hash), expected, 1e-12);
    });
    EXPECT_EQ(quiet, "");
    // For symmetric A, tr(AA) is the sum of the squares of every dense entry.
    double squares = 0.0;
    for (double v : A.dense.a) squares += v * v;
    EXPECT_NEAR(TRACE_HASHM(A.hash, A.hash), squares, 1e-12);
}

TEST_F(ProductsTest, InconsistentTrianglesAreReportedAndSummed) {
    sparse_ija A;  // both triangles, (1,2) = 1 but (2,1) = 1.001
    A.n = 2;
    A.nnz = 4;
    A.ia = {1, 3, 5};
    A.ja = {1, 2, 2, 1};
    A.a = {1.0, 1.0, 1.0, 1.001};
    double trace = 0.0;
    // The lower, diagonal and upper parts are summed separately. The diagonal gives 1 + 1, the
    // upper 1*1 and the lower 1.001*1.001, 4.002001 in all. A line is printed because the lower
    // and upper parts differ.
    const std::string printed = capture_stdout([&] { trace = TRACE_IJA(A, A); });
    EXPECT_NEAR(trace, 1.0 + 1.0 + 1.0 + 1.001 * 1.001, 1e-15);
    EXPECT_EQ(printed.rfind(" TRACE_IJA: inconsistent trace value: tr[lower,diag,upper]=  ", 0), 0u) << printed;
}

TEST_F(ProductsTest, TraceRefusals) {
    const symmetric_forms A = random_symmetric(3, 3), B = random_symmetric(4, 4);
    // A is of order 3 and B of order 4, so every whole-matrix trace stops with its own message.
    EXPECT_EQ(expect_stop([&] { (void)TRACE_IJA(A.upper, B.upper); }), " TRACE_IJA: Matrices of different size\n");
    EXPECT_EQ(expect_stop([&] { (void)TRACE_IJA8(A.upper8, B.upper8); }), " TRACE_IJA: Matrices of different size\n");
    EXPECT_EQ(expect_stop([&] { (void)TRACE_HASHM(A.hash, B.hash); }), " TRACE_HASHM: Matrices of different size\n");
    EXPECT_EQ(expect_stop([&] { (void)TRACE_DENSEM(A.dense, B.dense); }),
              " TRACE_DENSEM: Matrices of different size\n");
    sparse_hashm F;
    init_hashm(F, 4, std::nullopt, "f");
    EXPECT_EQ(expect_stop([&] { (void)TRACE_HASHM(A.hash, F); }),
              " TRACE_HASHM: not yet implemented for full-stored matrix\n");
    // Ranges 1..3 and 1..4 hold different counts of indices.
    EXPECT_EQ(expect_stop([&] { (void)TRACEBLOCK_IJA(A.upper, B.upper, 1, 3, 1, 4); }),
              " BLOCKTRACE_IJA: ranges not equal\n");
    EXPECT_EQ(expect_stop([&] { (void)TRACEBLOCK_IJA8(A.upper8, B.upper8, 1, 3, 1, 4); }),
              " BLOCKTRACE_IJA: ranges not equal\n");
    // Full storage is refused even when the ranges agree.
    EXPECT_EQ(expect_stop([&] { (void)TRACEBLOCK_IJA_HASHM(A.upper, F, 1, 3, 1, 3); }),
              " BLOCKTRACE_IJA_HASHM: not yet implemented for full-stored matrix\n");
    EXPECT_EQ(expect_stop([&] { (void)TRACEBLOCK_IJA8_HASHM(A.upper8, B.hash, 1, 3, 1, 4); }),
              " BLOCKTRACE_IJA_HASHM: ranges not equal\n");
    EXPECT_EQ(expect_stop([&] { (void)BLOCKTRACE_HASHM(A.hash, B.hash, 1, 2, 1, 4); }),
              " BLOCKTRACE_HASHM: ranges not equal\n");
    // The range check comes first, so unequal ranges are reported although the orders also differ.
    EXPECT_EQ(expect_stop([&] { (void)BLOCKTRACE_DENSEM(A.dense, B.dense, 1, 2, 1, 3); }),
              " BLOCKTRACE_DENSEM: ranges not equal\n");
    // With equal ranges, the dense form then refuses the different orders.
    EXPECT_EQ(expect_stop([&] { (void)BLOCKTRACE_DENSEM(A.dense, B.dense, 1, 2, 1, 2); }),
              " BLOCKTRACE_DENSEM: Matrices of different size\n");
    sparse_hashm sorted = B.hash;
    // Status 2 is what a solve leaves on a hash matrix (see the quadratic-form test below). The
    // block trace with a hash matrix refuses that status.
    sorted.status = 2;
    EXPECT_EQ(expect_stop([&] { (void)TRACEBLOCK_IJA_HASHM(A.upper, sorted, 1, 3, 1, 3); }),
              " Structure sparse_hashm not ready; probably sorted\n");
}

TEST_F(ProductsTest, BlockTracesAgreeWithTheDenseBlockTrace) {
    const symmetric_forms A = random_symmetric(3, 5, 0.7), B = random_symmetric(9, 6);
    struct Case {
        std::int32_t ifst, jfst, step;
    };
    // Each case takes three indices per range, ifst, ifst+step and ifst+2*step, as many as A's
    // order. For example, {1, 5, 2} gives 1, 3, 5 and 5, 7, 9.
    for (const Case c : {Case{1, 1, 1}, Case{1, 1, 2}, Case{2, 4, 1}, Case{1, 5, 2}, Case{3, 3, 3}}) {
        const std::int32_t ilst = c.ifst + 2 * c.step, jlst = c.jfst + 2 * c.step;
        const double expected = BLOCKTRACE_DENSEM(A.dense, B.dense, c.ifst, ilst, c.jfst, jlst, c.step);
        SCOPED_TRACE(::testing::Message() << c.ifst << " " << c.jfst << " " << c.step);
        // A limit of 1 forces the parallel path and the large one keeps the serial path, and both
        // must match the dense block trace.
        for (std::int64_t limit : {std::int64_t{100000000}, std::int64_t{1}}) {
            detail::trace_parallel_limit() = limit;
            EXPECT_NEAR(TRACEBLOCK_IJA(A.upper, B.upper, c.ifst, ilst, c.jfst, jlst, c.step), expected, 1e-12);
            EXPECT_NEAR(TRACEBLOCK_IJA8(A.upper8, B.upper8, c.ifst, ilst, c.jfst, jlst, c.step), expected, 1e-12);
            EXPECT_NEAR(TRACEBLOCK_IJA_HASHM(A.upper, B.hash, c.ifst, ilst, c.jfst, jlst, c.step), expected, 1e-12);
            EXPECT_NEAR(TRACEBLOCK_IJA8_HASHM(A.upper8, B.hash, c.ifst, ilst, c.jfst, jlst, c.step), expected, 1e-12);
        }
        EXPECT_NEAR(BLOCKTRACE_HASHM(A.hash, B.hash, c.ifst, ilst, c.jfst, jlst, c.step), expected, 1e-12);
    }
    // The leading block with step 1 is the exact trace with B's leading part.
    const sparse_ija B3 = BLOCK_IJA(B.upper, 1, 3, 1, 3);
    EXPECT_NEAR(TRACEBLOCK_IJA(A.upper, B.upper, 1, 3, 1, 3), TRACE_IJA(A.upper, B3), 1e-12);
}

TEST_F(ProductsTest, QuadraticFormsAgreeWithTheDenseForm) {
    const symmetric_forms A = random_symmetric(11, 7);
    const std::vector<double> x = random_vector(11, 8), y = random_vector(11, 9);
    const double expected = QUADR_DENSEM(x, A.dense, y);
    double ija = 0.0;
    // QUADR_IJA prints a thread line, which is captured and discarded.
    capture_stdout([&] { ija = QUADR_IJA(x, A.upper, y); });
    EXPECT_NEAR(ija, expected, 1e-12);
    // The 32- and 64-bit row forms must agree exactly, not just within tolerance.
    EXPECT_EQ(ija, QUADR_IJA8(x, A.upper8, y));
    EXPECT_NEAR(QUADR_IJA_MULT(x, A.upper, y), expected, 1e-12);
    EXPECT_NEAR(QUADR_HASHM(x, A.hash, y), expected, 1e-12);
    // Below-diagonal elements of the both-triangle rows are ignored.
    capture_stdout([&] { EXPECT_EQ(QUADR_IJA(x, A.both, y), QUADR_IJA8(x, A.both8, y)); });
    EXPECT_NEAR(QUADR_IJA8(x, A.both8, y), expected, 1e-12);
    // A threshold of 1 sends QUADR_IJA down its parallel path.
    detail::quadr_parallel_threshold() = 1;
    capture_stdout([&] { EXPECT_NEAR(QUADR_IJA(x, A.upper, y), expected, 1e-12); });

    // A table sorted by the solver gives the same form.
    sparse_hashm sorted = A.hash;
    std::vector<double> solution(11);
    // The second option is the round limit, so one round is enough to get the table sorted.
    set_solver_options(std::nullopt, 1);
    capture_stdout([&] { SOLVE_SPARSE_HASHM(sorted, x, solution); });
    reset_solver_options();
    // After the solve the table has status 2, yet QUADR_HASHM still accepts it.
    EXPECT_EQ(sorted.status, 2);
    EXPECT_NEAR(QUADR_HASHM(x, sorted, y), expected, 1e-12);
}

TEST_F(ProductsTest, DenseFormIsNotSymmetrised) {
    densem D;
    init_densem(D, 2);
    set_densem(1.0, 1, 2, D);
    const std::vector<double> x = {1.0, 0.0}, y = {0.0, 1.0};
    // The dense array is used as stored: only (1,2) is set, so e1'De2 = 1 while e2'De1 = 0.
    EXPECT_EQ(QUADR_DENSEM(x, D, y), 1.0);
    EXPECT_EQ(QUADR_DENSEM(y, D, x), 0.0);
}

TEST_F(ProductsTest, QuadrIjaThreadLineAndDimensionChecks) {
    const symmetric_forms A = random_symmetric(4, 10);
    const std::vector<double> x = random_vector(4, 11), longer = random_vector(5, 12), none;
    const std::string line = capture_stdout([&] { (void)QUADR_IJA(x, A.upper, x); });
    // With the default threshold the line reports one thread and ends with " OMP= F".
    EXPECT_EQ(line.rfind("quadr_ija: OpenMP threads=  1", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 8), " OMP= F\n");
    // Each variant compares both vector lengths with the order 4, and a length of 5 on either side
    // stops.
    EXPECT_EQ(expect_stop([&] { (void)QUADR_IJA(longer, A.upper, x); }), " QUADR_IJA: incompatible dimensions\n");
    EXPECT_EQ(expect_stop([&] { (void)QUADR_IJA8(x, A.upper8, longer); }), " QUADR_IJA: incompatible dimensions\n");
    EXPECT_EQ(expect_stop([&] { (void)QUADR_IJA_MULT(x, A.upper, longer); }),
              " QUADR_IJA: incompatible dimensions\n");
    EXPECT_EQ(expect_stop([&] { (void)QUADR_DENSEM(x, A.dense, longer); }),
              " QUADR_DENSEM: incompatible dimensions\n");
    EXPECT_EQ(expect_stop([&] { (void)QUADR_HASHM(longer, A.hash, x); }), " QUADR_HASHM: incompatible dimensions\n");
    sparse_hashm F;
    init_hashm(F, 4, std::nullopt, "f");
    // The vectors are also mismatched here, yet the full-storage refusal is what is reported, so
    // it is checked before the lengths.
    EXPECT_EQ(expect_stop([&] { (void)QUADR_HASHM(longer, F, x); }),
              " QUADR_HASHM: not yet implemented for full-stored matrix\n");
    sparse_ija8 empty;
    empty.ia = {1};
    // An order-0 matrix whose ia holds only the start 1 gives a form of 0 for empty vectors.
    EXPECT_EQ(QUADR_IJA8(none, empty, none), 0.0);
}

}  // namespace
}  // namespace tallix::sparsem
