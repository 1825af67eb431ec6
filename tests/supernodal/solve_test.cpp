// The solutions with one and several right-hand sides: every family of
// substitution kernels against dense solutions of the kept equations over
// panel sizes, factor types and dropped equations; the answers of the steps,
// their lines, the zero rule and the masked triangular solve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "dense/blas_lapack.h"
#include "solve_fixtures.h"
#include "supernodal/factor_access.h"
#include "supernodal/solve/solve.h"
#include "supernodal/solve_steps.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using testing::factor_case;

// A = [[4,0,2],[0,5,1],[2,1,3]]: supernodes {1} (row 3 below) and {2,3}.
std::vector<double> in_factor_order(const std::vector<double>& b) {
    // Position i of the factor holds the caller's equation perm[i], so v[i] = b[perm[i]-1]. With
    // perm = (3, 1, 2) and b = (10, 20, 30), v = (30, 10, 20).
    const auto& st = solver_state();
    std::vector<double> v(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) v[i] = b[st.perm[i] - 1];
    return v;
}

class Solve : public testing::StateTest {};

TEST_F(Solve, ReferenceValues) {
    struct row {
        testing::sym_matrix A;
        std::int32_t type;
        std::vector<double> b, x;
    };
    testing::sym_matrix ones;
    ones.n = 2;
    ones.add(1, 1, 1.0), ones.add(1, 2, 1.0), ones.add(2, 2, 1.0);
    // Each row of the worked matrix sums to 6 (4+0+2, 0+5+1, 2+1+3), so b = (6, 6, 6) solves to
    // all ones. For [[1,1],[1,1]] the second equation is dropped, giving x1 = 2/1 = 2 and x2 = 0.
    for (const auto& [A, type, b, x] :
         {row{testing::worked_sym_matrix(), type_LDL, {6, 6, 6}, {1, 1, 1}}, row{testing::worked_sym_matrix(), type_LL, {6, 6, 6}, {1, 1, 1}},
          row{ones, type_LDL, {2, 2}, {2, 0}}, row{ones, type_LL, {2, 2}, {2, 0}}}) {
        ASSERT_EQ(testing::factorise({"", A, {}, 2, type}), 0);
        // Prefilled with -1 so that an unwritten entry fails the comparison.
        std::vector<double> got(b.size(), -1.0);
        std::int32_t info = -1;
        kivra_solve(b, got, info);
        EXPECT_EQ(info, 0);
        testing::expect_close(got, x, 1e-14, "n=" + std::to_string(A.n) + " type " + std::to_string(type));
    }
}

// Every solution route against the dense solution of the kept equations.
TEST_F(Solve, AllRoutesAgainstDense) {
    // LDL' runs at four panel sizes and Cholesky at three, so one-column panels, narrow panels and
    // whole supernodes all take part.
    std::vector<factor_case> cases = testing::factor_cases(type_LDL, {1, 2, 3, 256});
    for (const factor_case& c : testing::factor_cases(type_LL, {1, 3, 256})) cases.push_back(c);
    for (const factor_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testing::factorise(c), 0);
        const testing::dense_oracle o = testing::oracle_of(c.A);
        const std::int32_t n = c.A.n, nrhs = 3;
        std::vector<std::vector<double>> b, x;
        for (std::int32_t k = 0; k < nrhs; ++k) {
            // Seeds 10, 11 and 12 give three different right-hand sides. x holds their dense
            // solutions, with dropped equations at 0.
            b.push_back(testing::test_rhs(n, 10 + k));
            x.push_back(o.solve(b.back()));
        }
        std::int32_t info = -1;

        std::vector<double> one(n);
        kivra_solve(b[0], one, info);
        ASSERT_EQ(info, 0);
        testing::expect_close(one, x[0], 1e-9, "kivra_solve");

        // rhs_major stores each right-hand side as a block of n values. eq_major stores the nrhs
        // values of each equation together, at i*nrhs + k.
        std::vector<double> rhs_major, eq_major(static_cast<std::size_t>(n) * nrhs);
        for (std::int32_t k = 0; k < nrhs; ++k) rhs_major.insert(rhs_major.end(), b[k].begin(), b[k].end());
        for (std::int32_t k = 0; k < nrhs; ++k)
            for (std::int32_t i = 0; i < n; ++i) eq_major[i * nrhs + k] = b[k][i];
        // trans false solves the rhs-major array in place.
        kivra_msolve(false, nrhs, rhs_major, info);
        ASSERT_EQ(info, 0);
        // trans true is equation-major. Its output is captured because the gather's line is
        // printed at any verbosity.
        tallix::testing::capture_stdout([&] { kivra_msolve(true, nrhs, eq_major, info); });
        ASSERT_EQ(info, 0);
        // B larger than needed: two spare equations, one spare right-hand side.
        for (const bool trans : {false, true}) {
            // For n = 40 and nrhs = 3, B is 42 x 4 untransposed and 4 x 42 transposed. That is two
            // spare equations and one spare right-hand side, all filled with 7.
            const std::int64_t rows = trans ? nrhs + 1 : n + 2, cols = trans ? n + 2 : nrhs + 1;
            std::vector<double> Bs(rows * cols, 7.0), Xs(rows * cols, -1.0);
            // The leading dimension equals the row count, so both views are plain column-major
            // arrays.
            const auto B = column_major<const double>(Bs.data(), rows, cols, rows);
            const auto X = column_major(Xs.data(), rows, cols, rows);
            // Untransposed, equation i of right-hand side k sits at (i, k); transposed, at (k, i).
            for (std::int32_t k = 1; k <= nrhs; ++k)
                for (std::int32_t i = 1; i <= n; ++i)
                    Bs[trans ? (i - 1) * rows + k - 1 : (k - 1) * rows + i - 1] = b[k - 1][i - 1];
            kivra_msolve_blocked(trans, nrhs, B, X, info);
            ASSERT_EQ(info, 0);
            for (std::int64_t j = 1; j <= cols; ++j)
                for (std::int64_t i = 1; i <= rows; ++i) {
                    const std::int64_t eq = trans ? j : i, k = trans ? i : j;
                    // Spare rows and columns of X must come back 0: neither B's 7 nor X's
                    // prefilled -1.
                    const double expected = eq <= n && k <= nrhs ? x[k - 1][eq - 1] : 0.0;
                    EXPECT_NEAR(X(i, j), expected, 1e-9 * (1 + std::abs(expected))) << "blocked trans " << trans;
                }
        }
        for (std::int32_t k = 0; k < nrhs; ++k) {
            testing::expect_close({rhs_major.begin() + k * n, rhs_major.begin() + (k + 1) * n}, x[k], 1e-9,
                                  "rhs-major " + std::to_string(k));
            std::vector<double> column(n);
            for (std::int32_t i = 0; i < n; ++i) column[i] = eq_major[i * nrhs + k];
            testing::expect_close(column, x[k], 1e-9, "equation-major " + std::to_string(k));
        }

        // The plain-vector and two-dimensional kernel sets, in the factor's order.
        auto& st = solver_state();
        const sx2_factor L = state_factor(st);
        const std::int32_t ns = low32(st.IPAR(ipar::ns));
        const bool ldl = st.factor_is_ldl();
        // The kernel-set routines read and write vectors in the factor's order, so b and x are
        // mapped into it first.
        const std::vector<double> expected = in_factor_order(x[0]);
        std::vector<double> v = in_factor_order(b[0]), w = v;
        std::int32_t i1 = -1, i2 = -1, i3 = -1;
        // The lower, diagonal and upper stages, in that order, make one solution; each reports
        // through its own info.
        solve_sx2_lower_1d(L, 1, v, ldl, ns, st.iszero.span(), i1);
        solve_sx2_diagonal_1d(L, 1, v, ldl, ns, st.iszero.span(), i2);
        solve_sx2_upper_1d(L, 1, v, ldl, ns, st.iszero.span(), i3);
        EXPECT_EQ(i1 + i2 + i3, 0);
        testing::expect_close(v, expected, 1e-9, "1d kernels");
        solve_sx2_lower_1d(L, 1, w, ldl, ns, st.iszero.span(), i1);
        // The same solution, with the diagonal stage done by the EXIDIAG variant.
        solve_sx2_diagonal_exidiag(L, st.EXIDIAG.span(), w, ldl, ns, st.iszero.span(), i2);
        solve_sx2_upper_1d(L, 1, w, ldl, ns, st.iszero.span(), i3);
        testing::expect_close(w, expected, 1e-9, "1d kernels, EXIDIAG diagonal");
        for (const bool trans : {false, true}) {
            // Two right-hand sides (b and -b) inside a larger array: strides 3 and 5*n.
            std::vector<double> big(static_cast<std::size_t>(15) * n + 10, 0.0);
            // Entries of one right-hand side lie 3 apart and the two right-hand sides 5n apart
            // (swapped when transposed), so neither view is contiguous. The 15n + 10 values cover
            // the largest offset.
            const matrix_view<double> X = trans ? matrix_view<double>{big.data(), 2, n, 5 * n, 3}
                                                : matrix_view<double>{big.data(), n, 2, 3, 5 * n};
            const std::vector<double> b0 = in_factor_order(b[0]);
            // Column 1 holds b and column 2 holds -b, both in the factor's order.
            for (std::int32_t i = 1; i <= n; ++i) {
                (trans ? X(1, i) : X(i, 1)) = b0[i - 1];
                (trans ? X(2, i) : X(i, 2)) = -b0[i - 1];
            }
            std::int32_t f = -1;
            // Two right-hand sides run through the two-dimensional lower and upper kernels, with
            // the blocked diagonal kernel between them.
            solve_sx2_lower_2d(L, trans, 2, X, ldl, ns, st.iszero.span(), i1);
            solve_sx2_diagonal_blocked(L, trans, 2, X, ldl, ns, st.iszero.span(), f);
            solve_sx2_upper_2d(L, trans, 2, X, ldl, ns, st.iszero.span(), i3);
            EXPECT_EQ(i1 + f + i3, 0);
            for (std::int32_t i = 1; i <= n; ++i) {
                EXPECT_NEAR(trans ? X(1, i) : X(i, 1), expected[i - 1], 1e-9 * (1 + std::abs(expected[i - 1])));
                // Round-to-nearest is symmetric under negation, so each operation on -b yields
                // exactly the negative of the one on b. The second column must therefore be the
                // exact negative of the first.
                EXPECT_EQ(trans ? X(2, i) : X(i, 2), -(trans ? X(1, i) : X(i, 1)));
            }
        }
    }
}

TEST_F(Solve, StepAnswers) {
    // The worked matrix at panel size 2, with the default factor type.
    const factor_case c{"", testing::worked_sym_matrix(), {}, 2};
    std::vector<double> b{6, 6, 6}, x(3, -1.0);
    std::int32_t info = -1;
    // Status 20 and 40 refuse; the arrays stay.
    ASSERT_EQ(testing::factorise(c), 0);
    // Overwriting the status after a successful factorisation shows the refusal depends only on
    // the status value.
    solver_state().IPAR(ipar::status) = STAT_SYMFAC;
    kivra_solve(b, x, info);
    EXPECT_EQ(info, 3);
    solver_state().IPAR(ipar::status) = STAT_SPINV;
    kivra_solve(b, x, info);
    EXPECT_EQ(info, 3);
    // Neither refused call wrote to x.
    EXPECT_EQ(x, std::vector<double>(3, -1.0));
    // The numeric status is restored so the rest of the test can solve.
    solver_state().IPAR(ipar::status) = STAT_NUMFAC;
    // Wrong sizes: info 4, RPAR(57..58) kept.
    solver_state().RPAR(rpar::solve_cpu) = -5.0;
    // b shorter than the three equations, then x longer than them: both give info 4.
    std::vector<double> short_b{6, 6}, long_x(4);
    kivra_solve(short_b, x, info);
    EXPECT_EQ(info, 4);
    kivra_solve(b, long_x, info);
    EXPECT_EQ(info, 4);
    // No solve would store -5, so this shows the refused calls did not touch the timing slot.
    EXPECT_EQ(solver_state().RPAR(rpar::solve_cpu), -5.0);
    // b and x the same array.
    kivra_solve(b, b, info);
    // b is both right-hand side and solution, and solves to all ones.
    EXPECT_EQ(info, 0);
    testing::expect_close(b, {1, 1, 1}, 1e-14, "aliased");
    // A successful solve overwrites the -5 with a non-negative time.
    EXPECT_GE(solver_state().RPAR(rpar::solve_cpu), 0.0);
    // A zero right-hand side.
    std::vector<double> zero(3, 0.0);
    kivra_solve(zero, x, info);
    EXPECT_EQ(info, 0);
    // A zero right-hand side gives exact zeros.
    EXPECT_EQ(x, zero);
}

TEST_F(Solve, SeveralRightHandSidesAnswersAndLines) {
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    std::int32_t info = -1;
    // nrhs 0: nothing to do rhs-major, the kernels refuse equation-major.
    std::vector<double> none;
    // With nrhs 0, the rhs-major layout has nothing to do and answers 0.
    kivra_msolve(false, 0, none, info);
    EXPECT_EQ(info, 0);
    // Equation-major with nrhs 0 still prints the gather's line, then the kernels refuse with 13.
    const std::string eq_line = tallix::testing::capture_stdout([&] { kivra_msolve(true, 0, none, info); });
    EXPECT_EQ(info, 13);
    EXPECT_EQ(eq_line, "           0           3           3\n");
    // Fewer values than neq x nrhs are refused; more are allowed, the first
    // neq x nrhs solved and the rest left alone, in both layouts.
    std::vector<double> five(5);
    // Five values are fewer than 3 x 2 = 6, so info is 4.
    kivra_msolve(false, 2, five, info);
    EXPECT_EQ(info, 4);
    struct larger_case {
        bool trans;
        std::vector<double> X, solved;
    };
    // Rhs-major: (6,6,6) and (12,12,12) solve to ones and twos by linearity, and the 7 and 8
    // beyond the six values stay. Equation-major: each pair (6,12) gives (1,2), and the trailing 9
    // stays.
    const std::vector<larger_case> larger{
        {false, {6, 6, 6, 12, 12, 12, 7, 8}, {1, 1, 1, 2, 2, 2, 7, 8}},
        {true, {6, 12, 6, 12, 6, 12, 9}, {1, 2, 1, 2, 1, 2, 9}},
    };
    for (larger_case c : larger) {
        tallix::testing::capture_stdout([&] { kivra_msolve(c.trans, 2, c.X, info); });
        EXPECT_EQ(info, 0) << c.trans;
        testing::expect_close(c.X, c.solved, 1e-14, c.trans ? "equation-major, larger" : "rhs-major, larger");
    }
    // The lines at verbosity 3 (and -3); the gather's line at any verbosity.
    std::vector<double> X{6, 12, 6, 12, 6, 12};
    // Equation-major with both permutations at verbosity -3, which prints the same lines as 3. The
    // sixth line is the gather's.
    const std::string out = tallix::testing::capture_stdout([&] { kivra_msolve(true, 2, X, info, true, true, -3); });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(out,
              " multiple-solution -----\n"
              "   nrhs       =     2\n"
              "   trans      =     T\n"
              "   rows order =          2\n"
              "   cols order =          3\n"
              "           2           3           3\n"
              " - lower solution; multiple rhs\n"
              " - diagonal solution; multiple rhs\n"
              " - upper solution; multiple rhs\n");
    testing::expect_close(X, {1, 2, 1, 2, 1, 2}, 1e-14, "equation-major");
    std::vector<double> Y{6, 6, 6};
    // Rhs-major at verbosity 3: one line per stage naming right-hand side 1, and no gather line.
    const std::string rhs_out =
        tallix::testing::capture_stdout([&] { kivra_msolve(false, 1, Y, info, true, true, 3); });
    EXPECT_EQ(rhs_out,
              " multiple-solution -----\n"
              "   nrhs       =     1\n"
              "   trans      =     F\n"
              "   rows order =          3\n"
              "   cols order =          1\n"
              " - lower solution;    rhs=    1\n"
              " - diagonal solution; rhs=    1\n"
              " - upper solution;    rhs=    1\n");
    // At verbosity 2 the rhs-major layout prints nothing.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { kivra_msolve(false, 1, Y, info, true, true, 2); }), "");
}

TEST_F(Solve, PermutationSwitchesAndConstraints) {
    // 12 equations under AMD ordering, so the permutation switches change where values sit.
    const factor_case c{"", testing::random_spd(12, 3.0, 9), {}, 2, type_LDL, false, 1};
    ASSERT_EQ(testing::factorise(c), 0);
    const testing::dense_oracle o = testing::oracle_of(c.A);
    const std::vector<double> b = testing::test_rhs(12, 4), x = o.solve(b);
    std::int32_t info = -1;
    // Both switches off: everything in the factor's order.
    std::vector<double> v = in_factor_order(b);
    // With both switches off, input and output are both in the factor's order.
    kivra_msolve(false, 1, v, info, false, false);
    EXPECT_EQ(info, 0);
    testing::expect_close(v, in_factor_order(x), 1e-10, "no permutation");

    // Constraints: equations 3 and 7 marked; the others solve the rest.
    reset_solver_state();
    // On a fresh state the analysis comes first, then kivra_set_constraints, then the numeric
    // factorisation.
    const testing::csr_matrix m = c.A.csr();
    ASSERT_EQ(testing::analyse(m, 1), 0);
    std::vector<logical4> con(12, false4);
    // Equations 3 and 7 in the caller's numbering.
    con[2] = con[6] = true4;
    kivra_set_constraints(12, con, info);
    ASSERT_EQ(info, 0);
    std::int32_t rank = 0;
    KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
    ASSERT_EQ(info, 0);
    const testing::dense_oracle oc = testing::oracle_of(c.A);
    // The factorisation marked both constrained equations dead, so the oracle leaves them out.
    ASSERT_TRUE(oc.dead[2] && oc.dead[6]);
    std::vector<double> b2 = b;
    // b2 differs from b only in the dead positions.
    b2[2] = 1e6, b2[6] = -1e6;  // must reach nothing
    // The oracle reads no dead entry of b, so solving from b gives the expected answer for b2 as
    // well.
    const std::vector<double> xc = oc.solve(b);
    std::vector<double> got(12);
    kivra_solve(b2, got, info);
    testing::expect_close(got, xc, 1e-10, "kivra_solve with constraints");
    std::vector<double> X = b2;
    kivra_msolve(false, 1, X, info);
    testing::expect_close(X, xc, 1e-10, "kivra_msolve with constraints");
    std::vector<double> Bs = b2, Xs(12);
    // One right-hand side through 12 x 1 views with leading dimension 12.
    kivra_msolve_blocked(false, 1, column_major<const double>(Bs.data(), 12, 1, 12), column_major(Xs.data(), 12, 1, 12),
                         info);
    testing::expect_close(Xs, xc, 1e-10, "kivra_msolve_blocked with constraints");
}

// A pivot made 0, negative or NaN kills its equation in every family: 0 in
// the solution, and its right-hand side reaches no other equation.
TEST_F(Solve, ZeroRuleInEveryFamily) {
    // The pivot is overwritten with 0, -1 or NaN, for each factor type.
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        for (const std::int32_t type : {type_LDL, type_LL}) {
            const factor_case c{"", testing::random_spd(10, 3.0, 2), {}, 3, type, false, 8};
            ASSERT_EQ(testing::factorise(c), 0);
            auto& st = solver_state();
            const sx2_factor L = state_factor(st);
            // dead is a position in the factor's order. b below is indexed the same way, because
            // these kernels work in that order.
            const std::int32_t ns = low32(st.IPAR(ipar::ns)), dead = 4;
            std::int64_t pos = 0;
            // pos comes back 1-based, hence the pos - 1 into ELNZ.
            get_sx2_factor_element(L, dead, dead, pos);
            L.ELNZ[pos - 1] = bad;
            const bool ldl = type == type_LDL;
            // Runs four kernel families on fresh copies of b and returns their solutions in that
            // order. The info values are not checked.
            const auto solve_all = [&](std::vector<double> b) {
                std::vector<std::vector<double>> out;
                std::int32_t i1 = 0, i2 = 0, i3 = 0;
                std::vector<double> v = b;
                solve_sx2_lower(L, st.EXIDIAG.span(), v, ldl, ns, st.iszero.span(), i1);
                // In this family the diagonal stage is called only for LDL'.
                if (ldl) solve_sx2_diagonal(L, st.EXIDIAG.span(), v, ns, st.iszero.span(), i2);
                solve_sx2_upper(L, st.EXIDIAG.span(), v, ldl, ns, st.iszero.span(), i3);
                out.push_back(v);
                v = b;
                solve_sx2_lower_mrhs(L, st.EXIDIAG.span(), 1, v, ldl, ns, st.iszero.span(), i1);
                solve_sx2_diagonal_mrhs(L, st.EXIDIAG.span(), 1, v, ldl, ns, st.iszero.span(), i2);
                solve_sx2_upper_mrhs(L, st.EXIDIAG.span(), 1, v, ldl, ns, st.iszero.span(), i3);
                out.push_back(v);
                v = b;
                solve_sx2_lower_1d(L, 1, v, ldl, ns, st.iszero.span(), i1);
                solve_sx2_diagonal_1d(L, 1, v, ldl, ns, st.iszero.span(), i2);
                solve_sx2_upper_1d(L, 1, v, ldl, ns, st.iszero.span(), i3);
                out.push_back(v);
                v = b;
                const matrix_view<double> V = column_major(v.data(), 10, 1, 10);
                // The blocked lower and upper kernels take the raw array with leading dimension
                // 10; the blocked diagonal kernel takes the view V.
                solve_sx2_lower_blocked(L, false, 1, v, 10, ldl, ns, st.iszero.span(), i1);
                solve_sx2_diagonal_blocked(L, false, 1, V, ldl, ns, st.iszero.span(), i2);
                solve_sx2_upper_blocked(L, false, 1, v, 10, ldl, ns, st.iszero.span(), i3);
                out.push_back(v);
                return out;
            };
            std::vector<double> b = testing::test_rhs(10, 1);
            const auto first = solve_all(b);
            // Only b(dead) changes, so no solution may move.
            b[dead - 1] = 1234.5;
            const auto second = solve_all(b);
            for (std::size_t f = 0; f < first.size(); ++f) {
                SCOPED_TRACE("family " + std::to_string(f) + " pivot " + std::to_string(bad) + " type " +
                             std::to_string(type));
                // Each family must give exactly zero in the dead position.
                EXPECT_EQ(first[f][dead - 1], 0.0);
                testing::expect_close(second[f], first[f], 1e-15, "independent of b(dead)");
                // All four families must agree with the first to 1e-12.
                testing::expect_close(first[f], first[0], 1e-12, "same as the one-vector kernels");
            }
        }
}

TEST_F(Solve, BlockedAnswers) {
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    std::int32_t info = -1;
    // B is 10 x 3 over 30 values; Xs holds 40 values preset to -1 so any write shows.
    std::vector<double> Bs(30, 1.0), Xs(40, -1.0);
    const auto B = column_major<const double>(Bs.data(), 10, 3, 10);
    // Shapes that differ; B too small for neq or nrhs in each layout.
    kivra_msolve_blocked(false, 1, B, column_major(Xs.data(), 10, 4, 10), info);
    EXPECT_EQ(info, 5);
    // nrhs 4 exceeds B's three columns.
    kivra_msolve_blocked(false, 4, B, column_major(Xs.data(), 10, 3, 10), info);
    EXPECT_EQ(info, 5);
    // Transposed, B needs at least neq = 3 columns, so a 1 x 2 B is refused.
    kivra_msolve_blocked(true, 1, column_major<const double>(Bs.data(), 1, 2, 1), column_major(Xs.data(), 1, 2, 1),
                         info);
    EXPECT_EQ(info, 5);
    // None of the refused calls wrote to X.
    EXPECT_EQ(Xs, std::vector<double>(40, -1.0));
    // nrhs 0 passes the checks; the kernels refuse and X is zero.
    const std::string out = tallix::testing::capture_stdout(
        [&] { kivra_msolve_blocked(false, 0, B, column_major(Xs.data(), 10, 3, 10), info, 3); });
    // With nrhs 0 the checks pass and X's 30 entries are zeroed. The lower kernel then refuses,
    // and the lines end at that stage.
    EXPECT_EQ(info, 13);
    EXPECT_EQ(std::vector<double>(Xs.begin(), Xs.begin() + 30), std::vector<double>(30, 0.0));
    EXPECT_EQ(out,
              " multiple-solution -----\n"
              "   nrhs       =     0\n"
              "   trans      =     F\n"
              "   rows order =         10\n"
              "   cols order =          3\n"
              " - lower solution\n");
    // After the sparse inverse the blocked step refuses with info 3.
    solver_state().IPAR(ipar::status) = STAT_SPINV;
    kivra_msolve_blocked(false, 1, B, column_major(Xs.data(), 10, 3, 10), info);
    EXPECT_EQ(info, 3);
}

// The masked solve equals DTRSM with an empty mask, and with a mask equals
// DTRSM on the system whose masked unknowns are cut out (identity rows and
// columns, zero right-hand side), in all eight cases and both diagonals.
TEST_F(Solve, MaskedTriangularSolve) {
    const std::int32_t m = 5, n = 4;
    for (const char side : {'L', 'R'})
        for (const char uplo : {'L', 'U'})
            for (const char transa : {'N', 'T'})
                for (const char diag : {'N', 'U'}) {
                    // k is the order of A: B's m rows for side L, its n columns for side R.
                    const std::int32_t k = side == 'L' ? m : n;
                    std::vector<double> A(static_cast<std::size_t>(k) * k);
                    for (std::int32_t j = 0; j < k; ++j)
                        for (std::int32_t i = 0; i < k; ++i) A[j * k + i] = i == j ? 2.0 + i : 0.3 * (i - j) + 0.1;
                    std::vector<double> B0 = testing::test_rhs(m * n, 3);
                    const double alpha = 1.5;
                    const std::string where = std::string{side, uplo, transa, diag};
                    for (const bool with_mask : {false, true}) {
                        // The mask has one flag per unknown of A; only index 1 is set, in the
                        // masked pass.
                        std::vector<logical4> mask(k, false4);
                        std::vector<double> Ar = A, Bref = B0, B = B0;
                        if (with_mask) {
                            mask[1] = true4;
                            // Unknown 2 is cut out of the reference: its row and column of A
                            // become identity and its right-hand sides become 0. DTRSM then yields
                            // 0 there and feeds nothing from it into the others.
                            for (std::int32_t i = 0; i < k; ++i) Ar[1 * k + i] = Ar[i * k + 1] = i == 1 ? 1.0 : 0.0;
                            // For side L the masked unknown is row 2 of the m x n B, across all n
                            // columns; for side R it is column 2, across all m rows.
                            for (std::int32_t j = 0; j < (side == 'L' ? n : m); ++j)
                                (side == 'L' ? Bref[j * m + 1] : Bref[1 * m + j]) = 0.0;
                        }
                        // dtrsm_ takes every argument by address. The four trailing 1s are the
                        // lengths of the one-letter character arguments.
                        const int im = m, in = n, ld = k, ldb = m;
                        dtrsm_(&side, &uplo, &transa, &diag, &im, &in, &alpha, Ar.data(), &ld, Bref.data(), &ldb, 1, 1,
                               1, 1);
                        // The masked solve gets the unmodified A and B0; only the mask tells it
                        // which unknown to cut.
                        dtrsm_masked(side, uplo, transa, diag, m, n, alpha, A.data(), k, B.data(), m, mask.data());
                        testing::expect_close(B, Bref, 1e-13, where + (with_mask ? " masked" : ""));
                    }
                }
    // An argument error goes to the program's xerbla under the name "DTRSM ".
    const std::string out = tallix::testing::expect_stop([] {
        double a = 1.0, b = 1.0;
        // 'X' is not a valid side, so the argument check stops before the null mask could be read.
        dtrsm_masked('X', 'L', 'N', 'N', 1, 1, 1.0, &a, 1, &b, 1, nullptr);
    });
    EXPECT_NE(out.find("DTRSM"), std::string::npos) << out;
}

TEST_F(Solve, PermutationRoutines) {
    // A 5 x 2 (lda 5): rows 4 and 1 gathered, then scattered back.
    const std::vector<double> A{11, 21, 31, 41, 51, 12, 22, 32, 42, 52};
    const std::vector<std::int32_t> idx{4, 1};
    std::vector<double> B(4, 0.0);
    // Gathers row 4, then row 1, across both columns into a 2 x 2 result.
    gather_rows_r8(5, 2, idx, 2, A, B);
    EXPECT_EQ(B, (std::vector<double>{41, 11, 42, 12}));
    std::vector<double> back(10, 0.0);
    scatter_rows_r8(5, 2, idx, 2, back, B);
    // Scattering back writes rows 4 and 1; rows 2, 3 and 5 keep their 0.
    EXPECT_EQ(back, (std::vector<double>{11, 0, 0, 41, 0, 12, 0, 0, 42, 0}));
    // Columns of m = 2 values, the first argument not read.
    const std::vector<double> C{1, 2, 3, 4, 5, 6};
    const std::vector<std::int32_t> cols{3, 1};
    // Results are identical for 0 and 99, so the first argument does not affect them.
    for (const std::int32_t ld : {0, 99}) {
        std::vector<double> G(4, 0.0), S(6, 0.0);
        gather_columns_r8(ld, 2, cols, 2, C, G);
        // Columns 3 and 1 of C, two values each: (5,6), then (1,2).
        EXPECT_EQ(G, (std::vector<double>{5, 6, 1, 2}));
        scatter_columns_r8(ld, 2, cols, 2, S, G);
        // Column 2 of S was not named, so it stays 0.
        EXPECT_EQ(S, (std::vector<double>{1, 2, 0, 0, 5, 6}));
    }
    // A count below 1 does nothing.
    gather_rows_r8(5, 0, idx, 2, A, B);
    gather_columns_r8(0, 2, cols, 0, C, B);
    // B still holds the first gather's values, so neither zero-count call wrote to it.
    EXPECT_EQ(B, (std::vector<double>{41, 11, 42, 12}));
}

// Every kernel refuses an empty system (and a count of right-hand sides it
// cannot take) with info 1 and leaves its output as it was.
TEST_F(Solve, KernelsRefuse) {
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    auto& st = solver_state();
    const sx2_factor full = state_factor(st);
    // A copy of the factor with neq 0, which gives the kernels an empty system.
    sx2_factor empty = full;
    empty.neq = 0;
    const std::span<const logical4> z = st.iszero.span();
    const std::span<const std::int32_t> E = st.EXIDIAG.span();
    std::vector<double> v{1, 2, 3}, y{7, 7, 7};
    const matrix_view<double> V = column_major(v.data(), 3, 1, 3);
    struct row {
        std::string name;
        std::function<void(std::int32_t&)> call;
    };
    // Each row hands a kernel either the empty factor or a right-hand side count it cannot take:
    // 0, or 2 for the one-vector kernels. v and y are shared by all rows.
    const std::vector<row> rows = {
        {"lower", [&](std::int32_t& i) { solve_sx2_lower(empty, E, v, true, 2, z, i); }},
        {"diagonal", [&](std::int32_t& i) { solve_sx2_diagonal(empty, E, v, 2, z, i); }},
        {"upper", [&](std::int32_t& i) { solve_sx2_upper(empty, E, v, true, 2, z, i); }},
        {"lower mrhs nrhs 0", [&](std::int32_t& i) { solve_sx2_lower_mrhs(full, E, 0, v, true, 2, z, i); }},
        {"diagonal mrhs nrhs 0", [&](std::int32_t& i) { solve_sx2_diagonal_mrhs(full, E, 0, v, true, 2, z, i); }},
        {"upper mrhs", [&](std::int32_t& i) { solve_sx2_upper_mrhs(empty, E, 1, v, true, 2, z, i); }},
        {"lower 1d nrhs 2", [&](std::int32_t& i) { solve_sx2_lower_1d(full, 2, v, true, 2, z, i); }},
        {"upper 1d", [&](std::int32_t& i) { solve_sx2_upper_1d(empty, 1, v, true, 2, z, i); }},
        {"diagonal 1d", [&](std::int32_t& i) { solve_sx2_diagonal_1d(empty, 1, v, true, 2, z, i); }},
        {"diagonal exidiag", [&](std::int32_t& i) { solve_sx2_diagonal_exidiag(empty, E, v, true, 2, z, i); }},
        {"inv_LT nrhs 2", [&](std::int32_t& i) { mult_sx2_inv_LT(full, 2, v, y, true, 2, z, i); }},
        {"inv_L", [&](std::int32_t& i) { mult_sx2_inv_L(empty, E, 1, v, y, true, 2, z, i); }},
        {"fact", [&](std::int32_t& i) { mult_sx2_fact(empty, 1, v, y, true, 2, z, i); }},
        {"inv_L matrix nrhs 0", [&](std::int32_t& i) { mult_sx2_inv_L_matrix(full, 0, v, true, 2, z, i); }},
        {"inv_L 1d", [&](std::int32_t& i) { mult_sx2_inv_L_1d(empty, 1, v, y, true, 2, z, i); }},
        {"inv_LT 1d nrhs 0", [&](std::int32_t& i) { mult_sx2_inv_LT_1d(full, E, 0, v, y, true, 2, z, i); }},
        {"lower 2d", [&](std::int32_t& i) { solve_sx2_lower_2d(empty, false, 1, V, true, 2, z, i); }},
        {"upper 2d nrhs 0", [&](std::int32_t& i) { solve_sx2_upper_2d(full, true, 0, V, true, 2, z, i); }},
        {"lower blocked", [&](std::int32_t& i) { solve_sx2_lower_blocked(empty, false, 1, v, 3, true, 2, z, i); }},
        {"diagonal blocked", [&](std::int32_t& i) { solve_sx2_diagonal_blocked(full, false, 0, V, true, 2, z, i); }},
        {"upper blocked", [&](std::int32_t& i) { solve_sx2_upper_blocked(full, true, 0, v, 3, true, 2, z, i); }},
    };
    for (const row& r : rows) {
        std::int32_t info = -1;
        r.call(info);
        EXPECT_EQ(info, 1) << r.name;
        // v and y are unchanged after every refusal, so each later row sees the same inputs.
        EXPECT_EQ(v, (std::vector<double>{1, 2, 3})) << r.name;
        EXPECT_EQ(y, (std::vector<double>{7, 7, 7})) << r.name;
    }
    // The diagonal kernels have nothing to do for a Cholesky factor, even empty.
    std::int32_t info = -1;
    // With the Cholesky flag (false), the diagonal kernels answer 0 even for an empty factor and
    // nrhs 0, and leave v alone.
    solve_sx2_diagonal_1d(empty, 0, v, false, 2, z, info);
    EXPECT_EQ(info, 0);
    solve_sx2_diagonal_mrhs(empty, E, 0, v, false, 2, z, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace tallix::kivrapak
