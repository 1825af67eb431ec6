// The metafounder pedigree module: reading and its checks, the parents-first
// renumbering with the metafounders first, Gamma by pedigree IDs, k, the
// inbreeding and the Mendelian-sampling variances, and every stop.
#include "pedigree/mf_pedigree.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix::mf_pedigree {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::write_text_file;

// The unit on which each test's pedigree is opened and handed to the module.
constexpr int ped_unit = 71;

// The module keeps its state between calls, so it is reset before and after each test.
class MfPedigree : public ::testing::Test {
protected:
    void SetUp() override { reset_mf_pedigree_state(); }
    void TearDown() override { reset_mf_pedigree_state(); }

    // Writes the pedigree and Gamma files and sets the module's inputs.
    void prepare(const std::string& pedigree, const std::string& gamma, bool matrix_form = false,
                 bool use_metafounders = true) {
        write_text_file("ped", pedigree);
        write_text_file("gamma", gamma);
        open_spec spec;
        spec.file = "ped";
        spec.status = file_status::old;
        spec.action = file_action::read;
        // An ASSERT inside this helper only leaves the helper, so a failed open lets the test go
        // on.
        ASSERT_EQ(open_unit(ped_unit, spec), 0);
        // Must come before any of the module's routines, which read the pedigree through this
        // unit.
        set_mf_inputs(ped_unit, "gamma", matrix_form, use_metafounders);
    }

    testing::scoped_work_dir dir;
};

// The output with the processor-time figure of the inbreeding line shown as <t>.
std::string without_time(std::string out) {
    constexpr std::string_view label = "elapsed time";
    const auto at = out.find(label);
    if (at == std::string::npos) return out;
    const auto from = at + label.size();
    // If no newline follows, the count runs past the end, and replace stops at the end of the
    // string.
    return out.replace(from, out.find('\n', from) - from, " <t>");
}

TEST_F(MfPedigree, TwoMetafoundersAndTheirChild) {
    // Here a metafounder is a pedigree line with both parents 0: IDs 1 and 2. Only ID 3 is a real
    // individual.
    prepare("1 0 0\n2 0 0\n3 1 2\n", "1 1 0.5\n1 2 0.1\n2 2 0.3\n");
    const std::string out = capture_stdout([] { mf_pedigree_inbreeding(); });
    const mf_pedigree_state& st = mf_state();
    EXPECT_EQ(st.mf_nanim, 3);
    EXPECT_EQ(st.mf_nmf, 2);
    EXPECT_EQ(st.mf_nreal, 1);
    EXPECT_EQ(st.mf_order, (std::vector<std::int32_t>{0, 1, 2, 3}));
    // The metafounders already come first, so the order and the new IDs are the identity.
    EXPECT_EQ(st.mf_newid, (std::vector<std::int32_t>{0, 1, 2, 3}));
    // v = 0.5 - (-0.5 - 0.7) / 4 = 0.8, l = (0.5, 0.5), l'Gamma l = 0.25.
    EXPECT_NEAR(st.mf_F[1], -0.5, 1e-15);
    EXPECT_NEAR(st.mf_F[2], -0.7, 1e-15);
    EXPECT_NEAR(st.mf_F[3], 0.05, 1e-15);
    // Metafounders have no Mendelian-sampling variance, so their D is 0.
    EXPECT_EQ(st.mf_D[1], 0.0);
    EXPECT_EQ(st.mf_D[2], 0.0);
    EXPECT_NEAR(st.mf_D[3], 0.8, 1e-15);
    EXPECT_NEAR(st.mf_k, 0.95, 1e-15);
    // The determinant is 0.14, so the inverse's (1,1) element is 0.5/0.14 ≈ 3.571.
    EXPECT_NEAR(st.mf_gammainv(1, 1), 0.5 / 0.14, 1e-12);
    // The listing up to its last value (0.05 up to rounding).
    const std::string shown = without_time(out);
    const std::string expected =
        " number of metafounders:            2  real individuals            1\n"
        "   Renumber parents first !!\n"
        "           2 metafounders\n"
        "reading gamma coefficients from gamma\n"
        " number of values read           3\n"
        " Gamma matrix\n"
        "  0.5000      0.1000    \n"
        "  0.1000      0.3000    \n"
        " Gamma^-1 matrix\n"
        "   2.143     -0.7143    \n"
        " -0.7143       3.571    \n"
        " k correction factor, varu_related = varu_unrelated/k  0.94999999999999996     \n"
        "  at           3  animals\n"
        "    Calculating Inbreeding by M&L, elapsed time <t>\n"
        "inbreeding coefficients\n"
        " -0.50000000000000000      -0.69999999999999996     ";
    // The listing is compared only up to the first two coefficients, since 0.05 prints with
    // rounding digits.
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
}

struct gamma_form_case {
    const char* name;
    bool matrix_form;
    const char* gamma;
};

class MfPedigreeGammaForms : public MfPedigree, public ::testing::WithParamInterface<gamma_form_case> {};

// Metafounders 2 and 4 (positions 1 and 2 in increasing ID); animal 1 is a
// child of both, animal 3 a child of 1 and metafounder 2.
TEST_P(MfPedigreeGammaForms, GammaByPedigreeIdsOrByRows) {
    // Both forms give the same Gamma. The list form names pairs by pedigree ID, in either order
    // and even twice with the same value. The matrix form gives rows by metafounder position.
    prepare("1 4 2\n2 0 0\n3 1 2\n4 0 0\n", GetParam().gamma, GetParam().matrix_form);
    capture_stdout([] { mf_pedigree_inbreeding(); });
    const mf_pedigree_state& st = mf_state();
    // Metafounders 2 and 4 go first in increasing ID, then animal 1, whose parents are both
    // placed, then animal 3.
    EXPECT_EQ(st.mf_order, (std::vector<std::int32_t>{0, 2, 4, 1, 3}));
    // mf_gamma is indexed by metafounder position, not by ID.
    EXPECT_EQ(st.mf_gamma, dense::matrix<double>::from_rows({{0.5, 0.1}, {0.1, 0.3}}));
    EXPECT_NEAR(st.mf_F[2], -0.5, 1e-15);
    EXPECT_NEAR(st.mf_F[4], -0.7, 1e-15);
    EXPECT_NEAR(st.mf_F[1], 0.05, 1e-15);
    // a(1, 2) = (0.1 + 0.5) / 2: F(3) = 0.15; v(3) = 0.5 - (0.05 - 0.5) / 4.
    EXPECT_NEAR(st.mf_F[3], 0.15, 1e-15);
    EXPECT_NEAR(st.mf_D[3], 0.6125, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(MfPedigree, MfPedigreeGammaForms,
                         ::testing::Values(gamma_form_case{"Lines", false, "2 2 0.5\n4 2 0.1\n4 4 0.3\n2 4 0.1\n"},
                                           gamma_form_case{"Rows", true, "0.5 0.1\n0.1\n0.3\n"}),
                         [](const ::testing::TestParamInfo<gamma_form_case>& p) { return std::string(p.param.name); });

TEST_F(MfPedigree, MetafoundersFirstThenParentsBeforeProgeny) {
    prepare("1 3 4\n2 3 4\n3 0 0\n4 0 0\n", "");
    capture_stdout([] { read_mf_pedigree(); });
    std::vector<std::int32_t> order(5);
    const std::string out = capture_stdout([&] { RenumParenFirst(order); });
    // Metafounders 3 and 4 take positions 1 and 2, followed by animals 1 and 2.
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 3, 4, 1, 2}));
    EXPECT_EQ(mf_state().mf_counter, 4);
    EXPECT_EQ(out, "   Renumber parents first !!\n           2 metafounders\n");
    std::vector<std::int32_t> short_order(4);
    // The order vector must have one entry per ID plus slot 0, that is five entries here.
    EXPECT_EQ(expect_stop([&] { RenumParenFirst(short_order); }), "RenumParenFirst, size does not match\n");

    EXPECT_TRUE(is_metafounder(3));
    EXPECT_FALSE(is_metafounder(1));
    // ID 5 lies outside the pedigree, so it is not a metafounder.
    EXPECT_FALSE(is_metafounder(5));
    build_posinped();
    EXPECT_EQ(find_in_posinped(2), 2);
    // An ID that posinped does not hold stops with its number.
    EXPECT_EQ(expect_stop([] { find_in_posinped(5); }), " animal           5 not found in posinped\n");
}

// A line of ancestors that needs 150,000 new numbers from the first ID: the
// walk has no budget, so a valid pedigree is never refused for its size.
TEST_F(MfPedigree, LongLineOfAncestorsIsNumbered) {
    constexpr std::int32_t m = 150000;
    std::string ped;
    for (std::int32_t i = 1; i <= m; ++i)
        ped += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(m + 1) + "\n";
    ped += std::to_string(m + 1) + " 0 0\n";
    prepare(ped, "");
    capture_stdout([] { read_mf_pedigree(); });
    std::vector<std::int32_t> order(m + 2);
    capture_stdout([&] { RenumParenFirst(order); });
    EXPECT_EQ(order[1], m + 1);
    // After the metafounder, the deepest ancestor comes first: position 2 holds m, and position m
    // + 1 holds animal 1.
    for (std::int32_t p = 2; p <= m + 1; ++p) ASSERT_EQ(order[p], m + 2 - p) << p;
}

struct stop_case {
    const char* name;
    const char* pedigree;
    const char* gamma;
    const char* last_lines;  // what the output ends with
};

class MfPedigreeStops : public MfPedigree, public ::testing::WithParamInterface<stop_case> {};

TEST_P(MfPedigreeStops, MessageOfEachFailure) {
    prepare(GetParam().pedigree, GetParam().gamma);
    const std::string out = expect_stop([] { mf_pedigree_inbreeding(); });
    const std::string tail = GetParam().last_lines;
    // Only the end of the output is compared, because what is printed before a stop varies by
    // case.
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
}

// Hole: five lines but a highest ID of 6. OneUnknownParent: animal 7 has dam 0, which makes it
// neither a metafounder line nor a full pair of known parents. OwnGrandparent: 4 and 5 are each
// other's sire. LineWithoutItsId: ID 2 is given twice and 3 never. The Gamma cases stop on
// conflicting values, a value above 1, a real individual (3), or an ID outside the pedigree (9).
INSTANTIATE_TEST_SUITE_P(
    MfPedigree, MfPedigreeStops,
    ::testing::Values(
        stop_case{"Hole", "1 0 0\n2 0 0\n3 1 2\n4 1 2\n6 1 2\n", "",
                  "           5 lines read           6 max id do not match, there is a hole in the pedigree\n"},
        stop_case{
            "OneUnknownParent", "1 0 0\n2 0 0\n3 1 2\n4 1 2\n5 1 2\n6 1 2\n7 3 0\n", "",
            "WARNING: 1 animals have an unknown parent while metafounders are used\n"
            " individual in ped line           7           7           3           0 is neither a metafounder nor an "
            "individual\n"},
        // A negative code is refused, not counted as an unknown parent; line 3 is.
        stop_case{"NegativeParent", "1 0 0\n2 1 -1\n3 2 0\n", "",
                  "WARNING: 1 animals have an unknown parent while metafounders are used\n"
                  "ERROR: read_mf_pedigree: invalid code in pedigree line 2\n"},
        stop_case{"OwnGrandparent", "1 0 0\n2 0 0\n3 1 2\n4 5 3\n5 4 1\n", "",
                  "           2 metafounders\n"
                  "           4           4           5           3           0 Animal not renumber, possible "
                  "loop,Check pedigree!!\n"},
        stop_case{"LineWithoutItsId", "1 0 0\n2 1 1\n2 1 1\n4 2 1\n", "1 1 0.5\n",
                  " missing genealogy for non-metafounder           3           0           0\n"},
        stop_case{"PairGivenTwoValues", "1 0 0\n2 0 0\n3 1 2\n", "1 2 0.1\n2 1 0.2\n",
                  " incoherent values for gamma           2           1  0.10000000000000001       "
                  "0.20000000000000001     \n"},
        stop_case{"ValueAboveOne", "1 0 0\n2 0 0\n3 1 2\n", "1 1 1.5\n",
                  " incoherent values for gamma           1           1   1.5000000000000000     \n"},
        stop_case{"RealIndividualInGamma", "1 0 0\n2 0 0\n3 1 2\n", "1 3 0.1\n",
                  " incoherent values for gamma           1           3  0.10000000000000001     \n"},
        stop_case{"IdOutsideThePedigree", "1 0 0\n2 0 0\n3 1 2\n", "1 9 0.1\n",
                  " incoherent values for gamma           1           9  0.10000000000000001     \n"}),
    [](const ::testing::TestParamInfo<stop_case>& p) { return std::string(p.param.name); });

TEST_F(MfPedigree, MissingOrShortGammaFilesStop) {
    prepare("1 0 0\n2 0 0\n3 1 2\n", "");
    set_mf_inputs(ped_unit, "no_gamma");
    EXPECT_EQ(expect_stop([] { mf_pedigree_inbreeding(); }),
              " number of metafounders:            2  real individuals            1\n"
              "   Renumber parents first !!\n"
              "           2 metafounders\n"
              "reading gamma coefficients from no_gamma\n"
              "ERROR: read_gamma_coefficients: cannot open the Gamma file \"no_gamma\"\n");

    reset_mf_pedigree_state();
    // The first run read the pedigree unit, so after the state reset it is rewound for the second
    // run.
    rewind_unit(ped_unit);
    write_text_file("gamma", "0.5 0.1\n");
    set_mf_inputs(ped_unit, "gamma", true);
    // The matrix form gives one row for two metafounders, so row 2 cannot be read.
    const std::string out = expect_stop([] { mf_pedigree_inbreeding(); });
    EXPECT_NE(out.find("ERROR: read_gamma_coefficients: cannot read row 2 of the Gamma file \"gamma\"\n"),
              std::string::npos)
        << out;
}

TEST_F(MfPedigree, TwelveMetafoundersAreNotInvertedOrPrinted) {
    std::string ped;
    for (std::int32_t g = 1; g <= 12; ++g) ped += std::to_string(g) + " 0 0\n";
    ped += "13 1 12\n";
    std::string gamma;
    for (std::int32_t g = 1; g <= 12; ++g) gamma += std::to_string(g) + " " + std::to_string(g) + " 0.5\n";
    gamma += "1 12 0.2\n";
    prepare(ped, gamma);
    const std::string out = capture_stdout([] { mf_pedigree_inbreeding(); });
    // With twelve metafounders, Gamma is neither printed nor inverted, so its inverse stays equal
    // to a freshly built 12 x 12 matrix.
    EXPECT_EQ(out.find("Gamma matrix"), std::string::npos);
    EXPECT_EQ(mf_state().mf_gammainv, dense::matrix<double>(12, 12));
    // Animal 13's parents are metafounders 1 and 12, so F = 0.2/2 = 0.1.
    EXPECT_NEAR(mf_state().mf_F[13], 0.1, 1e-15);
}

TEST_F(MfPedigree, ListingUpToTwentyAnimalsAndOneProgressLine) {
    for (const std::int32_t n : {20, 21}) {
        // Each pass resets the module, works in its own directory and closes the pedigree unit at
        // the end, so the two sizes do not share state.
        reset_mf_pedigree_state();
        std::string ped = "1 0 0\n";
        for (std::int32_t i = 2; i <= n; ++i) ped += std::to_string(i) + " " + std::to_string(i - 1) + " 1\n";
        testing::scoped_work_dir own;
        prepare(ped, "1 1 0.4\n");
        const std::string out = capture_stdout([] { mf_pedigree_inbreeding(); });
        // The coefficients are listed for 20 animals but not for 21.
        EXPECT_EQ(out.find("inbreeding coefficients") != std::string::npos, n <= 20) << n;
        const auto progress = out.find(" at");
        ASSERT_NE(progress, std::string::npos);
        // A single progress line is printed, giving the full count.
        EXPECT_EQ(out.find(" at", progress + 1), std::string::npos);
        EXPECT_NE(out.find("  at          " + std::to_string(n) + "  animals\n"), std::string::npos) << out;
        close_unit(ped_unit);
    }
}

TEST_F(MfPedigree, WithoutMetafoundersKIsOne) {
    prepare("1 0 0\n2 0 0\n3 1 2\n", "1 1 0.5\n2 2 0.3\n", false, false);
    const std::string out = capture_stdout([] { mf_pedigree_inbreeding(); });
    // With metafounders turned off, k stays 1 and is not printed.
    EXPECT_EQ(mf_state().mf_k, 1.0);
    EXPECT_EQ(out.find("k correction factor"), std::string::npos);
}

TEST_F(MfPedigree, MendelianVariancesNeedComputedInbreeding) {
    prepare("1 0 0\n2 0 0\n3 1 2\n", "");
    capture_stdout([] { read_mf_pedigree(); });
    EXPECT_EQ(expect_stop([] { compute_mf_mendelian(); }), "F not allocated or computed, stop\n");
    // init_mf_inbreeding fills F without computing it, and the Mendelian variances still refuse to
    // run.
    init_mf_inbreeding();
    EXPECT_EQ(mf_state().mf_F, (std::vector<double>(4, -5.0)));
    EXPECT_EQ(expect_stop([] { compute_mf_mendelian(); }), "F not allocated or computed, stop\n");
}

TEST_F(MfPedigree, InbreedingRefusesParentsNotNumberedFirst) {
    prepare("1 0 0\n2 1 1\n3 1 2\n", "");
    capture_stdout([] { read_mf_pedigree(); });
    const std::vector<std::int32_t> sire = {0, 0, 3, 2};
    const std::vector<std::int32_t> dam = {0, 0, 1, 1};
    // Position 2 has sire 3, which is not numbered before it, so the inbreeding stops.
    EXPECT_EQ(expect_stop([&] { mf_inbreeding_ml(sire, dam); }),
              "ERROR: mf_inbreeding_ml: the parents of position 2 are not numbered before it\n");
    // Three IDs need four entries per parent vector, counting slot 0, so a sire vector of three
    // stops.
    EXPECT_EQ(expect_stop([&] { mf_inbreeding_ml(std::span(sire).first(3), dam); }),
              "ERROR: mf_inbreeding_ml: the parent vectors need 4 entries\n");
}

}  // namespace
}  // namespace tallix::mf_pedigree
