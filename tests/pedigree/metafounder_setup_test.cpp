// The set-up of metafounders and unknown parent groups: the record, the
// Gamma and Sigma readers, k, the Mendelian-sampling variances, the files
// and every status.
#include <gtest/gtest.h>

#include <cmath>

#include "dense/eigen_repair.h"
#include "dense/ginv.h"
#include "metafounder_files.h"
#include "pedigree/metafounders.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::metafounders {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::write_text_file;

// Each test resets the set-up state before and after it runs, because the set-up keeps state
// between calls. ReadFlagPersistsAndRefusesAnUnreadGamma shows the read flag persisting across
// calls, so without the reset one test's flag would reach the next. The dir member is held for the
// whole test, so the files each test writes stay valid as long as the test runs.
class MetafounderSetup : public ::testing::Test {
protected:
    void SetUp() override { reset_setup_state(); }
    void TearDown() override { reset_setup_state(); }
    testing::scoped_work_dir dir;
};

// Animals 1..3 over metafounders 1 and 2 (codes 4 and 5): 1 is a child of
// both, 2 a child of metafounder 1 with itself, 3 has sire 1 and no dam.
constexpr const char* small_pedigree = "1 4 5\n2 4 4\n3 1 0\n";
// The upper triangle of Gamma = [[0.5, 0.1], [0.1, 0.3]] in list form. Its determinant 0.5*0.3 -
// 0.1*0.1 = 0.14 is the divisor in the inverse checks below. Its eigenvalues 0.4 ± sqrt(0.01 +
// 0.01) give the 0.25858 and 0.54142 that the listing prints.
constexpr const char* small_gamma = "1 1 0.5\n1 2 0.1\n2 2 0.3\n";

TEST_F(MetafounderSetup, SmallPedigreeByHand) {
    write_text_file("ped", small_pedigree);
    write_text_file("gamma", small_gamma);
    metafounders_info info;
    std::int32_t status = -9;
    // Status starts at -9, so the assertion shows that setup_metafounders wrote it. Animal 3's dam
    // 0 is the one unknown parent counted in the warning.
    const std::string out = capture_stdout([&] { setup_metafounders("ped", "gamma", info, status); });
    ASSERT_EQ(status, setup_done);
    EXPECT_EQ(info.nmf, 2);
    EXPECT_EQ(info.nreal, 3);
    EXPECT_TRUE(info.mf);
    // Parents both metafounders: F = Gamma(1,2)/2; a metafounder mated with
    // itself: Gamma(1,1)/2; an unknown dam: 0. Metafounders Gamma(j,j) - 1.
    const std::vector<double> F = {0.0, 0.05, 0.25, 0.0, -0.5, -0.7};
    // F has 1 + nreal + nmf = 6 entries: slot 0 for an unknown parent, then animals 1..3, then
    // metafounders 1 and 2 at codes 4 and 5. For example, 0.5 - 1 = -0.5 and 0.3 - 1 = -0.7.
    ASSERT_EQ(info.F.size(), F.size());
    for (std::size_t i = 0; i < F.size(); ++i) EXPECT_NEAR(info.F[i], F[i], 1e-15) << i;
    // D = 0.5 - (F(sire) + F(dam)) / 4, the unknown dam reading F(0) = 0.
    const std::vector<double> D = {0.0, 0.8, 0.75, 0.5 - 0.25 * 0.05};
    // D has one entry per real animal plus slot 0, which is not compared. Animal 1 gives 0.5 -
    // (-0.5 - 0.7)/4 = 0.8, and animal 2 gives 0.5 - (-0.5 - 0.5)/4 = 0.75.
    ASSERT_EQ(info.D.size(), D.size());
    for (std::size_t i = 1; i < D.size(); ++i) EXPECT_NEAR(info.D[i], D[i], 1e-15) << i;
    // k = 1 + (0.8 / 2) / 2 - 1.0 / 4.
    EXPECT_NEAR(info.scale_k, 0.95, 1e-15);
    // For a 2 x 2 [[a, b], [b, c]] the inverse is [[c, -b], [-b, a]] / det, so element (0,0) is
    // 0.3/0.14 ≈ 2.143 and element (0,1) is -0.1/0.14 ≈ -0.714.
    EXPECT_NEAR(info.gammainv(0, 0), 0.3 / 0.14, 1e-12);
    EXPECT_NEAR(info.gammainv(0, 1), -0.1 / 0.14, 1e-12);
    EXPECT_EQ(out,
              "WARNING: 1 animals have an unknown parent while metafounders are used\n"
              " * info in read_gamma: success                   \n"
              "    status info from reading gamma           0\n"
              " * Gamma =\n"
              "     0.5000      0.1000    \n"
              "     0.1000      0.3000    \n"
              "  eigenvalues  0.25858      0.54142    \n"
              " * Scale_k =  0.9500    \n");
}

TEST_F(MetafounderSetup, VerboseListingAndInbreedingFile) {
    write_text_file("ped", small_pedigree);
    write_text_file("gamma", small_gamma);
    metafounders_info info;
    std::int32_t status = -9;
    // The output file name is given with trailing blanks; the file is read back as
    // "inbreeding.txt", so the set-up drops them before opening.
    const std::string out =
        capture_stdout([&] { setup_metafounders("ped", "gamma", info, status, {.verbosity = 2}, "inbreeding.txt  "); });
    ASSERT_EQ(status, setup_done);
    // The file has one line per ID 1..5: the ID, F, and a last column that is 1 only for the
    // metafounder codes 4 and 5. Each line ends in CR LF.
    EXPECT_EQ(testing::read_text_file("inbreeding.txt"),
              "1   0.50000000E-01 0\r\n"
              "2   0.25000000     0\r\n"
              "3    0.0000000     0\r\n"
              "4  -0.50000000     1\r\n"
              "5  -0.70000000     1\r\n");
    // Verbosity 2 adds the counts, the pedigree echo, Gamma's inverse, the F listing, the save
    // message and D. D for animal 3 is 0.5 - 0.05/4 = 0.4875.
    EXPECT_EQ(out,
              " * the number of real animals          3\n"
              " * the number of IDs                   5\n"
              " * the number of metafounders          2\n"
              "   1   4   5\n"
              "   2   4   4\n"
              "   3   1   0\n"
              "WARNING: 1 animals have an unknown parent while metafounders are used\n"
              " * info in read_gamma: success                   \n"
              "    status info from reading gamma           0\n"
              " * Gamma =\n"
              "     0.5000      0.1000    \n"
              "     0.1000      0.3000    \n"
              "  eigenvalues  0.25858      0.54142    \n"
              " * Gamma inverse =\n"
              "      2.143     -0.7143    \n"
              "    -0.7143       3.571    \n"
              " * computing inbreeding coefficients\n"
              " * inbreeding coefficients =\n"
              "     0.50000000E-01\n"
              "     0.25000000    \n"
              "      0.0000000    \n"
              "    -0.50000000    \n"
              "    -0.70000000    \n"
              " * saving inbreeding coefficients to \"inbreeding.txt\"\n"
              " * Scale_k =  0.9500    \n"
              " * D =\n"
              "     0.80000000    \n"
              "     0.75000000    \n"
              "     0.48750000    \n");
}

TEST_F(MetafounderSetup, OneMetafounderScaleFactorAndMatrixForm) {
    // k = 1 + g/2 - g = 1 - g/2 for one metafounder.
    write_text_file("ped", "1 2 2\n");
    write_text_file("gamma", "0.4\n");
    metafounders_info info;
    std::int32_t status = -9;
    capture_stdout([&] { setup_metafounders("ped", "gamma", info, status, {.format = "matrix"}); });
    ASSERT_EQ(status, setup_done);
    EXPECT_NEAR(info.scale_k, 0.8, 1e-15);
    EXPECT_NEAR(info.F[1], 0.2, 1e-15);
    EXPECT_NEAR(info.F[2], -0.6, 1e-15);

    // compute_k false keeps the k the record holds.
    info.scale_k = 7.0;
    capture_stdout([&] { setup_metafounders("ped", "gamma", info, status, {.format = "matrix", .compute_k = false}); });
    EXPECT_EQ(status, setup_done);
    EXPECT_FALSE(info.compute_k);
    EXPECT_EQ(info.scale_k, 7.0);
}

TEST_F(MetafounderSetup, KAndMendelianVariancesFromTheirRoutines) {
    const auto G = dense::matrix<double>::from_rows({{0.6, 0.2, 0.0}, {0.2, 0.4, -0.1}, {0.0, -0.1, 0.5}});
    // 1 + (1.5 / 3) / 2 - 1.7 / 9
    EXPECT_NEAR(scale_k_from_gamma(G), 1.25 - 1.7 / 9.0, 1e-15);
    EXPECT_NEAR(scale_k_from_gamma(dense::matrix<double>::from_rows({{0.3}})), 0.85, 1e-15);

    // Animal 1: both parents unknown; 2: sire 1, dam group 1 (code 3); 3: sire = dam = 2.
    const auto ped = pedigreesub::fixtures::make_pedigree({{0, 0}, {1, 3}, {2, 2}});
    const std::vector<double> F = {0.0, 0.1, 0.2, -0.4};
    std::vector<double> D(4, -1.0);
    // Each D reads F at the parent's code as an index, with code 0 reading F[0] = 0. Animal 2's
    // dam code 3 reads F[3] = -0.4, giving 0.575, and animal 3 gives 0.5 - 0.25*(0.2 + 0.2) = 0.4.
    // Slot 0 keeps its -1, so it is never written.
    mendelian_variances(ped, 3, F, D);
    EXPECT_EQ(D[0], -1.0);
    EXPECT_DOUBLE_EQ(D[1], 0.5);
    EXPECT_DOUBLE_EQ(D[2], 0.5 - 0.25 * (0.1 - 0.4));
    EXPECT_DOUBLE_EQ(D[3], 0.5 - 0.25 * 0.4);
}

// One read_gamma scenario. The format string is passed as is, and code is the expected return
// value. An empty expected means that the matrix is not compared, and printed is the whole
// expected output.
struct gamma_case {
    const char* name;
    const char* format;
    const char* text;
    std::int32_t code;
    std::vector<double> expected;  // 2 x 2 by rows
    const char* printed;
};

class ReadGamma : public ::testing::TestWithParam<gamma_case> {
protected:
    testing::scoped_work_dir dir;
};

// read_gamma reads from an already-open unit, so the test opens the file on unit 31 itself and
// closes it afterwards. G is filled with 9.0 first; the expected zeros where no element was given
// show that read_gamma clears the matrix before reading.
TEST_P(ReadGamma, CodeMatrixAndMessage) {
    const gamma_case& c = GetParam();
    write_text_file("gamma", c.text);
    open_spec spec;
    spec.file = "gamma";
    spec.status = file_status::old;
    ASSERT_EQ(open_unit(31, spec), 0);
    dense::matrix<double> G(2, 2, 9.0);
    std::int32_t code = -9;
    const std::string out = capture_stdout([&] { read_gamma(31, c.format, G, code); });
    close_unit(31);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, c.printed);
    if (!c.expected.empty()) {
        EXPECT_EQ(G,
                  dense::matrix<double>::from_rows({{c.expected[0], c.expected[1]}, {c.expected[2], c.expected[3]}}));
    }
}

// The success message as printed, padded to a fixed width.
constexpr const char* info_success = " * info in read_gamma: success                   \n";

// Codes seen here: 0 for success, 1 for a subscript of 0 or above the size (nothing is printed and
// the matrix is not checked), 2 for an abnormal value that is still stored, 3 for one pair given
// two different values (the later value is kept), and 4 for an incomplete matrix. A later nonzero
// code replaces an earlier one, so 2 then 3 gives 3. A first value of 0 does not conflict with a
// later one. An unreadable line ends the list with success. The matrix form fills rows in reading
// order across lines without symmetrising. Only the first six letters of the format are compared,
// so "matri" is read as a list.
INSTANTIATE_TEST_SUITE_P(
    MetafounderSetup, ReadGamma,
    ::testing::Values(
        gamma_case{"ListSymmetrised", "list", "1 1 0.5\n2 1 0.1\n", 0, {0.5, 0.1, 0.1, 0}, info_success},
        gamma_case{
            "SamePairTwiceSameValue", "list", "1 2 0.1\n2 1 0.1\n2 2 0.3\n", 0, {0, 0.1, 0.1, 0.3}, info_success},
        gamma_case{"EarlierZeroIsNoConflict", "list", "1 2 0\n1 2 0.2\n", 0, {0, 0.2, 0.2, 0}, info_success},
        gamma_case{"SamePairTwoValuesLaterKept",
                   "list",
                   "1 2 0.1\n1 2 0.2\n",
                   3,
                   {0, 0.2, 0.2, 0},
                   " * info in read_gamma: redundant element         \n"},
        gamma_case{"AbnormalValueStillStored",
                   "list",
                   "1 1 2.5\n2 2 0.5\n",
                   2,
                   {2.5, 0, 0, 0.5},
                   " * info in read_gamma: abnormal value of gamma   \n"},
        gamma_case{"LaterCodeReplacesEarlier",
                   "list",
                   "1 1 2.5\n1 2 0.1\n1 2 0.2\n",
                   3,
                   {2.5, 0.2, 0.2, 0},
                   " * info in read_gamma: redundant element         \n"},
        gamma_case{"SubscriptZeroReturnsAtOnce", "list", "1 1 0.5\n0 1 0.1\n2 2 0.3\n", 1, {}, ""},
        gamma_case{"SubscriptAboveReturnsAtOnce", "list", "3 1 0.1\n", 1, {}, ""},
        gamma_case{"UnreadableLineEndsTheList", "list", "1 1 0.5\nx 2 0.3\n2 2 0.7\n", 0, {0.5, 0, 0, 0}, info_success},
        gamma_case{"MatrixRowsAsRead", "matrix", "0.5 0.3\n0.1\n0.4\n", 0, {0.5, 0.3, 0.1, 0.4}, info_success},
        gamma_case{
            "MatrixOnlyFirstSixLetters", "matrix  xx", "0.5 0.3\n0.1 0.4\n", 0, {0.5, 0.3, 0.1, 0.4}, info_success},
        gamma_case{
            "MatrixMissingRow", "matrix", "0.5 0.1\n", 4, {}, " * info in read_gamma: incomplete matrix         \n"},
        gamma_case{"OtherFormatIsList", "matri", "1 1 0.5\n", 0, {0.5, 0, 0, 0}, info_success}),
    [](const ::testing::TestParamInfo<gamma_case>& p) { return std::string(p.param.name); });

TEST_F(MetafounderSetup, StatusOfEveryFailure) {
    write_text_file("ped", small_pedigree);
    write_text_file("no_groups", "1 0 0\n2 1 0\n3 1 2\n");
    write_text_file("bad_gamma", "1 1 2.5\n");
    write_text_file("gamma", small_gamma);

    // No code above the highest animal: status 1, the record untouched.
    metafounders_info info;
    // A nonzero k that the call could overwrite.
    info.scale_k = 3.0;
    std::int32_t status = -9;
    // This status prints nothing. Every ID 1..3 is a real animal, so no code names a group.
    EXPECT_EQ(capture_stdout([&] { setup_metafounders("no_groups", "gamma", info, status); }), "");
    EXPECT_EQ(status, setup_no_groups);
    EXPECT_EQ(info.nmf, 0);
    EXPECT_TRUE(info.F.empty());
    EXPECT_EQ(info.scale_k, 3.0);

    // No Gamma file: status -2 with the arrays allocated, nmf set, nreal unchanged.
    capture_stdout([&] { setup_metafounders("ped", "missing", info, status); });
    EXPECT_EQ(status, setup_file_missing);
    EXPECT_EQ(info.nmf, 2);
    EXPECT_EQ(info.nreal, 0);
    EXPECT_EQ(info.F.size(), 6U);

    // A rejected Gamma: status 2, the arrays released.
    capture_stdout([&] { setup_metafounders("ped", "bad_gamma", info, status); });
    EXPECT_EQ(status, setup_matrix_error);
    EXPECT_EQ(info.nmf, 0);
    EXPECT_TRUE(info.gamma.empty());
    EXPECT_TRUE(info.F.empty());
    EXPECT_TRUE(info.D.empty());

    // A loop in the pedigree: the inbreeding fails, status 3.
    write_text_file("loop", "1 2 3\n2 1 3\n");
    write_text_file("gamma1", "1 1 0.5\n");
    const std::string out =
        capture_stdout([&] { setup_metafounders("loop", "gamma1", info, status, {.verbosity = 1}); });
    EXPECT_EQ(status, setup_inbreeding_error);
    EXPECT_NE(out.find(" > Error in inbreeding computations = 1\n"), std::string::npos) << out;
    EXPECT_EQ(info.nmf, 0);
    EXPECT_TRUE(info.F.empty());
}

// Group g is code nreal + g: a code far above the animals would make groups
// that no pedigree line can name. Such a count stops before anything is
// sized for it; a Gamma file that holds no element of the last group is
// rejected before its matrix is sized.
TEST_F(MetafounderSetup, GroupCountsThatCannotBeMeant) {
    metafounders_info info;
    std::int32_t status = -9;
    write_text_file("far_code", "1 0 20000\n");
    write_text_file("gamma1", "1 1 0.5\n");
    // The group count is the highest code minus the highest animal: 20000 - 1 = 19999, above the
    // limit of 100.
    EXPECT_EQ(expect_stop([&] { setup_metafounders("far_code", "gamma1", info, status); }),
              "ERROR: setup_metafounders: parent code 20000 makes 19999 groups for 1 animals; at most 100 can be set "
              "up\n");
    write_text_file("farthest_code", "1 0 2000000000\n2 1 0\n");
    // The group count is 2000000000 - 2 = 1999999998. This call stops just like
    // setup_metafounders, even with reading turned off.
    EXPECT_EQ(expect_stop([&] { setup_a22star("farthest_code", "sigma", info, status, {}, {.read = false}); }),
              "ERROR: setup_a22star: parent code 2000000000 makes 1999999998 groups for 2 animals; at most 100 can "
              "be set up\n");
    write_text_file("just_beyond", "1 0 102\n");
    // 102 - 1 = 101 groups is the smallest count above the limit.
    EXPECT_EQ(expect_stop([&] { setup_a22star("just_beyond", "sigma", info, status, {}, {.read = false}); }),
              "ERROR: setup_a22star: parent code 102 makes 101 groups for 1 animals; at most 100 can be set up\n");
    EXPECT_TRUE(info.F.empty());

    // Just inside the bounds: one animal whose parents are groups 1 and 2;
    // one animal whose parents are groups 1 and 4 (groups 2 and 3 named by
    // no line, their Gamma rows given); one animal under group 100 with the
    // identity Sigma.
    struct inside_case {
        const char* pedigree;
        const char* gamma;
        std::int32_t nmf;
    };
    // With one animal, F holds slot 0, the animal and the nmf groups, so its size is nmf + 2. Code
    // 5 over animal 1 makes four groups even though only groups 1 and 4 are parents.
    const inside_case inside[] = {
        {"1 2 3\n", "1 1 0.5\n2 2 0.5\n", 2},
        {"1 2 5\n", "1 1 0.5\n2 2 0.5\n3 3 0.5\n4 4 0.5\n1 4 0.1\n", 4},
    };
    for (const inside_case& c : inside) {
        SCOPED_TRACE(c.pedigree);
        write_text_file("inside", c.pedigree);
        write_text_file("gamma_inside", c.gamma);
        metafounders_info fresh;
        capture_stdout([&] { setup_metafounders("inside", "gamma_inside", fresh, status); });
        EXPECT_EQ(status, setup_done);
        EXPECT_EQ(fresh.nmf, c.nmf);
        EXPECT_EQ(fresh.F.size(), static_cast<std::size_t>(c.nmf) + 2);
    }
    // 101 - 1 = 100 groups is exactly the limit, so the set-up succeeds. With reading turned off,
    // Sigma is the 100 x 100 identity.
    write_text_file("hundred_groups", "1 0 101\n");
    metafounders_info upgs;
    capture_stdout(
        [&] { setup_a22star("hundred_groups", "sigma", upgs, status, {}, {.verbosity = -1, .read = false}); });
    EXPECT_EQ(status, setup_done);
    EXPECT_EQ(upgs.nmf, 100);
    EXPECT_EQ(upgs.gamma.rows(), 100);

    // Group 2 is a parent, the list names group 1 only.
    write_text_file("ped", small_pedigree);
    metafounders_info partial;
    // Group 2 is needed but only (1,1) is given, so read_gamma reports an incomplete matrix. The
    // set-up turns that into setup_matrix_error and releases the record.
    const std::string out = capture_stdout([&] { setup_metafounders("ped", "gamma1", partial, status); });
    EXPECT_EQ(status, setup_matrix_error);
    EXPECT_NE(out.find(" * info in read_gamma: incomplete matrix         \n"), std::string::npos) << out;
    EXPECT_EQ(partial.nmf, 0);
    EXPECT_TRUE(partial.gamma.empty());
}

TEST_F(MetafounderSetup, UnreadablePedigreesStop) {
    metafounders_info info;
    std::int32_t status = 0;
    // A missing pedigree stops with the open failure, before any Gamma is looked for.
    EXPECT_EQ(expect_stop([&] { setup_metafounders("absent_ped", "gamma", info, status); }),
              " cant open pedfileabsent_pediostat=         5002\n");
    write_text_file("zero_animal", "1 3 3\n0 1 1\n2 1 3\n");
    EXPECT_EQ(expect_stop([&] { setup_metafounders("zero_animal", "gamma", info, status); }),
              "ERROR: setup_metafounders: invalid code in pedigree line 2\n");
    // No animal number above 0 at all: the highest animal is 0, and the
    // parent codes would be taken for six groups of no animal.
    write_text_file("no_animal", "0 5 6\n");
    EXPECT_EQ(expect_stop([&] { setup_metafounders("no_animal", "gamma", info, status); }),
              "ERROR: setup_metafounders: invalid code in pedigree line 1\n");
    // A negative parent code is refused by setup_a22star as well, with that routine's name in the
    // message.
    write_text_file("negative_parent", "1 3 3\n2 -1 3\n");
    EXPECT_EQ(expect_stop([&] { setup_a22star("negative_parent", "sigma", info, status); }),
              "ERROR: setup_a22star: invalid code in pedigree line 2\n");
}

TEST_F(MetafounderSetup, ReadFlagPersistsAndRefusesAnUnreadGamma) {
    write_text_file("ped", small_pedigree);
    write_text_file("gamma", small_gamma);
    metafounders_info fresh;
    std::int32_t status = 0;
    // A fresh record has no Gamma to fall back on, so read = false stops after the warning.
    EXPECT_EQ(expect_stop([&] { setup_metafounders("ped", "gamma", fresh, status, {.read = false}); }),
              "WARNING: 1 animals have an unknown parent while metafounders are used\n"
              "not reading gamma\n"
              "ERROR: setup_metafounders: Gamma not read\n");

    // A record set up before keeps its Gamma; the flag given last still holds.
    metafounders_info info;
    // The stopped call left the read flag off. The reset turns it back on, so the next call reads
    // the file.
    reset_setup_state();
    capture_stdout([&] { setup_metafounders("ped", "gamma", info, status); });
    // Zeroing the off-diagonal makes the metafounders unrelated. The next call, with read = false,
    // keeps this changed Gamma instead of the file's.
    info.gamma(0, 1) = info.gamma(1, 0) = 0.0;
    capture_stdout([&] { setup_metafounders("ped", "gamma", info, status, {.read = false}); });
    // No read option is given here, yet the output still says "not reading gamma": the flag from
    // the last call holds. So F[1] = Gamma(1,2)/2 comes from the zeroed element.
    const std::string out = capture_stdout([&] { setup_metafounders("ped", "gamma", info, status); });
    EXPECT_EQ(status, setup_done);
    EXPECT_NE(out.find("not reading gamma\n"), std::string::npos);
    EXPECT_NEAR(info.F[1], 0.0, 1e-15);  // the parents are now unrelated

    // Each routine keeps its own flag.
    const std::string a22 = capture_stdout([&] { setup_a22star("ped", "gamma", info, status); });
    EXPECT_EQ(a22.find("not reading"), std::string::npos);
}

TEST_F(MetafounderSetup, GammaNotPositiveDefiniteIsRepairedBeforeUse) {
    write_text_file("ped", small_pedigree);
    // An off-diagonal of 0.9 gives a determinant of 0.15 - 0.81 < 0. The eigenvalues 0.4 ±
    // sqrt(0.01 + 0.81) are about -0.506 and 1.306, so Gamma is not positive definite.
    write_text_file("gamma", "1 1 0.5\n1 2 0.9\n2 2 0.3\n");
    metafounders_info info;
    std::int32_t status = -9;
    const std::string out = capture_stdout([&] { setup_metafounders("ped", "gamma", info, status); });
    ASSERT_EQ(status, setup_done);
    EXPECT_NE(out.find("  --> Warning !!! Gamma not positive definite: fixed <-- \n"), std::string::npos) << out;
    EXPECT_NE(out.find("  eigenvalues after"), std::string::npos);

    auto repaired = dense::matrix<double>::from_rows({{0.5, 0.9}, {0.9, 0.3}});
    // The same repair with the same tolerance, applied to a copy. The stored Gamma and its
    // generalized inverse must match it exactly.
    dense::fix_positive_definite_r8(repaired, std::nullopt, 1e-50);
    for (std::int64_t i = 0; i < 2; ++i)
        for (std::int64_t j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(info.gamma(i, j), repaired(i, j));
    EXPECT_EQ(info.gammainv, dense::ginv_fn_r8(repaired));
    // Animal 2, a child of metafounder 1 with itself, has F = Gamma(1,1)/2 of
    // the repaired Gamma. (The repaired Gamma is singular to working
    // precision: the factor of the walk drops its second pivot.)
    EXPECT_NEAR(info.F[2], 0.5 * repaired(0, 0), 1e-12);
}

TEST_F(MetafounderSetup, OutputFileThatCannotBeOpenedIsSkipped) {
    write_text_file("ped", small_pedigree);
    write_text_file("gamma", small_gamma);
    metafounders_info info;
    std::int32_t status = -9;
    const std::string out =
        capture_stdout([&] { setup_metafounders("ped", "gamma", info, status, {}, "no_such_dir/inbreeding"); });
    EXPECT_EQ(status, setup_done);
    EXPECT_NE(out.find(" * saving inbreeding coefficients to \"no_such_dir/inbreeding\"\n   failed - skip.\n"),
              std::string::npos)
        << out;
}

TEST_F(MetafounderSetup, EachRecordHasItsOwnArrays) {
    write_text_file("ped", small_pedigree);
    // Two animals, so codes 3, 4 and 5 are metafounders 1..3, and F has 1 + 2 + 3 = 6 entries, the
    // same size as the first record's 1 + 3 + 2.
    write_text_file("ped4", "1 3 4\n2 1 5\n");  // two animals, three metafounders
    write_text_file("gamma", small_gamma);
    write_text_file("gamma3", "1 1 0.5\n2 2 0.5\n3 3 0.5\n");
    std::vector<metafounders_info> records(2);
    std::int32_t status = -9;
    capture_stdout([&] { setup_metafounders("ped", "gamma", records[0], status); });
    ASSERT_EQ(status, setup_done);
    capture_stdout([&] { setup_metafounders("ped4", "gamma3", records[1], status); });
    ASSERT_EQ(status, setup_done);
    EXPECT_EQ(records[0].F.size(), 6U);
    EXPECT_EQ(records[1].F.size(), 6U);
    EXPECT_EQ(records[1].nreal, 2);
    EXPECT_EQ(records[1].nmf, 3);
    EXPECT_EQ(records[0].gamma.rows(), 2);
    EXPECT_EQ(records[1].gamma.rows(), 3);
    EXPECT_NEAR(records[0].F[1], 0.05, 1e-15);

    // The same record from a pedigree of other sizes is made anew.
    capture_stdout([&] { setup_metafounders("ped4", "gamma3", records[0], status); });
    EXPECT_EQ(status, setup_done);
    EXPECT_EQ(records[0].gamma.rows(), 3);
    EXPECT_EQ(records[0].D.size(), 3U);
}

TEST_F(MetafounderSetup, PedigreeOpenOnEntryIsLeftOpenAndRewound) {
    write_text_file("ped", small_pedigree);
    write_text_file("gamma", small_gamma);
    open_spec spec;
    spec.file = "ped";
    spec.status = file_status::old;
    // The test opens the pedigree on unit 44 before the set-up runs.
    ASSERT_EQ(open_unit(44, spec), 0);
    metafounders_info info;
    std::int32_t status = -9;
    capture_stdout([&] { setup_metafounders("ped", "gamma", info, status); });
    EXPECT_EQ(status, setup_done);
    ASSERT_TRUE(unit_opened(44));
    std::string first;
    // Reading the first line again after the set-up shows that the unit's position is back at the
    // start.
    EXPECT_EQ(read_line(44, first), 0);
    EXPECT_EQ(first, "1 4 5");
}

// ---- Unknown parent groups ----------------------------------------------------

TEST_F(MetafounderSetup, GroupsWithoutSigmaFileUseTheIdentity) {
    write_text_file("ped", "1 4 5\n2 4 0\n3 1 2\n");
    metafounders_info info;
    std::int32_t status = -9;
    // std::nullopt passes no inbreeding file. With read = false, no Sigma file is read and the
    // identity is used.
    const std::string out =
        capture_stdout([&] { setup_a22star("ped", "sigma", info, status, std::nullopt, {.read = false}); });
    ASSERT_EQ(status, setup_done);
    EXPECT_FALSE(info.mf);
    EXPECT_FALSE(info.compute_k);
    // Groups are not metafounders: mf and compute_k are off, and the inverse is the identity.
    EXPECT_EQ(info.gammainv, dense::matrix<double>::from_rows({{1, 0}, {0, 1}}));
    // Groups are unknown parents to the inbreeding: 3 = 1 x 2 is not inbred.
    EXPECT_EQ(info.F, (std::vector<double>{0, 0, 0, 0, 0, 0}));
    // D is expected to be zero for every animal in this group set-up.
    EXPECT_EQ(info.D, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(out,
              "not reading sigma - identity matrix\n"
              " * Sigma =\n"
              "      1.000       0.000    \n"
              "      0.000       1.000    \n"
              "  eigenvalues   1.0000       1.0000    \n");
}

TEST_F(MetafounderSetup, GroupInbreedingFromSigmaOrFromAFile) {
    write_text_file("ped", "1 4 5\n2 1 4\n3 2 2\n");
    // Sigma = [[1.2, 0.1], [0.1, 0.9]], so groups 1 and 2 (codes 4 and 5) get F = 1.2 - 1 = 0.2
    // and 0.9 - 1 = -0.1.
    write_text_file("sigma", "1 1 1.2\n2 2 0.9\n1 2 0.1\n");
    metafounders_info info;
    std::int32_t status = -9;
    const std::string out = capture_stdout([&] { setup_a22star("ped", "sigma", info, status); });
    ASSERT_EQ(status, setup_done);
    EXPECT_NE(out.find("           0 info from reading sigma\n"), std::string::npos) << out;
    EXPECT_NEAR(info.F[3], 0.5, 1e-15);  // sire = dam = 2, whose own parents are 1 and a group
    EXPECT_NEAR(info.F[4], 0.2, 1e-15);
    EXPECT_NEAR(info.F[5], -0.1, 1e-15);

    write_text_file("inb", "3 0.125\n5 0.3\n");
    // With an inbreeding file, the listed IDs take the file's values, including group 2 at 0.3.
    // Unlisted animals are 0, and unlisted group 1 keeps Sigma(1,1) - 1.
    capture_stdout([&] { setup_a22star("ped", "sigma", info, status, "inb"); });
    ASSERT_EQ(status, setup_done);
    EXPECT_EQ(info.F, (std::vector<double>{0, 0, 0, 0.125, info.gamma(0, 0) - 1.0, 0.3}));

    write_text_file("inb_bad_value", "3 1.2\n");
    // A value of 1.2 in the file is refused with reading code 3. The set-up reports it as an
    // inbreeding error and releases the record.
    const std::string failed =
        capture_stdout([&] { setup_a22star("ped", "sigma", info, status, "inb_bad_value", {.verbosity = 1}); });
    EXPECT_EQ(status, setup_inbreeding_error);
    EXPECT_NE(failed.find(" > Error in inbreeding computations/reading = 3\n"), std::string::npos) << failed;
    EXPECT_EQ(info.nmf, 0);
}

TEST_F(MetafounderSetup, InbreedingFileStatuses) {
    const auto sigma = dense::matrix<double>::from_rows({{1.5}});
    std::vector<double> F(4, 9.0);
    std::int32_t status = 9;
    // With two animals and three IDs, a missing file gives status -1, yet F is still rewritten.
    read_inbreeding_file("absent", 2, 3, sigma, F, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(F, (std::vector<double>{0, 0, 0, -2}));

    const struct {
        const char* text;
        std::int32_t status;
    } cases[] = {{"1 0.5\n", 0}, {"0 0.5\n", -2}, {"4 0.5\n", -2}, {"2 1.2\n", 3}, {"2 -0.1\n", 3}, {"1 0.5\nx\n", 0}};
    for (const auto& c : cases) {
        write_text_file("inb", c.text);
        read_inbreeding_file("inb", 2, 3, sigma, F, status);
        EXPECT_EQ(status, c.status) << c.text;
    }
    write_text_file("inb", "1 0.5\n3 0.25\n");
    read_inbreeding_file("inb", 2, 3, sigma, F, status);
    // IDs 1 and 3 take the file's values, and unlisted animal 2 is 0.
    EXPECT_EQ(F, (std::vector<double>{0, 0.5, 0, 0.25}));
}

TEST_F(MetafounderSetup, FreeUnitIsTheLowestFromTen) {
    // The lowest free unit is searched from 10 upward.
    const std::int32_t first = ped_free_unit();
    EXPECT_GE(first, 10);
    open_spec spec;
    spec.file = "scratch";
    ASSERT_EQ(open_unit(first, spec), 0);
    // While the first free unit is open, the next free unit is a higher one. Once it is closed,
    // the same unit is returned again.
    EXPECT_GT(ped_free_unit(), first);
    close_unit(first, false);
    EXPECT_EQ(ped_free_unit(), first);
}

}  // namespace
}  // namespace tallix::metafounders
