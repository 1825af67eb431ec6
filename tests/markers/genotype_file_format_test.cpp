/*
 * Checks how the marker layer reads the shape of a genotype file: whether it is PLINK bed, text or
 * unknown, how many markers, animals and real values it holds, whether a map file has a header,
 * how lines are cut into words, and how a text file becomes a bed file with its .fam and .bim.
 * Each test runs in its own scoped work directory, so the fixed file names never collide between
 * tests. Cases whose answer needs the text scan are added only when zlib is built in, because
 * without it that scan stops the program.
 */
#include "markers/genotype_file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gzip_fixtures.h"
#include "markers/marker_text_files.h"
#include "markers/plink_files.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using fixtures::have_zlib;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;

// Builds n numbered lines, e.g. lines_of(2, "0 snp") gives "0 snp1\n0 snp2\n"; only the line count
// matters to the readers of .bim and .fam.
std::string lines_of(int n, const std::string& stem) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += stem + std::to_string(i) + "\n";
    return text;
}

TEST(DetectGenotypeFileFormat, TellsBedFromTextFromAnythingElse) {
    const tallix::testing::scoped_work_dir dir;
    using namespace std::string_literals;
    struct row {
        const char* what;
        std::string bytes;
        std::string format;
    };
    // The format comes back padded to seven characters, so "bed" reads as "bed    ". Both bed rows
    // share their first two bytes and differ after them, yet both are bed.
    std::vector<row> rows = {
        {"SNP-major .bed", "l\x1b\x01\x00"s, "bed    "},
        {"individual-major .bed", "l\x1b\x00\x1b"s, "bed    "},
        {"empty", "", "unknown"},
    };
    // With zlib, a bed-like file whose third byte is 2, or one cut to three bytes, falls through
    // to the text scan and comes out unknown.
    if (have_zlib) {  // without zlib the text scan of any other file stops
        rows.push_back({"mode byte 2", "l\x1b\x02\x00"s, "unknown"});
        rows.push_back({"three bytes", "l\x1b\x01"s, "unknown"});
        rows.push_back({"text", "ID1 0120\nID2 2222\n", "text   "});
        rows.push_back({"gene content", "A 0.500.25\n", "text   "});
        // A line with no identifier before the genotypes is not text.
        rows.push_back({"one field", "0120\n", "unknown"});
#ifdef TALLIX_HAVE_ZLIB
        rows.push_back({"gzip text", fixtures::gzip_bytes("ID1 0120\n"), "text   "});
#endif
    }
    for (const auto& r : rows) {
        write_text_file("geno.dat", r.bytes);
        EXPECT_EQ(detect_genotype_file_format("geno.dat"), r.format) << r.what;
    }
    // A missing file is reported as unknown rather than stopping.
    EXPECT_EQ(detect_genotype_file_format("missing.dat"), "unknown");
}

TEST(DetectGenotypeFileFormat, WithoutZlibATextFileStops) {
    if (have_zlib) GTEST_SKIP() << "built with zlib";
    const tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "ID1 0120\n");
    EXPECT_EQ(expect_stop([] { detect_genotype_file_format("geno.txt"); }), fixtures::zlib_stop_line);
}

TEST(DetectGenotypeFileCounts, BedCountsComeFromTheCompanionFiles) {
    const tallix::testing::scoped_work_dir dir;
    using namespace std::string_literals;
    // Three header bytes and then four zero bytes of data.
    const std::string header = "l\x1b\x01"s + std::string(4, '\0');
    write_text_file("geno.bed", header);
    write_text_file("geno.bim", lines_of(1000, "0 snp"));
    write_text_file("geno.fam", lines_of(500, "1 "));
    // reals starts at 9 to show that a bed file sets it to 0.
    std::int32_t reals = 9, markers = 0, animals = 0;
    EXPECT_EQ(capture_stdout([&] { detect_genotype_file_counts("geno.bed", reals, markers, &animals); }),
              " file format: PLINK bed\n"
              " number of snps estimated from .bim\n"
              " number of genotypes estimated from .fam\n");
    EXPECT_EQ(markers, 1000);
    EXPECT_EQ(animals, 500);
    EXPECT_EQ(reals, 0);
    // The trailing 0 silences the report; the counts still come from the companions.
    EXPECT_EQ(capture_stdout([&] { detect_genotype_file_counts("geno.bed", reals, markers, &animals, 0); }), "");
    EXPECT_EQ(markers, 1000);

    struct row {
        const char* name;
        std::string printed;
    };
    // Each name has no usable .bim beside it: the report names the reason and the marker count
    // goes back to 0.
    const std::vector<row> rows = {
        {"a.b", " file format: PLINK bed\n number of snps estimated from .bim\n bim file undefined\n"},
        {"lone.bed", " file format: PLINK bed\n number of snps estimated from .bim\n bim file not found\n"},
        {"geno.dat",
         " file format: PLINK bed\n number of snps estimated from .bim\n"
         " bim file undefined: the name geno.dat does not end in bed\n"},
    };
    for (const auto& r : rows) {
        write_text_file(r.name, header);
        // Reset to a nonzero value so the zeroing is seen on every row.
        markers = 9;
        EXPECT_EQ(capture_stdout([&] { detect_genotype_file_counts(r.name, reals, markers); }), r.printed);
        EXPECT_EQ(markers, 0);
    }
}

// For text files the counts come from a scan of the first line: digits give reals 0, fixed-width
// reals give -1, and animals is the number of lines.
TEST(DetectGenotypeFileCounts, TextCountsComeFromTheFirstLine) {
    if (!have_zlib) GTEST_SKIP() << "built without zlib";
    const tallix::testing::scoped_work_dir dir;
    struct row {
        const char* what;
        std::string bytes;
        std::int32_t reals, markers, animals;
    };
    std::vector<row> rows = {
        {"digits", "ID1 0120\nID2 2222\nID3 0000\n", 0, 4, 3},
        {"reals", "A 0.500.25\nB 1.001.25\n", -1, 2, 2},
    };
#ifdef TALLIX_HAVE_ZLIB
    // The counts read the file as stored, so a compressed file has none.
    rows.push_back({"gzip", fixtures::gzip_bytes("ID1 0120\nID2 2222\n"), 0, 0, 0});
#endif
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        write_text_file("geno.txt", r.bytes);
        // Sentinels of 9 show that every output is written, including the zeros of the gzip row.
        std::int32_t reals = 9, markers = 9, animals = 9;
        EXPECT_EQ(capture_stdout([&] { detect_genotype_file_counts("geno.txt", reals, markers, &animals, 0); }),
                  " file format: text snp file\n");
        EXPECT_EQ(reals, r.reals);
        EXPECT_EQ(markers, r.markers);
        EXPECT_EQ(animals, r.animals);
    }
}

// A map file header is recognised by its words in any case; lines counts the data lines after any
// header, and status is 1 when there are none and -1 when the file cannot be opened.
TEST(InspectMapFile, RecognisesHeadersInAnyCase) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string bytes;
        std::int32_t lines;
        bool header;
        std::int32_t status;
    };
    const std::vector<row> rows = {
        {"snp_id chr bppos\nA 1 100\nB 1 200\nC 2 300\n", 3, true, 0},
        {"SNP_ID CHR POS\n", 0, true, 1},
        {"", 0, false, 1},
        {"MARKER_NAME_LONG CHR\nA 1\n", 1, true, 0},
        {"SNP_IDENTIFIER 1 2\nB 1 2\n", 2, false, 0},
        {"a b c d Name\n", 1, false, 0},  // only the first four words count
        {"Location\r\nA 1 1\r\n", 1, true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        write_text_file("map.txt", r.bytes);
        std::int32_t lines = -9, status = -9;
        // Starts as the opposite of the expected flag so each row proves the flag is written.
        bool header = !r.header;
        inspect_map_file("map.txt", lines, header, status);
        EXPECT_EQ(lines, r.lines);
        EXPECT_EQ(header, r.header);
        EXPECT_EQ(status, r.status);
    }
    std::int32_t lines = -9, status = -9;
    bool header = true;
    inspect_map_file("missing.txt", lines, header, status);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(header);

    // A file the caller holds open is read on its unit and left open there.
    write_text_file("held.txt", "CHR POS\n1 5\n");
    open_spec spec;
    spec.file = "held.txt";
    // Unit 44 is opened first so the inspection must find and reuse it.
    ASSERT_EQ(open_unit(44, spec), 0);
    inspect_map_file("held.txt", lines, header, status);
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(unit_opened(44));
    close_unit(44);
}

// The separator, when given, splits like a blank; words are padded with blanks to the slot width
// and at most as many words are kept as there are slots.
TEST(SplitIntoWords, SplitsOnBlanksAndTheSeparator) {
    struct row {
        std::string text;
        std::optional<char> separator;
        std::size_t elements, width;
        std::vector<std::string> words;
    };
    const std::vector<row> rows = {
        {"a,b c", ',', 4, 3, {"a  ", "b  ", "c  "}},
        {"a,b c", std::nullopt, 4, 3, {"a,b", "c  "}},
        {"  one  two three four", std::nullopt, 2, 3, {"one", "two"}},
        {"", std::nullopt, 2, 3, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        std::vector<std::string> words(r.elements, std::string(r.width, '#'));
        std::int32_t count = -1;
        split_into_words(r.text, count, words, r.separator);
        ASSERT_EQ(count, static_cast<std::int32_t>(r.words.size()));
        EXPECT_TRUE(std::equal(r.words.begin(), r.words.end(), words.begin()));
    }
    // Only four words are taken, so the fifth slot keeps its two blanks.
    std::vector<std::string> six(6, std::string(2, ' '));
    std::int32_t count = 0;
    split_first_four_words("a b c d e f", count, six);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(six[4], "  ");
    EXPECT_EQ(upcase_string("snp_id x9 "), "SNP_ID X9 ");
}

// Converts a five-animal, 17-marker text file to bed and checks that reading either file gives the
// same packed matrix.
TEST(ConvertTextToBed, WritesTheBedFileAndItsCompanions) {
    if (!have_zlib) GTEST_SKIP() << "built without zlib";
    const tallix::testing::scoped_work_dir dir;
    std::string text;
    for (int a = 0; a < 5; ++a) {
        std::string g;
        // Each character is "01205"[(a*3 + m*7) % 5]; for animal 0 the first markers are '0'
        // (index 0) and '2' (index 7 % 5 = 2).
        for (int m = 0; m < 17; ++m) g += "01205"[(a * 3 + m * 7) % 5];
        text += "ID" + std::to_string(a + 1) + " " + g + "\n";
    }
    write_text_file("geno.txt", text);
    std::int32_t status = 9;
    convert_text_to_bed("geno.txt", "geno.bed", status);
    ASSERT_EQ(status, 0);
    // Three header bytes, then for each of the 17 markers two bytes, since five animals at four
    // per byte need two.
    EXPECT_EQ(read_text_file("geno.bed").size(), 3u + 17u * 2u);

    // Two words hold 17 markers at 16 two-bit pairs per 32-bit word; one column per animal.
    dense::matrix<std::uint32_t> from_bed(2, 5), from_text(2, 5);
    read_bed_pack32("geno.bed", 17, 5, 'T', 'P', from_bed, status);
    EXPECT_EQ(status, 0);
    gzip_read_genotypes_pack32("geno.txt", 'T', 'N', 4, 17, 5, from_text, status);
    EXPECT_EQ(from_bed, from_text);

    const std::string before = read_text_file("geno.bed");
    convert_text_to_bed("geno.txt", "geno.bed", status);
    // The second conversion finds geno.bed already there.
    EXPECT_EQ(status, 4);  // an existing file is never overwritten
    EXPECT_EQ(read_text_file("geno.bed"), before);

    // A file of real values cannot become bed: status 1 and no output file.
    write_text_file("reals.txt", "A 0.500.25\n");
    convert_text_to_bed("reals.txt", "reals.bed", status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(inquire_file("reals.bed").exists);

    write_fam_for_text("geno.txt", "geno.fam", status);
    EXPECT_EQ(status, 0);
    // One .fam line per animal, numbered from 1 in the second field.
    EXPECT_EQ(read_text_file("geno.fam"), "1 1 0 0 0 0 \n1 2 0 0 0 0 \n1 3 0 0 0 0 \n1 4 0 0 0 0 \n1 5 0 0 0 0 \n");
    write_bim_for_text("geno.txt", "geno.bim", status);
    EXPECT_EQ(status, 0);
    const std::string bim = read_text_file("geno.bim");
    EXPECT_EQ(std::count(bim.begin(), bim.end(), '\n'), 17);
    // Marker k becomes "0 snpk 0 k C A", one line per marker.
    EXPECT_TRUE(bim.starts_with("0 snp1 0 1 C A\n0 snp2 0 2 C A\n"));
    write_bim_for_text("reals.txt", "reals.bim", status);
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace tallix::markers
