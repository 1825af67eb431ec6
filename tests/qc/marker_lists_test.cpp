/*
 * Tests the readers that turn lists into flags over markers or animals. Markers are matched by
 * position, by chromosome-position pair against a map file, by name against a map, or by
 * chromosome number. Animals are matched by identifier or by XrefID through an ID hash table. A
 * matched item's flag becomes -1, count counts matched list entries including repeats, and
 * verbosity 1 prints one line per match. flagged() turns the flags back into 1-based positions for
 * comparison.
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
using utilities::Hashtable;

class MarkerLists : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir_;
};

std::vector<std::int32_t> flagged(const std::vector<std::int32_t>& flags) {
    std::vector<std::int32_t> positions;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // Only -1 marks a flagged item, and positions are reported 1-based.
        if (flags[i] == -1) positions.push_back(static_cast<std::int32_t>(i + 1));
    }
    return positions;
}

TEST_F(MarkerLists, Positions) {
    struct position_case {
        std::string list;
        std::int32_t status, count;
        std::vector<std::int32_t> flagged;
    };
    // Only the first number of a line is used ("3 9" is 3), blank lines are skipped, and a
    // repeated 3 is counted twice but flagged once. A position outside 1..10 gives status 2 and a
    // non-number gives 1. In both cases reading stops there, so the later 7 is never seen.
    const std::vector<position_case> cases = {
        {"3\n3 9\n\n7\n", 0, 3, {3, 7}},
        {"3\n0\n7\n", 2, 1, {3}},
        {"3\n11\n", 2, 1, {3}},
        {"3\nfour\n", 1, 1, {3}},
        {"", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        write_text_file("list.txt", c.list);
        std::vector<std::int32_t> flags(10, 0);
        std::int32_t count = -1, status = 99;
        const std::string out =
            capture_stdout([&] { qc_read_marker_list_position("list.txt", 10, flags, count, 1, status); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(flagged(flags), c.flagged);
        if (c.status == 0 && c.count == 3) {
            EXPECT_EQ(out, "     Marker position 3\n     Marker position 3\n     Marker position 7\n");
        }
    }
    std::vector<std::int32_t> flags(10, 0);
    std::int32_t count = 0, status = 0;
    qc_read_marker_list_position("none.txt", 10, flags, count, 0, status);
    // A missing list file gives status -1.
    EXPECT_EQ(status, -1);
}

TEST_F(MarkerLists, MapEntriesTakeTheMapLine) {
    // The pair (2, 1) stands on map lines 2 and 4: its marker is line 2.
    write_text_file("map.txt", "1 1 100\n2 1 200\n3 2 300\n2 1 250\n5 3 500\n");
    write_text_file("list.txt", "2 1 4\n3\n2\n9 9\n5 3\n");
    std::vector<std::int32_t> flags(5, 0);
    std::int32_t count = 0, status = 99;
    const std::string out =
        capture_stdout([&] { qc_read_marker_list_chrinfo("list.txt", "map.txt", false, 5, flags, count, 1, status); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(flagged(flags), (std::vector<std::int32_t>{2, 3, 5}));
    // Five markers give a table of int(5 x 1.3f) = 6 slots, which grows.
    EXPECT_EQ(out,
              "   hash expanded on file: entries from 6 to 12\n"
              "     Marker position 2: map entry 2 1\n     Marker position 3: map entry 3 2\n"
              "     Marker position 5: map entry 5 3\n");

    write_text_file("bad_map.txt", "1 1 100\nx\n");
    qc_read_marker_list_chrinfo("list.txt", "bad_map.txt", false, 5, flags, count, 0, status);
    // A map line that cannot be read gives status 3, and a missing map gives -2.
    EXPECT_EQ(status, 3);
    qc_read_marker_list_chrinfo("list.txt", "none.txt", false, 5, flags, count, 0, status);
    EXPECT_EQ(status, -2);
}

TEST_F(MarkerLists, MapNames) {
    // Its first line is a header, so map entry 1 is "ABC 1 100". Q has no chromosome or position.
    write_text_file("map.txt", "SNP_ID CHR POS\nABC 1 100\nXY 1 200\nABC 2 300\nQ\n");
    struct name_case {
        std::string list;
        std::int32_t status, count;
        std::vector<std::int32_t> flagged;
    };
    // Names are matched whole. A name repeated in the map, ABC, flags only its first entry, and
    // blank list lines are skipped.
    const std::vector<name_case> cases = {
        // "ABCD" is longer than any map name: not "ABC".
        {"ABC\nABCD\nXY\n\nQ\n", 0, 3, {1, 2, 4}},
        {"XY 1 200\nQ 9 9\nABC\n", 0, 3, {1, 2, 4}},
        {"XY 1\n", -4, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        write_text_file("list.txt", c.list);
        std::vector<std::int32_t> flags(4, 0);
        std::int32_t count = -1, status = 99;
        capture_stdout(
            [&] { qc_read_marker_list_map_info("list.txt", "map.txt", true, 1, 4, flags, count, 1, status); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(flagged(flags), c.flagged);
    }
}

TEST_F(MarkerLists, Chromosomes) {
    // Positions 2 and 4 both carry chromosome 2, and 31 is matched exactly, not by 30.
    const std::vector<std::int32_t> chromosomes = {1, 2, 30, 2, 31};
    std::vector<std::int32_t> flags(5, 0);
    std::int32_t count = 0, status = 99;
    const std::vector<std::int32_t> listed = {2, 31};
    EXPECT_EQ(capture_stdout(
                  [&] { qc_find_markers_on_chromosomes(listed, chromosomes, 5, flags, count, 1, status); }),
              "     Marker position 2 on chromosome 2\n     Marker position 4 on chromosome 2\n"
              "     Marker position 5 on chromosome 31\n");
    EXPECT_EQ(count, 3);
    std::vector<std::int32_t> none(5, 0);
    // An empty chromosome list is no error: status 0, count 0 and nothing flagged.
    qc_find_markers_on_chromosomes({}, chromosomes, 5, none, count, 0, status);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(flagged(none), std::vector<std::int32_t>{});
}

// An ID table of the given identifiers, entry k for the k-th.
Hashtable table_of(const std::vector<std::string>& ids) {
    // IDs are padded with blanks to eight characters and packed into two-word keys. Entries are
    // numbered in insertion order, so "COWk" is entry k.
    Hashtable table;
    utilities::hashtable_init(table, 2, 64);
    for (const auto& id : ids) {
        std::vector<std::int32_t> key(2);
        utilities::str_to_words4(8, id + std::string(8 - id.size(), ' '), key);
        std::int32_t entry = 0;
        std::int64_t slot = 0;
        utilities::hashtable_insert(key, table, entry, slot);
    }
    return table;
}

TEST_F(MarkerLists, AnimalsByIdentifierAndByXrefId) {
    const Hashtable table = table_of({"COW1", "COW2", "COW3"});
    // Only the first token of a line is taken. An unknown ID is skipped without error. A repeated
    // ID is counted twice but flagged once. "COW3LONGER" does not match COW3.
    write_text_file("ids.txt", "COW2 extra\nCOW9\nCOW2\nCOW3LONGER\nCOW3\n");
    std::vector<std::int32_t> flags(3, 0);
    std::int32_t count = 0, status = 99;
    EXPECT_EQ(capture_stdout([&] { qc_read_animal_list_id("ids.txt", 3, table, flags, count, 1, status); }),
              "     Animal position 2: ID COW2\n     Animal position 2: ID COW2\n     Animal position 3: ID COW3\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(flagged(flags), (std::vector<std::int32_t>{2, 3}));

    struct xref_case {
        std::string list;
        std::int32_t status, count;
    };
    // Each line is an XrefID followed by an ID. An unknown ID is skipped. An XrefID of 0 gives
    // status 7, and a line with only an ID gives 6; both stop the reading after the first match.
    const std::vector<xref_case> cases = {
        {"17 COW1\n18 COW3\n19 NOPE\n", 0, 2},
        {"17 COW1\n0 COW2\n18 COW3\n", 7, 1},
        {"17 COW1\nCOW2\n18 COW3\n", 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        write_text_file("xref.txt", c.list);
        std::vector<std::int32_t> xflags(3, 0);
        const std::string out =
            capture_stdout([&] { qc_read_animal_list_xrefid("xref.txt", 3, table, xflags, count, 1, status); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(count, c.count);
        // Every case matched its first line, so the output always starts with entry 1 and XrefID
        // 17.
        EXPECT_EQ(out.substr(0, 37), "     Animal position 1: XrefID 17 COW");
    }
}

}  // namespace
}  // namespace tallix::qc_genomic
