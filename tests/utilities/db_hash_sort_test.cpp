/*
 * Tests sorting and renumbering of a keyed hash table whose records hold two integers, an
 * eight-character key and a counter. sort_db orders the records by a list of fields, ascending
 * unless "d" is given, and moves the table to the sorted state. In that state move_rec still walks
 * the records, but look-ups and field reads stop. renumber_db writes running numbers into an
 * integer field in slot order, sorting first when asked. The helpers read words straight from the
 * records, with the two key words first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/testing.h"
#include "utilities/db_hash.h"

namespace tallix::utilities {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

// One row to insert: values for a and b and the key name, with n left for renumber_db.
struct ab_record {
    std::int32_t a, b;
    std::string name;
};

// Fields a (int), b (int), name (char 8), n (int), key name.
void fill_ab(keyed_table& db, const std::vector<ab_record>& records) {
    init_db(db);
    add_fields(db, "a", "int");
    add_fields(db, "b", "int");
    add_fields(db, "name", "char", 8);
    add_fields(db, "n", "int");
    set_index(db, "name");
    // The key takes two words, so a record has five: the name words, then a, b and n at offsets 2,
    // 3 and 4.
    align_db(db, 32);
    for (const ab_record& r : records) {
        insert_el_char(db, "name", r.name);
        insert_el_int(db, "a", r.a);
        insert_el_int(db, "b", r.b);
    }
}

// The names in the order move_rec visits them.
std::vector<std::string> walk_names(keyed_table& db) {
    std::vector<std::string> names;
    for (bool more = move_rec(db, "f"); more; more = move_rec(db, "n")) {
        const std::int32_t* words = db.records.data() + (db.current - 1) * db.reclen;
        std::string name(8, ' ');
        // Bytes come out low byte first, four per word, and the name is cut at its first blank.
        for (std::size_t i = 0; i < 8; ++i) name[i] = static_cast<char>((words[i / 4] >> (8 * (i % 4))) & 0xFF);
        names.push_back(std::string(name.substr(0, name.find(' '))));
    }
    return names;
}

// Every name has at most five characters and no blanks, so walk_names recovers it whole.
const std::vector<ab_record> sample = {{2, 1, "p"}, {1, 2, "q"}, {2, 0, "r"}, {1, 1, "s"}, {3, 0, "Zebra"}, {0, 5, "zebra"}};

TEST(DbHashSort, SortsOnTheListedFieldsInOrder) {
    struct sort_case {
        std::optional<std::string_view> fields, order;
        std::vector<std::string> walk;
    };
    // The (a, b) pairs are distinct, so these orders have no ties.
    const std::vector<sort_case> cases = {
        {"b a", std::nullopt, {"r", "Zebra", "s", "p", "q", "zebra"}},
        {"  a  b ", std::nullopt, {"zebra", "s", "q", "r", "p", "Zebra"}},
        {"a b", "d", {"Zebra", "p", "r", "q", "s", "zebra"}},
        {"name", std::nullopt, {"Zebra", "p", "q", "r", "s", "zebra"}},  // two 'a' rows; 'Z' before 'p'
    };
    // For "b a", b = 0 holds r (a 2) before Zebra (a 3), b = 1 holds s before p, then q and zebra
    // follow. Extra blanks in the list are skipped. With "d", both fields reverse, so at a = 2, p
    // (b 1) comes before r (b 0). Names compare by byte, so 'Z' precedes 'p'.
    for (const auto& c : cases) {
        db_hash db;
        fill_ab(db, sample);
        sort_db(db, c.fields, c.order);
        EXPECT_EQ(db.status, db_sorted);
        EXPECT_EQ(walk_names(db), c.walk) << *c.fields;
    }

    db_hash db;
    fill_ab(db, sample);
    sort_db(db);  // the first declared field, a, alone
    std::vector<std::int32_t> a_values;
    // a is the third word, after the two key words; equal values come out side by side.
    for (bool more = move_rec(db, "f"); more; more = move_rec(db, "n"))
        a_values.push_back(db.records[(db.current - 1) * db.reclen + 2]);
    EXPECT_EQ(a_values, (std::vector<std::int32_t>{0, 1, 1, 2, 2, 3}));
}

TEST(DbHashSort, SortedTablesRefuseLookUps) {
    db_hash db;
    fill_ab(db, sample);
    sort_db(db, "a");
    // Sorting sets status 3, and look-ups and field reads, which need status 2, stop.
    EXPECT_EQ(expect_stop([&] { find_el_char(db, "p"); }),
              " incorrect state for subroutine/function insert_el\n"
              " the status is           3 and should be           2\n");
    std::int32_t a = 0;
    EXPECT_EQ(expect_stop([&] { get_el_int(db, "a", a); }),
              " incorrect state for subroutine/function insert_el\n"
              " the status is           3 and should be           2\n");
    // An unknown name anywhere in the field list stops.
    EXPECT_EQ(expect_stop([&] { sort_db(db, "a nothere"); }), " sort_db: field nothere not found\n");

    db_hash fresh;
    init_db(fresh);
    // A table that was never aligned cannot be sorted.
    EXPECT_EQ(expect_stop([&] { sort_db(fresh); }), " sort_db: database not set yet\n");
}

TEST(DbHashSort, RenumberNumbersRecordsInSlotOrder) {
    db_hash db;
    fill_ab(db, {{30, 0, "x"}, {10, 0, "y"}, {20, 0, "z"}});
    bool last = true;
    // With "sort", the records are first ordered, here by a, and n then counts 1, 2, 3 along the
    // walk.
    EXPECT_EQ(capture_stdout([&] { last = renumber_db(db, "n", "sort"); }),
              " table with            3  elements sorted\n");
    EXPECT_FALSE(last);
    std::vector<std::pair<std::int32_t, std::int32_t>> a_and_n;
    for (bool more = move_rec(db, "f"); more; more = move_rec(db, "n")) {
        const std::int32_t* words = db.records.data() + (db.current - 1) * db.reclen;
        a_and_n.emplace_back(words[2], words[4]);  // a, n after the two key words
    }
    EXPECT_EQ(a_and_n, (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, 1}, {20, 2}, {30, 3}}));

    db_hash unsorted;
    fill_ab(unsorted, {{30, 0, "x"}, {10, 0, "y"}});
    renumber_db(unsorted, "n");
    // Without "sort", the table stays open for entries and look-ups.
    EXPECT_EQ(unsorted.status, db_accepting_entries);
    std::int32_t n_x = 0, n_y = 0;
    ASSERT_TRUE(find_el_char(unsorted, "x"));
    const std::int32_t slot_x = unsorted.current;
    get_el_int(unsorted, "n", n_x);
    ASSERT_TRUE(find_el_char(unsorted, "y"));
    get_el_int(unsorted, "n", n_y);
    EXPECT_EQ(std::min(n_x, n_y), 1);
    EXPECT_EQ(std::max(n_x, n_y), 2);
    // n follows slot order: the record in the lower slot gets 1.
    EXPECT_EQ(n_x < n_y, slot_x < unsorted.current);  // slot order

    // Only a non-key integer field can be renumbered, so the key stops.
    EXPECT_EQ(expect_stop([&] { renumber_db(unsorted, "name"); }),
              " renumber_db: field name must be a non-key integer field\n");
}

}  // namespace
}  // namespace tallix::utilities
