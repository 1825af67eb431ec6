/*
 * Tests qc_genomic_read_text_markers, which reads a whole marker file into one chosen genotype
 * storage and records each animal's identifier in a hash table. The storages are a real64 matrix
 * of animals by markers, an int8 matrix of markers by animals, or 32-bit packed words per animal.
 * load() fills all three with sentinels, sets only the chosen one in genotype_storages, and reads
 * it back into one animals-by-markers matrix of doubles so the three can be compared. The format
 * facts always come from the quick first-line parser on the same file. Later tests cover reports,
 * line-count and duplicate errors, real genotypes, a per-character reading rule, table growth and
 * sibling readers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "markers/gzip_fixtures.h"
#include "markers/packed_genotypes.h"
#include "platform/format.h"
#include "platform/units.h"
#include "qc/qc_genomic.h"
#include "support/testing.h"

namespace tallix::qc_genomic {
namespace {

using markers::fixtures::have_zlib;
using markers::fixtures::write_plain_and_gzip;
using tallix::testing::capture_stdout;
using tallix::testing::write_text_file;
using utilities::Hashtable;

enum class storage_kind { real64, int8, pack32 };
const std::vector<storage_kind> every_storage = {storage_kind::real64, storage_kind::int8, storage_kind::pack32};

// A load into one storage, read back as one genotype code per animal and
// marker (animals x markers).
struct loaded {
    std::int32_t status = 0;
    std::string output;
    dense::matrix<double> genotypes;
};

// The table is passed uninitialised by most tests and the reader sets it up, which is why callers
// keep it for data_words_of afterwards.
loaded load(const std::string& file, storage_kind kind, std::int32_t animals, Hashtable& table,
            const marker_line_format& format, bool fast = false) {
    const std::int32_t m = format.markers;
    // Sentinels of -1 and all ones make any entry the reader did not write stand out.
    dense::matrix<double> real(animals, m, -1.0);
    dense::matrix<std::int8_t> codes(m, animals, -1);
    dense::matrix<std::uint32_t> packed(markers::words_for<std::uint32_t>(m), animals, 0xFFFFFFFFu);
    genotype_storages storage;
    if (kind == storage_kind::real64) storage.real64 = real.ref();
    if (kind == storage_kind::int8) storage.int8 = codes.ref();
    if (kind == storage_kind::pack32) storage.pack32 = packed.ref();
    loaded result;
    result.output = capture_stdout(
        [&] { qc_genomic_read_text_markers(file, table, format, animals, 1, result.status, storage, fast); });
    result.genotypes = dense::matrix<double>(animals, m);
    for (std::int32_t a = 0; a < animals; ++a) {
        for (std::int32_t j = 0; j < m; ++j) {
            double g = real(a, j);
            // int8 is stored markers by animals, hence codes(j, a). Packed genotypes are read from
            // the animal's column with a 1-based marker number.
            if (kind == storage_kind::int8) g = codes(j, a);
            if (kind == storage_kind::pack32) g = markers::get_genotype_32(packed.ref().column(a), j + 1);
            result.genotypes(a, j) = g;
        }
    }
    return result;
}

marker_line_format first_line_of(const std::string& file) {
    marker_line_format f;
    std::int32_t status = 0;
    qc_genomic_parse_text_quick(file, f, 0, status);
    EXPECT_EQ(status, 0);
    return f;
}

// Data words 1 to 4 of an identifier in the table, packed over its key.
std::vector<std::int32_t> data_words_of(const Hashtable& table, const std::string& id) {
    // Keys are packed from the ID padded with blanks to four characters per key word, matching how
    // the loader builds them.
    std::vector<std::int32_t> key(static_cast<std::size_t>(table.keylen));
    utilities::str_to_words4(4 * table.keylen, id + std::string(4 * table.keylen - id.size(), ' '), key);
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    utilities::hashtable_find(key, table, entry, slot);
    // A failed lookup returns only the entry number (0 or less), so it never equals a four-word
    // expectation.
    if (entry <= 0) return {entry};
    const std::int64_t rows = table.keylen + table.datalen;
    // Slots are 1-based rows of keylen + datalen words. Data starts after the key, so with keylen
    // 3, slot 2 starts its data at word (2 - 1) × rows + 3.
    const std::int32_t* data = table.table.data() + (slot - 1) * rows + table.keylen;
    return {data[0], data[1], data[2], data[3]};
}

// The code the loaders give a genotype character: '0' to '2' as read, a
// blank 0, every other digit missing.
double expected_code(char c) { return c == ' ' ? 0.0 : c >= '0' && c <= '2' ? c - '0' : 5.0; }

class MarkerLoading : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(MarkerLoading, EveryStorageHoldsTheSameGenotypes) {
    // The fixed seed makes the same file on every run. The digit string mixes the valid codes 0 to
    // 2 with digits that must load as missing.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 9);
    constexpr std::int32_t animals = 40, markers = 37;
    std::string text;
    std::vector<std::string> genotypes;
    for (std::int32_t a = 1; a <= animals; ++a) {
        std::string g;
        for (std::int32_t j = 0; j < markers; ++j) g.push_back("0120125378"[pick(random)]);
        genotypes.push_back(g);
        // Every third ID carries two leading blanks, IDs are padded to 12 columns, and odd lines
        // end with LF while even ones end with CRLF.
        const std::string id = (a % 3 ? "ANIMAL" : "  AN") + std::to_string(100 + a);
        text += id + std::string(12 - id.size(), ' ') + g + (a % 2 ? "\n" : "\r\n");
    }
    const auto names = write_plain_and_gzip("geno.txt", text);
    const marker_line_format f = first_line_of(names[0]);
    for (const bool fast : {false, true}) {
        // Fast mode reads the gzip copy and needs zlib.
        if (fast && !have_zlib) continue;
        for (const storage_kind kind : every_storage) {
            SCOPED_TRACE(fast ? "fast" : "standard");
            Hashtable table;
            const loaded r = load(names[fast ? 1 : 0], kind, animals, table, f, fast);
            ASSERT_EQ(r.status, 0) << r.output;
            for (std::int32_t a = 0; a < animals; ++a) {
                for (std::int32_t j = 0; j < markers; ++j)
                    ASSERT_EQ(r.genotypes(a, j), expected_code(genotypes[static_cast<std::size_t>(a)][j])) << a << " " << j;
            }
            for (std::int32_t a = 1; a <= animals; ++a) {
                // Leading blanks are not part of the key, so the IDs are looked up without them.
                const std::string id = (a % 3 ? "ANIMAL" : "AN") + std::to_string(100 + a);
                // Each ID's data words are its 1-based line in the first and fourth word, with -2
                // in between.
                EXPECT_EQ(data_words_of(table, id), (std::vector<std::int32_t>{a, -2, -2, a}));
            }
        }
    }
}

TEST_F(MarkerLoading, ReportsAndTheTableItInitialises) {
    write_text_file("geno.txt", "A1         0120\nA2         1111\nA3         2222\n");
    const marker_line_format f = first_line_of("geno.txt");
    Hashtable table;
    const loaded r = load("geno.txt", storage_kind::int8, 3, table, f);
    EXPECT_EQ(r.status, 0);
    // An 11-character ID column gives a key of 3 words. Three animals give int(3 / 0.7f) = 4
    // slots, which grow to 8. The run-time format is an 11-character ID followed by four one-digit
    // integers.
    EXPECT_EQ(r.output,
              "\n* Reading whole marker file\n"
              "   Reading mode                = standard\n"
              "   Genotypes / gene content    = integer\n"
              "   hash initialized\n"
              "      key length               = 3\n"
              "      number of entries        = 4\n"
              "   format                      = (A11,4I1)\n"
              "   hash expanded on file: entries from 4 to 8\n"
              "   elapsed time                = .0 sec.\n");
    EXPECT_EQ(table.keylen, 3);

    Hashtable big;
    // A table initialised beforehand is passed in, in contrast to the uninitialised table above.
    utilities::hashtable_init(big, 3, 1428);
    write_text_file("cols.txt", "ID000001 X 0.51.01.5\n");
    const marker_line_format g = first_line_of("cols.txt");
    // The ID is 8 characters and " X " is skipped as 3X. Three real fields of width 3 and
    // precision 1 follow.
    EXPECT_NE(load("cols.txt", storage_kind::real64, 1, big, g).output.find("   format                      = (A8,3X,3F3.1)\n"),
              std::string::npos);
}

TEST_F(MarkerLoading, LineCountsAndRepeatedIdentifiers) {
    const std::string five = "A1  012\nA2  120\nA3  201\nA4  000\nA5  222\n";
    struct count_case {
        std::string text;
        std::int32_t animals;
        std::int32_t status;
        std::string report;
    };
    // Expecting fewer animals than lines gives -2, and expecting more gives -3 with a duplicate
    // hint. A repeated A2 gives -3 and names its first line. When a line cannot be read, the
    // status is that line's number (6, 2), even when the line is beyond the expected count.
    const std::vector<count_case> cases = {
        {five, 5, 0, ""},
        {five, 4, -2, "   [Error]   Too many genotyped animals (lines) than expected.\n"},
        {five, 6, -3,
         "   [Error]   Too few genotyped animals (lines) than expected.\n"
         "             Probably duplicated IDs have found in genomic data.\n   elapsed"},
        {"A1  012\nA2  120\nA3  201\nA4  000\nA2  222\n", 5, -3,
         "             Probably duplicated IDs have found in genomic data.\n"
         "   [DUPLICATED ID] appeared 1 time(s); line=2; ID=\"A2\"\n"},
        {"A1  012\nA2  120\nA3  201\nA4  000\nA5  222\nA6  2x2\n", 5, 6,
         "   [Error]   Illegal marker file format; line = 6\n"},
        {"A1  012\nA2  1x0\nA3  201\n", 3, 2, "   [Error]   Illegal marker file format; line = 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " A = " + std::to_string(c.animals));
        write_text_file("geno.txt", c.text);
        const marker_line_format f = first_line_of("geno.txt");
        for (const storage_kind kind : every_storage) {
            Hashtable table;
            const loaded r = load("geno.txt", kind, c.animals, table, f);
            EXPECT_EQ(r.status, c.status);
            EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;
            if (c.status == -2) {
                EXPECT_EQ(r.genotypes(3, 2), 0.0);  // A4 stored before line A + 1
            }
        }
    }
}

TEST_F(MarkerLoading, IdentifierKeys) {
    // With and without leading blanks one key; a short line reads zeros.
    write_text_file("geno.txt", "ID1     0125\n    ID1 2\nID2     2222\n");
    marker_line_format f = first_line_of("geno.txt");
    Hashtable table;
    const loaded r = load("geno.txt", storage_kind::real64, 3, table, f);
    EXPECT_EQ(r.status, -3);
    // The third word, -3 here against -2 after a clean load, follows the duplicate.
    EXPECT_EQ(data_words_of(table, "ID1"), (std::vector<std::int32_t>{1, -3, -3, 1}));
    EXPECT_EQ(r.genotypes(1, 0), 2.0);
    EXPECT_EQ(r.genotypes(1, 1), 0.0);
    EXPECT_EQ(r.genotypes(1, 3), 0.0);

    // An identifier column of 8 and genotypes from column 12: the key covers
    // all three words, the third blank.
    write_text_file("cols.txt", "ABCDEFGH X 012\nABCDEFGI Y 210\n");
    f = first_line_of("cols.txt");
    EXPECT_EQ(f.id_width, 8);
    EXPECT_EQ(f.leading, 11);
    Hashtable wide;
    EXPECT_EQ(load("cols.txt", storage_kind::pack32, 2, wide, f).status, 0);
    EXPECT_EQ(wide.keylen, 3);
    EXPECT_EQ(data_words_of(wide, "ABCDEFGI"), (std::vector<std::int32_t>{2, -2, -2, 2}));
}

TEST_F(MarkerLoading, RealGenotypes) {
    write_text_file("real.txt", "R1 0.51.02.0\nR2 1.5-.11.2\nR3 NaN1.02.0\n");
    const marker_line_format f = first_line_of("real.txt");
    EXPECT_TRUE(f.is_real);
    Hashtable table;
    loaded r = load("real.txt", storage_kind::real64, 2, table, f);
    EXPECT_EQ(r.status, 3);  // "NaN" is no genotype; and the third line is one too many
    EXPECT_EQ(r.genotypes(0, 0), 0.5);
    EXPECT_EQ(r.genotypes(1, 1), -0.1);
    EXPECT_EQ(r.genotypes(1, 2), 1.2);
    for (const storage_kind kind : {storage_kind::int8, storage_kind::pack32}) {
        Hashtable other;
        // Integer storages cannot take real genotypes, so the first line already fails with status
        // 1.
        EXPECT_EQ(load("real.txt", kind, 2, other, f).status, 1);
    }
}

TEST_F(MarkerLoading, EveryCharacterReadsAsTheFixedFieldDoes) {
    // The one-character field of each printable byte, read by the loader
    // and by the run-time format "(A2,I1)".
    for (int c = 32; c < 127; ++c) {
        const std::string line = std::string("A ") + static_cast<char>(c);
        write_text_file("one.txt", line + "\n");
        marker_line_format f;
        // The facts are set by hand because the quick parser rejects non-numeric characters with
        // 4.
        f.line_length = 3;
        f.id_width = f.leading = 2;
        f.markers = 1;
        f.width = f.precision = 1;
        std::string id;
        std::int32_t value = -1;
        const int iostat = read_formatted_text(line, "(A2,I1)", {&id, &value});
        for (const storage_kind kind : every_storage) {
            Hashtable table;
            const loaded r = load("one.txt", kind, 1, table, f);
            if (iostat != 0) {
                EXPECT_EQ(r.status, 1) << line;
                continue;
            }
            EXPECT_EQ(r.status, 0) << line;
            EXPECT_EQ(r.genotypes(0, 0), value >= 0 && value <= 2 ? value : 5.0) << line;
        }
    }
}

TEST_F(MarkerLoading, GrowthKeepsTheDataWordsOnTheirEntries) {
    write_text_file("five.txt", "AA 0\nBB 1\nCC 2\nDD 0\nEE 1\n");
    const marker_line_format f = first_line_of("five.txt");
    Hashtable table;
    const loaded r = load("five.txt", storage_kind::int8, 5, table, f);
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(table.nentry, 7);  // grown from int(5 / 0.7f) = 7 slots
    const std::vector<std::string> ids = {"AA", "BB", "CC", "DD", "EE"};
    // After growth, each entry's data words still hold its own line number.
    for (std::int32_t a = 1; a <= 5; ++a)
        EXPECT_EQ(data_words_of(table, ids[static_cast<std::size_t>(a - 1)]), (std::vector<std::int32_t>{a, -2, -2, a}));
}

TEST_F(MarkerLoading, NoStorageOrNoFile) {
    write_text_file("geno.txt", "A1  012\n");
    const marker_line_format f = first_line_of("geno.txt");
    Hashtable table;
    std::int32_t status = 0;
    // An empty storage set gives -4 before any genotype is stored.
    EXPECT_NE(capture_stdout([&] { qc_genomic_read_text_markers("geno.txt", table, f, 1, 1, status, {}); })
                  .find("   [Error]   No output specified. Please report to the developers.\n"),
              std::string::npos);
    EXPECT_EQ(status, -4);
    // A missing file gives -1, and the report stops after the mode lines.
    EXPECT_EQ(capture_stdout([&] { qc_genomic_read_text_markers("none.txt", table, f, 1, 1, status, {}); }),
              "\n* Reading whole marker file\n   Reading mode                = standard\n"
              "   Genotypes / gene content    = integer\n   [Error]   File not opened; file = none.txt\n");
    EXPECT_EQ(status, -1);
    if (!have_zlib) return;
    const std::string fast_out =
        capture_stdout([&] { qc_genomic_read_text_markers("geno.txt", table, f, 1, 1, status, {}, true); });
    // Fast mode cannot read a plain text file and reports a stream-reading failure.
    EXPECT_NE(fast_out.find("   [Error]   Failed in stream reading.\n"), std::string::npos) << fast_out;
}

TEST_F(MarkerLoading, ReadersOfTheSameFamily) {
    write_text_file("geno.txt", "A1  0120\nA2  2101\nA1  0000\n");
    Hashtable table;
    utilities::hashtable_init(table, 2, 16);
    std::int32_t status = 0;
    // This reader takes the repeated A1 without error, leaving two filled entries and status 0.
    capture_stdout([&] { qc_genomic_read_text_ids("geno.txt", table, 4, 0, status); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(table.nfilled, 2);

    Hashtable ids;
    utilities::hashtable_init(ids, 2, 16);
    const int unit = 31;
    open_spec spec;
    spec.file = "geno.txt";
    ASSERT_EQ(open_unit(unit, spec), 0);
    // This reader works on a unit already opened by the caller, and the same repeat gives -3.
    qc_read_marker_lines_ids(unit, ids, 0, 3, status);
    close_unit(unit);
    EXPECT_EQ(status, -3);
    EXPECT_EQ(data_words_of(ids, "A1"), (std::vector<std::int32_t>{1, -3, -3, 1}));

    write_text_file("stream.txt", "A1  0120\nA2  2101\n");
    Hashtable packed_ids;
    utilities::hashtable_init(packed_ids, 1, 16);
    dense::matrix<std::uint32_t> packed(1, 2);
    // The second animal's first genotype '2' is read back as 2, and IDs get the same data words as
    // with the whole-file loader.
    qc_read_marker_stream_pack32("stream.txt", packed_ids, 4, 4, 2, packed, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(markers::get_genotype_32(packed.ref().column(1), 1), 2);
    EXPECT_EQ(data_words_of(packed_ids, "A2"), (std::vector<std::int32_t>{2, -2, -2, 2}));
    qc_read_marker_stream_pack32("none.txt", packed_ids, 4, 4, 2, packed, status);
    // A missing stream file gives status -6.
    EXPECT_EQ(status, -6);
}

}  // namespace
}  // namespace tallix::qc_genomic
