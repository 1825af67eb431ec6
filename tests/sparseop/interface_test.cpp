// The entry of the factorisation interface on the compact engine: operation
// names, the lines of missing or wrong arguments, the factorisation kept and
// redone as the state says, growth of the work vector, rank, determinants,
// the inverse, the permutation, the export and the statistics.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <numeric>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "reference.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"

namespace tallix::sparseop {
namespace {

using testing::from_rows;
using testing::upper_rows;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::scoped_work_dir;

// Each test starts and ends with the interface state reset, so no ordering, factor, work size or
// counter carries over between tests, and it runs in the working directory that dir provides,
// where files such as morvel90.ord appear.
class Interface : public ::testing::Test {
protected:
    void SetUp() override { reset_morvel90_state(); }
    void TearDown() override { reset_morvel90_state(); }
    scoped_work_dir dir;
};

// b is taken by value, so the caller's vector is never changed. The solution is sized to b, so the
// order of A must equal b.size(); verbose is passed through as the print level.
std::vector<double> solve(sparse_ija& A, std::vector<double> b, std::int32_t verbose = 0) {
    std::vector<double> x(b.size());
    MORVEL90R4("solve", A, {.VERBOSE = verbose, .RS8 = b, .SOL8 = x});
    return x;
}

// Builds the reference answer as the reference inverse times b. Its permutation is the identity
// written 1-based (1..n), so the result does not depend on any ordering the package picks.
std::vector<double> dense_solve(const dense::matrix<double>& A, const std::vector<double>& b) {
    const auto ref = testing::reference_of(A, [&] {
        std::vector<std::int32_t> p(b.size());
        std::iota(p.begin(), p.end(), 1);
        return p;
    }());
    std::vector<double> x(b.size(), 0.0);
    for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) x[i] += ref.inverse(i, j) * b[j];
    return x;
}

// The tolerance scales as tol times (1 + |want|): about tol absolute near zero and tol relative
// for large values. A size mismatch ends the test before indexing, and the index is streamed so a
// failure names its element.
void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-11) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol * (1 + std::abs(want[i]))) << i;
}

// Names are matched on their first three letters, case included.
TEST_F(Interface, OperationNamesMatchOnTheirFirstThreeLetters) {
    sparse_ija A = upper_rows(testing::random_spd(12, 1));
    const std::vector<double> b(12, 1.0);
    std::vector<double> x(12), y(12);
    // Only the first three letters are compared. Each long name is paired with its three-letter
    // form, and equal results show that the same operation ran.
    MORVEL90R4("m_inv_fact_n", A, {.RS8 = b, .SOL8 = x});
    MORVEL90R4("mti", A, {.RS8 = b, .SOL8 = y});
    EXPECT_EQ(x, y);  // "m_i..." selects the transposed product
    MORVEL90R4("mninverse", A, {.RS8 = b, .SOL8 = x});
    MORVEL90R4("mni", A, {.RS8 = b, .SOL8 = y});
    EXPECT_EQ(x, y);
    EXPECT_NE(x, std::vector<double>(12, 0.0));
    // Case is part of the match, so "SOLVE" is unknown. The call prints one line and returns
    // instead of stopping, and x is not used afterwards.
    const std::string out = capture_stdout([&] { MORVEL90R4("SOLVE", A, {.RS8 = b, .SOL8 = x}); });
    EXPECT_EQ(out, " MORVEL90 operation SOLVE unknown\n");
}

// Missing outputs: one line, nothing done, RANK untouched.
struct missing_case {
    const char* name;
    const char* operation;
    // The expected line without its leading blank and newline, which the test adds.
    const char* line;
};

class MissingOutput : public Interface, public ::testing::WithParamInterface<missing_case> {};

TEST_P(MissingOutput, PrintsOneLineAndDoesNothing) {
    sparse_ija A = from_rows({{4, 2}, {2, 3}});
    // -7 is a value no call would write, so any write to RANK shows up.
    std::int32_t rank = -7;
    const std::string out = capture_stdout([&] { MORVEL90R4(GetParam().operation, A, {.RANK = &rank}); });
    EXPECT_EQ(out, std::string(" ") + GetParam().line + "\n");
    EXPECT_EQ(rank, -7);
    // No ordering file means the refusal came before any ordering ran.
    EXPECT_FALSE(std::filesystem::exists("morvel90.ord"));
}

// The name field of each case becomes the suffix of the test name. "inp" reaches the import
// operation through its first three letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingOutput,
    ::testing::Values(missing_case{"det", "det", "MORVEL90: optional parameter DET missing"},
                      missing_case{"ldet", "ldet", "MORVEL90: optional parameter DET missing"},
                      missing_case{"perm", "perm", "MORVEL90: optional parameter PERM missing"},
                      missing_case{"import", "inp", "MORVEL90: optional parameter PERM missing"},
                      missing_case{"export", "export", "MORVEL90: optional parameter factija"}),
    [](const auto& info) { return std::string(info.param.name); });

// Missing or short inputs stop the run before any factorisation.
TEST_F(Interface, MissingInputsStop) {
    sparse_ija A = from_rows({{4, 2}, {2, 3}});
    const std::vector<double> b8(2, 1.0);
    std::vector<double> x8(2);
    std::vector<float> x4(2);
    const std::vector<double> short_b(1, 1.0);
    // block holds two values, enough for nrhs 1 times order 2; small holds one and must be
    // refused.
    dense::matrix<double> block(1, 2), small(1, 1);
    const struct {
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {[&] { MORVEL90R4("solve", A, {.SOL = x4, .RS8 = b8}); }, " MORVEL90: optional parameter SOL or RS missing\n"},
        {[&] { MORVEL90R4("solve", A, {.SOL8 = x8}); }, " MORVEL90: optional parameter SOL or RS missing\n"},
        {[&] { MORVEL90R4("solve", A, {.RS8 = short_b, .SOL8 = x8}); },
         " MORVEL90: RS or RS8 shorter than the order of MATRIX\n"},
        {[&] { MORVEL90R4("xni", A, {.MRS8 = block, .MSOL8 = block}); }, " MORVEL90: nrhs missing\n"},
        {[&] { MORVEL90R4("xni", A, {.nrhs = 1, .MRS8 = block}); },
         " MORVEL90: optional parameter MSOL8 or MRS8 missing\n"},
        {[&] { MORVEL90R4("xni", A, {.nrhs = 1, .MRS8 = small, .MSOL8 = block}); },
         " MORVEL90: MRS8 smaller than nrhs by the order of MATRIX\n"},
    };
    // expect_stop returns what a stopping call printed, so each line is checked exactly.
    for (const auto& c : cases) EXPECT_EQ(expect_stop(c.call), c.line);
    // The same check as for missing outputs: every stop came before the ordering step.
    EXPECT_FALSE(std::filesystem::exists("morvel90.ord"));
}

TEST_F(Interface, DoublePrecisionPairWinsAndShortResultsTakeTheFirstValues) {
    sparse_ija A = from_rows({{4, 2}, {2, 3}});
    const std::vector<double> b8 = {6, 5};
    const std::vector<float> b4 = {100, 100};
    std::vector<double> x8(1);
    std::vector<float> x4 = {-1, -1};
    // With both pairs given, the 8-byte pair is used. [[4,2],[2,3]] x = [6,5] gives x = (1,1). x8
    // has room for one value and takes the first, and x4 keeps its -1 values, showing the 4-byte
    // pair was ignored.
    MORVEL90R4("solve", A, {.RS = b4, .SOL = x4, .RS8 = b8, .SOL8 = x8});
    EXPECT_NEAR(x8[0], 1.0, 1e-15);
    EXPECT_EQ(x4, (std::vector<float>{-1, -1}));
    // With only the 4-byte pair given, b = (100,100). The inverse is (1/8)[[3,-2],[-2,4]], so x0 =
    // (300 - 200)/8 = 12.5.
    MORVEL90R4("solve", A, {.RS = std::span<const float>(b4), .SOL = x4});
    EXPECT_FLOAT_EQ(x4[0], 100.0f * 1 / 8);
}

// The 2 x 2 example: det 8, ldet ln 8, rank 2; the inverse at the stored
// positions; the next factorisation works on the values the matrix holds.
TEST_F(Interface, DeterminantInverseAndTheFactorisationAfterIt) {
    sparse_ija A = from_rows({{4, 2}, {2, 3}});
    double det = 0.0;
    std::int32_t rank = 0;
    // det = 4*3 - 2*2 = 8, and the log form gives ln 8 = 2.0794...
    MORVEL90R4("det", A, {.DET = &det, .RANK = &rank});
    EXPECT_NEAR(det, 8.0, 1e-14);
    EXPECT_EQ(rank, 2);
    MORVEL90R4("ldet", A, {.DET = &det});
    EXPECT_NEAR(det, 2.0794415416798357, 1e-15);
    MORVEL90R4("inverse", A);
    // The inverse (1/8)[[3,-2],[-2,4]] is written over the upper triangle in place, so the pattern
    // is kept: rows start at 1, 3, 4 with columns 1, 2, 2.
    EXPECT_EQ(A.ia, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(A.ja, (std::vector<std::int32_t>{1, 2, 2}));
    expect_near({A.a.begin(), A.a.end()}, {0.375, -0.25, 0.5}, 1e-15);
    EXPECT_EQ(A.inverse, -1);
    // This factorises the inverted values, so det is 1/8. That shows no factor of the original
    // matrix is reused.
    MORVEL90R4("det", A, {.DET = &det});
    EXPECT_NEAR(det, 0.125, 1e-15);
}

TEST_F(Interface, SingularMatrixKeepsTheIndependentPart) {
    sparse_ija A = from_rows({{1, 1}, {1, 1}});
    double det = -1.0;
    std::int32_t rank = 0;
    // The dependent row is dropped, and det is the product of the kept pivot alone. Its log is ln
    // 1 = 0.
    MORVEL90R4("det", A, {.DET = &det, .RANK = &rank});
    EXPECT_EQ(det, 1.0);
    EXPECT_EQ(rank, 1);
    MORVEL90R4("ldet", A, {.DET = &det});
    EXPECT_EQ(det, 0.0);
    // "invert" selects the inverse through its first three letters.
    MORVEL90R4("invert", A);
    // Which pivot is kept depends on the ordering, so the values are sorted before they are
    // compared.
    std::vector<double> sorted(A.a.begin(), A.a.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<double>{0.0, 0.0, 1.0}));  // one pivot kept, the other row and column zero
}

TEST_F(Interface, InverseTwiceOnAFullPatternGivesTheMatrixBack) {
    const auto dense = testing::random_spd(8, 3, 1.0);
    // The predicate stores every upper entry. The inverse is written only at stored positions, so
    // only with a full pattern does a second inversion give back the matrix.
    sparse_ija A = upper_rows(dense, [](std::int32_t, std::int32_t) { return true; });
    const std::vector<double> original(A.a.begin(), A.a.end());
    MORVEL90R4("inverse", A);
    MORVEL90R4("inverse", A);
    for (std::int32_t i = 1; i <= 8; ++i)
        for (std::int32_t e = A.ia[i - 1]; e < A.ia[i]; ++e)
            EXPECT_NEAR(A.a[e - 1], dense(i - 1, A.ja[e - 1] - 1), 1e-12);
    EXPECT_EQ(A.a.size(), original.size());
}

// The factorisation is kept between calls and redone when the order, the
// pattern or the values ("fac") call for it.
TEST_F(Interface, FactorisationFollowsOrderPatternAndValues) {
    const auto dense_a = testing::random_spd(10, 5), dense_b = testing::random_spd(10, 6, 0.3);
    const auto dense_c = testing::random_spd(11, 7);
    sparse_ija A = upper_rows(dense_a), B = upper_rows(dense_b), C = upper_rows(dense_c);
    // The patterns must differ, or the next call would not exercise a pattern change.
    ASSERT_NE(A.ja, B.ja);
    const std::vector<double> b(10, 1.0), c(11, 1.0);
    expect_near(solve(A, b), dense_solve(dense_a, b));
    // Same order, another pattern: treated as a new matrix.
    MORVEL90R4("factorization", B);
    expect_near(solve(B, b), dense_solve(dense_b, b));
    // Another order: ordered and factorised again.
    expect_near(solve(C, c), dense_solve(dense_c, c));
    // New values on the same pattern: "fac" refactorises.
    sparse_ija C2 = C;
    for (double& v : C2.a) v *= 2.0;
    MORVEL90R4("fac", C2);
    auto half = dense_solve(dense_c, c);
    for (double& v : half) v /= 2.0;
    expect_near(solve(C2, c), half);
}

TEST_F(Interface, TimingLinesFollowThePrintLevel) {
    // Counts occurrences of text. The next search starts one past the last match.
    const auto count = [](const std::string& out, const std::string& text) {
        std::size_t k = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++k;
        return k;
    };
    // Each run of a step prints its line; a step that grows the work vector
    // runs again. A smaller matrix after a larger one runs each step once.
    sparse_ija A = upper_rows(testing::random_spd(12, 8)), B = upper_rows(testing::random_spd(9, 8, 0.0));
    const std::vector<double> a(12, 1.0), b(9, 1.0);
    // At print level 0 the first solve prints nothing, and it grows the work vector for order 12.
    EXPECT_EQ(capture_stdout([&] { solve(A, a, 0); }), "");
    // The later, smaller B fits the work vector A left behind, so each step runs once and no size
    // or growth line is printed.
    std::string out = capture_stdout([&] { solve(B, b, 2); });
    EXPECT_EQ(count(out, " ordering time ="), 1u);
    EXPECT_EQ(count(out, " symbolic factorization time="), 1u);
    EXPECT_EQ(count(out, " numerical factorization time="), 1u);
    EXPECT_EQ(count(out, "MORVEL90: size="), 0u);
    EXPECT_EQ(count(out, "memory increased from:"), 0u);
    // After a reset the larger A grows the vector again. At print level 3, B's first line reports
    // order 9 and its nonzero count.
    MORVEL90R4("reset", B);
    solve(A, a, 0);
    out = capture_stdout([&] { solve(B, b, 3); });
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), free_line_of("MORVEL90: size=", 9, "  #nonzeroes=", B.nnz) + "\n");
    EXPECT_EQ(count(out, "MORVEL90: size="), 1u);
}

TEST_F(Interface, WorkVectorGrowsToExactlyTheSizeAsked) {
    sparse_ija A = upper_rows(testing::random_spd(30, 9));
    const std::vector<double> b(30, 1.0);
    const std::string out = capture_stdout([&] { solve(A, b, 1); });
    // Every growth line starts where the previous ended, from 100 on.
    std::int32_t from = 100;
    std::size_t lines = 0;
    for (std::size_t at = out.find("memory increased from:"); at != std::string::npos;
         at = out.find("memory increased from:", at + 1)) {
        std::int32_t old_size = 0, new_size = 0;
        std::string b2;
        // The offset 22 skips the label "memory increased from:". The rest is read as old size,
        // one word, new size.
        read_list_text(out.substr(at + 22, out.find('\n', at) - at - 22), {&old_size, &b2, &new_size});
        EXPECT_EQ(old_size, from);
        from = new_size;
        ++lines;
    }
    // Order 30 needs at least two growths, so the chain of old and new sizes is checked across
    // several lines.
    EXPECT_GE(lines, 2u);
    EXPECT_GT(from, 100);
}

TEST_F(Interface, MemoryLimitStopsWithTheNeed) {
    sparse_ija A = upper_rows(testing::random_spd(30, 9));
    const std::vector<double> b(30, 1.0);
    std::vector<double> x(30);
    // A limit of 150 is below what order 30 needs, so the run stops and prints both the need and
    // the limit.
    const std::string out = expect_stop([&] { MORVEL90R4("solve", A, {.MAXMEM = 150, .RS8 = b, .SOL8 = x}); });
    EXPECT_NE(out.find(" MORVEL90: memory needed:"), std::string::npos);
    EXPECT_NE(out.find(free_line_of("         maxmimum memory allowed:", 150)), std::string::npos);
}

TEST_F(Interface, PermutationIsThePackagesOwnOrder) {
    sparse_ija A = upper_rows(testing::random_spd(15, 10));
    std::vector<std::int32_t> perm(15, 0), again(15, 0);
    // No ordering exists yet, so PERM is left at zeros.
    MORVEL90R4("perm", A, {.PERM = perm});  // before any ordering: refused
    EXPECT_EQ(perm, std::vector<std::int32_t>(15, 0));
    MORVEL90R4("factorization", A);
    MORVEL90R4("perm", A, {.PERM = perm});
    // After sorting, the package's order must be exactly 1..15: a true permutation with no
    // repeats.
    std::vector<std::int32_t> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> identity(15);
    std::iota(identity.begin(), identity.end(), 1);
    EXPECT_EQ(sorted, identity);
    std::vector<std::int32_t> reversed(identity.rbegin(), identity.rend());
    // The compact engine ignores an imported order, so a second "perm" returns the first one
    // unchanged.
    MORVEL90R4("inp", A, {.PERM = reversed});  // the compact engine keeps its own order
    MORVEL90R4("perm", A, {.PERM = again});
    EXPECT_EQ(again, perm);
}

// The exported factor: d(i) first in each row, then U(i, j); U' D U is P A P'.
TEST_F(Interface, ExportedFactorReproducesThePermutedMatrix) {
    // The second matrix comes from dependent_equations, so the export is checked beyond the plain
    // positive-definite case. The state is reset so that each matrix is ordered afresh.
    for (const auto& dense : {testing::random_spd(20, 11), testing::dependent_equations(4, 3, 12)}) {
        reset_morvel90_state();
        sparse_ija A = upper_rows(dense), F;
        const std::int32_t n = A.n;
        std::vector<std::int32_t> perm(n);
        MORVEL90R4("factorization", A);
        MORVEL90R4("perm", A, {.PERM = perm});
        const std::string out = capture_stdout([&] { MORVEL90R4("export", A, {.VERBOSE = 2, .factija = &F}); });
        EXPECT_EQ(out.substr(0, 6), "maxju=");
        EXPECT_EQ(F.tag, "IJA4");
        EXPECT_EQ(F.n, n);
        EXPECT_EQ(F.nnz, static_cast<std::int32_t>(F.ja.size()));
        // The reference is built with the package's own permutation, so its d and U line up with
        // the exported rows.
        const auto ref = testing::reference_of(dense, perm);
        for (std::int32_t i = 1; i <= n; ++i) {
            // The diagonal entry comes first in each exported row, so its column equals the row
            // number.
            EXPECT_EQ(F.ja[F.ia[i - 1] - 1], i);
            EXPECT_NEAR(F.a[F.ia[i - 1] - 1], ref.d[i - 1], 1e-10 * (1 + ref.d[i - 1]));
            for (std::int32_t e = F.ia[i - 1] + 1; e < F.ia[i]; ++e)
                EXPECT_NEAR(F.a[e - 1], ref.U(i - 1, F.ja[e - 1] - 1), 1e-10);
        }
    }
}

TEST_F(Interface, ExportWithoutAFactorisationIsRefused) {
    // F starts as a 1 x 1 matrix so that a refusal which leaves it alone can be seen: F.n stays 1.
    sparse_ija A = from_rows({{4, 2}, {2, 3}}), F = from_rows({{1}});
    EXPECT_EQ(capture_stdout([&] { MORVEL90R4("export", A, {.factija = &F}); }),
              " MORVEL90: no factorization to export\n");
    // The inversion writes over the matrix values, and afterwards export still finds no
    // factorisation to hand out.
    MORVEL90R4("inverse", A);
    EXPECT_EQ(capture_stdout([&] { MORVEL90R4("export", A, {.factija = &F}); }),
              " MORVEL90: no factorization to export\n");
    EXPECT_EQ(F.n, 1);
}

TEST_F(Interface, StatisticsOnAFreshProcessShowTheStartingSize) {
    sparse_ija A = from_rows({{4, 2}, {2, 3}});
    const std::string out = capture_stdout([&] { MORVEL90R4("stat", A); });
    // "(A,I25)" prints the label followed by the integer right-aligned in 25 columns, as the
    // statistics lines do.
    EXPECT_NE(out.find(fmt("(A,I25)", "      DIMENSION OF MATRIX     =", 2)), std::string::npos);
    EXPECT_NE(out.find(fmt("(A,I25)", "      STORAGE AVAILABLE       =", 100)), std::string::npos);
    EXPECT_NE(out.find(fmt("(A,I25)", "      NO. OF CALLS NUM FACT   =", 0)), std::string::npos);
    // Statistics alone never order the matrix.
    EXPECT_FALSE(std::filesystem::exists("morvel90.ord"));
}

TEST_F(Interface, ResetKeepsTheRankAndStartsAgain) {
    sparse_ija A = from_rows({{1, 1}, {1, 1}});
    std::int32_t rank = 0;
    MORVEL90R4("fac", A, {.RANK = &rank});
    EXPECT_EQ(rank, 1);
    // The reset brings the storage back to 100, while the rank of the last factorisation, 1, is
    // still reported.
    MORVEL90R4("reset", A);
    const std::string out = capture_stdout([&] { MORVEL90R4("stat", A); });
    EXPECT_NE(out.find(fmt("(A,I25)", "      STORAGE AVAILABLE       =", 100)), std::string::npos);
    EXPECT_NE(out.find(fmt("(A,I25)", "      RANK                    =", 1)), std::string::npos);
}

// The 8-byte interface runs on the supernodal engine only.
TEST_F(Interface, EightByteInterfaceNeedsTheSupernodalEngine) {
    // testing::wide turns the matrix into its 8-byte-index form.
    sparse_ija8 A = testing::wide(from_rows({{4, 2}, {2, 3}}));
    // Every operation, even an unknown one, stops with the same line on the compact engine.
    for (const char* op : {"fac", "res", "nonsense"})
        EXPECT_EQ(expect_stop([&] { MORVEL90R4_IA8(op, A, {.VERBOSE = 1}); }),
                  " MORVEL90_IA8: IJA8 is supported only in KIVRA. Switch from MORVEL to KIVRA.\n");
}

TEST_F(Interface, ThreadLineOfTheSupernodalEngine) {
    sparse_ija A = from_rows({{4}});
    // With the supernodal engine selected, print level 1 adds a thread line before the
    // unknown-operation line.
    set_use_kivra(true);
    const std::int32_t threads = omp_get_max_threads();
    std::string out = capture_stdout([&] { MORVEL90R4("nonsense", A, {.VERBOSE = 1}); });
    EXPECT_EQ(out, fmt("(A,I3,A)", " MORVEL90: number of threads for KIVRA =", threads, " by default.") +
                       "\n MORVEL90 operation nonsense unknown\n");
    // With a count set, the line shows it together with the default taken from
    // omp_get_max_threads.
    kivra_set_threads(4);
    out = capture_stdout([&] { MORVEL90R4("nonsense", A, {.VERBOSE = 1}); });
    EXPECT_EQ(out.substr(0, out.find('\n')),
              fmt("(A,I3,A,I3)", " MORVEL90: number of threads for KIVRA =", 4, "; default =", threads));
    // The thread count applies only during the call, and the OpenMP default is back afterwards.
    EXPECT_EQ(omp_get_max_threads(), threads);  // put back when the call ends
    // Without VERBOSE no thread line is printed.
    out = capture_stdout([&] { MORVEL90R4("nonsense", A); });
    EXPECT_EQ(out, " MORVEL90 operation nonsense unknown\n");
}

}  // namespace
}  // namespace tallix::sparseop
