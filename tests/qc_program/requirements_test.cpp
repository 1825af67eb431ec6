/*
 * Drives qc_check_option_requirements with hand-set qc_state records. It covers combinations that
 * must stop, each with its exact error line, and combinations that must pass. It also checks the
 * clean, removed-markers and removed-animals file names derived from the input names and a suffix,
 * and the 128-character limit on those names. expect_stop catches each stop and returns the
 * printed text; capture_stdout collects the output of runs that pass.
 */
#include <gtest/gtest.h>

#include <string>

#include "qc_program/crevol_runs.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// One row of the stopping table: a label used in the failure message, a setter that switches
// options on in a fresh state, and the error line expected.
struct impossible_combination {
    std::string what;
    std::function<void(qc_state&)> set;
    std::string error;
};

TEST(OptionRequirements, ImpossibleCombinationsStopAndTheFirstFailureWins) {
    // Most cases need a marker file so the earlier no-file check passes and the case reaches its
    // own check.
    const auto with_marker = [](qc_state& s) { s.marker_file_given = true; };
    const std::vector<impossible_combination> cases = {
        {"no files", [](qc_state&) {}, "ERROR: No pedigree nor marker files are specified."},
        {"status file without markers",
         [](qc_state& s) {
             // A pedigree alone passes the first check; the status file then calls for a marker
             // file.
             s.pedigree_given = true;
             s.read_status_file = true;
         },
         "ERROR: No marker files is specified."},
        {"excluded chromosomes without map",
         [&](qc_state& s) {
             // qc_h2gc without a pedigree would also fail, but the map check comes first, so its
             // message is the one expected.
             with_marker(s);
             s.n_exclude_chromosomes = 1;
             s.qc_h2gc = true;
         },
         "ERROR: Map file is not supplied but it is required to exclude the markers on specific chromosomes."},
        {"gene content without pedigree",
         [&](qc_state& s) {
             with_marker(s);
             // With no excluded chromosomes the map check passes, and the missing pedigree is
             // reported.
             s.qc_h2gc = true;
         },
         "ERROR: No pedigree files is specified for testing heritability of gene content (h2gc)."},
        {"two subsets",
         [&](qc_state& s) {
             with_marker(s);
             // A file selection and a random count set together are refused.
             s.identity_marker_selection = "file";
             s.identity_random_markers = 500;
         },
         "ERROR: The subset of markers should be defined either by file or by random sampling. Must not use both."},
    };
    // Each case starts from a default state, so only the setter's fields differ from the defaults.
    for (const impossible_combination& c : cases) {
        qc_state s;
        c.set(s);
        // The text from expect_stop ends with a newline after the message.
        EXPECT_EQ(expect_stop([&] { qc_check_option_requirements(s); }), c.error + "\n") << c.what;
    }
}

TEST(OptionRequirements, PossibleCombinationsPass) {
    // A pedigree file alone is enough and prints nothing.
    qc_state pedigree_only;
    pedigree_only.pedigree_given = true;
    EXPECT_EQ(capture_stdout([&] { qc_check_option_requirements(pedigree_only); }), "");
    // Excluded chromosomes need no map when the status file is read; the only output is the note
    // that QC will be skipped.
    qc_state excluded_with_status;
    excluded_with_status.marker_file_given = true;
    excluded_with_status.read_status_file = true;
    excluded_with_status.n_exclude_chromosomes = 2;
    EXPECT_EQ(capture_stdout([&] { qc_check_option_requirements(excluded_with_status); }),
              "\nNOTE: The option --qcfile is specified. All quality-control will be skipped.\n"
              "      Just read the QC file and write clean files.\n");
}

// One row: the marker, map and cross-reference names and the suffix, then the five names expected.
struct clean_names_case {
    std::string marker, map, xrefid, suffix;
    std::string clean_marker, clean_map, clean_xrefid, removed_markers, removed_animals;
};

TEST(OptionRequirements, CleanNamesFollowTheInputNames) {
    // The suffix goes before a trailing .gz ("genotypes.txt.gz" gives "genotypes.txt_clean.gz")
    // and at the end otherwise, and a name that is only ".gz" gets it appended. The removed-file
    // names always use the whole marker name, and map and cross-reference clean names stay empty
    // unless those files were given.
    const std::vector<clean_names_case> cases = {
        {"genotypes.txt.gz", "map.txt", "", "_clean", "genotypes.txt_clean.gz", "map.txt_clean", "",
         "genotypes.txt.gz_SNPs_removed", "genotypes.txt.gz_Animals_removed"},
        {".gz", "", "ids.xref", "_ok", ".gz_ok", "", "ids.xref_ok", ".gz_SNPs_removed", ".gz_Animals_removed"},
        {"a.gz", "", "", "_c", "a_c.gz", "", "", "a.gz_SNPs_removed", "a.gz_Animals_removed"},
        {"geno", "", "", "_c", "geno_c", "", "", "geno_SNPs_removed", "geno_Animals_removed"},
    };
    for (const clean_names_case& c : cases) {
        qc_state s;
        s.marker_file_given = true;
        s.marker_file = c.marker;
        // Each given flag follows whether a name was supplied.
        s.map_given = !c.map.empty();
        s.map_file = c.map;
        s.xrefid_given = !c.xrefid.empty();
        s.xrefid_file = c.xrefid;
        s.save_clean = true;
        s.clean_suffix = c.suffix;
        // The derived names are written into the state itself.
        qc_check_option_requirements(s);
        EXPECT_EQ(s.clean_marker_file, c.clean_marker) << c.marker;
        EXPECT_EQ(s.clean_map_file, c.clean_map) << c.marker;
        EXPECT_EQ(s.clean_xrefid_file, c.clean_xrefid) << c.marker;
        EXPECT_EQ(s.removed_markers_file, c.removed_markers) << c.marker;
        EXPECT_EQ(s.removed_animals_file, c.removed_animals) << c.marker;
    }
}

TEST(OptionRequirements, ACleanNameLongerThanItsFieldStops) {
    qc_state s;
    s.marker_file_given = true;
    // 120 characters plus "_SNPs_removed" (13) make 133, over 128, and that name is the one
    // reported.
    s.marker_file = std::string(120, 'g');
    s.save_clean = true;
    EXPECT_EQ(expect_stop([&] { qc_check_option_requirements(s); }),
              "ERROR: --save-clean _clean : clean file name longer than 128 characters: " + s.marker_file +
                  "_SNPs_removed\n");
    s.marker_file = std::string(115, 'g');  // + "_Animals_removed": 131 characters
    // 115 + 13 = 128 lets the markers name through, but the animals name reaches 115 + 16 = 131
    // and stops.
    EXPECT_NE(expect_stop([&] { qc_check_option_requirements(s); }).find("_Animals_removed"), std::string::npos);
    s.marker_file = std::string(112, 'g');  // every name fits, the longest exactly
    // This call must return without a stop and set every name.
    qc_check_option_requirements(s);
    EXPECT_EQ(s.removed_animals_file.size(), 128U);
}

}  // namespace
}  // namespace tallix::qc_args
