// Products of a vector or a matrix with the symmetric factor K and its
// inverse: against the dense factor of the kept equations over panel sizes,
// factor types and dropped equations; the identities between the tasks; the
// start column; the answers and lines of the steps.
#include <gtest/gtest.h>

#include <cmath>

#include "solve_fixtures.h"
#include "supernodal/factor_access.h"
#include "supernodal/solve/solve.h"
#include "supernodal/solve_steps.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using testing::factor_case;
using product = testing::dense_oracle::product;

// Runs mult_sx2_vector on x and returns the result. inverse false gives K x; inverse true gives
// inv(K) x, or inv(K)' x when trans is also true, which is how the tests below pair them with the
// oracle. preperm and postperm map x from the caller's numbering into the factor's order and the
// result back. startj is passed through.
std::vector<double> multiply(const std::vector<double>& x, bool inverse, bool trans, bool preperm = true,
                             bool postperm = true, std::int32_t startj = 1) {
    // Every entry starts at -1, so any position the step leaves unwritten shows up against the
    // expected values.
    std::vector<double> y(x.size(), -1.0);
    std::int32_t info = -1;
    mult_sx2_vector(x, y, info, inverse, trans, preperm, postperm, startj);
    // Each call through this helper must succeed; the tests that expect a refusal call
    // mult_sx2_vector directly.
    EXPECT_EQ(info, 0);
    return y;
}

class Products : public testing::StateTest {};

TEST_F(Products, ReferenceValues) {
    for (const std::int32_t type : {type_LDL, type_LL}) {
        // Both factor types give the same symmetric factor K. The worked matrix is
        // [[4,0,2],[0,5,1],[2,1,3]], in natural order with panel size 2.
        ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2, type}), 0);
        // K's first column is (sqrt 4, 0, 2/2) = (2, 0, 1), so K e1 = (2, 0, 1).
        testing::expect_close(multiply({1, 0, 0}, false, false), {2, 0, 1}, 1e-15, "task 100");
        // Forward substitution of (2, 0, 1) through K gives y1 = 2/2 = 1, and the later rows
        // cancel to 0.
        testing::expect_close(multiply({2, 0, 1}, true, false), {1, 0, 0}, 1e-15, "task 95");
        // Back substitution with K' starts at the last row: y3 = y2 = 0, then y1 = 1/K(1,1) = 0.5.
        testing::expect_close(multiply({1, 0, 0}, true, true), {0.5, 0, 0}, 1e-15, "task 90");
    }
    testing::sym_matrix ones;
    ones.n = 2;
    // [[1,1],[1,1]] is singular: the second pivot is 1 - 1*1 = 0, so the factorisation drops
    // equation 2.
    ones.add(1, 1, 1.0), ones.add(1, 2, 1.0), ones.add(2, 2, 1.0);
    ASSERT_EQ(testing::factorise({"", ones, {}, 2}), 0);
    // Only the kept equation is multiplied: K(1,1) = 1 gives 1. The dropped position comes back 0,
    // whatever u holds there.
    testing::expect_close(multiply({1, 1}, false, false), {1, 0}, 1e-15, "task 100, a dropped equation");
}

// Each product in the factor's order against the dense K of the kept
// equations, and the identities of the tasks with both permutations.
TEST_F(Products, AgainstDenseFactor) {
    // LDL' runs at panel sizes 1, 2 and 256 and Cholesky at 1 and 3, each over the four matrices
    // of factor_cases.
    std::vector<factor_case> cases = testing::factor_cases(type_LDL, {1, 2, 256});
    for (const factor_case& c : testing::factor_cases(type_LL, {1, 3})) cases.push_back(c);
    for (const factor_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testing::factorise(c), 0);
        // The oracle reads perm and iszero from the state, so it must be built after this case's
        // factorisation.
        const testing::dense_oracle o = testing::oracle_of(c.A);
        const std::vector<double> u = testing::test_rhs(c.A.n, 21);
        // With both permutations off, u and the result are in the factor's order, which is the
        // order the oracle's multiply uses.
        testing::expect_close(multiply(u, false, false, false, false), o.multiply(product::factor, u), 1e-10, "K u");
        testing::expect_close(multiply(u, true, false, false, false), o.multiply(product::inverse, u), 1e-9,
                              "inv(K) u");
        testing::expect_close(multiply(u, true, true, false, false), o.multiply(product::inverse_transposed, u), 1e-9,
                              "inv(K)' u");
        const std::vector<double> x = o.solve(u);
        // inv(K)' inv(K) = inv(K K') is the inverse of the kept matrix. With the default
        // permutations the two steps therefore give the dense solution in the caller's numbering.
        testing::expect_close(multiply(multiply(u, true, false), true, true), x, 1e-9, "95 then 90");
        // The first step only pre-permutes and the second only post-permutes. The vector between
        // them stays in the factor's order, and the pair still yields x.
        testing::expect_close(multiply(multiply(u, true, false, true, false), true, true, false, true), x, 1e-9,
                              "96 then 92");
        // K inv(K) u gives back u on the kept equations, while both products write 0 on dropped
        // ones, so the expected vector is zeroed there.
        std::vector<double> kept_u = u;
        for (std::int32_t i = 0; i < c.A.n; ++i)
            if (o.dead[i]) kept_u[i] = 0.0;
        testing::expect_close(multiply(multiply(u, true, false), false, false), kept_u, 1e-9, "95 then 100");

        // The kernel set's vector kernels give the same products.
        auto& st = solver_state();
        const sx2_factor L = state_factor(st);
        const std::int32_t ns = low32(st.IPAR(ipar::ns));
        std::vector<double> y(c.A.n);
        std::int32_t info = -1;
        // The kernel-set routine works on one right-hand side in the factor's order and takes u as
        // it stands.
        mult_sx2_inv_L_1d(L, 1, u, y, st.factor_is_ldl(), ns, st.iszero.span(), info);
        testing::expect_close(y, o.multiply(product::inverse, u), 1e-9, "mult_sx2_inv_L_1d");
        mult_sx2_inv_LT_1d(L, st.EXIDIAG.span(), 1, u, y, st.factor_is_ldl(), ns, st.iszero.span(), info);
        testing::expect_close(y, o.multiply(product::inverse_transposed, u), 1e-9, "mult_sx2_inv_LT_1d");

        // The matrix product: nrhs right-hand sides equation-major.
        const std::int32_t nrhs = 3, n = c.A.n;
        std::vector<double> X(static_cast<std::size_t>(nrhs) * n);
        // Equation-major: value k of equation i sits at i*nrhs + k. The columns are u, 0 and -2u,
        // so by linearity the results must be inv(K) u, 0 and -2 inv(K) u.
        for (std::int32_t i = 0; i < n; ++i) X[i * nrhs] = u[i], X[i * nrhs + 1] = 0.0, X[i * nrhs + 2] = -2 * u[i];
        mult_sx2_matrix(nrhs, X, info, true, false);
        ASSERT_EQ(info, 0);
        const std::vector<double> y95 = multiply(u, true, false);
        for (std::int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(X[i * nrhs], y95[i], 1e-12 * (1 + std::abs(y95[i])));
            // The zero right-hand side must stay exactly zero, not merely small.
            EXPECT_EQ(X[i * nrhs + 1], 0.0);
            EXPECT_NEAR(X[i * nrhs + 2], -2 * y95[i], 1e-12 * (1 + std::abs(y95[i])));
        }
    }
}

// K is the same matrix for the Cholesky and the LDL' factor of one matrix,
// in supernodes with off-diagonal rows and in panel-packed ones.
TEST_F(Products, CholeskyAndLdlAgree) {
    const testing::sym_matrix A = testing::dense_tail_spd(30, 8, 4);
    const std::vector<double> u = testing::test_rhs(30, 5);
    std::vector<std::vector<double>> results[2];
    for (const std::int32_t type : {type_LL, type_LDL}) {
        ASSERT_EQ(testing::factorise({"", A, {}, 3, type, false}), 0);
        // Four results per factor type, stored in the order of the inverse and trans loops and
        // indexed by type - 1.
        for (const bool inverse : {false, true})
            for (const bool trans : {false, true}) results[type - 1].push_back(multiply(u, inverse, trans));
    }
    for (std::size_t k = 0; k < results[0].size(); ++k)
        testing::expect_close(results[1][k], results[0][k], 1e-12, "product " + std::to_string(k));
}

TEST_F(Products, StartColumn) {
    const testing::sym_matrix A = testing::random_spd(20, 3.0, 8);
    ASSERT_EQ(testing::factorise({"", A, {}, 3, type_LDL, false, 8}), 0);
    std::vector<double> u = testing::test_rhs(20, 6);
    // The reference is inv(K) u from column 1 with no permutations.
    const std::vector<double> full = multiply(u, true, false, false, false, 1);
    // A pre-permutation resets the start column, and says so at verbosity 3.
    std::vector<double> y(20);
    std::int32_t info = -1;
    // startj 5 is given with the pre-permutation on and verbosity 3 as the last argument. The
    // lines show the start being reset to 1.
    const std::string out =
        tallix::testing::capture_stdout([&] { mult_sx2_vector(u, y, info, true, false, true, true, 5, 3); });
    // Tolerance 0: after the reset the result must equal the full product bit for bit.
    testing::expect_close(y, multiply(u, true, false), 0.0, "startj 5 with preperm");
    EXPECT_EQ(out,
              "* pre-permutation of the right hand side\n"
              "* reset starting position\n"
              "* startj=         1\n"
              "* mult_sx2_inv_LT (TRSM_LN) non-transposed\n"
              "* post-permutation of solutions\n");
    // Out-of-range start columns count as 1.
    for (const std::int32_t startj : {0, -3, 21})
        testing::expect_close(multiply(u, true, false, false, false, startj), full, 0.0, "startj out of range");
    // With a zero lead the product from column 7 is inv(K) u; entries before
    // it come back unchanged.
    std::vector<double> lead = u;
    // With entries 1..6 zero, forward substitution makes the first six results zero. Starting at
    // column 7 therefore loses nothing the later rows would receive.
    for (std::int32_t i = 0; i < 6; ++i) lead[i] = 0.0;
    const std::vector<double> from1 = multiply(lead, true, false, false, false, 1);
    testing::expect_close(multiply(lead, true, false, false, false, 7), from1, 1e-14, "zero lead");
    const std::vector<double> kept = multiply(u, true, false, false, false, 7);
    // From column 7 with a non-zero lead, entries 1..6 come back exactly as given.
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(kept[i], u[i]);
    // The transposed kernel of the kernel set from startj gives the entries from startj on.
    auto& st = solver_state();
    const sx2_factor L = state_factor(st);
    std::vector<double> y1(20), y7(20);
    // The last argument is the start column. ldl is passed as true because this case is LDL'.
    mult_sx2_inv_LT_1d(L, st.EXIDIAG.span(), 1, u, y1, true, low32(st.IPAR(ipar::ns)), st.iszero.span(), info, 1);
    mult_sx2_inv_LT_1d(L, st.EXIDIAG.span(), 1, u, y7, true, low32(st.IPAR(ipar::ns)), st.iszero.span(), info, 7);
    for (std::int32_t i = 0; i < 20; ++i) EXPECT_EQ(y7[i], i < 6 ? u[i] : y1[i]);
}

TEST_F(Products, VectorStepAnswersAndLines) {
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    std::vector<double> x{1, 0, 0}, y(3, -1.0), short_y(2);
    std::int32_t info = -1;
    mult_sx2_vector(x, short_y, info);
    EXPECT_EQ(info, 4);
    // x and y one array.
    mult_sx2_vector(x, x, info);
    // x was both input and output. Still K e1 = (2, 0, 1), as in ReferenceValues.
    EXPECT_EQ(info, 0);
    testing::expect_close(x, {2, 0, 1}, 1e-15, "aliased");
    const std::string out =
        tallix::testing::capture_stdout([&] { mult_sx2_vector(x, y, info, true, true, false, false, 1, 2); });
    // With inverse and trans on, permutations off and verbosity 2, the step prints three lines,
    // the middle one naming the transposed solve.
    EXPECT_EQ(out,
              "* NO pre-permutation\n"
              "* mult_sx2_inv_LT (TRSM_LT) transposed\n"
              "* NO post-permutation\n");
    EXPECT_EQ(tallix::testing::capture_stdout([&] { mult_sx2_vector(x, y, info, false, true, true, true, 1, 2); }),
              "* pre-permutation of the right hand side\n"
              "* mult_sx2_fact (TRMM_LN) non-transposed\n"
              "* post-permutation of solutions\n");
    // Setting the status after a good factorisation shows the step checks only the status. It
    // refuses with info 3 and leaves y as filled.
    for (const std::int32_t status : {STAT_SYMFAC, STAT_SPINV}) {
        solver_state().IPAR(ipar::status) = status;
        y.assign(3, -1.0);
        mult_sx2_vector(x, y, info);
        EXPECT_EQ(info, 3);
        EXPECT_EQ(y, std::vector<double>(3, -1.0));
    }
}

TEST_F(Products, MatrixStepAnswers) {
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    std::int32_t info = -1;
    // Identity columns in the factor's order give inv(K).
    std::vector<double> X(9, 0.0);
    // Identity columns in equation-major layout, with entry (i, c) at i*3 + c - 1.
    X[0] = X[4] = X[8] = 1.0;
    // Inverse, not transposed, no permutations: each column becomes inv(K) e_c in the factor's
    // order.
    mult_sx2_matrix(3, X, info, true, false, false, false);
    EXPECT_EQ(info, 0);
    for (std::int32_t c = 1; c <= 3; ++c) {
        std::vector<double> e(3, 0.0), column(3);
        e[c - 1] = 1.0;
        for (std::int32_t i = 0; i < 3; ++i) column[i] = X[i * 3 + c - 1];
        testing::expect_close(column, multiply(e, true, false, false, false), 1e-15, "column " + std::to_string(c));
    }
    std::vector<double> none;
    mult_sx2_matrix(0, none, info, true);
    EXPECT_EQ(info, 13);
    std::vector<double> four(4);
    // Four values for one right-hand side of three equations give info 4.
    mult_sx2_matrix(1, four, info, true);
    EXPECT_EQ(info, 4);
    std::vector<double> Y{1, 2, 3};
    // The default call, the plain factor product on a matrix, stops. expect_stop returns what was
    // printed.
    EXPECT_EQ(tallix::testing::expect_stop([&] { mult_sx2_matrix(1, Y, info); }), "Not implemented yet.\n");
    // The transposed inverse at verbosity 2 prints the pre-permutation line before it stops.
    EXPECT_EQ(tallix::testing::expect_stop([&] { mult_sx2_matrix(1, Y, info, true, true, true, true, 2); }),
              "* pre-permutation of the right hand side\n"
              "* mult_sx2_inv_LT (TRSM_LT) transposed\n"
              "Not implemented yet.\n");
    // After the sparse inverse the matrix step refuses with info 3 and Z keeps its values.
    solver_state().IPAR(ipar::status) = STAT_SPINV;
    std::vector<double> Z{1, 2, 3};
    mult_sx2_matrix(1, Z, info, true);
    EXPECT_EQ(info, 3);
    EXPECT_EQ(Z, (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace tallix::kivrapak
