/*
 * Tests how a db_hash is declared: fields through init_db and add_fields, the key through
 * set_index, and sizing through align_db, along with the exact stop message each step prints when
 * called out of order or with bad arguments. Status moves from accepting fields to accepting
 * entries once align_db runs, and align_db needs both fields and an index. Further tests cover
 * record layout in words, table sizes in the fixed and Jenkins modes against the prime search,
 * round_up_pow2, check_db_state, print_db and select_db_hash.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/testing.h"
#include "utilities/db_hash.h"
#include "utilities/db_hash_test_support.h"

namespace tallix::utilities {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

// reclen is 7 words: one for the integer, five for 20 characters and one for the real. With key
// ren, ren sits at word 1, orig at words 2 to 6 and sol at 7. With key orig, orig moves to words 1
// to 5 and ren to 6.
TEST(DbHashDefinition, WordLayoutPutsTheKeyFirst) {
    struct layout_case {
        std::string key;
        std::vector<db_field_spec> specs;  // ren, orig, sol
    };
    const std::vector<layout_case> cases = {
        {"ren", {{db_integer, 1, 1, 1}, {db_text, 20, 2, 6}, {db_real, 1, 7, 7}}},
        {"orig", {{db_integer, 1, 6, 6}, {db_text, 20, 1, 5}, {db_real, 1, 7, 7}}},
    };
    for (const auto& c : cases) {
        db_hash db;
        declare_ren_orig_sol(db, c.key);
        align_db(db, 16);
        EXPECT_EQ(db.reclen, 7);
        EXPECT_EQ(db.status, db_accepting_entries);
        for (std::size_t f = 0; f < 3; ++f) {
            EXPECT_EQ(db.field_specs[f].type, c.specs[f].type) << c.key << f;
            EXPECT_EQ(db.field_specs[f].len, c.specs[f].len) << c.key << f;
            EXPECT_EQ(db.field_specs[f].first, c.specs[f].first) << c.key << f;
            EXPECT_EQ(db.field_specs[f].last, c.specs[f].last) << c.key << f;
        }
    }
}

// "character" and "real8" are accepted by their first three letters. "text" is refused, and so is
// "in", which is shorter than three letters.
TEST(DbHashDefinition, TypeWordsDecideByTheirFirstThreeLetters) {
    db_hash db;
    init_db(db);
    add_fields(db, "a", "character", 3);
    add_fields(db, "b", "integer");
    add_fields(db, "c", "real8");
    EXPECT_EQ(db.field_specs[0].type, db_text);
    EXPECT_EQ(db.field_specs[1].type, db_integer);
    EXPECT_EQ(db.field_specs[1].len, 1);
    EXPECT_EQ(db.field_specs[2].type, db_real);
    EXPECT_EQ(db.status, db_accepting_fields);
    EXPECT_EQ(expect_stop([&] { add_fields(db, "d", "text", 4); }), " db_hash: unknown field type: text\n");
    EXPECT_EQ(expect_stop([&] { add_fields(db, "e", "in"); }), " db_hash: unknown field type: in\n");
}

TEST(DbHashDefinition, AddFieldsMessages) {
    struct message_case {
        std::string name, type;
        std::optional<std::int32_t> len;
        std::string printed;
    };
    // Names are limited to 8 characters, text fields need a positive length, and in the default
    // mode 41 exceeds the maximum of 40.
    const std::vector<message_case> cases = {
        {"ninechars", "int", {}, " dbhash: len of field name >8; name=ninechars\n"},
        {"id", "char", {}, " db_hash: length of field missing for field id\n"},
        {"id", "char", 0, " db_hash: length of field must be positive for field id\n"},
        {"id", "char", 41, " db_hash: length of field greater that maximum allowed id          41          40\n"},
    };
    for (const auto& c : cases) {
        db_hash db;
        init_db(db);
        EXPECT_EQ(expect_stop([&] { add_fields(db, c.name, c.type, c.len); }), c.printed);
    }

    db_hash db;
    init_db(db);
    // Trailing blanks are trimmed from the name. Forty characters take 10 words, which is the
    // whole record, and once aligned no more fields are accepted.
    add_fields(db, "eightch8    ", "char", 40);  // eight characters and blanks are accepted
    EXPECT_EQ(db.field_names[0], "eightch8");
    set_index(db, "eightch8");
    align_db(db, 4);
    EXPECT_EQ(db.reclen, 10);
    EXPECT_EQ(expect_stop([&] { add_fields(db, "late", "int"); }),
              " add_fields: all fields already declared; name=late\n");

    db_hash full;
    init_db(full);
    // Filling db_max_fields fields makes the next add stop.
    for (int f = 1; f <= db_max_fields; ++f) add_fields(full, std::to_string(f), "int");
    EXPECT_EQ(expect_stop([&] { add_fields(full, "f41", "int"); }), " dbhash:maximum number of fields:          40\n");
}

TEST(DbHashDefinition, LongTextFieldsNeedTheMurmurSearch) {
    // While a jenkins_mode object is alive, a 41-character text field is accepted. The fixed table
    // takes 100 characters, which is 25 words.
    const jenkins_mode jenkins;
    db_hash db;
    init_db(db);
    add_fields(db, "id", "char", 41);
    EXPECT_EQ(db.field_specs[0].len, 41);

    db_hash_fixed fixed;
    init_db(fixed);
    add_fields(fixed, "id", "char", 100);
    set_index(fixed, "id");
    align_db(fixed, 8);
    EXPECT_EQ(fixed.reclen, 25);
}

TEST(DbHashDefinition, SetIndexMessages) {
    db_hash db;
    declare_ren_orig_sol(db, "ren");
    // The message pads the existing index name to 8 characters. After alignment the refusal comes
    // from a different check with its own wording.
    EXPECT_EQ(expect_stop([&] { set_index(db, "orig"); }), " db_hash: index has already been set to: ren     \n");
    EXPECT_EQ(expect_stop([&] { set_index(db, "nothere"); }), " db_hash: field nothere does not exist\n");
    align_db(db, 8);
    EXPECT_EQ(expect_stop([&] { set_index(db, "orig"); }), " set_index: index already set\n");
}

TEST(DbHashDefinition, AlignMessagesAndRealignment) {
    db_hash db;
    init_db(db);
    EXPECT_EQ(expect_stop([&] { align_db(db, 8); }), "  db_hash: fields not defined\n");
    add_fields(db, "id", "int");
    EXPECT_EQ(expect_stop([&] { align_db(db, 8); }), " db_hash: index not defined\n");
    EXPECT_EQ(expect_stop([&] { align_fields(db); }), " db_hash: index not defined\n");
    set_index(db, "id");
    align_db(db, 8);
    insert_el_int(db, "id", 5);
    ASSERT_EQ(db.nfilled, 1);
    const std::int32_t current = db.current;

    // Realigning to the same size empties the records in place and keeps current, while a new size
    // reallocates records.
    align_db(db, 8);  // same size: emptied in place
    EXPECT_EQ(db.nfilled, 0);
    EXPECT_EQ(db.records, std::vector<std::int32_t>(8, 0));
    EXPECT_EQ(db.current, current);
    align_db(db, 12);
    EXPECT_EQ(db.size, 12);
    EXPECT_EQ(db.records.size(), 12u);

    db_hash empty_size;
    declare_ren_orig_sol(empty_size, "ren");
    // A requested size of 0 is raised to one slot. align_fields then refuses because status is
    // already 2 and it requires 1.
    align_db(empty_size, 0);  // raised to one slot
    EXPECT_EQ(empty_size.size, 1);
    EXPECT_EQ(expect_stop([&] { align_fields(empty_size); }),
              " incorrect state for subroutine/function align_db\n"
              " the status is           2 and should be           1\n");
}

TEST(DbHashDefinition, PowerOfTwoSizes) {
    struct size_case {
        std::int32_t requested, size;
    };
    // The fixed table and the Jenkins mode both round the request up to a power of two: 1000 gives
    // 1024, 1025 gives 2048 and 3 gives 4. The default prime search, by contrast, keeps 34.
    const std::vector<size_case> cases = {{1000, 1024}, {1024, 1024}, {1025, 2048}, {1, 1}, {3, 4}};
    for (const auto& c : cases) {
        db_hash_fixed fixed;
        declare_ren_orig_sol(fixed, "ren");
        align_db(fixed, c.requested);
        EXPECT_EQ(fixed.size, c.size) << c.requested;

        const jenkins_mode jenkins;
        db_hash db;
        declare_ren_orig_sol(db, "ren");
        align_db(db, c.requested);
        EXPECT_EQ(db.size, c.size) << c.requested;
    }
    db_hash prime;
    declare_ren_orig_sol(prime, "ren");
    align_db(prime, 34);  // the prime search keeps multiples of 17
    EXPECT_EQ(prime.size, 34);
}

TEST(DbHashDefinition, RoundUpPow2) {
    // Inputs of 1 or less give 0, exact powers of two are kept, and p + 1 or p + 2 give 2p.
    EXPECT_EQ(round_up_pow2(-5), 0);
    EXPECT_EQ(round_up_pow2(0), 0);
    EXPECT_EQ(round_up_pow2(1), 0);
    for (int k = 1; k <= 31; ++k) {
        const std::int64_t p = std::int64_t{1} << k;
        EXPECT_EQ(round_up_pow2(p), p) << k;
        EXPECT_EQ(round_up_pow2(p + 1), 2 * p) << k;
        EXPECT_EQ(round_up_pow2(p + 2), 2 * p) << k;
    }
}

TEST(DbHashDefinition, StateCheckLines) {
    db_hash db;
    declare_ren_orig_sol(db, "ren");
    EXPECT_EQ(expect_stop([&] { check_db_state(db, 2, "get_el"); }),
              " incorrect state for subroutine/function get_el\n"
              " the status is           1 and should be           2\n");
    EXPECT_EQ(expect_stop([&] { check_db_state(db, -2, "insert_el"); }),
              " incorrect state for subroutine/function insert_el\n"
              " the status is           1 and should be >          -2\n");
    // Statuses 0 and -1 pass here while the table is at status 1.
    check_db_state(db, 0, "any");
    check_db_state(db, -1, "any");
}

TEST(DbHashDefinition, PrintDb) {
    db_hash db;
    init_db(db);
    // Before any field, print_db reports uninitialized. Word positions read 0 until align_db sets
    // them, after which orig is at 1 to 5.
    EXPECT_EQ(capture_stdout([&] { print_db(db); }), " db_hash:  uninitialized\n");
    declare_ren_orig_sol(db, "orig");
    EXPECT_EQ(capture_stdout([&] { print_db(db); }),
              " db_hash: status:accepting field definitions\n"
              " field name  type   length   pos1  pos2\n"
              " ren      int        1       0       0\n"
              " orig     char      20       0       0\n"
              " sol      real       1       0       0\n"
              "  index variable: orig    \n"
              " number of entries:           0\n"
              " number of filled entries:           0\n");
    align_db(db, 16);
    const std::string aligned = capture_stdout([&] { print_db(db); });
    EXPECT_NE(aligned.find(" db_hash: status:accepting entries\n"), std::string::npos);
    EXPECT_NE(aligned.find(" orig     char      20       1       5\n"), std::string::npos);
    EXPECT_NE(aligned.find(" number of entries:          16\n"), std::string::npos);
}

TEST(DbHashDefinition, SelectDbHash) {
    // "Jen" picks the Jenkins hash and returns true, "OLD" picks the prime hash and returns false,
    // and the lowercase "jenkins" stops.
    EXPECT_EQ(capture_stdout([] { EXPECT_TRUE(select_db_hash("Jen")); }), "\n  Using Jenkins hash function\n");
    EXPECT_EQ(capture_stdout([] { EXPECT_FALSE(select_db_hash("OLD")); }), "\n  Using prime hash function\n");
    EXPECT_EQ(expect_stop([] { select_db_hash("jenkins"); }), " wrong parameter\n");
}

}  // namespace
}  // namespace tallix::utilities
