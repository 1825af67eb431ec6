/*
 * Tests the growable Hashtable: its initial values and fill limit, and insertion that numbers
 * entries in order of first insertion. Growth doubles the entry count in memory or through a
 * scratch file and keeps every key with its data. Each slot of ht.table holds keylen key words,
 * then datalen data words whose first is the entry number, so tests address it as (slot - 1) *
 * (keylen + datalen) + offset. Insert and find return the entry and the 1-based slot through
 * out-parameters. Printing, reset, text packing and the free-unit search are covered too.
 */
#include "utilities/hashtable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix::utilities {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

// Packs 4 * keylen characters of id into keylen words. The twelve characters of "ANIMAL000001"
// fill three.
std::vector<std::int32_t> key_of(const std::string& id, std::int32_t keylen) {
    std::vector<std::int32_t> words(static_cast<std::size_t>(keylen));
    str_to_words4(4 * keylen, id, words);
    return words;
}

TEST(Hashtable, InitDefaultsAndFillLimits) {
    Hashtable ht;
    hashtable_init(ht, 2);
    EXPECT_EQ(ht.nentry, 65536);
    EXPECT_EQ(ht.datalen, 4);
    EXPECT_EQ(ht.storage, "fil");
    EXPECT_TRUE(ht.verbose);
    // maxfill is four fifths of nentry rounded down: 65536 * 0.8 = 52428.8 gives 52428.
    EXPECT_EQ(ht.maxfill, 52428);
    EXPECT_EQ(ht.table, std::vector<std::int32_t>(6 * 65536, 0));
    // The same rule traced: 1 gives 0, and 16777217 * 4 / 5 = 13421773.6 gives 13421773.
    for (auto [nentry, maxfill] : {std::pair{10, 8}, {1, 0}, {100, 80}, {16777217, 13421773}}) {
        hashtable_init(ht, 1, nentry);
        EXPECT_EQ(ht.maxfill, maxfill) << nentry;
    }
    hashtable_init(ht, 1, 0);
    // An entry count of 0 is raised to 1.
    EXPECT_EQ(ht.nentry, 1);
    EXPECT_NE(expect_stop([&] { hashtable_init(ht, 0); }), "");
    // A key length of 0 and a data length of 3 both stop.
    EXPECT_NE(expect_stop([&] { hashtable_init(ht, 1, 8, 3); }), "");
}

TEST(Hashtable, EntriesFollowFirstInsertion) {
    Hashtable ht;
    hashtable_init(ht, 3, 64);
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    const std::vector<std::string> ids = {"ANIMAL000001", "ANIMAL000002", "X", "ANIMAL000001", "X"};
    const std::vector<std::int32_t> entries = {1, 2, 3, 1, 3};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        hashtable_insert(key_of(ids[i], 3), ht, entry, slot);
        EXPECT_EQ(entry, entries[i]) << ids[i];
        // Slot stride 3 + 4 = 7, with data starting after the three key words.
        const std::int32_t* data = ht.table.data() + (slot - 1) * 7 + 3;
        // The entry number fills the first data word, and the other three start at -1. A repeated
        // key returns its original entry.
        EXPECT_EQ(std::vector<std::int32_t>(data, data + 4), (std::vector<std::int32_t>{entry, -1, -1, -1}));
    }
    EXPECT_EQ(ht.nfilled, 3);

    hashtable_find(key_of("ABSENT", 3), ht, entry, slot);
    // A missing key gives entry 0, and the slot returned is the free one where it would go, which
    // the following insert then uses as entry 4.
    EXPECT_EQ(entry, 0);
    const std::int64_t empty_slot = slot;
    hashtable_insert(key_of("ABSENT", 3), ht, entry, slot);
    EXPECT_EQ(entry, 4);
    EXPECT_EQ(slot, empty_slot);
}

TEST(Hashtable, TheAllZeroKeyIsStored) {
    Hashtable ht;
    hashtable_init(ht, 1, 8);
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    for (std::int32_t k : {1, 2, 3, 0}) {
        hashtable_insert(std::vector<std::int32_t>{k}, ht, entry, slot);
    }
    EXPECT_EQ(entry, 4);
    hashtable_find(std::vector<std::int32_t>{0}, ht, entry, slot);
    // The key 0 equals the table's zeroed key words, yet it gets its own entry. A slot's key words
    // alone do not mark it empty.
    EXPECT_EQ(entry, 4);
}

TEST(Hashtable, GrowthKeepsEntriesAndData) {
    for (std::string storage : {"fil", "mem"}) {
        const testing::scoped_work_dir dir;
        Hashtable ht;
        hashtable_init(ht, 2, 10, 5, storage);
        std::int32_t entry = 0;
        std::int64_t slot = 0;
        for (std::int32_t k = 1; k <= 7; ++k) {
            hashtable_insert(key_of("id" + std::to_string(k), 2), ht, entry, slot);
            // Stride 2 + 5 = 7: data word 2 is at offset 2 + 1 and data word 5 at offset 2 + 4.
            ht.table[(slot - 1) * 7 + 2 + 1] = 100 * k;  // data word 2
            ht.table[(slot - 1) * 7 + 2 + 4] = -k;       // data word 5
        }
        const std::string printed =
            capture_stdout([&] { hashtable_insert(key_of("id8", 2), ht, entry, slot); });
        const std::string where = storage == "mem" ? "memory" : "file";
        EXPECT_EQ(printed, "   hash expanded on " + where + ": entries from 10 to 20\n");
        EXPECT_EQ(ht.nentry, 20);
        EXPECT_EQ(ht.maxfill, 16);
        EXPECT_EQ(entry, 8);
        // After growth the returned slot addresses the new layout.
        EXPECT_EQ(ht.table[(slot - 1) * 7 + 2], 8);  // the slot returned addresses the key's row now
        for (std::int32_t k = 1; k <= 7; ++k) {
            hashtable_find(key_of("id" + std::to_string(k), 2), ht, entry, slot);
            EXPECT_EQ(entry, k);
            EXPECT_EQ(ht.table[(slot - 1) * 7 + 3], 100 * k);
            EXPECT_EQ(ht.table[(slot - 1) * 7 + 6], -k);
        }
        // Growth through a file leaves nothing behind in the work directory.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

        ht.verbose = false;
        // With verbose off growth prints nothing. Asking for "memory" grows this table again, from
        // 20 to 40, even when it was set up with file storage.
        EXPECT_EQ(capture_stdout([&] { hashtable_expand(ht, "memory"); }), "");
        EXPECT_EQ(ht.nentry, 40);
    }
}

TEST(Hashtable, GrowthThroughAFileLeavesUnits999And1000Alone) {
    const testing::scoped_work_dir dir;
    for (int unit : {999, 1000}) {
        open_spec spec;
        spec.file = "unit" + std::to_string(unit);
        ASSERT_EQ(open_unit(unit, spec), 0);
        write_line(unit, "kept");
    }
    Hashtable ht;
    hashtable_init(ht, 1, 4, 4, "fil", false);
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    // From 4 entries, twenty keys pass the fill limits 3, 6 and 12, so the table doubles three
    // times, to 32.
    for (std::int32_t k = 1; k <= 20; ++k) hashtable_insert(std::vector<std::int32_t>{k}, ht, entry, slot);
    EXPECT_EQ(ht.nentry, 32);
    for (int unit : {999, 1000}) {
        EXPECT_TRUE(unit_opened(unit));
        close_unit(unit);
        EXPECT_EQ(testing::read_text_file("unit" + std::to_string(unit)), "kept\n");
    }
    for (std::int32_t k = 1; k <= 20; ++k) {
        hashtable_find(std::vector<std::int32_t>{k}, ht, entry, slot);
        EXPECT_EQ(entry, k);
    }
}

TEST(Hashtable, SearchGivesUpOnAFullTable) {
    Hashtable ht;
    hashtable_init(ht, 1, 4);
    for (std::int32_t s = 0; s < 4; ++s) {
        // All four slots are filled by hand, with other keys and their entries, while nfilled
        // stays 0.
        ht.table[s * 5] = 1000 + s;  // other keys
        ht.table[s * 5 + 1] = s + 1;
    }
    std::int32_t entry = 0;
    // The starting 7 shows that a failed search overwrites the slot with 0.
    std::int64_t slot = 7;
    hashtable_find(std::vector<std::int32_t>{1}, ht, entry, slot);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(slot, 0);
    hashtable_insert(std::vector<std::int32_t>{1}, ht, entry, slot);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(slot, 0);
    // The failed insert counts nothing and does not grow the table, since nfilled is below
    // maxfill.
    EXPECT_EQ(ht.nfilled, 0);
}

TEST(Hashtable, PrintLayout) {
    Hashtable ht;
    hashtable_init(ht, 1, 4);
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    hashtable_insert(std::vector<std::int32_t>{-7}, ht, entry, slot);
    std::string expected =
        "Hashtable\n"
        " nentry  =         4\n"
        " keylen  =         1\n"
        " nfilled =         1\n"
        " maxfill =         3\n"
        " datalen =         4\n";
    for (std::int64_t s = 1; s <= 4; ++s) {
        const std::string number = std::to_string(s);
        expected += std::string(5 - number.size(), ' ') + number + ":";
        // Only the slot that took -7 shows the key, entry 1 and the three -1 data words. Every
        // other row prints zeros.
        if (s == slot)
            expected += "         -7            1         -1         -1         -1\n";
        else
            expected += "          0            0          0          0          0\n";
    }
    EXPECT_EQ(capture_stdout([&] { hashtable_print(ht); }), expected);
}

TEST(Hashtable, ResetAndReinit) {
    Hashtable ht;
    hashtable_init(ht, 2, 16, 4, "mem", false);
    hashtable_reset(ht);
    // Reset restores the default storage and verbosity, sets nentry to -1 and empties the table,
    // so a find stops until hashtable_init runs again.
    EXPECT_EQ(ht.nentry, -1);
    EXPECT_EQ(ht.nfilled, 0);
    EXPECT_EQ(ht.keylen, 0);
    EXPECT_EQ(ht.storage, "fil");
    EXPECT_TRUE(ht.verbose);
    EXPECT_TRUE(ht.table.empty());
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    EXPECT_NE(expect_stop([&] { hashtable_find(std::vector<std::int32_t>{1, 2}, ht, entry, slot); }), "");
    hashtable_init(ht, 1, 8);
    hashtable_insert(std::vector<std::int32_t>{5}, ht, entry, slot);
    EXPECT_EQ(entry, 1);
}

TEST(Hashtable, TextPacking) {
    std::vector<std::int32_t> words4(3, 99);
    str_to_words4(5, "ABCDE", words4);
    // The first character goes into the lowest byte. Words past the text keep their old value, 99.
    EXPECT_EQ(words4[0], 'A' | 'B' << 8 | 'C' << 16 | 'D' << 24);
    EXPECT_EQ(words4[1], 'E');
    EXPECT_EQ(words4[2], 99);
    std::string text = "1234567";
    words4_to_str(5, words4, text);
    // Only the first five characters are written, so "67" from the old text remains.
    EXPECT_EQ(text, "ABCDE67");

    std::vector<std::int64_t> words8(2, 99);
    str_to_words8(10, "ABCDEFGHIJ", words8);
    EXPECT_EQ(words8[1], 'I' | 'J' << 8);
    std::string back(12, '.');
    words8_to_str(10, words8, back);
    // Unpacking writes ten characters and leaves the last two dots.
    EXPECT_EQ(back, "ABCDEFGHIJ..");
}

TEST(Hashtable, FreeUnit) {
    const testing::scoped_work_dir dir;
    open_spec spec;
    spec.file = "held";
    ASSERT_EQ(open_unit(10, spec), 0);
    // With unit 10 open, the default search returns 11, and a search from 20 returns 20.
    EXPECT_EQ(hashtable_free_unit(), 11);
    EXPECT_EQ(hashtable_free_unit(20), 20);
    EXPECT_EQ(hashtable_free_unit(20, 10), 11);
    // A start of 1001 finds no unit and returns -1.
    EXPECT_EQ(hashtable_free_unit(1001), -1);
    close_unit(10);
}

}  // namespace
}  // namespace tallix::utilities
