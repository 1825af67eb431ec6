/*
 * Tests how qc_write_marker_quality writes a marker_quality block over an existing file, and that
 * it reports status -1 and creates nothing when the file is missing. It also checks that the
 * parent-progeny entry point prints only its heading and elapsed time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qc/qc_genomic.h"
#include "support/testing.h"

namespace tallix::qc_genomic {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;

class MarkerQuality : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(MarkerQuality, TheBlockReplacesTheFile) {
    // The old content is 501 characters, longer than the new block, so the exact comparison fails
    // if anything after the block is left in the file.
    std::string longer(501, 'x');
    longer.back() = '\n';
    write_text_file("quality.txt", longer);
    const std::vector<std::int32_t> codes = {1, 1000, -5};
    const std::vector<double> first = {0.5, 0.123456, 1.0}, second = {0.25, 1.0, 0.0}, third = {0.0, 1.23456e-5, -2.5};
    // status starts at 9, so the expectation of 0 shows that the writer set it.
    std::int32_t status = 9;
    qc_write_marker_quality("quality.txt", 3, codes, first, second, third, 1, status);
    EXPECT_EQ(status, 0);
    // The lines in (I7,I3,2F8.4,ES12.4); a code too wide for I3 fills its
    // field with asterisks.
    EXPECT_EQ(read_text_file("quality.txt"),
              "\nBEGIN marker_quality\n"
              "      1  1  0.5000  0.2500  0.0000E+00\n"
              "      2***  0.1235  1.0000  1.2346E-05\n"
              "      3 -5  1.0000  0.0000 -2.5000E+00\n"
              "END marker_quality\n\n");
    // With a count of 0 and empty vectors, only the BEGIN and END lines remain, still wrapped in
    // blank lines.
    qc_write_marker_quality("quality.txt", 0, {}, {}, {}, {}, 1, status);
    EXPECT_EQ(read_text_file("quality.txt"), "\nBEGIN marker_quality\nEND marker_quality\n\n");
}

TEST_F(MarkerQuality, AMissingFileIsNotCreated) {
    std::int32_t status = 0;
    // The file is not created, and the error is printed at verbosity 1.
    EXPECT_EQ(capture_stdout([&] { qc_write_marker_quality("none.txt", 0, {}, {}, {}, {}, 1, status); }),
              "   [Error]   File not opened; file = none.txt\n");
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(std::filesystem::exists("none.txt"));
}

TEST_F(MarkerQuality, ParentProgenyEntry) {
    std::int32_t status = 9;
    // At verbosity 1 the check prints only its heading and timing, and status is reset from 9 to
    // 0.
    EXPECT_EQ(capture_stdout([&] { qc_genomic_check_parent_progeny(1, status); }),
              "\n* Checking parent-progeny conflicts\n   elapsed time                = .0 sec.\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tallix::qc_genomic
