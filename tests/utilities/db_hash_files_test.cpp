/*
 * Exercises saving a keyed hash table to a setup file and a data file, in text and in framed
 * binary form, and restoring it into a fresh table. Each test works in a scratch directory and
 * fills the table with the helper below. It then either compares the written bytes or restores
 * with read_setup followed by read_data. read_data needs a freshly read setup and an element
 * count, and it sizes the restored table from that count, not from the saved size. Two tests check
 * that growth, whether during inserts or during a read, keeps every record and leaves the caller's
 * unit 10 untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"
#include "utilities/db_hash.h"
#include "utilities/db_hash_test_support.h"

namespace tallix::utilities {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::read_text_file;

// ren (int), orig (char 20), sol (real), key orig, 16 slots: "A1" lands in
// slot 12 and "B22" in slot 11 under the prime search.
void fill_a1_b22(keyed_table& db) {
    declare_ren_orig_sol(db, "orig");
    align_db(db, 16);
    insert_el_char(db, "orig", "A1");
    insert_el_int(db, "ren", 1);
    insert_el_real(db, "sol", 1.5f);
    // Inserting the key value makes that record current, so the ren and sol inserts that follow
    // fill the same record.
    EXPECT_EQ(db.current, 12);
    insert_el_char(db, "orig", "B22");
    insert_el_int(db, "ren", 2);
    insert_el_real(db, "sol", -2.0f);
    EXPECT_EQ(db.current, 11);
}

void expect_a1_b22(keyed_table& db) {
    EXPECT_EQ(db.nfilled, 2);
    struct row {
        std::string id;
        std::int32_t ren;
        float sol;
    };
    for (const row& r : {row{"A1", 1, 1.5f}, row{"B22", 2, -2.0f}}) {
        // A successful find makes the record current, and the two get calls then read its fields.
        ASSERT_TRUE(find_el_char(db, r.id)) << r.id;
        std::int32_t ren = 0;
        float sol = 0;
        get_el_int(db, "ren", ren);
        get_el_real(db, "sol", sol);
        EXPECT_EQ(ren, r.ren);
        EXPECT_EQ(sol, r.sol);
    }
}

TEST(DbHashFiles, SetupAndTextDataFilesByteForByte) {
    const testing::scoped_work_dir dir;
    db_hash db;
    fill_a1_b22(db);
    write_setup(db, "setup");
    write_data(db, "data");
    // read_setup restores reclen 7 and index 2 from this text, as the restore test checks.
    EXPECT_EQ(read_text_file("setup"),
              "         3        16         7         3         2\n"
              "ren     \n"
              "orig    \n"
              "sol     \n"
              "         2         1         6         6\n"
              "         1        20         1         5\n"
              "         3         1         7         7\n");
    // Records come out in slot order, so B22 from slot 11 precedes A1 from slot 12. Each record is
    // written as seven words: the five words of orig and then ren on one line, and sol on the
    // next.
    EXPECT_EQ(read_text_file("data"),
              "         2\n"
              "   540160578   538976288   538976288   538976288   538976288           2\n"
              " -1073741824\n"
              "   538980673   538976288   538976288   538976288   538976288           1\n"
              "  1069547520\n");
}

TEST(DbHashFiles, UnformattedDataFileFramesEachRecord) {
    const testing::scoped_work_dir dir;
    db_hash db;
    fill_a1_b22(db);
    write_data(db, "data.bin", "bin");
    const std::string bytes = read_text_file("data.bin");
    // Every record is framed by a four-byte length before and after it. The count record takes 4 +
    // 4 + 4 = 12 bytes, and each table record takes 4 + 28 + 4, where 28 is 7 words of 4 bytes.
    ASSERT_EQ(bytes.size(), 12u + 2 * (8 + 28));
    // The count 2 sits between two length markers of 4, least significant byte first.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x04\0\0\0\x02\0\0\0\x04\0\0\0", 12));
    // The first table record's leading marker holds 28.
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x1c\0\0\0", 4));
}

TEST(DbHashFiles, RestoreIntoAnotherSize) {
    struct restore_case {
        bool binary, jenkins;
        std::int32_t nel, size;
    };
    // With the plain search, the count given to read_data becomes the size (7 gives 7). Under
    // jenkins_mode it is raised, 7 to 8 and 3 to 4.
    const std::vector<restore_case> cases = {
        {false, false, 7, 7}, {true, false, 7, 7}, {false, true, 7, 8}, {true, true, 3, 4}};
    for (const auto& c : cases) {
        const testing::scoped_work_dir dir;
        db_hash saved;
        fill_a1_b22(saved);
        sort_db(saved);  // a sorted table saves and restores as well
        const std::optional<std::string_view> form = c.binary ? std::optional<std::string_view>("b") : std::nullopt;
        write_setup(saved, "setup");
        write_data(saved, "data", form);

        std::optional<jenkins_mode> jenkins;
        // The optional holds a jenkins_mode only when the case asks for it, so only those cases
        // restore under it.
        if (c.jenkins) jenkins.emplace();
        db_hash db;
        read_setup(db, "setup");
        EXPECT_EQ(db.status, db_accepting_fields);
        EXPECT_EQ(db.reclen, 7);
        EXPECT_EQ(db.index, 2);
        // The table is sized from nel here, not from the saved size of 16.
        read_data(db, "data", form, c.nel);
        EXPECT_EQ(db.size, c.size);
        EXPECT_EQ(db.status, db_accepting_entries);
        expect_a1_b22(db);
    }
}

TEST(DbHashFiles, ReadDataMessages) {
    const testing::scoped_work_dir dir;
    db_hash db;
    fill_a1_b22(db);
    write_setup(db, "setup");
    write_data(db, "data");

    db_hash restored;
    read_setup(restored, "setup");
    // Without an element count, read_data stops.
    EXPECT_EQ(expect_stop([&] { read_data(restored, "data"); }), " nel must be presented.\n");
    read_data(restored, "data", std::nullopt, 8);
    // The successful read used up the setup, so another read_data without a new read_setup stops.
    EXPECT_EQ(expect_stop([&] { read_data(restored, "data", std::nullopt, 8); }), " read_setup: setup not read\n");

    // The header announces 3 entries, but the file holds only 7 words, which is one record, so
    // read_data stops after reading 1.
    testing::write_text_file("short", "         3\n         1         2         3         4         5         6\n"
                                      "         7\n");
    db_hash truncated;
    read_setup(truncated, "setup");
    EXPECT_EQ(expect_stop([&] { read_data(truncated, "short", std::nullopt, 8); }),
              "  read_data unsuccessful\n read            1  instead of            3  entries\n");

    db_hash fresh;
    init_db(fresh);
    // init_db alone leaves the status below 2, and write_data stops with the same message as
    // write_setup.
    EXPECT_EQ(expect_stop([&] { write_setup(fresh, "x"); }), " write_setup: status < 2\n");
    EXPECT_EQ(expect_stop([&] { write_data(fresh, "x"); }), " write_setup: status < 2\n");
}

TEST(DbHashFiles, GrowthLeavesTheCallersUnitTenAlone) {
    const testing::scoped_work_dir dir;
    open_spec spec;
    spec.file = "mine";
    // Unit 10 is opened on the caller's own file before the table has to grow.
    ASSERT_EQ(open_unit(10, spec), 0);
    write_line(10, "before");

    db_hash db;
    declare_ren_orig_sol(db, "ren");
    align_db(db, 4);
    capture_stdout([&] {
        for (std::int32_t k = 1; k <= 40; ++k) insert_el_int(db, "ren", k);
    });
    // Each growth doubles the size: 4, 8, 16, 32, 64. Forty keys pass 0.7 of 32 but not of 64.
    EXPECT_EQ(db.size, 64);
    write_line(10, "after");
    close_unit(10);
    // Both lines land in the caller's file, so growth neither closed unit 10 nor wrote to it.
    EXPECT_EQ(read_text_file("mine"), "before\nafter\n");
    for (std::int32_t k = 1; k <= 40; ++k) EXPECT_TRUE(find_el_int(db, k));
}

TEST(DbHashFiles, ReadDataThatGrowsKeepsReading) {
    // A size too small for the records grows while the data file is read.
    const testing::scoped_work_dir dir;
    db_hash db;
    declare_ren_orig_sol(db, "ren");
    align_db(db, 64);
    for (std::int32_t k = 1; k <= 30; ++k) insert_el_int(db, "ren", k);
    write_setup(db, "setup");
    write_data(db, "data");

    db_hash restored;
    read_setup(restored, "setup");
    // A count of 2 is far below 30 records, so the table expands while the file is being read and
    // prints the expansion message.
    const std::string printed = capture_stdout([&] { read_data(restored, "data", std::nullopt, 2); });
    EXPECT_NE(printed.find("table expanded from"), std::string::npos);
    EXPECT_EQ(restored.nfilled, 30);
    for (std::int32_t k = 1; k <= 30; ++k) EXPECT_TRUE(find_el_int(restored, k)) << k;
}

}  // namespace
}  // namespace tallix::utilities
