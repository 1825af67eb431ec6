/*
 * Checks the program's help output. --help and --long-help must match stored text files, entries
 * other code adds to the shared option table must appear in their section, and a head wider than
 * the given column must stop qc_show_doc. It also checks that the build banner words its zlib line
 * by the version string. Tests that touch the option table reset it before and after, so no
 * entries carry over to later tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/cmd_options.h"
#include "qc_program/crevol_runs.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::data_file;
using tallix::testing::read_text_file;

TEST(Usage, HelpAndLongHelpPrintTheDocumentedOptions) {
    const testing::crevol_result help = testing::run_crevol({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, read_text_file(data_file("crevol_help.txt")));
    const testing::crevol_result long_help = testing::run_crevol({"--long-help"});
    EXPECT_EQ(long_help.status, 0);
    EXPECT_EQ(long_help.output, read_text_file(data_file("crevol_long_help.txt")));
}

TEST(Usage, EntriesOthersAddedToTheListArePrintedInTheirSection) {
    model::reset_cmd_option_table();
    qc_option_table();
    // The second entry's description starts with '>', and it appears only in the long help.
    model::add_option("--extra", "4 k:  an option of another program");
    model::add_option("--hidden", ">4k:  shown in the long help only");
    // --extra is printed right after --exclude-chr, with its head padded to the same column.
    const std::string short_text = capture_stdout([] { qc_print_usage(); });
    EXPECT_NE(short_text.find("--exclude-chr n..               chromosome ID(s) to be removed immediately\n"
                              "--extra k                       an option of another program\n"),
              std::string::npos);
    EXPECT_EQ(short_text.find("--hidden"), std::string::npos);
    EXPECT_NE(capture_stdout([] { qc_print_usage(true); }).find("--hidden k"), std::string::npos);
    model::reset_cmd_option_table();
}

TEST(Usage, AHeadWiderThanItsColumnStops) {
    model::reset_cmd_option_table();
    qc_option_table();
    // "--number_parent_progeny_evaluations n" has 37 characters.
    EXPECT_EQ(tallix::testing::expect_stop([] { qc_show_doc(23, '2', 37, true); }),
              " ERROR: show_doc() too small buffer; increase w.\n");
    // One more character of width lets the head fit, and it prints with three spaces before its
    // text.
    EXPECT_EQ(capture_stdout([] { qc_show_doc(23, '2', 38, true); }),
              "--number_parent_progeny_evaluations n   minimum pair of parent-progeny conflicts\n");
    model::reset_cmd_option_table();
}

TEST(BuildBanner, ZlibLineByTheLibrarysVersion) {
    // The zlib line quotes the version string as given, trailing blanks included; without zlib a
    // fixed line takes its place.
    EXPECT_EQ(qc_build_banner_lines(true, "1.2.13    "),
              (std::array<std::string, 2>{" Supporting zlib version 1.2.13    ", " Supporting multithreading with OpenMP."}));
    EXPECT_EQ(qc_build_banner_lines(false, "0.0.0     "),
              (std::array<std::string, 2>{" No zlib functions available.", " Supporting multithreading with OpenMP."}));
    bool available = false;
    std::string version;
    // The detected version is a 10-character field that starts with '0' exactly when zlib is
    // unavailable, and qc_zlib_enabled agrees with it.
    qc_zlib_available(available, version);
    EXPECT_EQ(version.size(), 10U);
    EXPECT_EQ(available, version[0] != '0');
    EXPECT_EQ(qc_zlib_enabled(), available);
}

}  // namespace
}  // namespace tallix::qc_args
