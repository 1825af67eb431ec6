/*
 * Tests the histogram printer qc_histogram, which returns class bounds and counts and prints a
 * summary. The tests cover class limits that are derived or given, an empty input, the remembered
 * class count, and the gnuplot script and data files written when plotting is asked for. The small
 * list-intersection helper qc_lists_share_value is tested too. Most histogram tests call
 * reset_qc_histogram first because the class count persists between calls. The plotting tests
 * change PATH around the call and restore it afterwards, so later tests see the original search
 * path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qc_program/qc_output_steps.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;

TEST(Histogram, ClassesBoundsAndCounts) {
    tallix::testing::scoped_work_dir dir;
    reset_qc_histogram();
    // Min 1 and max 10 over 3 classes give a width of (10 - 1) / 3 = 3, so the bounds are 1, 4, 7
    // and 10; the summary prints that width as its Range line.
    const std::vector<double> values = {1, 2, 3, 10};
    histogram_table table;
    const std::string out = capture_stdout([&] { table = qc_histogram(values, "x", false, 3); });
    EXPECT_EQ(table.bounds, (std::vector<double>{1, 4, 7, 10}));
    // The table has one more count than classes; 1, 2 and 3 fall into class 1 and 10, lying on the
    // top bound, into class 3.
    EXPECT_EQ(table.counts, (std::vector<std::int32_t>{3, 0, 1, 0}));
    EXPECT_NE(out.find("\n Frequency - x\n    N:           4\n    Mean:        4.000\n    Min:         1.000\n"
                       "    Max:        10.000\n    Range:       3.000\n    Class:      3\n \n"
                       "  #Class       Class   Count\n       1   1.000           3\n"),
              std::string::npos)
        << out;
    // With the plot flag false no data file is written.
    EXPECT_FALSE(std::filesystem::exists("histout"));
    // Given bounds: values outside them fall into the first and last class.
    const std::vector<double> outside = {2, 12};
    // The table is cleared so that counts left from the first call cannot satisfy the next check.
    table = {};
    // Bounds 5 to 10 in 5 classes have width 1; 2 lies below them and is counted in class 1, 12
    // lies above them and is counted in class 5.
    capture_stdout([&] { table = qc_histogram(outside, "y", false, 5, 5, 10); });
    EXPECT_EQ(table.counts, (std::vector<std::int32_t>{1, 0, 0, 0, 1, 0}));
}

// No values: the mean is 0/0, the range runs from the largest double to its
// negative (both too wide for their fields).
TEST(Histogram, NoValues) {
    reset_qc_histogram();
    const std::string out = capture_stdout([] { qc_histogram({}, "none", false, 2); });
    EXPECT_NE(out.find("    N:           0\n    Mean:          NaN\n    Min:    **********\n"
                       "    Max:    **********\n"),
              std::string::npos)
        << out;
}

// No class count gives 21 entries, that is 20 classes; 8 is then stored, and a later 0 reuses it,
// giving 9 entries.
TEST(Histogram, TheNumberOfClassesIsRemembered) {
    reset_qc_histogram();
    const std::vector<double> values = {1, 2};
    histogram_table table;
    capture_stdout([&] { table = qc_histogram(values, "t", false); });
    EXPECT_EQ(table.counts.size(), 21u);
    capture_stdout([&] { table = qc_histogram(values, "t", false, 8); });
    capture_stdout([&] { table = qc_histogram(values, "t", false, 0); });
    EXPECT_EQ(table.counts.size(), 9u);
    // The reset keeps the stored 8 from reaching the tests that follow.
    reset_qc_histogram();
}

// The script quotes the title for gnuplot; without gnuplot the run warns
// and goes on.
TEST(Histogram, ThePlotScriptQuotesTheTitleAndAMissingGnuplotWarns) {
    tallix::testing::scoped_work_dir dir;
    reset_qc_histogram();
    // getenv can return null, so an unset PATH is saved as an empty string.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::filesystem::create_directory("empty");
    // PATH names only an empty directory, so no gnuplot can be found.
    setenv("PATH", (std::filesystem::current_path() / "empty").c_str(), 1);
    const std::vector<double> values = {1, 2, 3};
    // The title holds a single quote, a newline and a call; the script below shows the quotes
    // doubled and the newline dropped, so the title stays inside one quoted gnuplot string.
    const std::string out = capture_stdout([&] { qc_histogram(values, "it's\nsystem('x')", true, 2); });
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(read_text_file("f1"), "set title 'it''ssystem(''x'') - Histogram '\n set nokey\n"
                                    "          plot 'histout' using 2:3 w boxes\npause 0\n exit\n");
    // Values 1, 2 and 3 in 2 classes of width 1: 1 counts in class 1, 2 and 3 (on the top bound)
    // in class 2, and the extra last row holds 0.
    EXPECT_EQ(read_text_file("histout"), "       1   1.000           1\n       2   2.000           2\n"
                                         "       3   3.000           0\n");
    EXPECT_NE(out.find(" WARNING: gnuplot cannot be started"), std::string::npos) << out;
}

// gnuplot gets the script by its argument vector, in the background.
TEST(Histogram, GnuplotIsStartedOnTheScript) {
    tallix::testing::scoped_work_dir dir;
    std::filesystem::create_directory("bin");
    tallix::testing::write_text_file("bin/gnuplot", "#!/bin/sh\necho \"$0|$*\" > args.tmp && mv args.tmp args.txt\n");
    // owner_all includes the execute bit, which the shell script needs to be started.
    std::filesystem::permissions("bin/gnuplot", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((std::filesystem::current_path() / "bin").string() + ":" + path).c_str(), 1);
    const std::vector<double> values = {1, 2, 3};
    const std::string out = capture_stdout([&] { qc_histogram(values, "t", true, 2); });
    setenv("PATH", path.c_str(), 1);
    // gnuplot runs in the background, so the test polls for up to 500 x 10 ms = 5 s before reading
    // its output.
    for (int wait = 0; wait < 500 && !std::filesystem::exists("args.txt"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // argv[0] is the full path found on PATH, and the one argument is the script f1.
    EXPECT_EQ(read_text_file("args.txt"), (std::filesystem::current_path() / "bin" / "gnuplot").string() + "|f1\n");
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

TEST(Histogram, ListsShareAValue) {
    const std::vector<std::int32_t> a = {4, 7};
    const std::vector<std::int32_t> b = {1, 7, 9};
    const std::vector<std::int32_t> none;
    // 7 lies in both lists; an empty list shares nothing with any other.
    EXPECT_TRUE(qc_lists_share_value(a, b));
    EXPECT_FALSE(qc_lists_share_value(a, std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(qc_lists_share_value(none, b));
}

}  // namespace
}  // namespace tallix::qc_args
