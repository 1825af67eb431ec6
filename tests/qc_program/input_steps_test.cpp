/*
 * Tests the three input steps on a qc_state built from parsed options. They run in order:
 * qc_quick_checks counts lines and sizes the ID table, qc_genomic_checks validates the marker file
 * and reads the map, and qc_genomic_read fills one of the three genotype stores (pack32, int8 or
 * real64). Later steps use the counts that earlier ones leave in the state, which is why some
 * tests set n_animals, n_markers and pack_words by hand before calling qc_genomic_read alone.
 * Reading a second file, subsetting markers and the memory report are tested as well. expect_stop
 * runs a call that halts the program and returns its output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markers/gzip_fixtures.h"
#include "qc_program/crevol_runs.h"
#include "qc_program/qc_input_steps.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::write_text_file;
using testing::marker_sums;
using testing::sums_of;

// n lines of the given text each.
std::string lines_of(std::int32_t n, const std::string& line) {
    std::string text;
    // Each copy gets its own newline, so n copies make n file lines.
    for (std::int32_t i = 0; i < n; ++i) text += line + "\n";
    return text;
}

// A record for these options with no log, the run's output swallowed.
qc_state record_for(const std::vector<std::string>& args) {
    // testing::parsed turns the option list into a state, as the command line would.
    qc_state s = testing::parsed(args);
    s.log_unit = -1;
    return s;
}

// The three input steps of the marker file.
void load(qc_state& s) {
    // Each step relies on what the previous one stored, so the order cannot change.
    qc_quick_checks(s);
    qc_genomic_checks(s);
    qc_genomic_read(s);
}

// ---------------------------------------------------------------------------
// Quick checks
// ---------------------------------------------------------------------------

struct sizing_case {
    std::string name;
    std::string pedigree;      // file text; empty: no pedigree
    std::string markers;       // file text; empty: no marker file
    std::string xrefid;        // file text; empty: no XrefID file
    std::int32_t header_lines;
    std::int32_t entries;      // of the ID table
    std::int32_t key_chars;
    std::string memory;        // the initial memory line's value
    std::int32_t animals;      // genotype lines
};

// Each parameter gets a fresh working directory, so the files of one case cannot leak into the
// next.
class QuickChecksSizing : public ::testing::TestWithParam<sizing_case> {
protected:
    tallix::testing::scoped_work_dir dir_;
};

TEST_P(QuickChecksSizing, TheIdTableFitsBothFiles) {
    const sizing_case& c = GetParam();
    std::vector<std::string> args;
    // An empty text means that file and its option are left out of the run.
    if (!c.pedigree.empty()) {
        write_text_file("ped.txt", c.pedigree);
        args.insert(args.end(), {"--pedfile", "ped.txt"});
    }
    if (!c.markers.empty()) {
        write_text_file("geno.txt", c.markers);
        args.insert(args.end(), {"--snpfile", "geno.txt"});
        // Header lines are passed only when present; they are left out of the entry count, as the
        // 151 of the header case shows.
        if (c.header_lines > 0) args.insert(args.end(), {"--snpfile-header", std::to_string(c.header_lines)});
    }
    if (!c.xrefid.empty()) {
        write_text_file("xref.txt", c.xrefid);
        args.insert(args.end(), {"--xrefid", "xref.txt"});
    }
    qc_state s = record_for(args);
    const std::string out = capture_stdout([&] { qc_quick_checks(s); });
    // The internal key length is the rounded key width in 4-character words: 8 characters give 2.
    EXPECT_NE(out.find("\n* Preparations\n   hash initialized\n      key character length     = " +
                       std::to_string(c.key_chars) + "\n      internal key length      = " +
                       std::to_string(c.key_chars / 4) + "\n      number of entries        = " +
                       std::to_string(c.entries) + "\n      initial mamory usage     = " + c.memory + " MB\n"),
              std::string::npos)
        << out;
    // Worked example for large_pedigree: 200000 / 0.7 = 285714.3, truncated to 285714 entries; the
    // 7-character ID rounds to 8, which is 2 words; (2 + 4) x 285714 x 4 = 6857136 bytes, about
    // 6.5 MB.
    EXPECT_EQ(s.id_table.nentry, c.entries);
    EXPECT_EQ(s.id_table.keylen, c.key_chars / 4);
    EXPECT_EQ(s.n_animals, c.animals);
    if (!c.pedigree.empty()) {
        // id_width is checked only where a pedigree is read.
        EXPECT_EQ(s.id_width, c.key_chars);
    }
}

// Entries: int((pedigree lines + genotype lines) / 0.7f); key: the wider ID
// rounded up to 4 characters (a marker ID field includes the blank before
// the genotypes); memory: (key words + 4) x entries x 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickChecksSizing,
    ::testing::Values(
        sizing_case{"pedigree_only", lines_of(9, "A1 0 0") + "ANIM06 A1 0\n", "", "", 0, 14, 8, "0.0", 0},
        sizing_case{"marker_id_wider_with_header", lines_of(6, "ANIM06 0 0"),
                    "head one\nhead two\n" + lines_of(100, "AN0000001 0121"), "", 2, 151, 12, "0.0", 100},
        sizing_case{"large_pedigree", lines_of(200000, "P000001 0 0"), "", "", 0, 285714, 8, "6.5", 0},
        sizing_case{"renumbered_pedigree_width_12", lines_of(6, "1 0 0"), lines_of(3, "  A1 012"),
                    lines_of(3, "1 A1"), 0, 12, 12, "0.0", 3},
        // A marker file's ID characters count the blank before the genotypes.
        sizing_case{"widest_identifiers_taken", "A1 0 0\n" + std::string(256, 'B') + " A1 0\n",
                    std::string(255, 'C') + " 012\n", "", 0, 4, 256, "0.0", 1}),
    [](const ::testing::TestParamInfo<sizing_case>& info) { return info.param.name; });

TEST(QuickChecks, CountsThatDisagreeStopWithTheirDiagnosis) {
    tallix::testing::scoped_work_dir dir;
    // Three genotype lines against four XrefID lines and two map lines: both counts differ from
    // the marker file's.
    write_text_file("geno.txt", lines_of(3, "  A1 012"));
    write_text_file("xref.txt", lines_of(4, "1 A1"));
    write_text_file("map.txt", lines_of(2, "1 1 100"));
    qc_state xref = record_for({"--snpfile", "geno.txt", "--xrefid", "xref.txt"});
    const std::string out = expect_stop([&] { qc_quick_checks(xref); });
    EXPECT_TRUE(out.ends_with("\n   [Error]   Invalid XrefID file; different number of lines\n\n>>> Diagnosis\n"
                              "The XrefID file is not generated from the marker file.\n"
                              "You might specify an incorrect file. Or, either file may be broken.\n\n"
                              "Program halted.\n\n"))
        << out;
    // The map case runs in the same directory with the same marker file, so only the line count of
    // the map differs.
    qc_state map = record_for({"--snpfile", "geno.txt", "--mapfile", "map.txt"});
    const std::string map_out = expect_stop([&] { qc_quick_checks(map); });
    EXPECT_NE(map_out.find("\n   [Error]   Invalid map file; different number of lines\n\n>>> Diagnosis\n"
                           "The map file is invalid for the marker file.\n"),
              std::string::npos)
        << map_out;
}

// One identifier wider than the table takes stops the run before the table
// is made; the file that holds it is named (a marker file's ID characters
// count the blank before the genotypes).
TEST(QuickChecks, AnIdentifierWiderThanTheTableTakesStops) {
    tallix::testing::scoped_work_dir dir;
    // 257 characters is one more than the 256 that are accepted; in the marker file the blank
    // after the ID brings it to 258.
    const std::string wide(257, 'B');
    write_text_file("ped.txt", "A1 0 0\n" + wide + " A1 0\n");
    write_text_file("geno.txt", wide + " 012\nA2 012\n");
    struct row {
        std::vector<std::string> args;
        std::string error;
    };
    for (const row& r : {row{{"--pedfile", "ped.txt"}, "   [Error]   257 ID characters in the pedigree file \"ped.txt\""},
                         row{{"--snpfile", "geno.txt"}, "   [Error]   258 ID characters in the marker file \"geno.txt\""}}) {
        qc_state s = record_for(r.args);
        const std::string out = expect_stop([&] { qc_quick_checks(s); });
        EXPECT_TRUE(out.ends_with("\n" + r.error + "\n\n>>> Diagnosis\n"
                                  "  More than 256 ID characters are not accepted.\n"
                                  "  Check that the fields of every line are separated by blanks.\n\n"
                                  "Program halted.\n\n"))
            << out;
        // The stop comes before the Preparations heading and before the table is made, so nentry
        // keeps its initial -1.
        EXPECT_EQ(out.find("* Preparations"), std::string::npos);
        EXPECT_EQ(s.id_table.nentry, -1);
    }
}

// ---------------------------------------------------------------------------
// Full checks
// ---------------------------------------------------------------------------

TEST(GenomicChecks, MalformedMarkerFilesStopWithTheFormatDiagnosis) {
    tallix::testing::scoped_work_dir dir;
    const std::string good = "  A1 012120\n  A2 112010\n";
    struct malformed {
        std::string text;
        std::string explanation;
    };
    // The first case has a short third line of 4 genotypes against 6; the second has a control
    // character. The literal is split after \x01 so that the hex escape does not also take in the
    // following 1.
    const malformed cases[] = {
        {good + "  A3 1120\n", "  Wrong file format. The TALLIX programs accept the following text format\n"},
        {" A\x01" "1 012120\n" + good, "  Wrong file format. The file may not be a text file.\n"},
    };
    for (const malformed& c : cases) {
        write_text_file("geno.txt", c.text);
        qc_state s = record_for({"--snpfile", "geno.txt"});
        const std::string out = expect_stop([&] {
            qc_quick_checks(s);
            qc_genomic_checks(s);
        });
        EXPECT_NE(out.find("\n>>> Diagnosis\n" + c.explanation), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with("\nProgram halted.\n\n"));
    }
}

TEST(GenomicChecks, AHeadedMapIsReadByItsKeywordsWhateverTheirOrder) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "  A1 0121\n  A2 1120\n");
    // The header names the columns in the order POS, SNP_ID, CHR, and the chromosome values 3, 3,
    // 7 and 29 come from the CHR column.
    write_text_file("map.txt", "POS SNP_ID CHR\n100 m1 3\n200 m2 3\n50 m3 7\n90 m4 29\n");
    qc_state s = record_for({"--snpfile", "geno.txt", "--mapfile", "map.txt"});
    capture_stdout([&] {
        qc_quick_checks(s);
        qc_genomic_checks(s);
    });
    EXPECT_TRUE(s.map_has_header);
    EXPECT_EQ(*s.marker_chromosome, (std::vector<std::int32_t>{3, 3, 7, 29}));
    // No XrefID file is given, so each of the two animals gets 0.
    EXPECT_EQ(*s.xrefid, (std::vector<std::int32_t>{0, 0}));
}

TEST(GenomicChecks, PlainAndGzipCopiesGiveOneResult) {
    tallix::testing::scoped_work_dir dir;
    // write_plain_and_gzip writes the same text plain and gzip-compressed and returns both file
    // names.
    const auto names =
        markers::fixtures::write_plain_and_gzip("geno.txt", "# a header line\n  A1 012120\n  A2 112015\n  A3 210021\n");
    std::vector<std::vector<std::uint32_t>> stores;
    for (const std::string& name : names) {
        // One header line is skipped, leaving 3 animals of 6 markers each.
        qc_state s = record_for({"--snpfile", name, "--snpfile-header", "1"});
        capture_stdout([&] { load(s); });
        EXPECT_EQ(s.n_animals, 3);
        EXPECT_EQ(s.n_markers, 6);
        // fast_read is set only for the gzip copy, yet both fill the same store.
        EXPECT_EQ(s.fast_read, name.ends_with(".gz"));
        // The packed words are copied out, since the state goes out of scope at the end of each
        // pass.
        stores.push_back({s.genotypes_pack32->values.begin(), s.genotypes_pack32->values.end()});
    }
    for (const auto& store : stores) EXPECT_EQ(store, stores.front());
}

// ---------------------------------------------------------------------------
// Loading in the three stores
// ---------------------------------------------------------------------------

// Digits 0..9 at every place; only 0, 1 and 2 are genotypes.
const std::string every_digit = " A1 012345\n A2 678901\n A3 234567\n A4 890123\n A5 456789\n A6 012012\n";

// Worked example: marker 1 reads 0, 6, 2, 8, 4, 0; only 0, 2 and 0 are genotypes, giving 3 called
// and an allele sum of 2.
TEST(GenomicRead, EveryStoreHoldsTheSameGenotypes) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", every_digit);
    // Worked by hand from the columns of the file.
    const marker_sums expected{{3, 2, 3, 2, 3, 2}, {2, 2, 4, 1, 3, 3}};
    // Each option value maps to the store keyword that the state reports.
    for (const auto& [option, keyword] : {std::pair{"pack", "pack32"}, {"int", "int8"}, {"real", "real64"}}) {
        qc_state s = record_for({"--snpfile", "geno.txt", "--marker-storage", option});
        ASSERT_EQ(s.marker_storage, keyword);
        capture_stdout([&] { load(s); });
        EXPECT_EQ(sums_of(s), expected) << keyword;
        // The genotyped animals are entries 1..6 of the ID table in file order.
        ASSERT_EQ(s.id_table_index->size(), 7U);
        for (std::size_t e = 1; e <= 6; ++e) EXPECT_GT((*s.id_table_index)[e], 0) << keyword;
    }
}

TEST(GenomicRead, TheLayoutLinesOfEachStore) {
    tallix::testing::scoped_work_dir dir;
    // 100 animals x 50,000 markers: the report comes before the file is
    // opened, so the counts are set by hand and the file is absent.
    struct layout {
        std::string keyword;
        std::string lines;
    };
    // Sizes for 100 x 50000: pack32 holds 16 markers a word, so 3125 x 100 x 4 = 1250000 bytes,
    // 1.2 MB; int8 takes 5000000 bytes, 4.8 MB; real64 takes 40000000 bytes, 38.1 MB,
    // untransposed.
    const layout layouts[] = {
        {"pack32",
         "   storage format              = packed 32-bit integer\n   transposed                  = yes\n"
         "   order                       = 3125 x 100\n   faster read with streaming  = no\n"
         "   mamory usage                = 1.2 MB\n"},
        {"int8",
         "   storage format              = 8-bit integer\n   transposed                  = yes\n"
         "   order                       = 50000 x 100\n   faster read with streaming  = no\n"
         "   mamory usage                = 4.8 MB\n"},
        {"real64",
         "   storage format              = double precision (64-bit real)\n   transposed                  = no\n"
         "   order                       = 100 x 50000\n   mamory usage                = 38.1 MB\n"
         "   faster read with streaming  = no\n"},
    };
    for (const layout& l : layouts) {
        qc_state s;
        s.log_unit = -1;
        s.marker_file_given = true;
        s.marker_file = "absent.txt";
        s.marker_storage = l.keyword;
        s.n_animals = 100;
        s.n_markers = 50000;
        // 50000 markers / 16 per word = 3125 words per animal.
        s.pack_words = 3125;
        // The layout lines are printed before the file is opened; the absent file then halts the
        // run.
        const std::string out = expect_stop([&] { qc_genomic_read(s); });
        EXPECT_NE(out.find(" * Genotypes on memory\n" + l.lines), std::string::npos) << out;
        // The file is absent: the reader's status explains it.
        EXPECT_NE(out.find(">>> Diagnosis\n  The file cannot be opened. Wrong file name or broken.\n"),
                  std::string::npos);
    }
}

TEST(GenomicRead, AStoreBeyondMemoryIsReportedAndHalts) {
    qc_state s;
    s.log_unit = -1;
    s.marker_file_given = true;
    s.marker_file = "absent.txt";
    // Every product of these counts needs more than 32 bits; the step reports the store and halts
    // instead of throwing.
    s.n_animals = 2147483647;
    s.n_markers = 2147483647;
    s.pack_words = 2147483647;
    const std::string out = expect_stop([&] { qc_genomic_read(s); });
    // The sizes are products past 32 bits; the store is refused, not thrown.
    EXPECT_NE(out.find("   order                       = 2147483647 x 2147483647\n"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(" MB\n   [Error]   no memory available\n\n>>> Diagnosis\n"
                              "  Memory allocation error - no memory available.\n\nProgram halted.\n\n"))
        << out;
    // The refused store is left empty.
    EXPECT_FALSE(s.genotypes_pack32);
}

TEST(GenomicRead, ASecondFileOfAnotherSizeOrStoreIsRefused) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", every_digit);
    write_text_file("same.txt", " B1 012120\n B2 112010\n");
    write_text_file("shorter.txt", " B1 01212\n B2 11201\n");
    write_text_file("real.txt", " B1 0.001.002.000.001.002.00\n B2 1.001.001.000.002.002.00\n");
    // same.txt has the primary's 6 markers and is accepted with 0; shorter.txt has 5, and real.txt
    // holds decimal genotypes, so both get 1.
    for (const auto& [file, status] : {std::pair{"same.txt", 0}, {"shorter.txt", 1}, {"real.txt", 1}}) {
        qc_state primary = record_for({"--snpfile", "geno.txt", "--check-identity", file});
        capture_stdout([&] { load(primary); });
        qc_state secondary;
        // The secondary state is initialised before the second file is read into it.
        qc_init_secondary_state(secondary);
        // -1 starts the result off every status the step can give, so the check shows that the
        // call set it.
        std::int32_t result = -1;
        capture_stdout([&] { qc_read_secondary_genomic_data(primary, secondary, result); });
        EXPECT_EQ(result, status) << file;
    }
}

TEST(GenomicRead, ASubsetOfMarkersKeepsItsGenotypesInEveryStore) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", every_digit);
    // The -1 entries select the markers to keep: 2, 4 and 5.
    const std::vector<std::int32_t> flags = {0, -1, 0, -1, -1, 0};  // markers 2, 4 and 5
    for (const char* option : {"pack", "int", "real"}) {
        qc_state s = record_for({"--snpfile", "geno.txt", "--marker-storage", option});
        capture_stdout([&] { load(s); });
        qc_state subset;
        // The subset gets only its genotypes; sums_of reads the shape from the fields set below,
        // and 3 markers fit in one pack word.
        qc_subset_genotypes(s, subset, flags);
        subset.marker_storage = s.marker_storage;
        subset.n_animals = s.n_animals;
        subset.n_markers = 3;
        subset.pack_words = 1;
        const marker_sums got = sums_of(subset);
        // Marker 2 reads 1, 7, 3, 9, 5, 1, giving 2 called with sum 2; marker 4 gives 2 called,
        // sum 1; marker 5 gives 3 called, sum 3.
        EXPECT_EQ(std::vector<std::int32_t>(got.called.begin(), got.called.begin() + 3),
                  (std::vector<std::int32_t>{2, 2, 3}))
            << option;
        EXPECT_EQ(std::vector<std::int32_t>(got.sum.begin(), got.sum.begin() + 3), (std::vector<std::int32_t>{2, 1, 3}))
            << option;
    }
}

// ---------------------------------------------------------------------------
// Memory report
// ---------------------------------------------------------------------------

TEST(MemoryReport, GroupsAndTotalInMegabytes) {
    qc_state s;
    s.log_unit = -1;
    // 3125 x 1000 words x 4 bytes = 12500000 bytes, 11.9 MB, the genotype line.
    s.genotypes_pack32 = genotype_store<std::uint32_t>::allocate(3125, 1000);
    s.xrefid.emplace(1000, 0);
    s.maf.emplace(131072, 0.0);  // 1 MB
    // 262144 x 4 bytes is 1 MB; with the 1000 XrefID entries the integer group still rounds to 1.0
    // MB, and the total is 1.0 + 1.0 + 11.9 = 13.9.
    s.marker_chromosome.emplace(262144, 1);  // 1 MB
    EXPECT_EQ(capture_stdout([&] { qc_memory_report(s); }),
              "\n   Memory usage:\n      integer variables        = 1.0 MB\n      real variables           = 1.0 MB\n"
              "      genotypes                = 11.9 MB\n      Total memory usage       = 13.9 MB\n");
    s.dry_run = true;
    // A dry run prints no memory report.
    EXPECT_EQ(capture_stdout([&] { qc_memory_report(s); }), "");
}

}  // namespace
}  // namespace tallix::qc_args
