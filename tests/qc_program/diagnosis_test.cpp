/*
 * Checks qc_diagnosis, which prints a "Diagnosis" heading and an explanation chosen by routine
 * name and status, and then either halts the run or returns. A parameterized table pairs each
 * routine and status with its expected lines. Separate tests cover status 0, a disabled diagnosis,
 * warnings with and without halt_on_warning, and output that goes to an open log unit. expect_stop
 * runs the call, requires that it halts, and returns the text it printed.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/stop.h"
#include "platform/units.h"
#include "qc_program/qc_args.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// Every halting case ends with this line, appended after the explanation.
const std::string halted = "\nProgram halted.\n\n";

// One row of the table: the routine name and status passed in, and the text expected after the
// heading.
struct explained_status {
    std::string routine;
    std::int32_t status;
    std::string explanation;  // the lines after the heading
};

class Diagnosis : public ::testing::TestWithParam<explained_status> {};

// A log_unit of -1 keeps the text away from any log, so only the screen text is compared.
TEST_P(Diagnosis, ExplainsTheStatusAndHalts) {
    qc_state s;
    s.log_unit = -1;
    const explained_status& c = GetParam();
    EXPECT_EQ(expect_stop([&] { qc_diagnosis(s, c.routine, c.status); }),
              "\n>>> Diagnosis\n" + c.explanation + halted);
}

// Shared texts: the file-open message is used for status -1, and the report message for statuses
// that have no text of their own.
const std::string open_text = "  The file cannot be opened. Wrong file name or broken.\n";
const std::string report_text = "  Something wrong. Please report the issue to the developers.\n";

// Trailing blanks in a routine name do not change the match: "qc_count_lines   " gives the same
// text as "qc_count_lines". An unknown routine falls back to generic texts for -1, -255 and any
// other status. The state has no file names set, so the quoted names in some texts print as "".
INSTANTIATE_TEST_SUITE_P(
    Table, Diagnosis,
    ::testing::Values(
        explained_status{"qc_count_lines", -1, open_text},
        explained_status{"qc_count_lines", 2, report_text},
        explained_status{"qc_count_lines   ", -1, open_text},
        explained_status{"qc_count_gzip_lines", 1, "  Invalid file: empty or non-existent.\n"},
        explained_status{"qc_genomic_check_map", 1, "  No effective information in map file.\n"},
        explained_status{"qc_pedigree_parse_text_quick", 7,
                         "  All the animal, sire, and dam IDs are not in this line.\n  It is a wrong file format.\n"},
        explained_status{"qc_genomic_read", 1, "  This file container/format is not supported yet.\n"},
        explained_status{"qc_pedigree_load_integer", 3,
                         "  Invalid animal, sire, or dam ID. The ID should be positive integer.\n"},
        explained_status{"qc_pedigree_check_loops", 1,
                         "  An animal is recongized as its ancestor. It means there is an loop\n"
                         "  in pedigree list. The option --save-dot produces a \"DOT\" file to draw\n"
                         "  pedigree image with GraphViz (https://graphviz.org).\n"},
        explained_status{"qc_genomic_parse_gzip_text_all", -2, "  Wrong file format. The file may not be a text file.\n"},
        explained_status{"qc_genomic_parse_text_quick", 16, report_text},
        explained_status{"qc_genomic_read_text_markers", -255, "  Memory allocation error - no memory available.\n"},
        explained_status{"qc_genomic_read_text_markers", -6, "Error in stream reading.\n"},
        explained_status{"qc_additional_file_checks", 11,
                         "Some markers are defined both in \"exclude\" and \"skip\" lists.\n"
                         "Such a marker should be in either one of them.\n"},
        explained_status{"qc_additional_file_checks", 2,
                         "The marker list has an illegal (non-positive) integer in the 1st column.\n"
                         "The list must have an integer number corresponding to the position of marker\n"
                         "because you do not use a map file.\n"},
        explained_status{"qc_additional_file_checks", 14, report_text},
        explained_status{"qc_read_quality_status", 7, "The QC file is broken. Invalid format. Status=7\n"},
        explained_status{"qc_read_quality_status", 10, "The QC file is broken. Invalid format. Status=10\n"},
        explained_status{"qc_read_quality_status", 11, "The QC file is broken. Invalid format. Status=11\n"},
        explained_status{"qc_read_quality_status", 1,
                         "The QC file is not applicable to the current marker file.\nRecreate a QC file.\n"},
        explained_status{"qc_write_clean_files", -6, "The map file \"\" cannot be opened.\n"},
        explained_status{"qc_read_secondary_genomic_data", 1,
                         "The secondary marker file \"\" has a different format from the primary marker file.\n"
                         "Two files must have the same number of markers.\n"},
        explained_status{"qc_check_genomic_identity", 252,
                         "  All or zero markers in the user-supplied subset file.\n"
                         "  Please check the subset-marker file.\n"},
        explained_status{"some_other_routine", -1, open_text},
        explained_status{"some_other_routine", -255, "  Memory allocation error - no memory available.\n"},
        explained_status{"some_other_routine", 3, report_text}));

// Status 0 means no problem, so nothing is printed. With diagnosis_enabled off, even a failing
// status prints nothing and does not halt.
TEST(DiagnosisReport, StatusZeroAndDisabledReportPrintNothing) {
    qc_state s;
    s.log_unit = -1;
    EXPECT_EQ(capture_stdout([&] { qc_diagnosis(s, "qc_count_lines", 0); }), "");
    s.diagnosis_enabled = false;
    EXPECT_EQ(capture_stdout([&] { qc_diagnosis(s, "qc_count_lines", -1); }), "");
}

// A true fourth argument marks a warning, which prints its text and returns; with halt_on_warning
// set it halts instead. The missing-pedigree case with status 12 prints only the heading and
// returns in both settings.
TEST(DiagnosisReport, WarningsContinueUnlessHaltOnWarning) {
    qc_state s;
    s.log_unit = -1;
    const std::string sex = "\n>>> Diagnosis\nSpecified sex-chromosome numbers are not included in the map file.\n";
    EXPECT_EQ(capture_stdout([&] { qc_diagnosis(s, "qc_genomic_check_sex_chromosome", 2, true); }), sex);
    EXPECT_EQ(capture_stdout([&] { qc_diagnosis(s, "qc_pedigree_check_missing", 12); }), "\n>>> Diagnosis\n");
    s.halt_on_warning = true;
    EXPECT_EQ(expect_stop([&] { qc_diagnosis(s, "qc_genomic_check_sex_chromosome", 2, true); }), sex + halted);
    EXPECT_EQ(capture_stdout([&] { qc_diagnosis(s, "qc_pedigree_check_missing", 12); }), "\n>>> Diagnosis\n");
}

// With screen_level 0 nothing reaches the screen, so expect_stop returns "", while the open log
// receives the heading, the text and the halt line.
TEST(DiagnosisReport, TheTextReachesTheLogOnlyWhileItIsOpen) {
    tallix::testing::scoped_work_dir dir;
    qc_state s;
    s.screen_level = 0;
    open_spec spec;
    spec.file = "run.log";
    // open_unit returns 0 on success and stores the unit in s.log_unit, which qc_diagnosis then
    // writes to.
    ASSERT_EQ(open_unit(s.log_unit, spec), 0);
    EXPECT_EQ(expect_stop([&] { qc_diagnosis(s, "qc_genomic_read_map", -1); }), "");
    close_unit(s.log_unit);
    EXPECT_EQ(tallix::testing::read_text_file("run.log"), "\n>>> Diagnosis\n" + open_text + halted);
    // With the log closed a halt writes nowhere, never a file of the unit's
    // number, and ends the run with status 1.
    try {
        qc_diagnosis(s, "qc_genomic_read_map", -1);
        ADD_FAILURE() << "no halt";
    } catch (const stop_error& e) {
        EXPECT_EQ(e.exit_status(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists("fort.9"));
}

}  // namespace
}  // namespace tallix::qc_args
