// The selected inversion: the inverse at every position of the factor
// against the dense inverse of the kept equations, in every mode of C and
// of the root blocks; the answers of the step (a refused pattern leaves the
// factor, the status and a untouched); the work plan; the panel-packed
// triangular inverse; the gathers of C and the marked equations.
#include <gtest/gtest.h>

#include <cmath>

#include "dense/blas_lapack.h"
#include "solve_fixtures.h"
#include "supernodal/factor_access.h"
#include "supernodal/selinv/selinv.h"
#include "supernodal/solve_steps.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using testing::factor_case;

// Copies the factor values ELNZ from the state, so a test can compare them before and after a
// call.
std::vector<double> state_values() {
    const auto& st = solver_state();
    return {st.ELNZ.span().begin(), st.ELNZ.span().end()};
}

// The fixture gives each test the shared solver state that the factorisation, the sizes and the
// inversion all read and write.
class SelectedInverse : public testing::StateTest {};

TEST_F(SelectedInverse, ReferenceValues) {
    const csr_matrix m = testing::worked_sym_matrix().csr();
    // The factor is built first because kivra_spinv_sizes reads it through state_factor.
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    spinv_plan plan;
    std::int32_t flag = -1;
    // With the third argument true, the plan is filled and flag is 0.
    kivra_spinv_sizes(state_factor(solver_state()), 2, true, spinv_options{}, plan, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(plan.maxnd, 2);
    EXPECT_EQ(plan.maxnc, 1);
    EXPECT_EQ(plan.maxTMP, 6);
    // With default options, maxTMP equals full.
    EXPECT_EQ(plan.full, 6);
    EXPECT_EQ(plan.panel_spd, 65538);
    EXPECT_EQ(plan.panel_mem, 65538);
    // The same factor and options with the third argument false answer flag 1.
    kivra_spinv_sizes(state_factor(solver_state()), 2, false, spinv_options{}, plan, flag);
    EXPECT_EQ(flag, 1);
    std::vector<double> a = m.a;
    std::int32_t info = -1;
    // kivra_spinv overwrites a with the inverse at the caller's pattern, in the pattern's entry
    // order.
    kivra_spinv(m.n, m.ia, m.ja, a, info);
    EXPECT_EQ(info, 0);
    testing::expect_close(a, {14.0 / 36, -10.0 / 36, 8.0 / 36, -4.0 / 36, 20.0 / 36}, 1e-15, "small matrix");
    // After success the state records STAT_SPINV, the plan's maxTMP and a wall time.
    EXPECT_EQ(solver_state().status(), STAT_SPINV);
    EXPECT_EQ(solver_state().IPAR(ipar::maxtmp), 6);
    EXPECT_GE(solver_state().RPAR(rpar::spinv_wall), 0.0);

    // One equation 4.0; the two equal equations of [[1,1],[1,1]], the second dropped.
    testing::sym_matrix one, ones;
    one.n = 1, one.add(1, 1, 4.0);
    ones.n = 2, ones.add(1, 1, 1.0), ones.add(1, 2, 1.0), ones.add(2, 2, 1.0);
    // Each pair is a matrix and the inverse expected at its stored positions. The dropped
    // equation's row and column read 0.
    for (const auto& [A, expected] :
         {std::pair{one, std::vector<double>{0.25}}, std::pair{ones, std::vector<double>{1, 0, 0}}}) {
        ASSERT_EQ(testing::factorise({"", A, {}, 2}), 0);
        // A single 1x1 root has width 1 and no off-diagonal rows, hence maxnc 0.
        if (A.n == 1) {
            kivra_spinv_sizes(state_factor(solver_state()), 1, true, spinv_options{}, plan, flag);
            EXPECT_EQ(plan.maxnd, 1);
            EXPECT_EQ(plan.maxnc, 0);
            EXPECT_EQ(plan.maxTMP, 2);
            EXPECT_EQ(plan.full, 2);
            EXPECT_EQ(plan.panel_spd, 2);
            EXPECT_EQ(plan.panel_mem, 2);
        }
        const csr_matrix c = A.csr();
        std::vector<double> values = c.a;
        kivra_spinv(c.n, c.ia, c.ja, values, info);
        EXPECT_EQ(info, 0);
        testing::expect_close(values, expected, 1e-15, "n=" + std::to_string(A.n));
    }
}

// The inverse at every stored position (and at the caller's pattern) against
// the dense inverse, over FullC and both PanelC forms, roots of width 1, up
// to d and beyond d, with dropped equations.
TEST_F(SelectedInverse, EveryModeAgainstDense) {
    // Each mode sets limC, blksz and spdopt. WorkPlan shows a small limC selecting a panel form,
    // with spdopt choosing between the spd and mem forms.
    struct mode {
        std::string name;
        std::int32_t limC, blksz, spdopt;
    };
    const std::vector<mode> modes = {{"FullC", 8192, 256, 0},
                                     {"PanelC mem blksz 2", 2, 2, 0},
                                     {"PanelC mem blksz 3", 2, 3, 0},
                                     {"PanelC spd blksz 2", 2, 2, 1},
                                     {"PanelC spd blksz 3", 2, 3, 1}};
    // The factor is rebuilt for every mode because the inversion replaces the factor values in
    // place.
    for (const factor_case& c : testing::factor_cases(type_LDL, {1, 2, 3, 256}))
        for (const mode& md : modes) {
            SCOPED_TRACE(c.name + " " + md.name);
            ASSERT_EQ(testing::factorise(c), 0);
            // The mode is set after factorising and before the inversion reads it.
            kivra_set_ipar(ipar::limC, md.limC, std::nullopt);
            kivra_set_ipar(ipar::blksz, md.blksz, std::nullopt);
            kivra_set_ipar(ipar::spdopt, md.spdopt, std::nullopt);
            const testing::dense_oracle o = testing::oracle_of(c.A);
            const std::vector<double> Z = o.inverse();
            // Z is column-major and is indexed here with 1-based i and j.
            const auto z = [&](std::int64_t i, std::int64_t j) {
                return Z[(j - 1) * static_cast<std::size_t>(c.A.n) + i - 1];
            };
            const csr_matrix m = c.A.csr(c.empty_rows);
            std::vector<double> a = m.a;
            std::int32_t info = -1;
            kivra_spinv(m.n, m.ia, m.ja, a, info);
            ASSERT_EQ(info, 0);
            // Every entry of the caller's pattern is checked against the dense inverse, with a
            // tolerance relative to the size of the expected value.
            for (std::int32_t i = 1; i <= m.n; ++i)
                for (std::int32_t k = m.ia[i - 1]; k < m.ia[i]; ++k)
                    EXPECT_NEAR(a[k - 1], z(i, m.ja[k - 1]), 1e-9 * (1 + std::abs(z(i, m.ja[k - 1]))));
            auto& st = solver_state();
            std::int32_t bad = 0;
            // Walks every position the factor stores. Stored (i, j) are in permuted numbering, so
            // the dense value is read at (perm[i], perm[j]).
            testing::for_each_stored(
                state_factor(st), low32(st.IPAR(ipar::ns)), [&](std::int64_t i, std::int64_t j, double value) {
                    const double expected = z(st.perm[i - 1], st.perm[j - 1]);
                    // Only the first five mismatches are reported, so a failing run stays
                    // readable.
                    if (!(std::abs(value - expected) <= 1e-9 * (1 + std::abs(expected))) && bad++ < 5)
                        ADD_FAILURE() << "Z(" << i << "," << j << ") = " << value << ", dense " << expected;
                });
        }
}

TEST_F(SelectedInverse, StepAnswers) {
    const csr_matrix m = testing::worked_sym_matrix().csr();
    std::int32_t info = -1;
    // Runs the step on pattern p at the given verbosity and returns its info.
    const auto run = [&](const csr_matrix& p, std::vector<double>& a, std::int32_t verbose = 0) {
        kivra_spinv(p.n, p.ia, p.ja, a, info, verbose);
        return info;
    };
    // Both triangles: (i, j) and (j, i) alike; the 8-byte twin agrees.
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    // The pattern holds both triangles. It is analysed with method 8, the natural order, so its
    // rows keep their own numbering in the factor.
    const csr_matrix both = testing::from_rows({{{1, 0}, {3, 0}}, {{2, 0}, {3, 0}}, {{1, 0}, {2, 0}, {3, 0}}});
    reset_solver_state();
    ASSERT_EQ(testing::analyse(both, 8), 0);
    std::int32_t rank = 0;
    const csr_matrix bothv = testing::from_rows({{{1, 4}, {3, 2}}, {{2, 5}, {3, 1}}, {{1, 2}, {2, 1}, {3, 3}}});
    // bothv has diagonal 4, 5, 3 and couplings (1,3) = 2 and (2,3) = 1.
    KIVRA_FAC_SNLL(bothv.n, bothv.ia, bothv.ja, bothv.a, rank, info);
    ASSERT_EQ(info, 0);
    // The input values are zeros, and the step writes every position.
    std::vector<double> a(7, 0.0);
    EXPECT_EQ(run(both, a), 0);
    // The determinant of bothv is 4·(5·3−1·1) − 2·(5·2) = 36. For example, (1,1) = (15 − 1)/36 =
    // 14/36, and (1,3) = −10/36 is written at both (1,3) and (3,1).
    testing::expect_close(a, {14.0 / 36, -10.0 / 36, 8.0 / 36, -4.0 / 36, -10.0 / 36, -4.0 / 36, 20.0 / 36}, 1e-15,
                          "both triangles");
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    std::vector<std::int64_t> ia8(m.ia.begin(), m.ia.end());
    std::vector<double> a8(5, 0.0);
    // The 8-byte row starts, on a freshly built factor, give the same five values.
    kivra_spinv8(m.n, ia8, m.ja, a8, info);
    EXPECT_EQ(info, 0);
    testing::expect_close(a8, {14.0 / 36, -10.0 / 36, 8.0 / 36, -4.0 / 36, 20.0 / 36}, 1e-15, "8-byte");

    // Refusals before anything changes: the factor, status 30 and a stay.
    struct row {
        std::string name;
        csr_matrix pattern;
        std::int32_t info;
    };
    csr_matrix wrong_nnz = m;
    // One extra (3,3) entry in the last row makes ia(n+1)-1 differ from the factored entry count.
    wrong_nnz.ia.back() += 1, wrong_nnz.ja.push_back(3), wrong_nnz.a.push_back(0);
    csr_matrix wrong_n = testing::from_rows({{{1, 4}}, {{2, 1}}});
    const std::vector<row> rows = {
        {"n differs", wrong_n, 4},
        {"nnz differs", wrong_nnz, 4},
        {"column out of range", testing::from_rows({{{1, 4}, {4, 2}}, {{2, 5}, {3, 1}}, {{3, 3}}}), 91},
        {"(1,2) not in the factor", testing::from_rows({{{1, 4}, {2, 2}}, {{2, 5}, {3, 1}}, {{3, 3}}}), 5},
    };
    for (const row& r : rows) {
        ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
        const std::vector<double> factor = state_values();
        // The values are filled with -7, so any write by a refused call shows.
        std::vector<double> values(r.pattern.a.size(), -7.0);
        EXPECT_EQ(run(r.pattern, values), r.info) << r.name;
        EXPECT_EQ(values, std::vector<double>(r.pattern.a.size(), -7.0)) << r.name;
        EXPECT_EQ(solver_state().status(), STAT_NUMFAC) << r.name;
        EXPECT_EQ(state_values(), factor) << r.name;
    }
    // The factor is still usable after a refusal.
    std::vector<double> b{6, 6, 6}, x(3);
    // Ones from the right side 6, 6, 6 mean that every row of the factored matrix sums to 6, as
    // 4+2, 5+1 and 2+1+3 do in bothv.
    kivra_solve(b, x, info);
    testing::expect_close(x, {1, 1, 1}, 1e-14, "solve after a refused pattern");

    // Factor type, status, and the lines at verbosity 3.
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2, type_LL}), 0);
    std::vector<double> values = m.a;
    EXPECT_EQ(tallix::testing::capture_stdout([&] { run(m, values, 3); }),
              "   ERR_FACTTYPE: type/=type_LDL         1         2\n");
    EXPECT_EQ(info, 11);
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    // At -3 the parameter error still prints, giving n = 2, neq = 3, nnz = 5 and ia(n+1)-1 = 2.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { run(wrong_n, values, -3); }),
              "   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1         2         3         5         2\n");
    // A successful run at verbosity 3 reports the plan seen in ReferenceValues and the default
    // limC, blksz and spdopt.
    const std::string report = tallix::testing::capture_stdout([&] { run(m, values, 3); });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(report,
              "   maxnd    =          2\n"
              "   maxnc    =          1\n"
              "   maxTMP   =          6\n"
              "       MB   =      0.000\n"
              "maxTMP/|Lx|=      1.000\n"
              "size: full, panel-spd, panel-mem          6      65538      65538\n"
              "MB  : full, panel-spd, panel-mem      0.000      0.500      0.500\n"
              "   limC     =       8192\n"
              "   blksz    =        256\n"
              "   spdopt   =          0\n"
              "nthreads  =          0\n");
    // A second inversion on the same state is refused with info 3.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { run(m, values, 3); }), "   ERR_STEP: status<STAT_ORD        40\n");
    EXPECT_EQ(info, 3);
}

TEST_F(SelectedInverse, WorkPlan) {
    // A factor of one dense root wider than d: panel-packed, no work array.
    testing::sym_matrix dense;
    dense.n = 7;
    for (std::int32_t i = 1; i <= 7; ++i)
        for (std::int32_t j = i; j <= 7; ++j) dense.add(i, j, i == j ? 10.0 : 1.0);
    ASSERT_EQ(testing::factorise({"", dense, {}, 3}), 0);
    spinv_plan plan;
    std::int32_t flag = -1;
    kivra_spinv_sizes(state_factor(solver_state()), low32(solver_state().IPAR(ipar::ns)), true, {}, plan, flag);
    EXPECT_EQ(plan.maxTMP, 0);
    EXPECT_EQ(plan.maxnd, 7);
    // Every supernode with off-diagonal rows in PanelC, or every one in FullC.
    ASSERT_EQ(testing::factorise({"", testing::random_spd(40, 4.0, 3), {}, 256}), 0);
    const sx2_factor L = state_factor(solver_state());
    const std::int32_t ns = low32(solver_state().IPAR(ipar::ns));
    // A first field of 1 with a last field of 1 selects panel_spd, with a last field of 0
    // panel_mem, and a first field of 100000 selects full.
    for (const auto& [opt, which] : {std::pair{spinv_options{1, 4, 1}, 1}, std::pair{spinv_options{1, 4, 0}, 2},
                                     std::pair{spinv_options{100000, 4, 0}, 0}}) {
        kivra_spinv_sizes(L, ns, true, opt, plan, flag);
        EXPECT_EQ(plan.maxTMP, which == 0 ? plan.full : which == 1 ? plan.panel_spd : plan.panel_mem) << which;
    }
}

// Packs the lower triangle of a column-major n x n matrix panel-packed.
std::vector<double> pack_lower(const std::vector<double>& F, std::int32_t n, std::int32_t d) {
    // np panels of width d. P is sized by the start of the panel after the last, and positions
    // above the diagonal stay 0.
    const std::int64_t np = sx2::panel_count(n, d);
    std::vector<double> P(static_cast<std::size_t>(sx2::panel_start(np, d, np)), 0.0);
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j; i < n; ++i) P[sx2::panel_offset(i, j, np, d)] = F[j * n + i];
    return P;
}

TEST_F(SelectedInverse, PanelPackedInverseEqualsPotri) {
    const std::int32_t d = 3;
    // The widths fall below, at and above d = 3, and include multiples and non-multiples of it.
    for (const std::int32_t w : {2, 3, 4, 6, 7, 11}) {
        std::vector<double> A(static_cast<std::size_t>(w) * w);
        for (std::int32_t j = 0; j < w; ++j)
            for (std::int32_t i = 0; i < w; ++i) A[j * w + i] = i == j ? w + 2.0 : 1.0 / (1 + i + j);
        int info = 0;
        const int n = w;
        // Lower Cholesky factor in place. The trailing 1 is the hidden length of the "L" string
        // argument.
        dpotrf_("L", &n, A.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);
        std::vector<double> P = pack_lower(A, w, d), work(static_cast<std::size_t>(d) * d);
        const auto np = static_cast<std::int32_t>(sx2::panel_count(w, d));
        std::int32_t flag = -1;
        // Inverts the packed L in place using a d-by-d work array. lauum_panel then forms the
        // lower triangle of L^{-T} L^{-1}, which is the inverse of A.
        trtri_panel(w, P.data(), np, d, work.data(), flag);
        EXPECT_EQ(flag, 0);
        lauum_panel(w, P.data(), np, d, flag);
        EXPECT_EQ(flag, 0);
        // dpotri forms the same inverse from the dense factor, and only its lower triangle is
        // packed for the comparison.
        dpotri_("L", &n, A.data(), &n, &info, 1);
        testing::expect_close(P, pack_lower(A, w, d), 1e-13, "w=" + std::to_string(w));
    }
    // A zero diagonal in panel 1 (columns 3..5): its place within that panel.
    std::vector<double> F(49, 0.0);
    for (std::int32_t i = 0; i < 7; ++i) F[i * 7 + i] = 2.0;
    // The zero sits at 0-based column 4, the second column of panel 1, so flag is 2.
    F[4 * 7 + 4] = 0.0;
    std::vector<double> P = pack_lower(F, 7, d), work(9);
    std::int32_t flag = -1;
    trtri_panel(7, P.data(), 3, d, work.data(), flag);
    EXPECT_EQ(flag, 2);
}

// Z2 = C T2 by the three forms for the supernode with the most off-diagonal
// rows: block-column PanelC bitwise equal to packed PanelC, FullC close.
TEST_F(SelectedInverse, ProductsWithC) {
    ASSERT_EQ(testing::factorise({"", testing::grid_spd(5, 4, 3), {}, 2, type_LDL, false, 1}), 0);
    auto& st = solver_state();
    const sx2_factor L = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    // Picks the supernode with the most off-diagonal rows, counted by XBSUB differences.
    std::int32_t s = 1;
    for (std::int32_t t = 1; t <= ns; ++t)
        if (L.XBSUB[t] - L.XBSUB[t - 1] > L.XBSUB[s] - L.XBSUB[s - 1]) s = t;
    const std::int32_t w = L.snode[s] - L.snode[s - 1], nb = static_cast<std::int32_t>(L.XBSUB[s] - L.XBSUB[s - 1]);
    // At least 5 rows are needed so that dC = 2 and 3 give several panels.
    ASSERT_GE(nb, 5);
    // XBSUB is 1-based, hence the -1.
    const std::int32_t* R = L.BSUB.data() + L.XBSUB[s - 1] - 1;
    const std::vector<double> T2 = testing::test_rhs(nb * w, 2);
    std::vector<std::int32_t> diagpos(L.neq);
    // diagpos holds the diagonal positions that the extract routines read.
    set_diagonal_indices(L.XBSUB, L.d, ns, L.snode, diagpos);
    for (const std::int32_t dC : {2, 3, 64}) {
        // Panels of dC rows: nb = 5 with dC = 2 gives 3 panels, while dC = 64 puts all rows in one
        // panel.
        const std::int32_t npC = (nb + dC - 1) / dC;
        // Packed C stores npC(npC+1)/2 blocks of dC·dC. The buffer holds one block column of npC
        // blocks.
        std::vector<double> Cpacked(static_cast<std::size_t>(dC) * dC * npC * (npC + 1) / 2), Cfull(nb * nb);
        std::vector<double> buffer(static_cast<std::size_t>(dC) * dC * npC);
        std::vector<std::int32_t> cdiag(nb);
        set_panel_diagonal_indices(nb, npC, dC, cdiag);
        // Zmem is prefilled with 9, so any position left unwritten breaks the bitwise match.
        std::vector<double> Zspd(nb * w), Zmem(nb * w, 9.0), Zfull(nb * w);
        extract_sx2_C_panel(L, diagpos, nb, R, Cpacked.data(), cdiag.data());
        mult_C_T2_panel(nb, w, Zspd.data(), nb, Cpacked.data(), cdiag.data(), npC, dC, T2.data());
        mult_sx2_C_T2_panel_mem(L, w, nb, R, buffer.data(), npC, dC, Zmem.data(), T2.data());
        // The two panel forms must agree exactly.
        EXPECT_EQ(Zmem, Zspd) << "dC " << dC;
        extract_sx2_C_full(L, diagpos, nb, R, Cfull.data());
        const double one = 1.0, zero = 0.0;
        // dsymm with the lower triangle of the full C gives the reference product. Its rounding
        // may differ, so it is compared within 1e-13.
        dsymm_("L", "L", &nb, &w, &one, Cfull.data(), &nb, T2.data(), &nb, &zero, Zfull.data(), &nb, 1, 1);
        testing::expect_close(Zfull, Zspd, 1e-13, "FullC against PanelC, dC " + std::to_string(dC));
    }
}

// Cutting marked equations out of a factor with a panel-packed root, and
// writing their diagonal.
TEST_F(SelectedInverse, MarkedEquations) {
    ASSERT_EQ(testing::factorise({"", testing::dense_tail_spd(30, 8, 2), {}, 2, type_LDL, false, 8}), 0);
    auto& st = solver_state();
    const sx2_factor L = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    ASSERT_GT(L.snode[ns] - L.snode[ns - 1], 2);  // the root is panel-packed
    // marks is indexed by 0-based equation, while 5, 24 and 27 are 1-based.
    std::vector<logical4> marks(30, false4);
    const std::vector<std::int32_t> marked = {5, 24, 27};
    for (const std::int32_t q : marked) marks[q - 1] = true4;
    const std::vector<double> before = state_values();
    // All-false marks leave every value as it was.
    clear_sx2_iszero_equations(L, ns, std::vector<logical4>(30, false4), 1.0);
    EXPECT_EQ(state_values(), before);
    // Marked equations get 3.5 on the diagonal and 0 at every off-diagonal entry in their row or
    // column.
    clear_sx2_iszero_equations(L, ns, marks, 3.5);
    const auto is_marked = [&](std::int64_t e) { return is_set(marks[e - 1]); };
    testing::for_each_stored(L, ns, [&](std::int64_t i, std::int64_t j, double value) {
        std::int64_t pos = 0;
        // pos is the 1-based place of (i, j) in the saved values.
        get_sx2_factor_element(L, i, j, pos);
        const double old = before[pos - 1];
        if (i == j)
            EXPECT_EQ(value, is_marked(j) ? 3.5 : old);
        else
            EXPECT_EQ(value, is_marked(i) || is_marked(j) ? 0.0 : old) << i << "," << j;
    });
    const std::vector<double> cleared = state_values();
    // Only the diagonals of the marked equations change, to 0.0.
    set_sx2_iszero_diagonal(L, ns, marks, 0.0);
    std::vector<double> expected = cleared;
    for (const std::int32_t q : marked) {
        std::int64_t pos = 0;
        get_sx2_factor_element(L, q, q, pos);
        expected[pos - 1] = 0.0;
    }
    EXPECT_EQ(state_values(), expected);
}

// Roots of one column take the reciprocal of any non-zero value.
TEST_F(SelectedInverse, RootsOfOneColumn) {
    testing::sym_matrix diag;
    diag.n = 3;
    diag.add(1, 1, 4.0), diag.add(2, 2, 2.0), diag.add(3, 3, 3.0);
    // Three diagonal equations give three supernodes of one column each.
    ASSERT_EQ(testing::factorise({"", diag, {}, 2, type_LDL, false}), 0);
    auto& st = solver_state();
    const sx2_factor L = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    ASSERT_EQ(ns, 3);
    // L views the state's storage, so these writes change the factor values to 4, -2, 0.
    L.ELNZ[1] = -2.0, L.ELNZ[2] = 0.0;
    spinv_plan plan;
    std::int32_t ierr = -1;
    kivra_spinv_sizes(L, ns, true, {}, plan, ierr);
    // With false, ierr is 1 and no value changes.
    supernodal_sx2_invmf(L, ns, st.iszero.span(), false, {}, plan, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(state_values(), (std::vector<double>{4.0, -2.0, 0.0}));
    // With true, each non-zero value is inverted: 1/4 = 0.25 and 1/-2 = -0.5, while the 0 stays.
    supernodal_sx2_invmf(L, ns, st.iszero.span(), true, {}, plan, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(state_values(), (std::vector<double>{0.25, -0.5, 0.0}));
}

// A work array that cannot be had leaves the factor untouched.
TEST_F(SelectedInverse, RefusedWorkLeavesTheFactor) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports a failed allocation itself";
#else
    ASSERT_EQ(testing::factorise({"", testing::worked_sym_matrix(), {}, 2}), 0);
    auto& st = solver_state();
    const std::vector<double> factor = state_values();
    spinv_plan plan;
    // A plan asking for 2^60 values cannot be allocated, so the call answers 2 before touching the
    // factor.
    plan.maxTMP = std::int64_t{1} << 60;
    std::int32_t ierr = -1;
    supernodal_sx2_invmf(state_factor(st), low32(st.IPAR(ipar::ns)), st.iszero.span(), true, {}, plan, ierr);
    EXPECT_EQ(ierr, 2);
    EXPECT_EQ(state_values(), factor);
#endif
}
}  // namespace
}  // namespace tallix::kivrapak
