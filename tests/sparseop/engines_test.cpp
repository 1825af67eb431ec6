// Every operation of the interface on both engines against dense references
// formed with the dense module (LDL' of P A P', the generalised inverse, the
// log-determinant of the kept pivots): positive definite matrices,
// equations with exact dependencies, and a matrix of another pattern after a
// first factorisation of the same order. Also the round trips of the saves,
// the 8-byte interface against the 4-byte one, and "mni" from many threads
// on a finished factor.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <tuple>

#include "platform/freefmt.h"
#include "reference.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"
#include "supernodal/info_codes.h"

namespace tallix::sparseop {
namespace {

using testing::upper_rows;
using tallix::testing::expect_stop;
using tallix::testing::scoped_work_dir;

enum class engine { compact, supernodal };
enum class kind { definite, dependent, changed_pattern };

dense::matrix<double> matrix_of(kind k) {
    switch (k) {
        case kind::definite: return testing::random_spd(40, 101);
        case kind::dependent: return testing::dependent_equations(8, 6, 102);
        case kind::changed_pattern: return testing::random_spd(40, 103, 0.25);
    }
    return {};
}

class Engines : public ::testing::TestWithParam<std::tuple<engine, kind>> {
protected:
    void SetUp() override {
        reset_morvel90_state();
        if (std::get<0>(GetParam()) == engine::supernodal) {
            set_use_kivra(true);
        }
        if (std::get<1>(GetParam()) == kind::changed_pattern) {
            sparse_ija first = upper_rows(testing::random_spd(40, 104));
            MORVEL90R4("factorization", first);
        }
        dense = matrix_of(std::get<1>(GetParam()));
        A = upper_rows(dense);
        n = A.n;
        MORVEL90R4("factorization", A, {.RANK = &rank});
        perm.assign(n, 0);
        MORVEL90R4("perm", A, {.PERM = perm});
        ref = testing::reference_of(dense, perm);
    }
    void TearDown() override { reset_morvel90_state(); }

    bool definite() const { return std::get<1>(GetParam()) != kind::dependent; }

    std::vector<double> run(const char* op, const std::vector<double>& x, bool pre = true, bool post = true) {
        std::vector<double> y(x.size());
        MORVEL90R4(op, A, {.RS8 = x, .SOL8 = y, .PREPERM = pre, .POSTPERM = post});
        return y;
    }

    scoped_work_dir dir;
    dense::matrix<double> dense;
    sparse_ija A;
    std::int32_t n = 0, rank = 0;
    std::vector<std::int32_t> perm;
    testing::dense_reference ref;
};

TEST_P(Engines, SolveDeterminantsAndRank) {
    EXPECT_EQ(rank, ref.rank);
    std::vector<double> b(n);
    std::iota(b.begin(), b.end(), 1.0);
    const auto x = run("solve", b);
    for (std::int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::int32_t j = 0; j < n; ++j) s += ref.inverse(i, j) * b[j];
        EXPECT_NEAR(x[i], s, 1e-9 * (1 + std::abs(s))) << i;
    }
    double ldet = 0.0, det = 0.0;
    std::int32_t after = -1;
    MORVEL90R4("ldet", A, {.DET = &ldet, .RANK = &after});
    MORVEL90R4("det", A, {.DET = &det});
    EXPECT_NEAR(ldet, ref.log_det, 1e-10 * std::abs(ref.log_det));
    EXPECT_NEAR(det, ref.det, 1e-9 * ref.det);
    EXPECT_EQ(after, ref.rank);
}

TEST_P(Engines, InverseAtTheStoredPositions) {
    const std::vector<std::int32_t> ia(A.ia.begin(), A.ia.end()), ja(A.ja.begin(), A.ja.end());
    MORVEL90R4("inverse", A);
    EXPECT_EQ(A.inverse, -1);
    EXPECT_EQ(A.ia, ia);  // every entry where the caller put it
    EXPECT_EQ(A.ja, ja);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t e = A.ia[i - 1]; e < A.ia[i]; ++e) {
            const double want = ref.inverse(i - 1, A.ja[e - 1] - 1);
            EXPECT_NEAR(A.a[e - 1], want, 1e-9 * (1 + std::abs(want)));
        }
}

// d(i) first in every row, then U(i, j) at the factor's positions; the rows
// and columns of dropped pivots are zero.
TEST_P(Engines, ExportedFactorIsTheDenseLdlOfThePermutedMatrix) {
    sparse_ija F;
    MORVEL90R4("export", A, {.factija = &F});
    ASSERT_EQ(F.n, n);
    ASSERT_EQ(F.nnz, static_cast<std::int32_t>(F.ja.size()));
    dense::matrix<double> U(n, n);
    for (std::int32_t i = 1; i <= n; ++i) {
        EXPECT_EQ(F.ja[F.ia[i - 1] - 1], i);
        EXPECT_NEAR(F.a[F.ia[i - 1] - 1], ref.d[i - 1], 1e-9 * (1 + ref.d[i - 1]));
        for (std::int32_t e = F.ia[i - 1] + 1; e < F.ia[i]; ++e) U(i - 1, F.ja[e - 1] - 1) = F.a[e - 1];
    }
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = i + 1; j < n; ++j) EXPECT_NEAR(U(i, j), ref.U(i, j), 1e-9) << i << ' ' << j;
}

// inv(L) e_j in the factor's order is column j of inv(L): its sum of squares
// is the j-th diagonal element of inv(P A P'); L inv(L) x = x; inv(L)' inv(L)
// is the inverse.
TEST_P(Engines, ProductsWithTheFactor) {
    if (!definite()) GTEST_SKIP() << "products are compared on definite matrices";
    for (std::int32_t j = 0; j < n; j += 7) {
        std::vector<double> e(n, 0.0);
        e[j] = 1.0;
        const auto col = run("mninverse", e, false, false);
        const double squares = std::inner_product(col.begin(), col.end(), col.begin(), 0.0);
        const double want = ref.inverse(perm[j] - 1, perm[j] - 1);
        EXPECT_NEAR(squares, want, 1e-10 * want);
    }
    std::vector<double> x(n);
    std::iota(x.begin(), x.end(), -5.0);
    const auto back = run("m_f", run("mni", x));
    for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(back[i], x[i], 1e-10 * (1 + std::abs(x[i])));
    EXPECT_EQ(run("m_f", x, false, false), run("m_f", x));  // the switches do not count for m_f
    // inv(A) = P' inv(L)' inv(L) P.
    const auto twice = run("mti", run("mni", x));
    const auto solved = run("solve", x);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(twice[i], solved[i], 1e-10 * (1 + std::abs(solved[i])));
}

TEST_P(Engines, BlockProductEqualsTheVectorProductOfEachRow) {
    if (!definite()) GTEST_SKIP() << "products are compared on definite matrices";
    const std::int32_t m = 3;
    dense::matrix<double> in(m, n), out(m, n);
    for (std::int32_t r = 0; r < m; ++r)
        for (std::int32_t j = 0; j < n; ++j) in(r, j) = std::sin(1.0 + r + 0.37 * j);
    MORVEL90R4("xni", A, {.nrhs = m, .MRS8 = in, .MSOL8 = out});
    for (std::int32_t r = 0; r < m; ++r) {
        std::vector<double> row(n);
        for (std::int32_t j = 0; j < n; ++j) row[j] = in(r, j);
        const auto y = run("mni", row);
        for (std::int32_t j = 0; j < n; ++j) EXPECT_NEAR(out(r, j), y[j], 1e-12 * (1 + std::abs(y[j])));
    }
}

TEST_P(Engines, SavesRoundTripInMemoryAndInFiles) {
    std::vector<double> b(n, 1.0);
    const auto x = run("solve", b);
    sparse_ija other = upper_rows(testing::random_spd(n, 105));
    for (const char* save : {"sme", "sfi"}) {
        MORVEL90R4(save, A);
        MORVEL90R4("reset", A);
        MORVEL90R4("factorization", other);
        MORVEL90R4(save[1] == 'm' ? "lme" : "lfi", A);
        const auto again = run("solve", b);
        for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(again[i], x[i], 1e-14 * (1 + std::abs(x[i])));
    }
    EXPECT_FALSE(std::filesystem::exists("morvel90.fac"));
}

// A factor file is used only for the matrix it was saved for: another
// pattern of the same order, or the same pattern with other values, is
// refused before anything is loaded, and the file is kept.
TEST_P(Engines, FactorFileOfAnotherMatrixIsRefused) {
    MORVEL90R4("sfi", A);
    sparse_ija other = upper_rows(testing::random_spd(n, 108));
    sparse_ija scaled = A;
    for (double& v : scaled.a) v *= 2.0;
    const std::string refused = " MORVEL90: factor file was saved for another matrix\n";
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lfi", other); }), refused);
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lfi", scaled); }), refused);
    ASSERT_TRUE(std::filesystem::exists("morvel90.fac"));
    std::vector<double> b(n, 1.0);
    const auto x = run("solve", b);
    MORVEL90R4("lfi", A);
    EXPECT_FALSE(std::filesystem::exists("morvel90.fac"));
    EXPECT_EQ(run("solve", b), x);
}

TEST_P(Engines, ForeignFactorFileIsRefused) {
    std::vector<char> junk(64, '\x07');
    tallix::testing::write_text_file("morvel90.fac", std::string(junk.begin(), junk.end()));
    const std::string out = expect_stop([&] { MORVEL90R4("lfi", A); });
    EXPECT_NE(out, "");
    EXPECT_TRUE(std::filesystem::exists("morvel90.fac"));
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<engine, kind>>& info) {
    static const char* const kinds[] = {"definite", "dependent", "changed_pattern"};
    const char* e = std::get<0>(info.param) == engine::compact ? "compact_" : "supernodal_";
    return e + std::string(kinds[static_cast<int>(std::get<1>(info.param))]);
}

INSTANTIATE_TEST_SUITE_P(Cases, Engines,
                         ::testing::Combine(::testing::Values(engine::compact, engine::supernodal),
                                            ::testing::Values(kind::definite, kind::dependent,
                                                              kind::changed_pattern)),
                         case_name);

// A matrix that cannot be factorised as given stops the run on either
// engine after the line that names its row, with the engine's own message
// for a malformed input.
TEST(MalformedMatrices, StopWithTheLineOfTheirRowOnEitherEngine) {
    const sparse_ija good = testing::from_rows({{4, 1, 1}, {1, 4, 1}, {1, 1, 4}});  // rows (1,2,3), (2,3), (3)
    const auto with = [&](auto&& change) {
        sparse_ija A = good;
        change(A);
        return A;
    };
    const struct {
        const char* name;
        sparse_ija A;
        std::string line;
    } cases[] = {
        {"decreasing row starts", with([](sparse_ija& A) { A.ia = {1, 4, 3, 7}; }),
         "INPUT ERROR: row 2: ia(3) = 3 outside 4..7"},
        {"a column twice", with([](sparse_ija& A) { A.ja[4] = 2; }), "INPUT ERROR: row 2: column 2 stored twice"},
        {"NaN", with([](sparse_ija& A) { A.a[1] = std::nan(""); }),
         "INPUT ERROR: row 1: the value in column 2 is not finite"},
        {"infinity", with([](sparse_ija& A) { A.a[5] = -HUGE_VAL; }),
         "INPUT ERROR: row 3: the value in column 3 is not finite"},
    };
    scoped_work_dir dir;
    for (const bool kivra : {false, true}) {
        for (const auto& c : cases) {
            reset_morvel90_state();
            set_use_kivra(kivra);
            sparse_ija A = c.A;
            const std::string out = expect_stop([&] { MORVEL90R4("factorization", A); });
            const std::string expected =
                kivra ? c.line + "\n" + free_line_of("MORVEL90 (KIVRA): An error occurred.") + "\n" +
                            free_line_of(kivrapak::kivra_info_message(91)) + "\n"
                      : free_line_of(c.line) + "\n" +
                            free_line_of("MORVEL90 (morvel): INPUT ERROR: illegal format of input matrix (ia, ja, a).") +
                            "\n";
            EXPECT_EQ(out, expected) << c.name << (kivra ? " supernodal" : " compact");
        }
    }
    // A negative order on the compact engine, refused before anything is
    // sized from it.
    reset_morvel90_state();
    sparse_ija negative;
    negative.n = -1;
    negative.ia = {1};
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("factorization", negative); }),
              free_line_of("INPUT ERROR: the order -1 is negative") + "\n" +
                  free_line_of("MORVEL90 (morvel): INPUT ERROR: illegal format of input matrix (ia, ja, a).") + "\n");
    reset_morvel90_state();
}

// The 8-byte interface gives what the 4-byte one gives.
TEST(WideInterface, AgreesWithTheFourByteInterface) {
    reset_morvel90_state();
    set_use_kivra(true);
    const auto dense = testing::random_spd(30, 106);
    sparse_ija A = upper_rows(dense);
    sparse_ija8 W = testing::wide(A);
    const std::vector<double> b(30, 1.0);
    std::vector<double> x4(30), x8(30);
    double l4 = 0, l8 = 0;
    MORVEL90R4("solve", A, {.RS8 = b, .SOL8 = x4});
    MORVEL90R4("ldet", A, {.DET = &l4});
    MORVEL90R4("reset", A);
    MORVEL90R4_IA8("solve", W, {.RS8 = b, .SOL8 = x8});
    MORVEL90R4_IA8("ldet", W, {.DET = &l8});
    EXPECT_EQ(x4, x8);
    EXPECT_EQ(l4, l8);
    MORVEL90R4("inverse", A);
    MORVEL90R4_IA8("inverse", W);
    EXPECT_EQ(A.a, W.a);
    reset_morvel90_state();
}

// The 4-byte and the 8-byte interface share the supernodal solver's one
// state, each with its own tracker. Interleaved on two matrices of the same
// order, each answers for its own matrix: neither solves, nor takes a
// determinant or an inverse, with the factor the other left in the solver.
TEST(WideInterface, InterleavedOnTwoMatricesOfOneOrderEachAnswersForItsOwn) {
    reset_morvel90_state();
    set_use_kivra(true);
    const std::int32_t n = 30;
    const auto dense_a = testing::random_spd(n, 109), dense_b = testing::random_spd(n, 110, 0.3);
    std::vector<std::int32_t> identity(n);
    std::iota(identity.begin(), identity.end(), 1);
    const auto ref_a = testing::reference_of(dense_a, identity), ref_b = testing::reference_of(dense_b, identity);
    sparse_ija A = upper_rows(dense_a);
    sparse_ija8 B = testing::wide(upper_rows(dense_b));
    const std::vector<double> b(n, 1.0);
    const auto expect_solution = [&](const std::vector<double>& x, const testing::dense_reference& ref,
                                     const char* what) {
        for (std::int32_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (std::int32_t j = 0; j < n; ++j) s += ref.inverse(i, j) * b[j];
            EXPECT_NEAR(x[i], s, 1e-10 * (1 + std::abs(s))) << what << ' ' << i;
        }
    };
    std::vector<double> x(n);
    double ldet = 0.0;
    MORVEL90R4("fac", A);
    MORVEL90R4_IA8("fac", B);
    MORVEL90R4("sol", A, {.RS8 = b, .SOL8 = x});
    expect_solution(x, ref_a, "4-byte after the 8-byte factorisation");
    MORVEL90R4_IA8("sol", B, {.RS8 = b, .SOL8 = x});
    expect_solution(x, ref_b, "8-byte after the 4-byte solve");
    MORVEL90R4("lde", A, {.DET = &ldet});
    EXPECT_NEAR(ldet, ref_a.log_det, 1e-10 * std::abs(ref_a.log_det));
    MORVEL90R4_IA8("lde", B, {.DET = &ldet});
    EXPECT_NEAR(ldet, ref_b.log_det, 1e-10 * std::abs(ref_b.log_det));
    MORVEL90R4_IA8("inv", B);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int64_t e = B.ia[i - 1]; e < B.ia[i]; ++e)
            EXPECT_NEAR(B.a[e - 1], ref_b.inverse(i - 1, B.ja[e - 1] - 1), 1e-10);
    MORVEL90R4("sol", A, {.RS8 = b, .SOL8 = x});
    expect_solution(x, ref_a, "4-byte after the 8-byte inverse");
    reset_morvel90_state();
}

// "mni" on a finished factor from every thread of a parallel loop, run
// several times, gives the serial results.
TEST(ConcurrentProducts, ManyThreadsGiveTheSerialResult) {
    reset_morvel90_state();
    set_use_kivra(true);
    sparse_ija A = upper_rows(testing::random_spd(200, 107));
    sparse_ija F;
    MORVEL90R4("factorization", A);
    MORVEL90R4("export", A, {.factija = &F});
    const std::int32_t n = A.n;
    auto column = [&](std::int32_t j) {
        std::vector<double> e(n, 0.0), y(n);
        e[j] = 1.0;
        MORVEL90R4("mninverse", A, {.RS8 = e, .SOL8 = y, .PREPERM = false, .POSTPERM = false});
        return y;
    };
    std::vector<std::vector<double>> serial(n);
    for (std::int32_t j = 0; j < n; ++j) serial[j] = column(j);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<double>> parallel(n);
#pragma omp parallel for num_threads(4) schedule(dynamic, 1)
        for (std::int32_t j = 0; j < n; ++j) parallel[j] = column(j);
        EXPECT_EQ(parallel, serial);
    }
    reset_morvel90_state();
}

}  // namespace
}  // namespace tallix::sparseop
