// The groups of each random effect, set up for real on a small pedigree with
// two metafounders (codes 5 and 6 above the four animals) and a 2 x 2 Gamma:
// default file names, the option changes, the scaling of the covariances by
// k = 1 + mean(diag Gamma) / 2 - mean(Gamma), and the stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/metafounder_setup.h"
#include "model/model_desc.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Each test starts with no metafounder data and a model of one trait. Animals 1 and 2 have parents
// 5 and 6, and animal 4 has parent 6. The Gamma file lists the row, column and value of the upper
// triangle.
class MetafounderSetup : public ::testing::Test {
protected:
    void SetUp() override {
        reset_genomic_module_state();
        reset_genomic_metafounders();
        model::reset_model();
        model::current_model().ntrait = 1;
        testing::write_text_file("ped.txt", "1 5 6\n2 5 6\n3 1 2\n4 3 6\n");
        testing::write_text_file("ped.txt_gamma", "1 1 0.6\n2 2 0.5\n1 2 -0.3\n");
    }
    void TearDown() override {
        reset_genomic_metafounders();
        model::reset_model();
    }

    // As a member, dir_ is built before SetUp writes the files and is destroyed only after
    // TearDown.
    testing::scoped_work_dir dir_;
};

// Gamma (0.6, -0.3; -0.3, 0.5): 1 + 0.55 / 2 - 0.5 / 4.
constexpr double gamma_k = 1.15;

TEST_F(MetafounderSetup, NoEffects) {
    std::vector<std::string> none;
    // With zero effects nothing is printed, both tables stay empty and metafounders stay off.
    EXPECT_EQ(testing::capture_stdout([&] { DEFAULTS_AND_CHECKS_MF(0, {}, {}, {}, none, {}); }), "");
    EXPECT_TRUE(genomic_mf().mfinfo.empty() && genomic_mf().effect_subp.empty());
    EXPECT_FALSE(genomic_mf().metafounders_on);
}

TEST_F(MetafounderSetup, MetafoundersWithDefaultGammaScaleTheirBlockOnly) {
    // Effect 1 has metafounders and a blank Gamma entry; effect 2 is another
    // random effect. Covariances 3 x 3 per effect; effect 1 uses 1 x 2.
    const std::vector<std::int32_t> codes = {14, 1}, ncorr = {2, 1};
    // The pedigree name is padded on purpose: the default Gamma name is built from it without the
    // spaces. The all-blank file name "   " is treated as unset.
    const std::vector<std::string> peds = {"  ped.txt  ", "other.txt"}, formats = {"list", "list"};
    std::vector<std::string> files = {"   ", ""};
    std::vector<double> cov(18);
    // Values 1 to 18, one per position, for two effects of 3 x 3 each, so a wrongly scaled
    // position shows up. given keeps the values from before the call.
    for (std::size_t k = 0; k < cov.size(); ++k) cov[k] = 1.0 + static_cast<double>(k);
    const std::vector<double> given = cov;
    // Set to 2 so the switch to 0 by the metafounder setup can be seen.
    genomic_opts().tunedG = 2;
    const std::string out = testing::capture_stdout([&] {
        DEFAULTS_AND_CHECKS_MF(2, codes, ncorr, peds, files, formats, {.covariances = cov, .dims = 3, .verbose = 1});
    });
    EXPECT_EQ(files[0], "ped.txt_gamma");
    EXPECT_EQ(files[1], "");
    EXPECT_NE(out.find("\n Metafounders: effect=1 gamma_file=ped.txt_gamma format=list\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\n Option changes for metafounders:\n"
                       " * whichfreq      = 1 (allele frequency set to 0.5 for centering)\n"
                       " * whichfreqScale = 1 (allele frequency set to 0.5 for scaling)\n"
                       " * tunedG         = 0 (no tuning on G)\n"),
              std::string::npos);
    EXPECT_NE(out.find(" * Matrix G (genetic covariances) is scaled with k=   1.150    \n"), std::string::npos);
    const genomic_options& o = genomic_opts();
    EXPECT_EQ(o.whichfreq, 1);
    EXPECT_EQ(o.whichfreqScale, 1);
    EXPECT_EQ(o.tunedG, 0);
    EXPECT_FALSE(o.tuning_on);
    EXPECT_TRUE(genomic_mf().metafounders_on);
    EXPECT_EQ(genomic_mf().mfinfo[0].nmf, 2);
    EXPECT_NEAR(genomic_mf().mfinfo[0].scale_k, gamma_k, 1e-12);
    EXPECT_EQ(genomic_mf().mfinfo[1].nmf, 0);
    for (std::size_t k = 0; k < cov.size(); ++k) {
        // Each 3 x 3 block is stored column by column. For example, k = 4 is row 1, column 1 of
        // effect 0, scaled to 5 / 1.15, while k = 10 is row 1, column 0 of effect 1 and unchanged.
        const std::size_t row = k % 3, col = (k / 3) % 3, effect = k / 9;
        const bool scaled = effect == 0 && row < 2 && col < 2;
        SCOPED_TRACE(k);
        if (scaled)
            EXPECT_NEAR(cov[k], given[k] / gamma_k, 1e-12);
        else
            EXPECT_EQ(cov[k], given[k]);
    }
}

TEST_F(MetafounderSetup, QuietRunStillPrintsTheOptionChanges) {
    // Both effects carry code 14, so the option-change block must appear once for each effect,
    // even with verbose 0.
    const std::vector<std::int32_t> codes = {14, 14}, ncorr = {1, 1};
    const std::vector<std::string> peds = {"ped.txt", "ped.txt"}, formats = {"list", "list"};
    std::vector<std::string> files = {"ped.txt_gamma", ""};
    const std::string out =
        testing::capture_stdout([&] { DEFAULTS_AND_CHECKS_MF(2, codes, ncorr, peds, files, formats, {.verbose = 0}); });
    const std::string block = "\n Option changes for metafounders:\n";
    ASSERT_NE(out.find(block), std::string::npos);
    // The second search starts one past the first match, so it finds only a second occurrence.
    EXPECT_NE(out.find(block, out.find(block) + 1), std::string::npos);
    // The per-effect summary line is printed only when verbose.
    EXPECT_EQ(out.find("Metafounders: effect="), std::string::npos);
}

TEST_F(MetafounderSetup, UnknownParentGroupsUnderA22star) {
    const std::vector<std::int32_t> codes = {4}, ncorr = {1};
    const std::vector<std::string> peds = {"ped.txt"}, formats = {"list"};
    std::vector<std::string> files = {""};
    // Without the option the effect is left alone.
    EXPECT_EQ(testing::capture_stdout([&] { DEFAULTS_AND_CHECKS_MF(1, codes, ncorr, peds, files, formats); }), "");
    EXPECT_EQ(genomic_mf().mfinfo[0].nmf, 0);
    EXPECT_EQ(files[0], "");

    genomic_opts().A22star = true;
    const std::string out =
        testing::capture_stdout([&] { DEFAULTS_AND_CHECKS_MF(1, codes, ncorr, peds, files, formats); });
    EXPECT_NE(out.find(" A22star: effect=1 no sigma_file - using the identity matrix for Sigma\n"), std::string::npos)
        << out;
    // With A22star the Sigma file name defaults to the pedigree name plus "_sigma", both groups 5
    // and 6 are found, and metafounders still stay off.
    EXPECT_EQ(files[0], "ped.txt_sigma");
    EXPECT_EQ(genomic_mf().mfinfo[0].nmf, 2);
    EXPECT_FALSE(genomic_mf().metafounders_on);
}

TEST_F(MetafounderSetup, FailedSetUpsStop) {
    // A pedigree whose parents are all 0 or animals, so it has no groups.
    testing::write_text_file("nogroups.txt", "1 0 0\n2 0 0\n3 1 2\n");
    struct stop_case {
        std::int32_t code;
        const char* ped;
        const char* file;
        bool a22star;
        const char* last_line;
    };
    const stop_case cases[] = {
        {14, "ped.txt", "absent_gamma", false, " Gamma file is not found.\n"},
        {14, "nogroups.txt", "ped.txt_gamma", false, " No metafounders in pedigree.\n"},
        {5, "nogroups.txt", "", true, " Failed to setup a22star.\n"},
    };
    // The three stops are a missing Gamma file, a pedigree with no metafounders, and A22star on a
    // pedigree without groups. Each run must stop with its message as the last output line.
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.last_line);
        genomic_opts().A22star = c.a22star;
        const std::vector<std::int32_t> codes = {c.code}, ncorr = {1};
        const std::vector<std::string> peds = {c.ped}, formats = {"list"};
        std::vector<std::string> files = {c.file};
        const std::string out = testing::expect_stop(
            [&] { DEFAULTS_AND_CHECKS_MF(1, codes, ncorr, peds, files, formats, {.verbose = 0}); });
        EXPECT_TRUE(out.ends_with(c.last_line)) << out;
    }
}

}  // namespace
}  // namespace tallix::genomic
