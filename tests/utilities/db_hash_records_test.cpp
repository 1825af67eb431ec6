/*
 * Tests the record operations of the keyed hash table. A key insert makes a record current, and
 * the inserts, reads and overwrites of its other fields that follow act on it. Records are looked
 * up by text, integer, vector or real keys; the filled slots are walked with move_rec; the table
 * grows past its fill limit; and entries and tables are printed. Text keys are packed four
 * characters to a word, low byte first, blank padded, with trailing blanks ignored. Several tests
 * repeat the same calls on db_hash_fixed and compare the stop messages that expect_stop captures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/text.h"
#include "support/testing.h"
#include "utilities/db_hash.h"
#include "utilities/db_hash_test_support.h"

namespace tallix::utilities {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

// The pedigree reader's table: original identifiers to running numbers,
// sized at trunc(1.7f * lines).
void declare_pedigree(keyed_table& db, std::int32_t id_length, std::int32_t lines) {
    init_db(db);
    add_fields(db, "orig", "char", id_length);
    add_fields(db, "num", "int");
    set_index(db, "orig");
    // The cast truncates, so 20 lines give 34 slots, 30 give 51, 10 give 17 and 1000 give 1700.
    // The fill then never passes 1/1.7, about 0.59.
    align_db(db, static_cast<std::int32_t>(1.7f * static_cast<float>(lines)));
}

TEST(DbHashRecords, PedigreeIdentifiersMapToRunningNumbers) {
    struct pedigree_case {
        std::int32_t lines, id_length;
        std::string pad;  // identifiers are the line number after this prefix
    };
    // 20 lines give 34 slots and ten 18-character identifiers 17 slots:
    // sizes that are multiples of 17.
    const std::vector<pedigree_case> cases = {{20, 20, ""}, {30, 20, ""}, {10, 18, "ANIMAL-0000000"}, {1000, 12, "DE"}};
    for (const auto& c : cases) {
        db_hash db;
        declare_pedigree(db, c.id_length, c.lines);
        const std::string printed = capture_stdout([&] {
            for (std::int32_t i = 1; i <= c.lines; ++i) {
                insert_el_char(db, "orig", c.pad + std::to_string(i));
                insert_el_int(db, "num", i);
            }
        });
        // Growth prints a message, so empty output shows the table kept its size.
        EXPECT_EQ(printed, "") << c.lines;  // no growth
        EXPECT_EQ(db.nfilled, c.lines);
        // Look-ups run in reverse insertion order, so each value read comes from the record that
        // find set current, not from the last insert.
        for (std::int32_t i = c.lines; i >= 1; --i) {
            ASSERT_TRUE(find_el_char(db, c.pad + std::to_string(i))) << i;
            std::int32_t number = 0;
            get_el_int(db, "num", number);
            EXPECT_EQ(number, i);
        }
        // No identifier ending in 0 after the padding was inserted, since i starts at 1.
        EXPECT_FALSE(find_el_char(db, c.pad + "0"));
        // A failed look-up leaves no current record.
        EXPECT_EQ(db.current, 0);
    }
}

TEST(DbHashRecords, TextKeysArePackedBlankPadded) {
    db_hash db;
    init_db(db);
    // A 25-character field takes seven words, which is 28 bytes.
    add_fields(db, "id", "char", 25);
    add_fields(db, "n", "int");
    set_index(db, "id");
    align_db(db, 16);
    insert_el_char(db, "id", "ABC");
    const std::int32_t slot = db.current;
    insert_el_char(db, "id", "ABC   ");
    // Trailing blanks are dropped, so the second insert reaches the same slot instead of adding a
    // record.
    EXPECT_EQ(db.current, slot);
    EXPECT_EQ(db.nfilled, 1);
    const std::int32_t* words = db.records.data() + (slot - 1) * db.reclen;
    // The first character sits in the lowest byte, and the fourth byte holds a blank in place of a
    // character.
    EXPECT_EQ(words[0], 'A' + 256 * 'B' + 65536 * 'C' + 16777216 * ' ');
    // The other six words are all blanks, including the three bytes past the 25th character.
    for (int w = 1; w < 7; ++w) EXPECT_EQ(words[w], 0x20202020) << w;

    EXPECT_TRUE(find_el_char(db, "ABC    "));
    // Leading blanks count, so " ABC" is a different key.
    EXPECT_FALSE(find_el_char(db, " ABC"));
    ASSERT_TRUE(find_el_char(db, "ABC"));
    std::string value(5, '*');
    get_el_char(db, "id", value);
    // get_el_char fills the caller's string to its own length, padding with blanks past the stored
    // characters.
    EXPECT_EQ(value, "ABC  ");
}

TEST(DbHashRecords, TextValueLongerThanTheFieldStops) {
    db_hash db;
    declare_ren_orig_sol(db, "ren");
    align_db(db, 8);
    insert_el_int(db, "ren", 1);
    insert_el_char(db, "orig", std::string(20, 'x') + "   ");
    // Twenty characters followed by blanks fit because the blanks are dropped before the length
    // check, but 21 non-blank characters stop.
    EXPECT_EQ(expect_stop([&] { insert_el_char(db, "orig", std::string(21, 'x')); }),
              " insert_el_char: field \"orig\"  value: \"" + std::string(21, 'x') +
                  "\" greater than field size:           20\n");
}

TEST(DbHashRecords, FixedTwinStoresWhatItsWordsHold) {
    db_hash_fixed db;
    init_db(db);
    // Five characters round up to two words, which hold eight characters.
    add_fields(db, "id", "char", 5);
    set_index(db, "id");
    align_db(db, 8);
    // Seven characters fit in the eight bytes of the two words.
    insert_el_char(db, "id", "ABCDEFG");  // two words: eight characters
    EXPECT_TRUE(find_el_char(db, "ABCDEFG"));
    std::string value(5, ' ');
    get_el_char(db, "id", value);
    // Only the field's declared five characters are returned.
    EXPECT_EQ(value, "ABCDE");
    // ABCDE misses because the stored words still hold FG. Nine characters exceed the eight bytes
    // and stop, although the message reports the declared size of 5.
    EXPECT_FALSE(find_el_char(db, "ABCDE"));
    // Characters the words cannot hold would merge distinct identifiers.
    EXPECT_EQ(expect_stop([&] { insert_el_char(db, "id", "ABCDEFGHI"); }),
              " insert_el_char: field \"id\"  value: \"ABCDEFGHI\" greater than field size:            5\n");
}

TEST(DbHashRecords, InsertionMessages) {
    struct message_case {
        std::function<void(keyed_table&)> call;
        std::string printed_by_db_hash, printed_by_fixed;
    };
    // An empty printed_by_fixed means db_hash_fixed prints the same text as db_hash. Where they
    // differ, db_hash trims and quotes the field name, while db_hash_fixed prints it as passed.
    const std::vector<message_case> cases = {
        {[](keyed_table& db) { insert_el_char(db, "nope  ", "x"); }, " db_hash: field \"nope\" nonexistent\n",
         " db_hash: field nope   nonexistent\n"},
        {[](keyed_table& db) { insert_el_char(db, "ren", "x"); }, " insert_el_char: field \"ren\" not alphanumeric\n",
         " insert_el_char: field ren not alphanumeric\n"},
        {[](keyed_table& db) { insert_el_int(db, "nope", 1); }, " db_hash: field nope nonexistent\n", ""},
        {[](keyed_table& db) { insert_el_int(db, "sol", 1); }, " insert_el_char: field sol not integer\n", ""},
        {[](keyed_table& db) { insert_el_real(db, "ren", 1.0f); }, " insert_el_char: field ren not real\n", ""},
        {[](keyed_table& db) { insert_el_real(db, "sol", 1.0f); },
         " db_hash: insertion of non-index field before any index entry\n", ""},
    };
    // Each case runs on a fresh table keyed on ren with no record inserted, so the last case, a
    // sol insert, finds no current record.
    for (const auto& c : cases) {
        db_hash db;
        declare_ren_orig_sol(db, "ren");
        align_db(db, 8);
        EXPECT_EQ(expect_stop([&] { c.call(db); }), c.printed_by_db_hash);
        db_hash_fixed fixed;
        declare_ren_orig_sol(fixed, "ren");
        align_db(fixed, 8);
        EXPECT_EQ(expect_stop([&] { c.call(fixed); }),
                  c.printed_by_fixed.empty() ? c.printed_by_db_hash : c.printed_by_fixed);
    }
    db_hash db;
    declare_ren_orig_sol(db, "ren");
    // Without align_db the status stays 1, and inserting stops.
    EXPECT_EQ(expect_stop([&] { insert_el_int(db, "ren", 1); }),
              " incorrect state for subroutine/function insert_el\n"
              " the status is           1 and should be >          -2\n");
}

TEST(DbHashRecords, FieldAccessMessages) {
    struct message_case {
        std::function<void(keyed_table&)> call;
        std::string printed;
    };
    std::string text(4, ' ');
    std::int32_t i = 0;
    float x = 0;
    // For each accessor, a missing field is reported first, then a wrong type, and only then the
    // lack of a current record. The lambdas write into text, i and x by reference.
    const std::vector<message_case> cases = {
        {[&](keyed_table& db) { get_el_char(db, "no", text); }, " db_hash: field no nonexistent\n"},
        {[&](keyed_table& db) { get_el_char(db, "ren", text); }, " insert_el_char: field ren not alphanumeric\n"},
        {[&](keyed_table& db) { get_el_char(db, "orig", text); }, " get_el_char: current = 0\n"},
        {[&](keyed_table& db) { get_el_int(db, "no", i); }, " get_el_int: field no nonexistent\n"},
        {[&](keyed_table& db) { get_el_int(db, "sol", i); }, " get_el_char: field sol not integer\n"},
        {[&](keyed_table& db) { get_el_int(db, "ren", i); }, " get_el_integer: current = 0\n"},
        {[&](keyed_table& db) { get_el_real(db, "no", x); }, " db_hash: field no nonexistent\n"},
        {[&](keyed_table& db) { get_el_real(db, "ren", x); }, " insert_el_char: field ren not real\n"},
        {[&](keyed_table& db) { get_el_real(db, "sol", x); }, " get_el_real: current = 0\n"},
        {[&](keyed_table& db) { set_el_int(db, "no", 1); }, " set_el_int: field no nonexistent\n"},
        {[&](keyed_table& db) { set_el_int(db, "sol", 1); }, " set_el_int: field sol not integer\n"},
        {[&](keyed_table& db) { set_el_int(db, "ren", 1); }, " set_el_integer: current = 0\n"},
        {[&](keyed_table& db) { set_el_real(db, "no", 1); }, " db_hash: field no nonexistent\n"},
        {[&](keyed_table& db) { set_el_real(db, "ren", 1); }, " insert_el_char: field ren not real\n"},
        {[&](keyed_table& db) { set_el_real(db, "sol", 1); }, " get_el_real: current = 0\n"},
    };
    for (const auto& c : cases) {
        db_hash db;
        declare_ren_orig_sol(db, "orig");
        align_db(db, 8);
        insert_el_char(db, "orig", "A1");
        // Every case starts from a table that holds A1, where this failed look-up has cleared the
        // current record.
        EXPECT_FALSE(find_el_char(db, "B2"));  // a failed look-up leaves no current record
        EXPECT_EQ(expect_stop([&] { c.call(db); }), c.printed);
    }
}

TEST(DbHashRecords, FieldsOfTheCurrentRecordRoundTrip) {
    db_hash db;
    declare_ren_orig_sol(db, "orig");
    align_db(db, 8);
    insert_el_char(db, "orig", "A1");
    insert_el_int(db, "ren", 7);
    insert_el_real(db, "sol", -2.5f);
    insert_el_char(db, "orig", "B2");
    // B2 is current after its insert, so set_el_int and set_el_real fill its fields just as the
    // insert_el calls did for A1.
    set_el_int(db, "ren", 8);
    set_el_real(db, "sol", 0.25f);
    std::int32_t ren = 0;
    float sol = 0;
    ASSERT_TRUE(find_el_char(db, "A1"));
    get_el_int(db, "ren", ren);
    get_el_real(db, "sol", sol);
    EXPECT_EQ(ren, 7);
    EXPECT_EQ(sol, -2.5f);
    ASSERT_TRUE(find_el_char(db, "B2"));
    get_el_int(db, "ren", ren);
    get_el_real(db, "sol", sol);
    EXPECT_EQ(ren, 8);
    EXPECT_EQ(sol, 0.25f);

    db_hash by_int;
    declare_ren_orig_sol(by_int, "ren");
    align_db(by_int, 8);
    insert_el_int(by_int, "ren", -4);
    EXPECT_TRUE(find_el_int(by_int, -4));
    const std::vector<std::int32_t> key = {-4};
    // An integer key is one word, so a one-word vector finds it and a two-word vector stops.
    EXPECT_TRUE(find_el_ivec(by_int, key));
    const std::vector<std::int32_t> too_long = {-4, 0};
    EXPECT_NE(expect_stop([&] { find_el_ivec(by_int, too_long); }), "");

    db_hash by_real;
    declare_ren_orig_sol(by_real, "sol");
    align_db(by_real, 8);
    insert_el_real(by_real, "sol", 1.5f);
    EXPECT_TRUE(find_el_real(by_real, 1.5f));
    // Real keys match on their stored word, so the opposite sign misses.
    EXPECT_FALSE(find_el_real(by_real, -1.5f));
}

TEST(DbHashRecords, ZeroKeysAreRefusedAndNeverFound) {
    db_hash db;
    declare_ren_orig_sol(db, "ren");
    align_db(db, 8);
    // A key of 0 is all zero words and stops without being stored, so the table stays empty.
    EXPECT_EQ(expect_stop([&] { insert_el_int(db, "ren", 0); }),
              " db_hash: key of zero words cannot be stored: ren\n");
    EXPECT_EQ(db.nfilled, 0);
    insert_el_int(db, "ren", 3);
    EXPECT_FALSE(find_el_int(db, 0));
    // Looking up 0 fails and clears the current record even though key 3 is present.
    EXPECT_EQ(db.current, 0);

    db_hash by_real;
    declare_ren_orig_sol(by_real, "sol");
    align_db(by_real, 8);
    EXPECT_EQ(expect_stop([&] { insert_el_real(by_real, "sol", 0.0f); }),
              " db_hash: key of zero words cannot be stored: sol\n");
    // -0.0f is accepted because its sign bit makes the word non-zero, and it is found again.
    insert_el_real(by_real, "sol", -0.0f);  // the sign bit is a non-zero word
    EXPECT_TRUE(find_el_real(by_real, -0.0f));
}

TEST(DbHashRecords, ASearchThatGivesUpStops) {
    db_hash_fixed db;
    init_db(db);
    add_fields(db, "id", "int");
    set_index(db, "id");
    align_db(db, 8);
    // With one int field, each record is one word, so writing records[s] puts a key other than 5
    // into each of the 8 slots. The search for 5 then meets a different key everywhere and stops
    // at its collision limit.
    for (std::int32_t s = 0; s < 8; ++s) db.records[s] = 1000 + s;  // every slot holds another key
    EXPECT_EQ(expect_stop([&] { insert_el_int(db, "id", 5); }), " Pb 5000 collisions\n db_hash: slot search failed\n");
}

TEST(DbHashRecords, MoveRecWalksTheFilledSlots) {
    db_hash db;
    declare_ren_orig_sol(db, "ren");
    align_db(db, 16);
    // On an empty table, moving to the last record finds nothing and returns false.
    EXPECT_FALSE(move_rec(db, "l"));
    EXPECT_EQ(db.current, 0);  // an empty table leaves no current record
    std::vector<std::int32_t> slots;
    for (std::int32_t key : {5, 9, 12, 40}) {
        insert_el_int(db, "ren", key);
        // Each insert leaves its record current, which tells which slot it took.
        slots.push_back(db.current);
    }
    std::sort(slots.begin(), slots.end());

    std::vector<std::int32_t> forward, backward;
    // "first" and "f", "next" and "n", "l" and "p" are all accepted. The walk visits filled slots
    // in ascending order, and the false return leaves current on the last slot reached.
    for (bool more = move_rec(db, "first"); more; more = move_rec(db, "next")) forward.push_back(db.current);
    EXPECT_EQ(forward, slots);
    EXPECT_EQ(db.current, slots.back());
    for (bool more = move_rec(db, "l"); more; more = move_rec(db, "p")) backward.push_back(db.current);
    EXPECT_EQ(backward, std::vector<std::int32_t>(slots.rbegin(), slots.rend()));
    EXPECT_EQ(db.current, slots.front());

    bool moved = true;
    // An unknown direction only prints a message and returns false; it does not stop.
    EXPECT_EQ(capture_stdout([&] { moved = move_rec(db, "up"); }), " move_rec: unknown direction:up\n");
    EXPECT_FALSE(moved);

    db_hash fresh;
    declare_ren_orig_sol(fresh, "ren");
    // move_rec needs an aligned table and stops at status 1.
    EXPECT_EQ(expect_stop([&] { move_rec(fresh, "f"); }),
              " incorrect state for move_rec\n current state            1\n");
}

TEST(DbHashRecords, GrowthPastTheFillLimit) {
    struct growth_case {
        bool fixed;
        std::int32_t size, keys_before_growth, grown;
    };
    // Prime: 8 > 10 * 0.7; Murmur3: 7 > 8 * 0.8.
    const std::vector<growth_case> cases = {{false, 10, 7, 20}, {true, 8, 6, 16}};
    for (const auto& c : cases) {
        const testing::scoped_work_dir dir;
        db_hash prime_table;
        db_hash_fixed fixed_table;
        // Both tables are used through keyed_table, so one loop body covers the two kinds of
        // search.
        keyed_table& db = c.fixed ? static_cast<keyed_table&>(fixed_table) : prime_table;
        declare_ren_orig_sol(db, "orig");
        align_db(db, c.size);
        auto add = [&](std::int32_t i) {
            insert_el_char(db, "orig", "ID" + std::to_string(i));
            insert_el_int(db, "ren", i);
            insert_el_real(db, "sol", 0.5f * static_cast<float>(i));
        };
        const std::string quiet = capture_stdout([&] {
            for (std::int32_t i = 1; i <= c.keys_before_growth; ++i) add(i);
        });
        EXPECT_EQ(quiet, "");
        EXPECT_EQ(db.size, c.size);
        // One more key passes the limit: 8 > 7 in 10 slots, or 7 > 6.4 in 8 slots. The size then
        // doubles to 20 or 16.
        const std::string printed = capture_stdout([&] { add(c.keys_before_growth + 1); });
        EXPECT_EQ(printed, " table expanded from  " + i11(c.size) + "  to  " + i11(c.grown) + "  records\n");
        EXPECT_EQ(db.size, c.grown);
        EXPECT_EQ(db.status, db_accepting_entries);
        std::int32_t ren = 0;
        // After growth, the newly inserted record is still current.
        get_el_int(db, "ren", ren);  // the inserted record is current
        EXPECT_EQ(ren, c.keys_before_growth + 1);
        for (std::int32_t i = 1; i <= c.keys_before_growth + 1; ++i) {
            ASSERT_TRUE(find_el_char(db, "ID" + std::to_string(i)));
            float sol = 0;
            get_el_real(db, "sol", sol);
            EXPECT_EQ(sol, 0.5f * static_cast<float>(i));
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // scratch files removed
    }
}

TEST(DbHashRecords, ATableKeepsTheSearchItWasAlignedUnder) {
    db_hash prime_table;
    declare_ren_orig_sol(prime_table, "ren");
    align_db(prime_table, 10);
    for (std::int32_t k = 1; k <= 6; ++k) insert_el_int(prime_table, "ren", k);
    {
        const jenkins_mode jenkins;
        db_hash murmur_table;
        declare_ren_orig_sol(murmur_table, "ren");
        align_db(murmur_table, 10);
        // Under jenkins_mode a requested size of 10 becomes 16, while the plain search kept 10.
        EXPECT_EQ(murmur_table.size, 16);
        for (std::int32_t k = 1; k <= 6; ++k) insert_el_int(murmur_table, "ren", k);
        // The table aligned before jenkins_mode still finds its keys while that mode is active.
        for (std::int32_t k = 1; k <= 6; ++k) EXPECT_TRUE(find_el_int(prime_table, k)) << k;
        testing::capture_stdout([&] { select_db_hash("old"); });
        // After select_db_hash("old"), the table aligned under jenkins_mode still finds its keys,
        // so each table keeps the search it was aligned under.
        for (std::int32_t k = 1; k <= 6; ++k) EXPECT_TRUE(find_el_int(murmur_table, k)) << k;
    }
}

TEST(DbHashRecords, PrintEntryAndTable) {
    db_hash db;
    declare_ren_orig_sol(db, "orig");
    EXPECT_EQ(capture_stdout([&] { print_entry(db); }), " print_entry: empty table\n");
    align_db(db, 16);
    // Once aligned, the table has no current record until something is inserted.
    EXPECT_EQ(capture_stdout([&] { print_entry(db); }), " print_entry: no current record\n");
    insert_el_char(db, "orig", "A1");
    insert_el_int(db, "ren", 1);
    insert_el_real(db, "sol", 1.5f);
    insert_el_char(db, "orig", "B22");
    insert_el_int(db, "ren", 2);
    insert_el_real(db, "sol", -2.0f);
    // The default form prints the current record's fields in declaration order, with reals to
    // three decimals.
    EXPECT_EQ(capture_stdout([&] { print_entry(db); }), "2 B22 -2.000 \n");
    // "(7i12)" prints the seven raw words in record order, key words first. These are the same
    // words the text data file writes for this record.
    EXPECT_EQ(capture_stdout([&] { print_entry(db, "(7i12)"); }),
              "   540160578   538976288   538976288   538976288   538976288           2 -1073741824\n");
    bool last = true;
    // A header of field names comes first, then the rows in slot order: B22 from slot 11 before A1
    // from slot 12.
    EXPECT_EQ(capture_stdout([&] { last = print_table(db, std::nullopt, 6, true); }),
              "ren orig sol \n2 B22 -2.000 \n1 A1 1.500 \n");  // slots 11 and 12
    EXPECT_FALSE(last);
}

}  // namespace
}  // namespace tallix::utilities
