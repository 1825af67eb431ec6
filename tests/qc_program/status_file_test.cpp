/*
 * Tests the quality-control status file from end to end. A first run through run_crevol writes
 * crevol.status plus the clean, removed-markers and removed-animals files; a second run given
 * --statfile reads those codes back instead of testing again and must write the same files.
 * Further tests cover the cross-reference numbers of removed animals on a restart, suggested
 * command lines written whole, and the status qc_read_quality_status stops with for each kind of
 * broken file. They also cover the codes and checked marks it reads back, and the animal line
 * written when no identifier index exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clocks.h"
#include "qc_program/crevol_runs.h"
#include "qc_program/qc_output_steps.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using testing::run_crevol;

// Six animals by six markers: marker 2 all 0 (frequency 0), marker 3 with
// two missing genotypes, marker 4 skipped and marker 6 excluded by list; A5
// opposes its sire A1 at markers 1 and 5.
const std::string status_fixture = "A1 005201\nA2 102112\nA3 205020\nA4 100101\nA5 201222\nA6 002100\n";

// Writes the inputs for the two-run test, with the header placed before the genotypes so both runs
// can be tried with and without a header line; the pedigree names A1 as A5's sire.
void write_status_inputs(const std::string& header) {
    write_text_file("geno.txt", header + status_fixture);
    write_text_file("ped.txt", "A5 A1 0\n");
    write_text_file("skip.txt", "4\n");
    write_text_file("exclude.txt", "6\n");
}

// A fixed clock so the stamp in the status header can be compared.
date_time status_clock() { return {2026, 12, 14, 9, 3, 7, 0}; }

// The excluded marker stays in the clean files of both runs, so both take
// the genotypes from the marker file.
TEST(StatusFile, ASecondRunCleansFromTheFileAsTheFirstRunDid) {
    tallix::testing::scoped_work_dir dir;
    // The clock is shared by the whole process and is reset at the end of the test.
    set_qc_log_clock(status_clock);
    // Both runs get the same cleanup selection, marker codes 1, 2 and 5 and animal code 2, so they
    // remove by the same codes.
    const std::vector<std::string> selection = {"--save-clean", "--cleanup-marker-flags", "1,2,5",
                                                "--cleanup-animal-flags", "2"};
    // Each header variant rewrites the inputs and repeats both runs in the same directory,
    // replacing the earlier outputs.
    for (const std::string header : {"", "header line\n"}) {
        write_status_inputs(header);
        std::vector<std::string> first = {"--snpfile", "geno.txt", "--pedfile", "ped.txt", "--skip-marker-list",
                                          "skip.txt", "--exclude-marker-list", "exclude.txt", "--crm", "0.8"};
        // One header line is declared, matching the prefix written to the file.
        if (!header.empty()) first.insert(first.end(), {"--snpfile-header", "1"});
        // The skip list is not read in a run that takes its codes from the
        // file: its count line is left out.
        std::vector<std::string> second = {"--statfile", "crevol.status", "--snpfile", "geno.txt", "--pedfile",
                                           "ped.txt", "--skip-marker-list", "skip.txt"};
        if (!header.empty()) second.insert(second.end(), {"--snpfile-header", "1"});
        first.insert(first.end(), selection.begin(), selection.end());
        second.insert(second.end(), selection.begin(), selection.end());
        // run_crevol returns the exit status together with the captured output.
        const auto run1 = run_crevol(first);
        ASSERT_EQ(run1.status, 0) << run1.output;
        // The first run's files are copied before the second run replaces them.
        const std::string status = read_text_file("crevol.status");
        std::vector<std::string> files;
        for (const char* name : {"geno.txt_clean", "geno.txt_SNPs_removed", "geno.txt_Animals_removed"})
            files.push_back(read_text_file(name));
        const auto run2 = run_crevol(second);
        ASSERT_EQ(run2.status, 0) << run2.output;
        // The second run reports the codes it read: 6 markers, 3 of them (markers 2, 3 and 6)
        // carrying a nonzero code in the status lines below.
        EXPECT_NE(run2.output.find("   Total number of markers     = 6\n      With unqualified marks   = 3\n"),
                  std::string::npos)
            << run2.output;
        // Only the run that applies the skip list itself prints the skip note.
        EXPECT_EQ(run2.output.find("Skipped markers will be saved as normal"), std::string::npos);
        EXPECT_NE(run1.output.find("     Skipped markers will be saved as normal (1 markers)\n"), std::string::npos);
        EXPECT_EQ(read_text_file("geno.txt_clean"), files[0]) << header;
        EXPECT_EQ(read_text_file("geno.txt_SNPs_removed"), files[1]) << header;
        EXPECT_EQ(read_text_file("geno.txt_Animals_removed"), files[2]) << header;
        // Marker 2 (frequency) goes; marker 3 (call rate 4/6 under 0.8f) too;
        // skipped marker 4 stays, and A5 leaves for its sire conflict.
        EXPECT_EQ(files[1], "            2 MAF                 \n            3 Call_Rate           \n");
        // The line begins with the animal's position, 5, and identifier number 0 because no
        // cross-reference file is given.
        EXPECT_EQ(files[2].substr(0, 34), "Animal removed         5         0");
        // Markers 2 and 3 are dropped, leaving markers 1, 4, 5 and 6 per animal; marker 6 stays
        // because its code 4 is not in the cleanup list.
        EXPECT_EQ(files[0], " A1  0201\n A2  1112\n A3  2020\n A4  1101\n A6  0100\n");
        // The status lines of the first run; the skipped marker as 0.
        EXPECT_NE(status.find("MARKER_STATUS\n      1  0 OK                  \n      2  2 MAF                 \n"
                              "      3  1 Call_Rate           \n      4  0 Skipped             \n"
                              "      5  0 OK                  \n      6  4 Excluded_by_user    \n"),
                  std::string::npos)
            << status;
        // Animal lines hold position, code, identifier and a remark cut to 20 characters, so
        // "Parent-progeny_confl" is the cut form.
        EXPECT_NE(status.find("ANIMAL_STATUS\n      1  0 A1 OK                  \n"), std::string::npos) << status;
        EXPECT_NE(status.find("      5  2 A5 Parent-progeny_confl\n"), std::string::npos) << status;
        EXPECT_NE(status.find("#    flag 0 = Skipped              :          1 markers (skipped)\n"
                              "# There are 1 markers skipped in QC by user request.\n"
                              "# Those markers have status 0 with a \"Skipped\" remark.\n"),
                  std::string::npos)
            << status;
        // Each count line ends with whether that code was checked in the run, and code 7 was not.
        EXPECT_NE(status.find("#    flag 2 = MAF                  :          1 markers (checked)    \n"),
                  std::string::npos);
        EXPECT_NE(status.find("#    flag 7 = High_Correlation     :          0 markers (not checked)\n"),
                  std::string::npos);
        // The header's second line is the fixed clock's stamp.
        EXPECT_EQ(status.substr(0, 51), "# Quality-control status\n# Dec 14, 2026 09:03:07\n#\n");
        // The suggested command repeats the marker and pedigree files in this order, with
        // --statfile and --save-clean.
        EXPECT_NE(status.find("#   --statfile crevol.status --snpfile geno.txt --save-clean --pedfile ped.txt\n"),
                  std::string::npos);
    }
    // Restores the default clock for later tests.
    set_qc_log_clock(nullptr);
}

// A2 misses five of its six genotypes: the animal call rate removes it.
TEST(StatusFile, ARestartGivesTheRemovedAnimalsTheirXrefIdNumbers) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "A1 012012\nA2 555551\nA3 210210\n");
    // The cross-reference gives the three animals numbers 11 to 13, and A2's removed line carries
    // 12 in both runs.
    write_text_file("xref.txt", "11 A1\n12 A2\n13 A3\n");
    const std::vector<std::string> inputs = {"--snpfile", "geno.txt", "--xrefid", "xref.txt", "--save-clean"};
    std::vector<std::string> first = inputs;
    // Only the first run tests; the second takes its codes from the status file the first one
    // wrote.
    first.insert(first.end(), {"--qc", "cra"});
    std::vector<std::string> second = inputs;
    second.insert(second.end(), {"--statfile", "crevol.status"});
    // The identifier is the key (4 characters) from the store, the line's
    // first 3 characters when the file is read again.
    ASSERT_EQ(run_crevol(first).status, 0);
    EXPECT_EQ(read_text_file("geno.txt_Animals_removed"),
              "Animal removed         2        12 A2   Call_Rate           \n");
    // Removing the file first proves the restart writes it anew.
    std::filesystem::remove("geno.txt_Animals_removed");
    const auto restart = run_crevol(second);
    ASSERT_EQ(restart.status, 0) << restart.output;
    EXPECT_EQ(read_text_file("geno.txt_Animals_removed"),
              "Animal removed         2        12 A2  Call_Rate           \n");
    // The clean cross-reference leaves out A2's line.
    EXPECT_EQ(read_text_file("xref.txt_clean"), "11 A1\n13 A3\n");
}

// File names of a hundred characters give a suggested command of more than
// 128: it is written whole.
TEST(StatusFile, TheSuggestedCommandIsWrittenWhole) {
    tallix::testing::scoped_work_dir dir;
    const std::string folder = "genotypes_of_the_herd_as_delivered_by_the_laboratory_in_december_2026";
    std::filesystem::create_directory(folder);
    const std::string markers = folder + "/all_chips.txt";
    const std::string pedigree = folder + "/pedigree.txt";
    write_text_file(markers, "A1 012012\nA2 210210\n");
    write_text_file(pedigree, "A2 A1 0\n");
    ASSERT_EQ(run_crevol({"--snpfile", markers, "--pedfile", pedigree, "--qc", "cra"}).status, 0);
    const std::string command =
        "#   --statfile crevol.status --snpfile " + markers + " --save-clean --pedfile " + pedigree;
    const std::string status = read_text_file("crevol.status");
    EXPECT_NE(status.find("\n" + command + "\n"), std::string::npos) << status;
    // The second suggested line adds cleanup options for marker codes 1,2,5 and animal code 2,
    // though neither option was given to the run.
    EXPECT_NE(status.find("\n" + command + " --cleanup-marker-flags 1,2,5 --cleanup-animal-flags 2\n"),
              std::string::npos);
}

TEST(StatusFile, ABrokenFileStopsWithItsCode) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "A1 012\nA2 210\n");
    struct row {
        std::string file;
        std::string line;
    };
    // The counts match geno.txt: three markers and two genotyped animals.
    const std::string counts = "NUMBER_OF_MARKERS   3\nNUMBER_OF_GENOTYPES 2\n";
    const std::string animals = "ANIMAL_STATUS\n 1 0\n 2 0\n";
    // Each row breaks one rule: too few marker lines (5), marker code 99 (10), animal code 6 (11),
    // counts after the marker block (4), no marker count (2), a marker count that differs from the
    // file (no status number) and marker numbers out of order (6).
    const std::vector<row> rows = {
        {counts + "MARKER_STATUS\n 1 0\n 2 1\n", "The QC file is broken. Invalid format. Status=5"},
        {counts + "MARKER_STATUS\n 1 0\n 2 99\n 3 0\n" + animals, "The QC file is broken. Invalid format. Status=10"},
        {counts + "MARKER_STATUS\n 1 0\n 2 0\n 3 0\nANIMAL_STATUS\n 1 6\n 2 0\n",
         "The QC file is broken. Invalid format. Status=11"},
        {"MARKER_STATUS\n 1 0\n 2 0\n 3 0\n" + counts, "The QC file is broken. Invalid format. Status=4"},
        {"NUMBER_OF_GENOTYPES 2\n" + animals, "The QC file is broken. Invalid format. Status=2"},
        {"NUMBER_OF_MARKERS   4\n", "The QC file is not applicable to the current marker file."},
        {counts + "MARKER_STATUS\n 1 0\n 4 0\n 3 0\n", "The QC file is broken. Invalid format. Status=6"}};
    for (const row& r : rows) {
        write_text_file("bad.status", r.file);
        // The state is built from the given arguments, so the size of the marker file is known
        // before the status file is read.
        qc_state s = testing::loaded({"--snpfile", "geno.txt", "--statfile", "bad.status"});
        const std::string out = expect_stop([&] { qc_read_quality_status(s); });
        EXPECT_NE(out.find(r.line + "\n"), std::string::npos) << r.file << out;
    }
}

TEST(StatusFile, ReadBackTheCodesAndTheirMarks) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "A1 012\nA2 210\n");
    // A leading # comment line is accepted ahead of the counts.
    write_text_file("good.status", "# a comment\nNUMBER_OF_MARKERS   3\nNUMBER_OF_GENOTYPES 2\nMARKER_STATUS\n"
                                   "      1  0 OK\n      2  5 Mendelian_error\n      3  0 Skipped\n"
                                   "ANIMAL_STATUS\n      1  2 A1 Parent-progeny_confl\n      2  0 A2 OK\n");
    qc_state s = testing::loaded({"--snpfile", "geno.txt", "--statfile", "good.status", "--cleanup-marker-flags",
                                  "1,2,5", "--cleanup-animal-flags", "2"});
    capture_stdout([&] { qc_read_quality_status(s); });
    // Code 5 is in the marker cleanup list, so marker 2 gets -1 in marker_unqualified, while code
    // 0 gives 0.
    EXPECT_EQ(*s.marker_flags, (std::vector<std::int32_t>{0, 5, 0}));
    EXPECT_EQ(*s.marker_unqualified, (std::vector<std::int32_t>{0, -1, 0}));
    EXPECT_EQ(*s.animal_flags, (std::vector<std::int32_t>{2, 0}));
    // Codes found in the file are marked checked; codes absent from it, marker code 3 and animal
    // code 1, stay unchecked.
    EXPECT_TRUE(s.marker_flag_checked[5]);
    EXPECT_FALSE(s.marker_flag_checked[3]);
    EXPECT_TRUE(s.animal_flag_checked[2]);
    EXPECT_FALSE(s.animal_flag_checked[1]);
}

TEST(StatusFile, WithoutAnIndexTheAnimalLineHoldsAnEmptyIdentifier) {
    tallix::testing::scoped_work_dir dir;
    qc_state s;
    s.marker_file_given = true;
    // A log unit of -1 keeps the write from logging.
    s.log_unit = -1;
    s.n_markers = 1;
    s.n_animals = 1;
    s.marker_flags.emplace(1, 0);
    // Animal code 5 has the remark "diag(Gi)<diag(A22i)" padded to 20 characters; with no index,
    // two spaces surround the empty identifier.
    s.animal_flags.emplace(1, 5);
    capture_stdout([&] { qc_write_quality_status(s); });
    EXPECT_NE(read_text_file("crevol.status").find("ANIMAL_STATUS\n      1  5  diag(Gi)<diag(A22i) \n"),
              std::string::npos);
    // Both answers have the same width of 14 characters, so the count lines stay aligned.
    EXPECT_EQ(qc_checked_mark(true), " (checked)    ");
    EXPECT_EQ(qc_checked_mark(false), " (not checked)");
}

}  // namespace
}  // namespace tallix::qc_args
