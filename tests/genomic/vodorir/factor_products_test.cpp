// Products and solves with the APY factors and with a dense factor, against
// the dense triangular factors assembled from the same blocks; the
// reorderings between original, APY and young-first order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_fixtures.h"
#include "support/testing.h"

namespace tallix::vodorir {
namespace {

using fixtures::dmat;

// A right-hand side with one row more than the factor: the identity of
// order n on top, a marked last row that no form may change.
dmat identity_with_extra_row(std::int64_t n) {
    // X has one row more than the factor's order n. Each form may act only on the first n rows.
    dmat X(n + 1, n, 0.0);
    for (std::int64_t i = 0; i < n; ++i) X(i, i) = 1.0;
    // Each column's marker, 7 + j, is distinct, so a wrong column or a shifted row would show.
    for (std::int64_t j = 0; j < n; ++j) X(n, j) = 7.0 + static_cast<double>(j);
    return X;
}

// The first n rows are copied out so they can be compared with the n x n factor.
dmat top_rows(const dmat& X, std::int64_t n) {
    dmat T(n, X.cols());
    for (std::int64_t j = 0; j < X.cols(); ++j)
        for (std::int64_t i = 0; i < n; ++i) T(i, j) = X(i, j);
    return T;
}

void expect_extra_row_kept(const dmat& X, std::int64_t n) {
    for (std::int64_t j = 0; j < X.cols(); ++j) EXPECT_EQ(X(n, j), 7.0 + static_cast<double>(j));
}

// The blocks are factored in place; the helper checks info itself so each test can use the result
// directly.
apysub::apy factored_g(std::int32_t nGen, std::int32_t nCore) {
    apysub::apy a = fixtures::apy_blocks_of(fixtures::spd_matrix(nGen), nCore);
    std::int32_t info = -1;
    CHOLESKY_APYG(a, info);
    EXPECT_EQ(info, 0);
    return a;
}

// Blocks of the inverse of a positive definite matrix: the young block is
// taken as its diagonal, which is all a factor of the G-inverse needs.
apysub::apy factored_gi(std::int32_t nGen, std::int32_t nCore) {
    apysub::apy a = fixtures::apy_blocks_of(fixtures::spd_matrix(nGen), nCore);
    std::int32_t info = -1;
    cholesky_ApyGi(a, info);
    EXPECT_EQ(info, 0);
    return a;
}

struct factor_case {
    std::int32_t nGen;
    std::int32_t nCore;
};
// The cases cover a core and young mix, all young (nCore 0), all core, and an even split of six.
const factor_case factor_cases[] = {{5, 2}, {5, 0}, {5, 5}, {6, 3}};

// Applying L to the identity yields L itself, so each form's output is compared with the factor
// assembled from the same blocks.
TEST(VodorirFactorProducts, ApyFactorOfGTimesTheIdentityIsTheFactor) {
    for (const factor_case& c : factor_cases) {
        const apysub::apy a = factored_g(c.nGen, c.nCore);
        const dmat L = fixtures::apy_g_factor(a);
        // There are two matrix forms and a column-by-column vector form, and all of them must give
        // the same L.
        const std::function<void(dense::matrix_ref<double>)> forms[] = {
            [&](dense::matrix_ref<double> X) { L_times_matrix_ApyG(a, X); },
            [&](dense::matrix_ref<double> X) { L_times_matrix_ApyG2(a, X); },
            [&](dense::matrix_ref<double> X) {
                for (std::int64_t j = 0; j < X.cols(); ++j) L_times_vector_ApyG(a, X.column(j));
            }};
        for (const auto& form : forms) {
            dmat X = identity_with_extra_row(c.nGen);
            form(X);
            fixtures::expect_near_matrix(top_rows(X, c.nGen), L, 1e-13);
            expect_extra_row_kept(X, c.nGen);
        }
        dmat X = identity_with_extra_row(c.nGen);
        Lt_times_matrix_ApyG(a, X);
        // L' applied to the identity gives the transpose of the assembled factor.
        fixtures::expect_near_matrix(top_rows(X, c.nGen), fixtures::transpose(L), 1e-13);
        expect_extra_row_kept(X, c.nGen);
        dmat y = identity_with_extra_row(c.nGen);
        for (std::int64_t j = 0; j < y.cols(); ++j) Lt_times_vector_ApyG(a, y.ref().column(j));
        // The vector transpose form must match the matrix form exactly, not just within tolerance.
        EXPECT_EQ(y, X);
    }
}

// Li^-1 Li = I and Li^-T Li' = I.
TEST(VodorirFactorProducts, ApyFactorOfTheGInverseSolvesGiveTheIdentity) {
    // Starting from Li, applying Li^-1 must give I. Starting from Li', applying Li^-T must give I.
    // This tests the solves against the assembled factor.
    for (const factor_case& c : factor_cases) {
        const apysub::apy a = factored_gi(c.nGen, c.nCore);
        const dmat Li = fixtures::apy_gi_factor(a);
        const dmat I = fixtures::identity(c.nGen);
        const std::function<void(dense::matrix_ref<double>)> solves[] = {
            [&](dense::matrix_ref<double> X) { Li_times_matrix_ApyGi(a, X); },
            [&](dense::matrix_ref<double> X) { Li_times_matrix_ApyGi2(a, X); },
            [&](dense::matrix_ref<double> X) {
                for (std::int64_t j = 0; j < X.cols(); ++j) Li_times_vector_ApyGi(a, X.column(j));
            }};
        for (const auto& solve : solves) {
            dmat X = Li;
            solve(X);
            fixtures::expect_near_matrix(X, I, 1e-12);
        }
        const std::function<void(dense::matrix_ref<double>)> transpose_solves[] = {
            [&](dense::matrix_ref<double> X) { Lti_times_matrix_ApyGi(a, X); },
            [&](dense::matrix_ref<double> X) {
                for (std::int64_t j = 0; j < X.cols(); ++j) Lti_times_vector_ApyGi(a, X.column(j));
            }};
        for (const auto& solve : transpose_solves) {
            dmat X = fixtures::transpose(Li);
            solve(X);
            fixtures::expect_near_matrix(X, I, 1e-12);
        }
    }
}

// iperm (2, 4, 1, 3) with animals 2 and 4 core.
apysub::apy with_permutation(apysub::apy a) {
    // iperm(k) names the original animal at APY position k. The first nCore positions are core, so
    // original animals 2 and 4 become core.
    const std::int32_t p[] = {2, 4, 1, 3};
    for (std::int32_t k = 1; k <= 4; ++k) a.iperm(k) = p[k - 1];
    return a;
}

dmat sample_columns(std::int64_t rows) {
    dmat X(rows, 3);
    for (std::int64_t j = 0; j < 3; ++j)
        for (std::int64_t i = 0; i < rows; ++i) X(i, j) = static_cast<double>((i + 1) * (j + 2) % 5) - 1.5;
    return X;
}

TEST(VodorirFactorProducts, OriginalOrderFormsEqualTheComposedReorderings) {
    const apysub::apy g = with_permutation(factored_g(4, 2));
    dmat X = sample_columns(4);
    dmat Y = X;
    // The _orig form must equal the chain: reorder rows into APY order, apply the factor, then
    // reorder back. It must match exactly.
    L_times_matrix_ApyG_orig(g, X);
    apy_order_rows(g, Y);
    L_times_matrix_ApyG2(g, Y);
    original_order_rows(g, Y);
    EXPECT_EQ(X, Y);

    const apysub::apy gi = with_permutation(factored_gi(4, 2));
    X = sample_columns(4);
    Y = X;
    Lti_times_matrix_ApyGi_orig(gi, X);
    apy_order_rows(gi, Y);
    // The G-inverse factor works in young-first order, so two reorderings are needed on each side.
    young_first_rows(gi, Y);
    Lti_times_matrix_ApyGi(gi, Y);
    core_first_rows(gi, Y);
    original_order_rows(gi, Y);
    EXPECT_EQ(X, Y);
}

TEST(VodorirFactorProducts, ReorderingsMoveRowsAndComeBack) {
    const apysub::apy a = with_permutation(fixtures::apy_blocks_of(fixtures::spd_matrix(4), 2));
    std::vector<double> x = {10.0, 20.0, 30.0, 40.0};  // a, b, c, d
    // Each APY position takes original animal iperm(k), giving (b, d, a, c). young_first then puts
    // young a and c ahead of core b and d.
    apy_order_vector(a, x);
    EXPECT_EQ(x, (std::vector<double>{20.0, 40.0, 10.0, 30.0}));
    young_first_vector(a, x);
    EXPECT_EQ(x, (std::vector<double>{10.0, 30.0, 20.0, 40.0}));
    core_first_vector(a, x);
    original_order_vector(a, x);
    EXPECT_EQ(x, (std::vector<double>{10.0, 20.0, 30.0, 40.0}));

    // A matrix form is the vector form column by column.
    const std::function<void(dense::matrix_ref<double>)> rows_forms[] = {
        [&](dense::matrix_ref<double> X) { apy_order_rows(a, X); },
        [&](dense::matrix_ref<double> X) { original_order_rows(a, X); },
        [&](dense::matrix_ref<double> X) { young_first_rows(a, X); },
        [&](dense::matrix_ref<double> X) { core_first_rows(a, X); }};
    const std::function<void(std::span<double>)> vector_forms[] = {
        [&](std::span<double> v) { apy_order_vector(a, v); }, [&](std::span<double> v) { original_order_vector(a, v); },
        [&](std::span<double> v) { young_first_vector(a, v); }, [&](std::span<double> v) { core_first_vector(a, v); }};
    // Each matrix reordering must equal its vector form applied column by column.
    for (std::size_t f = 0; f < 4; ++f) {
        dmat X = sample_columns(4);
        dmat V = X;
        rows_forms[f](X);
        for (std::int64_t j = 0; j < V.cols(); ++j) vector_forms[f](V.ref().column(j));
        EXPECT_EQ(X, V) << f;
    }
}

TEST(VodorirFactorProducts, RowCountsAndPermutationsThatDoNotFitStopBeforeAnyChange) {
    const apysub::apy a = with_permutation(factored_g(4, 2));
    struct stop_case {
        std::int64_t rows;
        std::function<void(dense::matrix_ref<double>)> call;
        std::string line;
    };
    // The in-place forms accept a matrix with more rows than the factor's order. The _orig and
    // APY-order forms need exactly nGen rows.
    const stop_case cases[] = {
        {3, [&](dense::matrix_ref<double> X) { L_times_matrix_ApyG(a, X); },
         "L_times_matrix_ApyG: the right-hand side has 3 rows, the factor needs at least 4\n"},
        {5, [&](dense::matrix_ref<double> X) { L_times_matrix_ApyG_orig(a, X); },
         "L_times_matrix_ApyG_orig: the right-hand side has 5 rows, the factor needs exactly 4\n"},
        {5, [&](dense::matrix_ref<double> X) { apy_order_rows(a, X); },
         "apy_order_rows: the matrix has 5 rows, the factor needs exactly 4\n"},
        {3, [&](dense::matrix_ref<double> X) { core_first_rows(a, X); },
         "core_first_rows: the matrix has 3 rows, the factor needs at least 4\n"},
    };
    for (const stop_case& c : cases) {
        dmat X = sample_columns(c.rows);
        const dmat before = X;
        EXPECT_EQ(testing::expect_stop([&] { c.call(X); }), c.line);
        // X is unchanged, so each size check runs before any row is touched.
        EXPECT_EQ(X, before);
    }
    apysub::apy repeated = a;
    // iperm becomes (2, 2, 1, 3): animal 2 appears twice and animal 4 is missing.
    repeated.iperm(2) = 2;
    dmat X = sample_columns(4);
    EXPECT_EQ(testing::expect_stop([&] { Lti_times_matrix_ApyGi_orig(repeated, X); }),
              "Lti_times_matrix_ApyGi_orig: iperm is not a permutation of the nGen = nCore + nYoung = 4 genotyped "
              "animals\n");
}

TEST(VodorirFactorProducts, ZeroColumnsChangeNothing) {
    const apysub::apy a = factored_g(4, 2);
    // A matrix with zero columns must pass through each form without a stop.
    dmat X(4, 0);
    L_times_matrix_ApyG(a, X);
    Lt_times_matrix_ApyG(a, X);
    Li_times_matrix_ApyGi(a, X);
    EXPECT_EQ(X.cols(), 0);
}

TEST(VodorirFactorProducts, DenseFactorTimesAndTransposeSolveIgnoreTheUpperTriangle) {
    const dmat G = fixtures::spd_matrix(4);
    sparsem::densem d = fixtures::densem_of(G);
    std::int32_t info = -1;
    cholesky_densem(d, info);
    const dmat L = fixtures::matrix_of(d);
    for (std::int64_t j = 1; j < 4; ++j)
        for (std::int64_t i = 0; i < j; ++i) d.a[static_cast<std::size_t>(i + 4 * j)] = fixtures::nan_value;

    for (const auto times : {L_times_matrix_densem, L_times_matrix_densem2}) {
        dmat X = fixtures::identity(4);
        times(d, X);
        // A zero tolerance requires the product with the identity to give L bit for bit.
        fixtures::expect_near_matrix(X, L, 0.0);
    }
    for (const auto solve : {Lti_times_matrix_densem, Lti_times_matrix_densem2}) {
        dmat X = fixtures::transpose(L);
        solve(d, X);
        fixtures::expect_near_matrix(X, fixtures::identity(4), 1e-13);
    }
    // Three rows against a factor of order 4 must stop with both sizes named.
    dmat X(3, 2, 1.0);
    EXPECT_EQ(testing::expect_stop([&] { L_times_matrix_densem(d, X); }),
              "L_times_matrix_densem: the factor has order 4, the right-hand side 3 rows\n");
}

}  // namespace
}  // namespace tallix::vodorir
