// The alternative selected inversions against supernodal_sx2_invmf on the
// same factor, in every mode of C and with full and panel-packed roots;
// the tiled panel inverse against the panel pair; their small kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "supernodal/solver_fixtures.h"
#include "support/testing.h"
#include "dense/blas_calls.h"
#include "platform/units.h"
#include "supernodal/factor_access.h"
#include "supernodal_variants/selinv_variants.h"

namespace tallix::kivrapak {
namespace {

using dvec = std::vector<double>;

// Checks the alternative selected inversions against supernodal_sx2_invmf on one shared factor,
// and checks the smaller kernels they are built from: the panel block positions, the tiled panel
// inverse against potri_panel and a dense LAPACK potri, the symmetric panel product, and the pivot
// and adjustment steps. The InversionVariants fixture factorises a matrix once per mode, keeps a
// copy of the factor and a size plan from kivra_spinv_sizes, and copies the factor back into the
// state before each variant, because every variant overwrites ELNZ in place. prepare must
// therefore come before run. The instrumented variant is also checked for its stdout trace and for
// the fixed-width records it writes to unit 100.
TEST(TiledInverse, TilePositions) {
    struct pcase {
        std::int32_t np, d, a, b, pos, ld;
    };
    // Each case gives np, d, a and b, then the expected pos and ld; the case with a = 1, b = 2
    // expects both outputs to be zero.
    for (const auto& c : std::vector<pcase>{{3, 2, 3, 1, 5, 6}, {3, 2, 2, 2, 13, 4}, {3, 2, 1, 2, 0, 0}, {1, 4, 1, 1, 1, 4}}) {
        // Starting both outputs at -1 makes a call that leaves either one unwritten fail the
        // check.
        std::int32_t pos = -1, ld = -1;
        panel_block_position(c.np, c.d, c.a, c.b, pos, ld);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(ld, c.ld);
    }
}

// A random lower-triangular Cholesky factor of order w, panel-packed with
// panel size d, spare places zero.
dvec random_panel_factor(std::int32_t w, std::int32_t d, std::uint32_t seed) {
    // Off-diagonal values lie in [-0.5, 0.5). The diagonal cycles through 1, 2, 3, so no pivot is
    // zero and the factor is well enough conditioned for the 1e-12 tolerances below.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(-0.5, 0.5);
    const std::int64_t np = sx2::panel_count(w, d);
    // Zero-initialised to the full panel-packed length, so every place that the loop does not
    // write stays zero.
    dvec A(static_cast<std::size_t>(sx2::block_length(w, 0, d)), 0.0);
    for (std::int32_t c = 0; c < w; ++c)
        for (std::int32_t r = c; r < w; ++r) A[sx2::panel_offset(r, c, np, d)] = r == c ? 1.0 + c % 3 : value(gen);
    return A;
}

TEST(TiledInverse, EqualsThePanelPair) {
    for (const auto& [w, d] : std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 2}, {5, 2}, {7, 3}, {9, 3}, {4, 4}, {9, 2}, {10, 2}, {13, 3}}) {
        const auto np = static_cast<std::int32_t>(sx2::panel_count(w, d));
        // Each size gets its own seed (for example 7,3 gives 73). pair starts as an identical
        // copy, so both routines invert the same factor.
        dvec tiled = random_panel_factor(w, d, static_cast<std::uint32_t>(w * 10 + d)), pair = tiled;
        dvec dense(std::size_t(w) * w, 0.0);
        // Copies the lower triangle into a dense column-major array with leading dimension w,
        // giving the reference an unpacked input.
        for (std::int32_t c = 0; c < w; ++c)
            for (std::int32_t r = c; r < w; ++r) dense[c * w + r] = tiled[sx2::panel_offset(r, c, np, d)];
        // LAPACK potri turns the Cholesky factor L into the lower triangle of inv(L L'), which is
        // the reference both panel routines must match.
        dense::blas::potri('L', w, dense.data(), w);
        dvec work(static_cast<std::size_t>(d) * d);
        // Starts at -1, so the check below only passes if the routine reports success by setting
        // info to 0.
        std::int32_t info = -1;
        potri_panel_tiled(w, np, d, tiled.data(), info);
        ASSERT_EQ(info, 0);
        potri_panel(w, pair.data(), np, d, work.data(), info);
        ASSERT_EQ(info, 0);
        for (std::int32_t c = 0; c < w; ++c)
            for (std::int32_t r = c; r < w; ++r) {
                const auto at = sx2::panel_offset(r, c, np, d);
                // Both checks scale the tolerance by the panel-pair entry, so the tiled and pair
                // results are held to the same bound.
                EXPECT_NEAR(tiled[at], dense[c * w + r], 1e-12 * (1.0 + std::abs(pair[at]))) << "tiled " << w << "," << d;
                EXPECT_NEAR(pair[at], dense[c * w + r], 1e-12 * (1.0 + std::abs(pair[at]))) << "pair " << w << "," << d;
            }
    }
    // An exactly zero pivot: DTRTRI's status comes back, nothing stops.
    dvec A = random_panel_factor(5, 2, 3);
    // Zeroes the diagonal at 0-based column 3. With d = 2 this is the second column of the panel
    // that starts at column 2, and the expected info is 2.
    A[sx2::panel_offset(3, 3, 3, 2)] = 0.0;
    std::int32_t info = 0;
    potri_panel_tiled(5, 3, 2, A.data(), info);
    EXPECT_EQ(info, 2);
}

TEST(TiledInverse, SymmetricPanelProduct) {
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const auto& [m, n, dA] : std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>>{{5, 3, 2}, {4, 2, 4}, {7, 1, 3}}) {
        const auto np = static_cast<std::int32_t>(sx2::panel_count(m, dA));
        // Sized for order np*dA, rounded up to whole panels, while only the leading m columns are
        // filled.
        dvec A(static_cast<std::size_t>(sx2::block_length(std::int64_t(np) * dA, 0, dA)), 0.0), dense(std::size_t(m) * m);
        for (std::int32_t c = 0; c < m; ++c)
            for (std::int32_t r = c; r < m; ++r) dense[c * m + r] = dense[r * m + c] = A[sx2::panel_offset(r, c, np, dA)] = value(gen);
        // C is prefilled with 9.0, so the exact comparison below fails if symm_panel adds to C
        // instead of overwriting it.
        dvec B(std::size_t(m) * n), C(std::size_t(m) * n, 9.0);
        for (auto& b : B) b = value(gen);
        symm_panel(m, n, 2.0, A.data(), B.data(), m, C.data(), m, np, dA);
        for (std::int32_t j = 0; j < n; ++j)
            for (std::int32_t i = 0; i < m; ++i) {
                double want = 0.0;
                // The reference is 2 * sum over k of A(i,k) B(k,j). It reads dense at (k,i), which
                // is valid because dense is symmetric.
                for (std::int32_t k = 0; k < m; ++k) want += 2.0 * dense[k * m + i] * B[j * m + k];
                EXPECT_NEAR(C[j * m + i], want, 1e-12);
            }
    }
}

TEST(InversionSteps, PivotsAndAdjustments) {
    // The matrix is 3x3 column-major with columns (4,1,1), (0,0,1) and (0,0,9).
    dvec A = {4, 1, 1, 0, 0, 1, 0, 0, 9};  // pivots 4, 0, 9
    ldl_to_ll_full(3, A.data());
    // Each diagonal becomes its square root and the entries below it are scaled by that root, so
    // column 0 becomes (2,2,2) and column 2 becomes (0,0,3). The column with a zero pivot keeps
    // its 1 below the diagonal.
    EXPECT_EQ(A, (dvec{2, 2, 2, 0, 0, 1, 0, 0, 3}));
    dvec Z1(9, 0.0);
    const dvec D = {2, 0, -1};
    add_inv_D(3, Z1.data(), D.data());
    // Only the pivot 2 contributes, putting 1/2 at (0,0); the zero and the negative pivot leave
    // their diagonal places at zero.
    EXPECT_EQ(Z1, (dvec{0.5, 0, 0, 0, 0, 0, 0, 0, 0}));
    dvec Z2 = {1, 2}, T1 = {5};
    adjust_Z2(2, 1, T1.data(), Z2.data());
    adjust_Z1(1, T1.data(), Z1.data());
    // With a one-column T1 holding 5, neither adjustment changes Z2 or Z1.
    EXPECT_EQ(Z2, (dvec{1, 2}));
    EXPECT_EQ(Z1[0], 0.5);
}

struct inversion_mode {
    // Sets the panel size (ipar::panel_size) and the three spinv_options fields.
    std::int32_t d, limC, blksz, spdopt;
};

class InversionVariants : public testing::StateTest {
protected:
    // Factorises m (LDL' or LL') and keeps the factor and the inverse of
    // supernodal_sx2_invmf from the LDL' factor.
    void prepare(const testing::csr_matrix& m, const inversion_mode& mode, bool ldl) {
        // Clears everything from the previous matrix or mode before setting the parameters and
        // analysing again.
        reset_solver_state();
        kivra_set_ipar(ipar::panel_size, mode.d, std::nullopt);
        kivra_set_ipar(ipar::factor_type, ldl ? type_LDL : type_LL, std::nullopt);
        ASSERT_EQ(testing::analyse(m, 1), 0);
        std::int32_t rank = 0, info = -1;
        KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
        ASSERT_EQ(info, 0);
        auto& st = solver_state();
        // Keeps the factor so that every run starts from the same values.
        factor_.assign(st.ELNZ.span().begin(), st.ELNZ.span().end());
        opt_ = {mode.limC, mode.blksz, mode.spdopt};
        std::int32_t flag = -1;
        // Fills plan_ for this factor and these options; its maxTMP is the bound that the Cholesky
        // test raises to force a failed allocation.
        kivra_spinv_sizes(state_factor(st), ns(), true, opt_, plan_, flag);
    }
    std::int32_t ns() { return low32(solver_state().IPAR(ipar::ns)); }
    dvec run(void (*invert)(const sx2_factor&, std::int32_t, std::span<const logical4>, bool, const spinv_options&,
                            const spinv_plan&, std::int32_t&),
             bool isLDL, std::int32_t& ierr) {
        auto& st = solver_state();
        // Restores the factor first, so each variant sees exactly what prepare produced, whatever
        // ran before it.
        std::copy(factor_.begin(), factor_.end(), st.ELNZ.span().begin());
        invert(state_factor(st), ns(), st.iszero.span(), isLDL, opt_, plan_, ierr);
        return dvec(st.ELNZ.span().begin(), st.ELNZ.span().end());
    }
    dvec factor_;
    spinv_options opt_;
    spinv_plan plan_;
};

// The first two modes differ only in panel size (256, then 2). The last three use a panel size of
// 2 or 3 with limC 1, and differ in blksz and spdopt.
const std::vector<inversion_mode> inversion_modes = {
    {256, 8192, 256, 0}, {2, 8192, 256, 0}, {3, 1, 2, 0}, {3, 1, 2, 1}, {2, 1, 3, 1}};

// The entries of the selected inverse (the places of L) agree; the places
// above a diagonal block's diagonal and the spare places of a panel-packed
// block are storage only, which the tiled inverse computes on.
void expect_inverse_close(const dvec& got, const dvec& want, const std::string& where) {
    auto& st = solver_state();
    const sx2_factor L = state_factor(st);
    ASSERT_EQ(got.size(), want.size());
    for (std::int32_t s = 1; s <= low32(st.IPAR(ipar::ns)); ++s) {
        // w is the supernode's column count (from snode) and m its row count below the diagonal
        // block (from XBSUB). e is the 0-based start, because EXTLNZ is 1-based.
        const std::int64_t w = L.snode[s] - L.snode[s - 1], m = L.XBSUB[s] - L.XBSUB[s - 1];
        const std::int64_t e = L.EXTLNZ[s - 1] - 1;
        for (std::int64_t c = 0; c < w; ++c) {
            std::vector<std::int64_t> at;
            // Lists the diagonal block's lower triangle, from the diagonal down, using the layout
            // offset for panel size L.d.
            for (std::int64_t r = c; r < w; ++r) at.push_back(e + sx2::offset(r, c, w, m, L.d));
            for (std::int64_t t = 0; t < m; ++t) at.push_back(e + sx2::row_offset(t, c, w, m));
            for (const std::int64_t k : at)
                ASSERT_NEAR(got[k], want[k], 1e-10 * (1.0 + std::abs(want[k]))) << where << " supernode " << s;
        }
    }
}

TEST_F(InversionVariants, EqualTheMainInversion) {
    const std::vector<testing::csr_matrix> matrices = {testing::random_matrix(40, 4.0, 3, false),
                                                       testing::random_matrix(40, 3.0, 4, true, 0.1)};
    for (std::size_t k = 0; k < matrices.size(); ++k)
        for (const auto& mode : inversion_modes) {
            const std::string where = "matrix " + std::to_string(k) + " d " + std::to_string(mode.d) + " limC " +
                                      std::to_string(mode.limC) + " spdopt " + std::to_string(mode.spdopt);
            prepare(matrices[k], mode, true);
            std::int32_t ierr = -1;
            // The reference: the main inversion of the LDL' factor. Every variant below is
            // compared with it.
            const dvec want = run(supernodal_sx2_invmf, true, ierr);
            ASSERT_EQ(ierr, 0);
            expect_inverse_close(run(supernodal_sx2_invmf_trtri, true, ierr), want, "tiled " + where);
            EXPECT_EQ(ierr, 0);
            // The instrumented variant writes its records as fort.100 into the current directory,
            // so it runs inside a scratch directory.
            tallix::testing::scoped_work_dir dir;
            std::string out;
            dvec omp;
            out = tallix::testing::capture_stdout([&] { omp = run(supernodal_sx2_invmf_omp, true, ierr); });
            EXPECT_EQ(ierr, 0);
            expect_inverse_close(omp, want, "instrumented " + where);
            // rfind with position 0 only matches at the start, so this checks that the trace
            // begins with the start line.
            EXPECT_EQ(out.rfind("start supernodal_sx2_invmf_omp()\n", 0), 0u);
            EXPECT_NE(out.find("\ntstep5  (adjust Z1 )         "), std::string::npos);
            // One record per supernode on unit 100, last supernode first: s,
            // w and noff (I10, 2I7), then the nine stage times (F10.2).
            close_unit(100);
            std::string want_heads, heads;
            const auto& st = solver_state();
            // Builds the expected record heads from the last supernode down to the first, each
            // 10+7+7 = 24 characters wide.
            for (std::int32_t s = ns(); s >= 1; --s) {
                char head[32];
                std::snprintf(head, sizeof head, "%10d%7d%7d", s, st.snode[s] - st.snode[s - 1],
                              static_cast<int>(st.XBSUB[s] - st.XBSUB[s - 1]));
                want_heads += std::string(head) + "\n";
            }
            std::istringstream records(tallix::testing::read_text_file(dir.path() / "fort.100"));
            for (std::string line; std::getline(records, line);) {
                // 114 = 24 head characters + nine stage times of 10 characters each.
                EXPECT_EQ(line.size(), 114u) << line;
                heads += line.substr(0, 24) + "\n";
            }
            EXPECT_EQ(heads, want_heads) << where;
            // From the Cholesky factor of the same matrix.
            prepare(matrices[k], mode, false);
            expect_inverse_close(run(supernodal_sx2_invmf_ll, false, ierr), want, "Cholesky " + where);
            EXPECT_EQ(ierr, 0);
        }
}

TEST_F(InversionVariants, RefuseTheOtherFactorType) {
    prepare(testing::random_matrix(10, 2.0, 1, false), inversion_modes[0], true);
    std::int32_t ierr = -1;
    // Because run restores factor_ first, equality shows that a refused variant writes nothing
    // into ELNZ.
    EXPECT_EQ(run(supernodal_sx2_invmf_trtri, false, ierr), factor_);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(run(supernodal_sx2_invmf_ll, true, ierr), factor_);
    EXPECT_EQ(ierr, 1);
    std::string out = tallix::testing::capture_stdout([&] { run(supernodal_sx2_invmf_omp, false, ierr); });
    EXPECT_EQ(ierr, 1);
    // When refused, the instrumented variant prints only its start line and no timings.
    EXPECT_EQ(out, "start supernodal_sx2_invmf_omp()\n");
}

// A one-column root of a Cholesky factor holding l becomes 1/l^2 whatever
// the sign of l; a zero stays zero. A refused work array leaves every
// value as it was.
TEST_F(InversionVariants, CholeskyFormInvertsOneColumnRootsBySquares) {
    // Four equations with diagonal 4 and no coupling, so each supernode is one column with one
    // stored value.
    const auto m = testing::from_rows({{{1, 4.0}}, {{2, 4.0}}, {{3, 4.0}}, {{4, 4.0}}});
    prepare(m, inversion_modes[0], false);
    ASSERT_EQ(ns(), 4);
    // Replaces the stored factor with hand-picked roots; run copies them in before inverting.
    factor_ = {2.0, 0.0, -2.0, -0.5};
    std::int32_t ierr = -1;
    // 2 gives 1/4, -2 also gives 1/4, -0.5 gives 4, and 0 stays 0.
    EXPECT_EQ(run(supernodal_sx2_invmf_ll, false, ierr), (dvec{0.25, 0.0, 0.25, 4.0}));
    EXPECT_EQ(ierr, 0);
#if !defined(__SANITIZE_ADDRESS__)  // which reports a failed allocation itself
    // An impossible work size makes the allocation fail, so ierr becomes 2 and ELNZ is expected to
    // be left as restored.
    plan_.maxTMP = std::int64_t{1} << 60;
    EXPECT_EQ(run(supernodal_sx2_invmf_ll, false, ierr), factor_);
    EXPECT_EQ(ierr, 2);
#endif
}

TEST(InversionVariantsEmpty, NoSupernodeGivesZeroTotals) {
    // Runs in a scratch directory, like the other calls to the instrumented variant, which writes
    // to unit 100.
    tallix::testing::scoped_work_dir dir;
    std::int32_t ierr = -1;
    const std::string out = tallix::testing::capture_stdout(
        [&] { supernodal_sx2_invmf_omp(sx2_factor{}, 0, {}, true, {}, {}, ierr); });
    EXPECT_EQ(ierr, 0);
    std::string want = "start supernodal_sx2_invmf_omp()\n";
    // The nine labels: root panel, root normal, and steps 0, 1, 1a and 2 to 5. Each total is
    // printed as 0.0 in a 10-character field.
    for (const char* label : {"tpanel  (root panel potri)   ", "troot   (root normal potri)  ", "tstep0  (preparations)       ",
                              "tstep1  (Z2 <- C * T2)       ", "tstep1a (extract diag)       ", "tstep2  (adjust Z2)          ",
                              "tstep3  (Z1 <- (Z2)**T * T2) ", "tstep4  (Z1 <- Z1 + inv(D))  ", "tstep5  (adjust Z1 )         "})
        want += std::string(label) + "       0.0\n";
    EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace tallix::kivrapak
