/*
 * Checks print_histogram's console report, the class rows it writes to "histout" and the gnuplot
 * script "f1", with gnuplot made unavailable so the script stays on disk. Each test runs inside
 * scoped_work_dir and resets both the module state and the histogram's own remembered class count
 * before calling it. The second test shows that the class count carries over between calls and
 * that no file is written when the plot flag is false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "genomic/grm/diagnostics.h"
#include "support/testing.h"
#include "genomic/grm/without_gnuplot.h"

namespace tallix::genomic {
namespace {

// Bounds 0, 0.5, ..., 10: 10 falls in class 20, 5 (an inner bound) in class
// 11, -1 below the range in class 1, a NaN nowhere.
TEST(PrintHistogram, GivenRangeRowsAndThePlotFiles) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    // The class count chosen by an earlier call carries over (see the second test), so it is
    // cleared before asking for 20 classes.
    reset_print_histogram();
    // Kept alive for the whole test so that starting gnuplot fails, which produces the warning
    // checked at the end.
    grm_testing::without_gnuplot no_gnuplot;
    // -1 and 0.25 both land in class 1, which is why its count in histout is 2.
    const std::vector<double> values = {10.0, 5.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 0.25};
    const std::string out =
        testing::capture_stdout([&] { print_histogram(values, "Diagonal of G's", true, 20, 0, 10); });
    // Free format: an integer in 12 columns, a real(8) to 17 significant
    // digits with trailing blanks.
    EXPECT_EQ(out.substr(0, out.find("\n\n")), " max given          10 max in vector   10.000000000000000     \n"
                                                " min given           0 min in vector  -1.0000000000000000     ");
    // N is 5, so the NaN is counted in N even though it falls in no class.
    EXPECT_NE(out.find("\n Frequency - Diagonal of G's\n    N:           5\n"), std::string::npos) << out;
    // Range is (10 - 0) / 20 = 0.5.
    EXPECT_NE(out.find("    Range:       0.500\n    Class:     20\n \n  #Class       Class   Count\n"),
              std::string::npos)
        << out;
    const std::string rows = testing::read_text_file("histout");
    EXPECT_NE(rows.find("       1   0.000           2\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("      11   5.000           1\n"), std::string::npos) << rows;
    // A class 21 row at 10.00 is written with count 0, because the top value 10 went to class 20.
    EXPECT_NE(rows.find("      20   9.500           1\n      21   10.00           0\n"), std::string::npos) << rows;
    // The apostrophe in the title is doubled inside gnuplot's single-quoted string.
    EXPECT_EQ(testing::read_text_file("f1"),
              "set title 'Diagonal of G''s - Histogram '\n"
              " set nokey\n"
              "          plot 'histout' using 2:3 w boxes\n"
              "pause 600\n"
              " exit\n");
    EXPECT_NE(out.find(" WARNING: gnuplot cannot be started; the plot script is left in \"f1\"\n"), std::string::npos)
        << out;
}

TEST(PrintHistogram, TheClassCountPersistsAndNoPlotWritesNoFile) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    reset_print_histogram();
    const std::vector<double> values = {1.0, 2.0, 3.0, 4.0};
    // Returns the "Class:" label together with its right-aligned count, 17 characters in all.
    const auto classes_line = [&](std::optional<std::int32_t> classes) {
        const std::string out = testing::capture_stdout([&] { print_histogram(values, "t", false, classes); });
        return out.substr(out.find("    Class: "), 17);
    };
    // With no count given and none remembered, the default is 20.
    EXPECT_EQ(classes_line(std::nullopt), "    Class:     20");
    EXPECT_EQ(classes_line(10), "    Class:     10");
    // The 10 from the previous call is reused when no count is given.
    EXPECT_EQ(classes_line(std::nullopt), "    Class:     10");
    // A count of 0 is not adopted, and the remembered 10 stays.
    EXPECT_EQ(classes_line(0), "    Class:     10");
    // The plot flag was false in every call, so neither histout nor f1 exists.
    EXPECT_FALSE(std::filesystem::exists("histout"));
    EXPECT_FALSE(std::filesystem::exists("f1"));
    // Clears the remembered 10 so that later tests start from the default.
    reset_print_histogram();
}

}  // namespace
}  // namespace tallix::genomic
