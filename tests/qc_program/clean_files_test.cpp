/*
 * Tests for the writers of cleaned output: the clean genotype file, the lists of removed markers
 * and animals, and the cleaned XrefID and map files. Most tests run the whole program through
 * run_crevol on a twelve-animal, eight-marker fixture and compare the files it leaves in a scratch
 * directory. Others build a qc_state with loaded_for_writers and call qc_write_clean_marker_text
 * directly with hand-made marker and animal vectors, where 0 keeps an entry and -1 drops it. The
 * map tests open units through chrinfo_of and check the ranks qc_write_clean_map_chrinfo gives by
 * chromosome and position.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "markers/marker_text_files.h"
#include "platform/units.h"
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

// Twelve animals by eight markers: marker 2 has two missing genotypes (call
// rate 10/12), marker 3 is all 0 (frequency 0), marker 4 is listed for
// exclusion; A08 and A11 are identical.
const std::vector<std::string> genotype_rows = {"05010102", "15021011", "20001120", "01012201", "12022121", "20000210",
                                       "01011012", "12022101", "20000020", "01011212", "12022101", "20001020"};

// Pads one-digit numbers with a zero so every key has three characters: index 0 gives A01, index
// 11 gives A12.
std::string clean_fixture_id(std::size_t a) { return (a < 9 ? "A0" : "A") + std::to_string(a + 1); }

std::string marker_file(const std::string& header = "") {
    std::string text = header;
    for (std::size_t a = 0; a < genotype_rows.size(); ++a) text += clean_fixture_id(a) + " " + genotype_rows[a] + "\n";
    return text;
}

// The lines a clean file holds: the identifier field, one blank and the
// genotypes of the kept markers (1-based) as they stand in the input.
std::string clean_lines(const std::string& field_of_a01, const std::vector<std::size_t>& kept) {
    std::string text;
    for (std::size_t a = 0; a < genotype_rows.size(); ++a) {
        // substr(3) skips the three-character key A01 in the given field and keeps what follows.
        // So "A01 " adds one more blank after each key, while "A01" adds none. Kept numbers are
        // 1-based, so marker 5 reads genotype_rows[a][4].
        std::string line = clean_fixture_id(a) + field_of_a01.substr(3) + " ";
        for (std::size_t m : kept) line += genotype_rows[a][m - 1];
        text += line + "\n";
    }
    return text;
}

void write_clean_inputs() {
    write_text_file("geno.txt", marker_file());
    // Marker 4 is excluded by its 1-based number.
    write_text_file("exclude.txt", "4\n");
}

TEST(CleanFiles, TheDefaultRunLeavesEveryCodedMarkerOutInEveryStorage) {
    tallix::testing::scoped_work_dir dir;
    write_clean_inputs();
    for (const std::string storage : {"pack", "int", "real"}) {
        const auto r = run_crevol({"--snpfile", "geno.txt", "--exclude-marker-list", "exclude.txt", "--save-clean",
                                   "--marker-storage", storage});
        ASSERT_EQ(r.status, 0) << r.output;
        // The key field of 4 characters, then one blank.
        EXPECT_EQ(read_text_file("geno.txt_clean"), clean_lines("A01 ", {1, 5, 6, 7, 8})) << storage;
        // Each removed marker is listed by number with the name of the check that removed it.
        // Marker 3, with frequency 0, falls to MAF, so the Monomorphic count below stays 0.
        EXPECT_EQ(read_text_file("geno.txt_SNPs_removed"),
                  "            2 Call_Rate           \n"
                  "            3 MAF                 \n"
                  "            4 Excluded_by_user    \n")
            << storage;
        // No animal is removed, even though A08 and A11 are identical, so the list is empty and 12
        // animals stay qualified.
        EXPECT_EQ(read_text_file("geno.txt_Animals_removed"), "") << storage;
        for (const char* line : {"     flag 1: 1 markers to be removed by Call_Rate",
                                 "     flag 4: 1 markers to be removed by Excluded_by_user",
                                 "     flag 3: 0 markers to be removed by Monomorphic",
                                 "     number of removed markers   = 3 / 8", "   number of qualified animals = 12",
                                 "   number of qualified markers = 5"})
            EXPECT_NE(r.output.find(std::string(line) + "\n"), std::string::npos) << storage << ": " << line;
    }
}

// Markers 3 and 4 stay in the clean file although the checks set them
// missing in the store: their genotypes come from the marker file again.
TEST(CleanFiles, KeptCodedMarkersKeepTheirGenotypes) {
    tallix::testing::scoped_work_dir dir;
    write_clean_inputs();
    for (const std::string storage : {"pack", "int", "real"}) {
        const auto r = run_crevol({"--snpfile", "geno.txt", "--exclude-marker-list", "exclude.txt", "--save-clean",
                                   "--cleanup-marker-flags", "1", "--marker-storage", storage});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(read_text_file("geno.txt_clean"), clean_lines("A01 ", {1, 3, 4, 5, 6, 7, 8})) << storage;
        // With only flag 1 cleaned up, marker 2 alone is listed as removed.
        EXPECT_EQ(read_text_file("geno.txt_SNPs_removed"), "            2 Call_Rate           \n") << storage;
    }
}

void write_gzip(const std::string& file, const std::string& text) {
    markers::gzip_handle handle{};
    std::int32_t status = 0;
    markers::gzip_open_file(handle, file, status, std::nullopt, "w");
    // ASSERT_EQ leaves only this helper. A failed open is recorded as a test failure, while the
    // calling test keeps running.
    ASSERT_EQ(status, 0);
    markers::gzip_write(handle, text);
    markers::gzip_close_file(handle, status);
}

std::string read_gzip(const std::string& file) {
    markers::gzip_handle handle{};
    std::int32_t status = 0;
    markers::gzip_open_file(handle, file, status);
    std::string text;
    std::vector<char> buffer(4096);
    // gzip_read returns the number of bytes it read; chunks of up to 4096 bytes are appended until
    // it returns zero or less.
    for (std::int32_t got; (got = markers::gzip_read(handle, buffer)) > 0;) text.append(buffer.data(), static_cast<std::size_t>(got));
    markers::gzip_close_file(handle, status);
    return text;
}

TEST(CleanFiles, AGzipMarkerFileGivesAGzipCleanFileOfTheSameLines) {
    tallix::testing::scoped_work_dir dir;
    write_gzip("geno.txt.gz", marker_file());
    write_text_file("exclude.txt", "4\n");
    struct row {
        std::vector<std::string> cleanup;
        std::string expected;
    };
    // From the store the head is the key and one blank; read again, the
    // line part before the genotypes as it stands.
    for (const row& r : {row{{}, clean_lines("A01 ", {1, 5, 6, 7, 8})},
                         row{{"--cleanup-marker-flags", "1"}, clean_lines("A01", {1, 3, 4, 5, 6, 7, 8})}}) {
        std::vector<std::string> args = {"--snpfile", "geno.txt.gz", "--exclude-marker-list", "exclude.txt",
                                         "--save-clean", "--gzip-level", "6"};
        args.insert(args.end(), r.cleanup.begin(), r.cleanup.end());
        const auto run = run_crevol(args);
        ASSERT_EQ(run.status, 0) << run.output;
        // For a gzip input the clean file takes _clean before the .gz suffix, and the report
        // echoes the compression level given.
        EXPECT_EQ(read_gzip("geno.txt_clean.gz"), r.expected);
        EXPECT_NE(run.output.find("   Saved as gzip; comp. level  = 6\n"), std::string::npos);
    }
}

// A record loaded from the marker file, to call the writers directly.
qc_state loaded_for_writers(const std::string& file, const std::string& text) {
    write_text_file(file, text);
    qc_state s = testing::loaded({"--snpfile", file, "--save-clean"});
    // The option checks of a full run are made here, so the writers called next see the state the
    // program would give them.
    qc_check_option_requirements(s);
    return s;
}

TEST(CleanFiles, WithoutKeptMarkersALineIsItsHeadAlone) {
    tallix::testing::scoped_work_dir dir;
    qc_state s = loaded_for_writers("geno.txt", "A1 012\nB2 210\n");
    const std::vector<std::int32_t> every(3, -1);
    const std::vector<std::int32_t> none(2, 0);
    // With all three markers removed, each line is just the key A1 padded to the four-character
    // field, then one blank.
    capture_stdout([&] { qc_write_clean_marker_text(s, every, none, 1, -1); });
    EXPECT_EQ(read_text_file("geno.txt_clean"), "A1   \nB2   \n");
}

// Read again, an identifier part wider than the key field is kept whole;
// a removed animal is listed with it and the name of its code.
TEST(CleanFiles, ReadAgainTheLeadingColumnsAreNeverCut) {
    tallix::testing::scoped_work_dir dir;
    qc_state s = loaded_for_writers("geno.txt", "A1 X7 0120\nB2 Y8 2101\n");
    // The leading part "A1 X7 " is six characters, wider than the key field.
    ASSERT_EQ(s.leading_columns, 6);
    // Without the index table the writer takes each line's head from the marker file again, not
    // from the stored key.
    s.id_table_index.reset();
    // Flag 1 on B2 is what names its removed-list entry Call_Rate.
    s.animal_flags.emplace(std::vector<std::int32_t>{0, 1});
    const std::vector<std::int32_t> markers = {0, -1, 0, 0};
    const std::vector<std::int32_t> animals = {0, -1};
    capture_stdout([&] { qc_write_clean_marker_text(s, markers, animals, 1, -1); });
    // Marker 2 is dropped, so A1's 0120 becomes 020 after its whole leading part and a blank; B2,
    // removed, has no line.
    EXPECT_EQ(read_text_file("geno.txt_clean"), "A1 X7  020\n");
    EXPECT_EQ(read_text_file("geno.txt_Animals_removed"),
              "Animal removed         2         0 B2 Y8  Call_Rate           \n");
}

TEST(CleanFiles, AShortMarkerFileReadAgainStopsAfterClosingTheOutputs) {
    tallix::testing::scoped_work_dir dir;
    qc_state s = loaded_for_writers("geno.txt", "A1 012\nB2 210\n");
    s.id_table_index.reset();
    // The file is cut to one line after loading, so reading it again finds no line for B2.
    write_text_file("geno.txt", "A1 012\n");
    const std::vector<std::int32_t> markers(3, 0);
    const std::vector<std::int32_t> animals(2, 0);
    const std::string out = expect_stop([&] { qc_write_clean_marker_text(s, markers, animals, 1, -1); });
    EXPECT_NE(out.find("Program halted."), std::string::npos) << out;
    // A1's line was written and the output closed before the halt, so it is complete on disk.
    EXPECT_EQ(read_text_file("geno.txt_clean"), " A1  012\n");
}

// A clean file whose writes fail is no clean file: the run stops.
TEST(CleanFiles, AFailedWriteStops) {
    tallix::testing::scoped_work_dir dir;
    qc_state s = loaded_for_writers("geno.txt", "A1 012\nB2 210\n");
    // On Linux, opening /dev/full succeeds but every write to it fails with no space left.
    s.clean_marker_file = "/dev/full";
    const std::vector<std::int32_t> markers(3, 0);
    const std::vector<std::int32_t> animals(2, 0);
    const std::string out = expect_stop([&] { qc_write_clean_marker_text(s, markers, animals, 1, -1); });
    EXPECT_NE(out.find("The SNP clean file \"/dev/full\" cannot be opened."), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// XrefID and map files
// ---------------------------------------------------------------------------

std::string chrinfo_of(const std::string& map, const std::vector<std::int32_t>& removed, std::int32_t& status) {
    write_text_file("map.txt", map);
    std::int32_t iostat = 0;
    const std::int32_t in = open_new_unit({.file = "map.txt", .status = file_status::old, .action = file_action::read},
                                          &iostat);
    // The map unit is opened old and the output unit replace, so each call overwrites clean.txt
    // from the previous row.
    const std::int32_t out =
        open_new_unit({.file = "clean.txt", .status = file_status::replace, .action = file_action::write}, &iostat);
    qc_write_clean_map_chrinfo(in, out, false, removed, status);
    // Both units are closed before the text is read back, so the whole written output is read.
    close_unit(in);
    close_unit(out);
    return read_text_file("clean.txt");
}

TEST(CleanMapFiles, ChrinfoRanksFollowChromosomeAndPosition) {
    tallix::testing::scoped_work_dir dir;
    struct row {
        std::string map;
        std::vector<std::int32_t> removed;
        std::string expected;
    };
    // Each output line is the rank, then the map line's words after the first. On one chromosome,
    // positions 300, 100 and 200 rank 3, 1 and 2. In the second row the two chromosome 1 markers
    // take ranks 1 and 2 by position, and chromosome 2 takes 3.
    const std::vector<row> rows = {
        {"1 1 300\n2 1 100\n3 1 200\n", {0, 0, 0}, " 3 1 300\n 1 1 100\n 2 1 200\n"},
        // Chromosome 2 written first.
        {"1 2 10\n2 1 20\n3 1 5\n", {0, 0, 0}, " 3 2 10\n 2 1 20\n 1 1 5\n"},
        // A removed marker's line is never read; it takes no rank.
        {"1 1 100\n2 x y\n3 1 50\n", {0, -1, 0}, " 2 1 100\n 1 1 50\n"},
        // Words joined by one blank, whole.
        {"  7   1   100  rs_name_longer_than_anything\n", {0}, " 1 1 100 rs_name_longer_than_anything\n"},
        // Surplus lines are not written; a marker without a line takes no rank.
        {"1 1 9\n2 1 8\n", {0}, " 1 1 9\n"},
        {"1 1 9\n", {0, 0}, " 1 1 9\n"}};
    for (const row& r : rows) {
        // status starts at 99, so the check shows the writer sets it to 0 on success.
        std::int32_t status = 99;
        EXPECT_EQ(chrinfo_of(r.map, r.removed, status), r.expected) << r.map;
        EXPECT_EQ(status, 0);
    }
}

TEST(CleanMapFiles, SharedPositionsTakeNeighbouringRanksAndABadKeptLineWritesNothing) {
    tallix::testing::scoped_work_dir dir;
    std::int32_t status = 0;
    const std::string shared = chrinfo_of("1 1 100\n2 1 100\n3 1 50\n", {0, 0, 0}, status);
    // Equal positions leave the order between ranks 2 and 3 open, so either assignment is
    // accepted; position 50 still ranks 1.
    EXPECT_TRUE(shared == " 2 1 100\n 3 1 100\n 1 1 50\n" || shared == " 3 1 100\n 2 1 100\n 1 1 50\n") << shared;
    // A kept line with only two words lacks a position. It leaves the output empty and sets status
    // to -1.
    EXPECT_EQ(chrinfo_of("1 1 100\n2 1\n", {0, 0}, status), "");
    EXPECT_EQ(status, -1);
}

TEST(CleanMapFiles, ASortedMapOfManyMarkersIsNumberedInFileOrder) {
    tallix::testing::scoped_work_dir dir;
    constexpr std::int32_t n = 200000;
    std::string map;
    std::string expected;
    for (std::int32_t m = 1; m <= n; ++m) {
        // Chromosome 1 + m/10000 runs from 1 to 21 and positions rise with m across all of them.
        // The sorted rank of each marker therefore equals its line number, over 200000 lines.
        const std::string rest = std::to_string(1 + m / 10000) + " " + std::to_string(m * 10);
        map += std::to_string(m) + " " + rest + "\n";
        expected += " " + std::to_string(m) + " " + rest + "\n";
    }
    std::int32_t status = 0;
    EXPECT_EQ(chrinfo_of(map, std::vector<std::int32_t>(n, 0), status), expected);
}

TEST(CleanMapFiles, XrefIdAndHeaderMapLinesAreCopiedWhole) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "11 012\n12 210\n13 111\n");
    const std::string long_word(200, 'x');
    // The first xref line holds a 200-character word and two trailing blanks. The clean copy keeps
    // the word whole and drops the trailing blanks.
    write_text_file("xref.txt", "11 FIRST " + long_word + "  \n12 SECOND\n13 THIRD\n");
    write_text_file("map.txt", "SNP_ID CHR POS\nm1 1 10\nm2 1 20\nm3 1 30\n");
    write_text_file("exclude.txt", "m2\n");
    // With --no-qc, only the exclusion list removes markers, so m2 alone leaves the map and all
    // three animals stay in the xref file.
    const auto r = run_crevol({"--snpfile", "geno.txt", "--xrefid", "xref.txt", "--mapfile", "map.txt",
                               "--exclude-marker-list", "exclude.txt", "--save-clean", "--no-qc"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_text_file("xref.txt_clean"), "11 FIRST " + long_word + "\n12 SECOND\n13 THIRD\n");
    EXPECT_EQ(read_text_file("map.txt_clean"), "SNP_ID CHR POS\nm1 1 10\nm3 1 30\n");
    // The header line is copied, but the count of lines written covers only the two kept marker
    // lines.
    EXPECT_NE(r.output.find("   the number of lines written = 2\n"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tallix::qc_args
