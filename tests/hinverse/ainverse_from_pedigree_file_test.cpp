// The A-inverse from a pedigree file: the animal model against the inverse
// of A from the tabular method, every effect type's contributions worked by
// hand, groups with a Sigma-inverse, the statuses with the A-inverse left as
// it was, and the matrix printer it uses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "a22_columns_fixtures.h"
#include "hinverse/ainverse_from_pedigree_file.h"
#include "hinverse/hinv_matrix_printer.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::hinverse {
namespace {

using testing::capture_stdout;
using testing::scoped_work_dir;

class AinverseFromFile : public ::testing::Test {
protected:
    scoped_work_dir dir_;
};

void write_file(const std::string& text) { std::ofstream("ped.txt") << text; }

// The symmetric matrix of the upper rows, codes 1..n at 0..n-1, checking
// that every row starts with its diagonal and its columns ascend.
dense::matrix<double> full_of(const sparsem::sparse_ija& A) {
    dense::matrix<double> M(A.n, A.n, 0.0);
    for (std::int32_t i = 1; i <= A.n; ++i) {
        EXPECT_LT(A.ia[i - 1], A.ia[i]) << "row " << i << " holds no diagonal";
        EXPECT_EQ(A.ja[A.ia[i - 1] - 1], i) << "row " << i;
        for (std::int32_t k = A.ia[i - 1]; k < A.ia[i]; ++k) {
            const std::int32_t j = A.ja[k - 1];
            if (k > A.ia[i - 1]) {
                EXPECT_GT(j, A.ja[k - 2]) << "row " << i;
            }
            M(i - 1, j - 1) = M(j - 1, i - 1) = A.a[k - 1];
        }
    }
    return M;
}

sparsem::sparse_ija run(std::int32_t type, std::int32_t& status, std::string* out = nullptr,
                        std::optional<dense::matrix_ref<const double>> sigma = std::nullopt,
                        const metafounders::metafounders_info* mf = nullptr) {
    sparsem::sparse_ija A;
    const std::string printed =
        capture_stdout([&] { ainverse_from_pedigree_file("ped.txt", type, A, status, mf, sigma, out ? 1 : 0); });
    if (out) *out = printed;
    return A;
}

// The rules count the known parents only, which is exact while no parent is
// inbred: the entries 8 (from half sibs) and 9 (selfed) are parents of none.
TEST_F(AinverseFromFile, AnimalModelIsTheInverseOfA) {
    const std::vector<pedigreesub::parents> ped = pedigreesub::fixtures::make_pedigree(
        {{0, 0}, {0, 0}, {1, 2}, {1, 0}, {0, 0}, {3, 5}, {4, 5}, {6, 7}, {2, 2}, {0, 7}});
    const dense::matrix<double> A = pedigreesub::fixtures::oracle_relationships(ped);
    std::string text;
    // Lines in another order than the codes: every line adds on its own.
    for (std::int32_t i = 10; i >= 1; --i)
        text += std::to_string(i) + " " + std::to_string(ped[i].sire) + " " + std::to_string(ped[i].dam) + "\n";
    write_file(text);
    std::int32_t status = -1;
    std::string out;
    const dense::matrix<double> Ainv = full_of(run(3, status, &out));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(Ainv.rows(), 10);
    for (std::int32_t i = 1; i <= 10; ++i)
        for (std::int32_t j = 1; j <= 10; ++j) {
            double s = 0.0;
            for (std::int32_t k = 1; k <= 10; ++k) s += Ainv(i - 1, k - 1) * A(k, j);
            // 4/3 is taken in single precision.
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-7) << i << "," << j;
        }
    for (const char* line : {" pre-reading the pedigree file\n", " number of pedigree lines:   10\n",
                             " allocated hash table: 50\n", " allocated hash size:  .00 GB\n",
                             "number of pedigree entries: 10\n", "maximum pedigree code:      10\n",
                             "possible number of UPGs:    0\n", "converting hash to ija\n", "sorting indix\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

// One line a case: its contributions at (row, column) of the upper triangle,
// worked from the effect type's weights and coefficient.
struct contribution_case {
    const char* name;
    std::int32_t type;
    const char* text;
    std::vector<std::tuple<std::int32_t, std::int32_t, double>> expected;  // the others are 0
};

class Contributions : public AinverseFromFile, public ::testing::WithParamInterface<contribution_case> {};

TEST_P(Contributions, OfOneLine) {
    write_file(GetParam().text);
    std::int32_t status = -1;
    const dense::matrix<double> A = full_of(run(GetParam().type, status));
    ASSERT_EQ(status, 0);
    dense::matrix<double> expected(A.rows(), A.cols(), 0.0);
    for (const auto& [i, j, v] : GetParam().expected) expected(i - 1, j - 1) = expected(j - 1, i - 1) = v;
    for (std::int64_t i = 0; i < A.rows(); ++i)
        for (std::int64_t j = 0; j < A.cols(); ++j) EXPECT_DOUBLE_EQ(A(i, j), expected(i, j)) << i + 1 << "," << j + 1;
}

constexpr double r16_11 = 1.454545497894287;  // 16/11 in single precision

INSTANTIATE_TEST_SUITE_P(
    EffectTypes, Contributions,
    ::testing::Values(
        contribution_case{"founder", 3, "1 0 0\n", {{1, 1, 1.0}}},
        contribution_case{"both_parents", 3, "3 1 2\n",
                          {{3, 3, 2.0}, {1, 1, 0.5}, {2, 2, 0.5}, {1, 2, 0.5}, {1, 3, -1.0}, {2, 3, -1.0}}},
        contribution_case{"one_parent", 3, "2 1 0\n", {{2, 2, 1.3333333730697632}, {1, 1, 1.3333333730697632 / 4},
                                                      {1, 2, -1.3333333730697632 / 2}}},
        contribution_case{"sire_and_maternal_grandsire", 6, "3 1 2\n",
                          {{3, 3, r16_11},
                           {1, 1, r16_11 / 4},
                           {2, 2, r16_11 / 16},
                           {1, 2, r16_11 / 8},
                           {1, 3, -r16_11 / 2},
                           {2, 3, -r16_11 / 4}}},
        contribution_case{"group_code_4_adds_zeros", 4, "3 1 2 4\n", {}},
        contribution_case{"group_code_1", 4, "1 2 3 1\n",
                          {{1, 1, 2.0}, {2, 2, 0.5}, {3, 3, 0.5}, {2, 3, 0.5}, {1, 2, -1.0}, {1, 3, -1.0}}},
        contribution_case{"per_mille_in_single_precision", 5, "1 0 0 2667\n", {{1, 1, 2.6670000553131104}}},
        contribution_case{"bees_without_coefficient", 12, "2 0 1 0\n",
                          {{2, 2, 1.3333333333333333}, {1, 1, 1.3333333333333333 / 4}, {1, 2, -1.3333333333333333 / 2}}},
        contribution_case{"bees", 11, "3 1 2\n",
                          {{3, 3, 1.6251944402281842},
                           {1, 1, 1.6251944402281842 * 0.367000013589859 * 0.367000013589859},
                           {2, 2, 1.6251944402281842 / 4},
                           {1, 2, 1.6251944402281842 * 0.367000013589859 / 2},
                           {1, 3, -1.6251944402281842 * 0.367000013589859},
                           {2, 3, -1.6251944402281842 / 2}}},
        contribution_case{"sire_equals_dam", 3, "2 1 1\n", {{2, 2, 2.0}, {1, 1, 2.0}, {1, 2, -2.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AinverseFromFile, BeesPrintTheirCoefficientsAlways) {
    write_file("1 0 0\n");
    std::int32_t status = -1;
    sparsem::sparse_ija A;
    const std::string out = capture_stdout([&] { ainverse_from_pedigree_file("ped.txt", 11, A, status, nullptr, std::nullopt, 0); });
    EXPECT_EQ(out,
              " P:   0.36700001358985901     \n"
              " W:    1.0000000000000000      -0.36700001358985901      -0.50000000000000000     \n"
              " Dinv:    1.6251944402281842        1.1556538764994289        1.3333333333333333        "
              "1.0000000000000000     \n");
}

TEST_F(AinverseFromFile, GroupsWithSigmaInverse) {
    // Animals 1..4; groups 5..7 as parents.
    write_file("1 5 6 2\n2 6 7 2\n3 1 2 1\n4 3 5 1\n");
    const dense::matrix<double> sigma = dense::matrix<double>::from_rows({{2, 1, 0}, {1, 3, 0.5}, {0, 0.5, 4}});
    std::int32_t status = -1;
    std::string out;
    const dense::matrix<double> with = full_of(run(4, status, &out, sigma.ref()));
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find("possible number of UPGs:    3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("adding sigmainv to A-inverse\nSigma inv:\n   2.000       1.000       0.000    \n"),
              std::string::npos)
        << out;
    const dense::matrix<double> without = full_of(run(4, status));
    for (std::int32_t i = 0; i < 7; ++i)
        for (std::int32_t j = 0; j < 7; ++j)
            EXPECT_DOUBLE_EQ(with(i, j) - without(i, j), i >= 4 && j >= 4 ? sigma(i - 4, j - 4) : 0.0) << i << "," << j;
    const dense::matrix<double> wrong(2, 2, 1.0);
    sparsem::sparse_ija kept;
    kept.n = 99;
    capture_stdout([&] { ainverse_from_pedigree_file("ped.txt", 4, kept, status, nullptr, wrong.ref(), 0); });
    EXPECT_EQ(status, 4);
    EXPECT_EQ(kept.n, 99);
}

TEST_F(AinverseFromFile, Metafounders) {
    // Animals 1..3, metafounders 4 and 5.
    write_file("1 4 5\n2 4 0\n3 1 2\n");
    metafounders::metafounders_info mf;
    mf.nmf = 2;
    mf.nreal = 3;
    mf.gammainv = dense::matrix<double>::from_rows({{3, -1}, {-1, 2}});
    mf.D = {0.0, 0.4, 0.5, 0.25};
    std::int32_t status = -1;
    const dense::matrix<double> A = full_of(run(14, status, nullptr, std::nullopt, &mf));
    ASSERT_EQ(status, 0);
    // Line 2 has a missing parent: its terms are there with the value 0.
    const double q1 = 1 / 0.4, q3 = 1 / 0.25;
    EXPECT_DOUBLE_EQ(A(0, 0), q1 + q3 / 4);
    EXPECT_DOUBLE_EQ(A(3, 3), 3 + q1 / 4);
    EXPECT_DOUBLE_EQ(A(3, 4), -1 + q1 / 4);
    EXPECT_DOUBLE_EQ(A(1, 1), q3 / 4);
    EXPECT_DOUBLE_EQ(A(0, 2), -q3 / 2);
    mf.nreal = 2;  // entry 3 is no real animal
    run(14, status, nullptr, std::nullopt, &mf);
    EXPECT_EQ(status, 6);
    run(14, status);
    EXPECT_EQ(status, 5);
}

// Damaged lines, and the other refusals: the status, the message, and the
// A-inverse as it was.
TEST_F(AinverseFromFile, Refusals) {
    struct refusal {
        const char* name;
        std::int32_t type;
        const char* text;
        std::int32_t status;
        const char* message;
    };
    for (const refusal& r : std::vector<refusal>{
             {"negative code", 3, "1 0 0\n2 -1 0\n", 2, "ERROR: invalid pedigree line 2 -1 0\n"},
             {"line without its coefficient", 4, "1 0 0 4\n2 1 0\n3 1 2 1\n", 2, "ERROR: invalid pedigree line 2 1 0\n"},
             {"group code 5", 4, "1 0 0 5\n", 2, "ERROR: invalid pedigree line 1 0 0 5\n"},
             {"word in a later column", 4, "1 0 0 x\n", 2, "ERROR: invalid pedigree line 1 0 0 x\n"},
             {"two codes", 3, "1 0\n", 2, ""},
             {"empty line", 3, "1 0 0\n\n", 2, ""},
             {"unknown effect type", 7, "1 0 0\n", 3, "ERROR: Unknown effect type\n"},
         }) {
        write_file(r.text);
        sparsem::sparse_ija A;
        A.n = 99;
        std::int32_t status = -1;
        const std::string out =
            capture_stdout([&] { ainverse_from_pedigree_file("ped.txt", r.type, A, status, nullptr, std::nullopt, 1); });
        EXPECT_EQ(status, r.status) << r.name;
        EXPECT_EQ(A.n, 99) << r.name;
        if (*r.message) {
            EXPECT_NE(out.find(r.message), std::string::npos) << r.name << "\n" << out;
        }
    }
    sparsem::sparse_ija A;
    std::int32_t status = -1;
    EXPECT_EQ(capture_stdout([&] { ainverse_from_pedigree_file("none.txt", 3, A, status); }), "ERROR: file not found\n");
    EXPECT_EQ(status, 1);
}

// The order can reach the lines plus the distinct codes named above them:
// groups numbered on after the entries are held, a code past them stops
// before the matrix of its order is allocated, the file closed and the
// A-inverse as it was.
TEST_F(AinverseFromFile, CodesBeyondWhatTheFileHolds) {
    write_file("1 0 0\n2 1 5\n3 4 5\n");  // entries 1..3, groups 4 and 5
    std::int32_t status = -1;
    EXPECT_EQ(run(3, status).n, 5);
    EXPECT_EQ(status, 0);

    struct refusal {
        const char* text;
        const char* message;
    };
    for (const refusal& r : std::vector<refusal>{
             {"20000000 0 0\n", "ERROR: pedigree code 20000000 is beyond what the file can hold: 1 lines and 1 codes "
                                "above them\n"},
             {"1555555555 0 0\n", "ERROR: pedigree code 1555555555 is beyond what the file can hold: 1 lines and 1 "
                                  "codes above them\n"},
             {"1 0 0\n2 1 6\n3 4 6\n", "ERROR: pedigree code 6 is beyond what the file can hold: 3 lines and 2 codes "
                                       "above them\n"},
         }) {
        write_file(r.text);
        sparsem::sparse_ija A;
        A.n = 99;
        EXPECT_EQ(testing::expect_stop(
                      [&] { ainverse_from_pedigree_file("ped.txt", 3, A, status, nullptr, std::nullopt, 0); }),
                  r.message);
        EXPECT_EQ(A.n, 99) << r.text;
        EXPECT_FALSE(inquire_file("ped.txt").opened) << r.text;
    }
}

TEST_F(AinverseFromFile, FileAlreadyOpenStaysOpen) {
    write_file("2 0 0\n");
    const int unit = open_new_unit({"ped.txt", file_form::formatted, file_access::sequential, file_status::old});
    std::int32_t status = -1;
    const dense::matrix<double> A = full_of(run(3, status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(unit_opened(unit));
    EXPECT_EQ(A(0, 0), 0.0) << "a code without a line keeps its diagonal";
    EXPECT_EQ(A(1, 1), 1.0);
    close_unit(unit);
}

// Lines in the printer's formats: four significant digits by default (exponent
// form for a large value), asterisks where F10.3 is too narrow.
TEST(HinvMatrixPrinter, FormatsAndTitles) {
    const dense::matrix<double> M = dense::matrix<double>::from_rows({{1.5, -2}, {1e6, 0.125}});
    EXPECT_EQ(capture_stdout([&] { hinv_print_matrix(2, M.ref()); }),
              "   1.500      -2.000    \n  0.1000E+07  0.1250    \n");
    EXPECT_EQ(capture_stdout([&] { hinv_print_matrix(2, M.ref(), "M:", "F10.3"); }),
              "M:\n     1.500    -2.000\n**********     0.125\n");
    EXPECT_EQ(capture_stdout([&] { hinv_print_matrix_title(0, 2, M.ref(), "empty  "); }), "empty\n");
    EXPECT_EQ(capture_stdout([&] { hinv_print_matrix_fmt(1, 2, M.ref(), "ES14.6E3,1X"); }),
              " 1.500000E+000 -2.000000E+000\n");
}

}  // namespace
}  // namespace tallix::hinverse
