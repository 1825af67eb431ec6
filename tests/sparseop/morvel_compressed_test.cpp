// Factor structure with compressed row subscripts and the single-precision
// factorisation on it, against the definition and a dense Cholesky factor.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "../supernodal/order_fixtures.h"
#include "sparseop/morvel_detail.h"

namespace tallix::sparseop::morvel_detail {
namespace {

namespace testing = kivrapak::testing;
using kivrapak::mmd_order;
using testing::pattern;
using vec = std::vector<std::int32_t>;
using vec8 = std::vector<std::int64_t>;

// Holds the outputs of morvel_symbolic_fact: per-column offsets into the factor values (lnz_ptr)
// and into the shared row-subscript list (row_sub_ptr), the subscripts, the off-diagonal count and
// the subscript count used. The -1 defaults match no expected result, so a value the call did not
// write fails the checks.
struct symbolic {
    vec8 lnz_ptr, row_sub_ptr;
    vec row_sub;
    std::int64_t lnz_count = -1, cap = 0;
    std::int32_t flag = -1;
};

symbolic run_symbolic(const pattern& p, const vec& perm, std::int64_t capacity) {
    const auto g = testing::ordering_graph(p);
    const std::size_t n = static_cast<std::size_t>(p.n);
    vec iperm(n);
    // iperm is the inverse of perm, both 1-based: equation perm[k] is placed at position k+1.
    for (std::size_t k = 0; k < n; ++k) iperm[perm[k] - 1] = static_cast<std::int32_t>(k + 1);
    // The subscript list is sized to the capacity but at least one element, so a capacity of 0
    // still gives a usable array.
    symbolic s{vec8(n + 1), vec8(n + 1), vec(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1)))};
    // cap goes in as the room in row_sub and comes back as the number of subscripts stored, which
    // is how the tests below read it.
    s.cap = capacity;
    // Work arrays of length n for the symbolic step.
    vec reach(n), merge(n), col_mark(n);
    morvel_symbolic_fact(p.n, g.ptr, g.adj, perm, iperm, s.lnz_ptr, s.lnz_count, s.row_sub_ptr, s.row_sub, s.cap,
                         reach, merge, col_mark, s.flag);
    return s;
}

vec identity(std::int32_t n) {
    vec v(n);
    std::iota(v.begin(), v.end(), 1);
    return v;
}

TEST(CompressedSymbolic, DiagonalMatrixHasEmptyColumns) {
    // No edges, so every column is empty below the diagonal: no subscripts are stored though 5
    // were allowed, and all four pointers are 0.
    const symbolic s = run_symbolic(testing::from_edges(3, {}), identity(3), 5);
    EXPECT_EQ(s.flag, 0);
    EXPECT_EQ(s.lnz_count, 0);
    EXPECT_EQ(s.cap, 0);
    EXPECT_EQ(s.row_sub_ptr, (vec8{0, 0, 0, 0}));
}

TEST(CompressedSymbolic, TridiagonalColumnsAreRunsOfTheirOwn) {
    // On the path 1-2-...-6 in natural order, column k holds only row k+1, giving 5 subscripts
    // with none shared; column k's subscript starts at position k, and the empty column 6 and the
    // closing pointer both repeat 5.
    const symbolic s = run_symbolic(testing::path_graph(6), identity(6), 10);
    EXPECT_EQ(s.flag, 0);
    EXPECT_EQ(s.lnz_count, 5);
    EXPECT_EQ(s.cap, 5);
    EXPECT_EQ(vec(s.row_sub.begin(), s.row_sub.begin() + 5), (vec{2, 3, 4, 5, 6}));
    EXPECT_EQ(s.row_sub_ptr, (vec8{1, 2, 3, 4, 5, 5, 5}));
}

// Star with its centre last: every leaf column holds the one row n, stored once.
TEST(CompressedSymbolic, ColumnsShareAStoredRun) {
    // perm {5, 4, 3, 2, 1} moves node 1 to position 5; all four leaf columns point at position 1,
    // so four factor entries need one stored subscript.
    const symbolic s = run_symbolic(testing::star_graph(5, 1), {5, 4, 3, 2, 1}, 4);
    EXPECT_EQ(s.flag, 0);
    EXPECT_EQ(s.lnz_count, 4);
    EXPECT_EQ(s.cap, 1);
    EXPECT_EQ(s.row_sub[0], 5);
    EXPECT_EQ(s.row_sub_ptr, (vec8{1, 1, 1, 1, 1, 1}));
}

TEST(CompressedSymbolic, CapacityOneShortIsReported) {
    // The path needs 5 subscripts, so a capacity of 4 makes the call set flag 1.
    EXPECT_EQ(run_symbolic(testing::path_graph(6), identity(6), 4).flag, 1);
}

// Row subscripts of every column against the definition, on orders from MMD.
TEST(CompressedSymbolic, StructureMatchesTheFactorOfThePermutedMatrix) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const pattern p = testing::random_graph(60, 3.0, seed);
        auto g = testing::ordering_graph(p);
        vec perm(60), iperm(60);
        std::int64_t bound = 0;
        // mmd_order returns an upper bound on the subscripts in bound, passed on as the capacity;
        // the stored count may be smaller because columns share runs.
        ASSERT_EQ(mmd_order(60, g.ptr, g.adj, perm, iperm, 0, &bound), 0);
        const symbolic s = run_symbolic(p, perm, bound);
        ASSERT_EQ(s.flag, 0) << seed;
        EXPECT_EQ(s.lnz_count, testing::factor_offdiagonal_count(p, perm)) << seed;
        EXPECT_LE(s.cap, bound);
    }
}

// A diagonally dominant matrix on the pattern, permuted, factorised in
// single precision and compared with a dense double-precision Cholesky.
TEST(CompressedNumeric, MatchesDenseCholesky) {
    const pattern p = testing::random_graph(40, 4.0, 3);
    const std::int32_t n = p.n;
    auto g = testing::ordering_graph(p);
    vec perm(n), iperm(n);
    std::int64_t bound = 0;
    ASSERT_EQ(mmd_order(n, g.ptr, g.adj, perm, iperm, 0, &bound), 0);
    const symbolic s = run_symbolic(p, perm, bound);
    ASSERT_EQ(s.flag, 0);

    // B = P A P' densely, A(i,j) = -1/(1+i+j) off the diagonal, 2 x degree + 1 on it.
    std::vector<double> b(static_cast<std::size_t>(n) * n, 0.0);
    // b is column-major with 1-based subscripts: at(i, j) is element (i, j) of the dense matrix.
    auto at = [&](std::int32_t i, std::int32_t j) -> double& { return b[(j - 1) * n + (i - 1)]; };
    const auto gp = testing::ordering_graph(p);
    for (std::int32_t i = 1; i <= n; ++i) {
        // Node i goes to position iperm[i]. Row iperm[i] receives exactly degree(i) off-diagonal
        // values, each of magnitude at most 1/3, against a diagonal of 2*degree+1, so every row is
        // strictly diagonally dominant.
        at(iperm[i - 1], iperm[i - 1]) = 2.0 * (gp.ptr[i] - gp.ptr[i - 1]) + 1.0;
        for (std::int32_t q = gp.ptr[i - 1]; q < gp.ptr[i]; ++q) {
            const std::int32_t j = gp.adj[q - 1];
            at(iperm[i - 1], iperm[j - 1]) = -1.0 / (1.0 + i + j);
        }
    }
    // The single-precision factor input is loaded here, before the dense Cholesky below overwrites
    // b; the arrays are sized at least 1.
    std::vector<float> diag(n), lnz(static_cast<std::size_t>(std::max<std::int64_t>(s.lnz_count, 1)));
    for (std::int32_t k = 1; k <= n; ++k) {
        diag[k - 1] = static_cast<float>(at(k, k));
        for (std::int64_t q = s.lnz_ptr[k - 1]; q < s.lnz_ptr[k]; ++q) {
            // The i-th off-diagonal entry of column k sits at lnz position lnz_ptr[k-1]+i and
            // takes its row from the column's own start in the compressed subscripts, offset by
            // the same i.
            const std::int32_t row = s.row_sub[s.row_sub_ptr[k - 1] + (q - s.lnz_ptr[k - 1]) - 1];
            lnz[q - 1] = static_cast<float>(at(row, k));
        }
    }
    // Left-looking: column j subtracts the contributions of columns 1..j-1, takes the square root
    // of the pivot and scales the rest; only the lower triangle is written.
    for (std::int32_t j = 1; j <= n; ++j) {  // dense Cholesky in place, lower triangle
        for (std::int32_t k = 1; k < j; ++k)
            for (std::int32_t i = j; i <= n; ++i) at(i, j) -= at(i, k) * at(j, k);
        at(j, j) = std::sqrt(at(j, j));
        for (std::int32_t i = j + 1; i <= n; ++i) at(i, j) /= at(j, j);
    }
    vec col_link(n);
    vec8 col_first(n);
    std::vector<float> temp(n);
    std::int32_t flag = 0;
    // col_link, col_first and temp are work arrays; on return diag holds the diagonal of the
    // Cholesky factor and lnz its off-diagonal values, as compared below.
    morvel_numeric_fact_r4(n, s.lnz_ptr, lnz, s.row_sub_ptr, s.row_sub, diag, col_link, col_first, temp, flag);
    ASSERT_EQ(flag, 0);
    for (std::int32_t k = 1; k <= n; ++k) {
        // The diagonal gets a relative single-precision tolerance, the off-diagonal values an
        // absolute one.
        EXPECT_NEAR(diag[k - 1], at(k, k), 1e-5 * at(k, k));
        for (std::int64_t q = s.lnz_ptr[k - 1]; q < s.lnz_ptr[k]; ++q) {
            const std::int32_t row = s.row_sub[s.row_sub_ptr[k - 1] + (q - s.lnz_ptr[k - 1]) - 1];
            EXPECT_NEAR(lnz[q - 1], at(row, k), 1e-5);
        }
    }
}

TEST(CompressedNumeric, NonPositivePivotStops) {
    const pattern p = testing::path_graph(3);
    const symbolic s = run_symbolic(p, identity(3), 5);
    // lnz holds (2,1)=2 and (3,2)=0.5; column 1's pivot is 1, so L(2,1)=2 and the updated pivot of
    // column 2 is negative.
    std::vector<float> diag = {1.0f, 1.0f, 1.0f}, lnz = {2.0f, 0.5f}, temp(3);
    vec col_link(3);
    vec8 col_first(3);
    std::int32_t flag = 0;
    morvel_numeric_fact_r4(3, s.lnz_ptr, lnz, s.row_sub_ptr, s.row_sub, diag, col_link, col_first, temp, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_FLOAT_EQ(diag[1], 1.0f);  // column 2 is left as it was: 1 - 2^2 < 0
}

}  // namespace
}  // namespace tallix::sparseop::morvel_detail
