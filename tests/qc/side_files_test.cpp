/*
 * Tests the readers for the genomic QC side files: the XrefID file, the map file (a quick header
 * and line check, then the full read), the MAF file, and the sex-chromosome check. Each case
 * writes a small file by name and calls the reader. The test compares the status and, on success,
 * the values read; on failure it looks for the expected error line in the captured stdout. Outputs
 * and status start at sentinel values, so the tests can see that the readers wrote them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qc/qc_genomic.h"
#include "support/testing.h"

namespace tallix::qc_genomic {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::write_text_file;

class SideFiles : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(SideFiles, XrefIdNumbersAndTheirFaults) {
    struct xref_case {
        std::string text;
        std::int32_t status;
        std::string message;  // the error line, when one is expected
    };
    // Only the first word of each line is read, so extra words are ignored and negative numbers
    // are accepted. Too many lines, an 11-digit number, an empty line or a non-digit each give a
    // non-zero status.
    const std::vector<xref_case> cases = {
        {"11 a\n-12\n13 b c\n", 0, ""},
        {"1\n2\n3\n4\n", 4, "   [Error]   Illegal XrefID file; More lines than marker files = 4\n"},
        // Eleven digits are no identifier of this file, not its first ten.
        {"1\n12345678901\n3\n", 2, "   [Error]   Illegal XrefID file; wrong format; line = 2\n"},
        {"1\n\n3\n", 2, "   [Error]   Illegal XrefID file; wrong format; line = 2\n"},
        {"1\n2\n3x\n", 3, "   [Error]   Illegal XrefID file; wrong format; line = 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text_file("xref.txt", c.text);
        std::vector<std::int32_t> xref(3, 0);
        std::int32_t status = 99;
        const std::string out = capture_stdout([&] { qc_genomic_read_xrefid("xref.txt", xref, 1, status); });
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(xref, (std::vector<std::int32_t>{11, -12, 13}));
            // With the third argument 1 the reader prints its heading and the number of lines
            // read.
            EXPECT_EQ(out, "\n* Reading XrefID file\n   number of lines             = 3\n");
        } else {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

TEST_F(SideFiles, MapHeadersAndLineCounts) {
    struct map_case {
        std::string text;
        bool header;
        std::int32_t lines, status, chr, pos, name;
    };
    // Each case gives the header flag, the lines after any header, the status, and the 1-based
    // columns for chromosome, position and name, with 0 for no name column.
    const std::vector<map_case> cases = {
        {"SNP_ID CHR POS\ns1 1 100\ns2 1 200\n", true, 2, 0, 2, 3, 1},
        {"chr pos\n1 100\n", true, 1, -2, 1, 2, 0},
        {"Name BPPos chr Location\nx 5 1 7\n", true, 1, 0, 3, 4, 1},
        {"1 1 100\n2 1 200\n3 2 50\n", false, 3, 0, 2, 3, 0},
        {"", false, 0, 1, 2, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text_file("map.txt", c.text);
        std::int32_t lines = -1, status = 99, chr = 2, pos = 3, name = 0;
        bool header = !c.header;
        qc_genomic_check_map("map.txt", lines, header, chr, pos, name, 0, status);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(chr, c.chr);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(name, c.name);
    }
    write_text_file("map.txt", "SNP_ID CHR POS  \ns1 1 100\n");
    std::int32_t lines = 0, status = 0, chr = 2, pos = 3, name = 0;
    bool header = false;
    EXPECT_EQ(capture_stdout([&] { qc_genomic_check_map("map.txt", lines, header, chr, pos, name, 1, status); }),
              "\n* Quick check for map file\n   Header found (map_info): SNP_ID CHR POS\n"
              "      Chromosome position: 2\n      Location   position: 3\n      SNP Name   position: 1\n"
              "   number of lines             = 1\n");
    write_text_file("map.txt", "");
    EXPECT_EQ(capture_stdout([&] { qc_genomic_check_map("map.txt", lines, header, chr, pos, name, 1, status); }),
              "\n* Quick check for map file\n   No header found (chrinfo).\n   number of lines             = 0\n");
}

TEST_F(SideFiles, MapReaderStopsAtTheFirstBadLine) {
    struct read_case {
        std::string text;
        bool header;
        std::int32_t status;
        std::string message;
    };
    // Chromosome 0 in the third line is accepted and read as 0.
    const std::string five = "1 1 10\n2 1 20\n3 0 30\n4 2 40\n";
    const std::vector<read_case> cases = {
        {five + "5 2 50\n", false, 0, ""},
        {five + "5 -1 50\n", false, 5,
         "   [Error]   Illegal map file - The 2nd column (chromosome ID) should be positive integer. line = 5\n"},
        {five + "5 2 50.5\n", false, 5,
         "   [Error]   Illegal map file - The 3rd column (physical location) must be integer. line = 5\n"},
        {five + "5 2\n", false, 5,
         "   [Error]   Illegal map file - A line must have at least 3 integer numbers. line = 5\n"},
        {five + "x 2 50\n", false, 5,
         "   [Error]   Illegal map file - The 1st column (marker ID) should be integer. line = 5\n"},
        {five + "5 2 50\n6 2 60\n", false, 6,
         "   [Error]   Illegal map file - More lines than the number of markers. line = 6\n"},
        // A short line after a long one keeps no word of the line before it.
        {"SNP_ID CHR POS\na 1 10\nb 1 20\nc 1 30\nd 2 40\ne\n", true, 5,
         "   [Error]   Illegal map file - The 2nd column (chromosome ID) should be positive integer. line = 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text_file("map.txt", c.text);
        std::vector<std::int32_t> chromosomes(5, 9);
        bool names = false;
        std::int32_t status = 99;
        const std::string out = capture_stdout(
            [&] { qc_genomic_read_map("map.txt", c.header, chromosomes, names, 2, 3, 1, status); });
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            // Chromosomes come from column 2; names stays false because no line has a fourth word.
            EXPECT_EQ(chromosomes, (std::vector<std::int32_t>{1, 1, 0, 2, 2}));
            EXPECT_FALSE(names);
            continue;
        }
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // The map is one line short of seven markers: the last error sets the
    // status to the number of markers.
    write_text_file("map.txt", five + "5 2 50 name5\n6 3 60\n");
    std::vector<std::int32_t> chromosomes(7, 9);
    bool names = false;
    std::int32_t status = 0;
    const std::string out =
        capture_stdout([&] { qc_genomic_read_map("map.txt", false, chromosomes, names, 2, 3, 1, status); });
    EXPECT_EQ(status, 7);
    // The fourth word "name5" is enough to set names.
    EXPECT_TRUE(names);
    EXPECT_NE(out.find("Fewer lines than the number of markers.\n   number of lines             = 6\n"),
              std::string::npos);
}

TEST_F(SideFiles, MafValues) {
    struct maf_case {
        std::string text;
        std::int32_t status;
    };
    const std::vector<maf_case> cases = {
        {"1 0.0\n2 0.9\n3 1.5\n", 0}, {"1 0.0\n2 -0.1\n3 0.5\n", 3}, {"1 0.0\n2\n3 0.5\n", 3},
        {"1 0.2\n2 0.3\n", 3},        {"1 x\n2 0.3\n3 0.1\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text_file("maf.txt", c.text);
        std::vector<double> maf(3, -9.0);
        std::int32_t status = 99;
        qc_genomic_read_maf("maf.txt", maf, 0, status);
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(maf, (std::vector<double>{0.0, 0.9, 1.5}));
        }
    }
}

TEST_F(SideFiles, SexChromosomesAreNegated) {
    std::vector<std::int32_t> chromosomes = {1, 30, 2, 30, 0};
    const std::vector<std::int32_t> sex = {30, 31, 30};
    std::int32_t status = 0;
    const std::string out = capture_stdout([&] { qc_genomic_check_sex_chromosome(chromosomes, sex, 1, status); });
    // Markers on a listed chromosome are negated in place; chromosome 0 stays among the autosomal
    // markers.
    EXPECT_EQ(chromosomes, (std::vector<std::int32_t>{1, -30, 2, -30, 0}));
    EXPECT_EQ(status, 3);
    // 31 has no markers, and the second 30 is reported too; 3 autosomal markers are counted,
    // including the one on chromosome 0.
    EXPECT_EQ(out,
              "\n* Check chromosomes\n   [Error]   No such sex chromosome = 31\n"
              "   [Error]   No such sex chromosome = 30\n   markers on autosomal chr.   = 3\n"
              "   markers on sex chr.         = 2\n");
}

}  // namespace
}  // namespace tallix::qc_genomic
