// File, unit, text and environment utilities and the small numeric routines.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/file_utils.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

namespace fs = std::filesystem;

// Status old makes the open fail unless the file exists.
open_spec old_text(const std::string& name) {
    open_spec spec;
    spec.file = name;
    spec.status = file_status::old;
    return spec;
}

// Sets environment variables for the life of the object, restoring them after.
class scoped_environment {
public:
    // Every call saves the value it replaces, even for a name already set, so the destructor's
    // reverse walk restores the value from before the first call.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restoring in reverse order lets the earliest saved value of a repeated name be the one that
    // remains.
    ~scoped_environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// With 10 and 11 taken, the default search finds 12. The downward search from 20 finds 20. A range
// with every unit taken, or one that is empty (5 to 4), gives -1.
TEST(FindFreeUnit, SearchesUpOrDown) {
    testing::scoped_work_dir dir;
    testing::write_text_file("a.txt", "x\n");
    testing::write_text_file("b.txt", "x\n");
    ASSERT_EQ(open_unit(10, old_text("a.txt")), 0);
    ASSERT_EQ(open_unit(11, old_text("b.txt")), 0);
    EXPECT_EQ(find_free_unit(), 12);
    EXPECT_EQ(find_free_unit(10, 20, true), 20);
    EXPECT_EQ(find_free_unit(10, 11), -1);
    EXPECT_EQ(find_free_unit(5, 4), -1);
    close_unit(10);
    close_unit(11);
}

// The empty middle line and the unterminated last line both count, so "a\n\nb" gives 3.
TEST(CountFileLines, EmptyLinesAndALastLineWithoutItsEnd) {
    testing::scoped_work_dir dir;
    testing::write_text_file("three.txt", "a\n\nb");
    testing::write_text_file("empty.txt", "");
    EXPECT_EQ(count_file_lines("three.txt"), 3);
    EXPECT_EQ(count_file_lines("empty.txt"), 0);
    EXPECT_EQ(count_file_lines("missing.txt"), 0);
    EXPECT_FALSE(unit_opened(10));
}

// The third argument picks a line after the first, and the unit is rewound after counting. Only
// blanks separate fields, so "1,2 3\t4" has two. Asking for a line past the end of the file stops.
TEST(CountColumns, BlankSeparatedFieldsAndRewind) {
    testing::scoped_work_dir dir;
    testing::write_text_file("cols.txt", "  12  ab   7\n1,2 3\t4\n");
    ASSERT_EQ(open_unit(31, old_text("cols.txt")), 0);
    std::int32_t count = 0;
    count_columns(31, count);
    EXPECT_EQ(count, 3);
    count_columns(31, count, 1);
    EXPECT_EQ(count, 2);  // commas and tabs do not separate
    std::string line;
    ASSERT_EQ(read_line(31, line), 0);
    EXPECT_EQ(line, "  12  ab   7");
    EXPECT_TRUE(testing::expect_stop([&] { count_columns(31, count, 2); }).starts_with("ERROR: count_columns:"));
    close_unit(31);
}

// Blank lines are passed over, and a line counts by its leading integer, so "4 ignored" gives 4.
// Reading ends when the array is full or a line holds no integer. The second call therefore reads
// 9 and stops at "1.5". A missing file gives status -1 with count 0.
TEST(ReadIntList, ReadsUntilALineIsNoInteger) {
    testing::scoped_work_dir dir;
    testing::write_text_file("ids.txt", "4 ignored\n\n7\n9\n1.5\n11\n");
    std::vector<std::int32_t> values(2, 0);
    std::int32_t count = -1;
    std::int32_t status = -5;
    read_int_list("ids.txt", values, count, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values, (std::vector<std::int32_t>{4, 7}));
    // The file stays open: the next call goes on from there.
    std::vector<double> more(5, 0.0);
    read_int_list_r8("ids.txt", more, count, status);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(more[0], 9.0);
    read_int_list("none.txt", values, count, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(count, 0);
    close_unit(inquire_file("ids.txt").unit);
}

// Status 0 means deleted, -1 means the file was missing and 1 means it is open on a unit, in which
// case it stays. A directory is kept, with status 2 or 3.
TEST(DeleteFile, StatusCodes) {
    testing::scoped_work_dir dir;
    testing::write_text_file("gone.txt", "x\n");
    testing::write_text_file("held.txt", "x\n");
    ASSERT_EQ(open_unit(32, old_text("held.txt")), 0);
    std::int32_t status = 99;
    delete_file("gone.txt", status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists("gone.txt"));
    delete_file("gone.txt", status);
    EXPECT_EQ(status, -1);
    delete_file("held.txt", status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(fs::exists("held.txt"));
    close_unit(32);
    fs::create_directory("folder");
    delete_file("folder", status);
    EXPECT_TRUE(status == 2 || status == 3) << status;
    EXPECT_TRUE(fs::exists("folder"));
}

TEST(TextUtilities, CaseAndFields) {
    // Only ASCII letters change, so the byte 0xC4 passes through to_lower unchanged.
    EXPECT_EQ(to_upper("ab-Cz 9  "), "AB-CZ 9  ");
    EXPECT_EQ(to_lower("AB-Cz \xC4 "), "ab-cz \xC4 ");
    std::int32_t count = 0;
    std::vector<std::string> fields(4, std::string(2, '?'));
    // An empty field between two commas counts and comes back blank. Blanks around the fields are
    // trimmed, and each field is padded to its slot's width.
    split_fields("a,,b", count, fields, ',');
    EXPECT_EQ(count, 4);
    EXPECT_EQ(fields, (std::vector<std::string>{"a ", "  ", "b ", "  "}));
    std::vector<std::string> two(2, std::string(3, '?'));
    // With the default blank separator, runs of blanks count as one separator.
    split_fields("  x  y", count, two);
    EXPECT_EQ(two, (std::vector<std::string>{"x  ", "y  "}));
    split_fields(" p , q,r", count, fields, ',');
    EXPECT_EQ(fields, (std::vector<std::string>{"p ", "q ", "r ", "  "}));
}

// A PATH holding backslashes and ';' selects '\\'. Without PATH and windir, a backslash in HOME
// decides. The join always comes out as long as the directory plus the name plus one, so "data/"
// and "G.txt" give 11 characters with a trailing blank, and a blank directory gives the name
// padded to 10.
TEST(PathUtilities, SeparatorAndJoin) {
    scoped_environment env;
    env.set("PATH", "/usr/bin:/bin");
    EXPECT_EQ(path_separator(), '/');
    EXPECT_EQ(join_path("data/", "G.txt"), "data/G.txt ");
    EXPECT_EQ(join_path("    ", "G.txt"), std::string("G.txt") + std::string(5, ' '));
    EXPECT_EQ(join_path("/", "G.txt"), "//G.txt");
    env.set("PATH", "C:\\Windows;C:\\bin");
    EXPECT_EQ(path_separator(), '\\');
    EXPECT_EQ(join_path("data\\", "G.txt"), "data\\G.txt ");
    env.set("PATH", nullptr);
    env.set("windir", nullptr);
    env.set("HOME", "C:\\Users\\me");
    EXPECT_EQ(path_separator(), '\\');
    env.set("HOME", nullptr);
    EXPECT_EQ(path_separator(), '/');
}

// TMPPATH comes before TEMP, which comes before TMP, and a blank value is skipped. Leading blanks
// are trimmed, and the result is cut or padded to the output's 12 characters.
TEST(PathUtilities, TemporaryDirectoryInOrder) {
    scoped_environment env;
    env.set("TMPPATH", nullptr);
    env.set("TEMP", "  /scratch/temp");
    env.set("TMP", "/tmp/x");
    std::string directory(12, '?');
    temp_dir(directory);
    EXPECT_EQ(directory, "/scratch/tem");
    env.set("TMPPATH", "/fast");
    temp_dir(directory);
    EXPECT_EQ(directory, "/fast       ");
    env.set("TMPPATH", "   ");
    env.set("TEMP", nullptr);
    temp_dir(directory);
    EXPECT_EQ(directory, "/tmp/x      ");
    env.set("TMP", nullptr);
    temp_dir(directory);
    EXPECT_EQ(directory, std::string(12, ' '));
}

TEST(NumericUtilities, ClockCountRatioAndMendelianCoefficients) {
    EXPECT_DOUBLE_EQ(clock_seconds(100, 10100), 1.0);
    // The count wraps at 2147483647: 647 ticks before the wrap plus 1000 after give 1647 ticks,
    // and at 10000 per second that is 0.1647 seconds.
    EXPECT_DOUBLE_EQ(clock_seconds(2147483647 - 647, 1000, 10000), 0.1647);
    EXPECT_DOUBLE_EQ(clock_seconds(10, 5, 10, 20), 1.5);
    EXPECT_DOUBLE_EQ(sqrt_count_ratio(1, 1), 0.5 * std::sqrt(12.0 / 8.0));
    EXPECT_DOUBLE_EQ(sqrt_count_ratio(10, 3), 0.5 * std::sqrt(142.0 / 204.0));
    std::array<double, 4> d{};
    dinv_coefficients(0.5, 0.0, 0.0, 0.0, d);
    EXPECT_EQ(d, (std::array<double, 4>{2.0, 4.0 / 3.0, 4.0 / 3.0, 1.0}));
    dinv_coefficients(0.5, 0.2, 0.1, 0.0, d);
    // With 0.2 and 0.1, the first coefficient is 1/(0.5 - (0.2 + 0.1)/4), and the second and third
    // each subtract one of them over 4 from 0.75.
    EXPECT_DOUBLE_EQ(d[0], 1.0 / (0.5 - 0.3 / 4));
    EXPECT_DOUBLE_EQ(d[1], 1.0 / (0.75 - 0.2 / 4));
    EXPECT_DOUBLE_EQ(d[2], 1.0 / (0.75 - 0.1 / 4));
}

TEST(NumericUtilities, PairIndexRegrouping) {
    // Two traits and three effects; element (r, c) holds 10 r + c, plus a
    // seventh row and column that come back as 0.
    dense::matrix<double> m(7, 7);
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 7; ++r) m(r, c) = 10.0 * (r + 1) + (c + 1);
    const dense::matrix<double> original = m;
    // Flag 0 turns trait-within-effect order into effect-within-trait order over the leading 6 by
    // 6 block and sets the seventh row and column to 0. Flag 1 undoes it.
    reorder_pair_index_r8(2, 3, m, 0);
    // Order A t1e1 t2e1 t1e2 t2e2 t1e3 t2e3 becomes t1e1 t1e2 t1e3 t2e1 t2e2 t2e3:
    // new position 2 (t1e2) was old position 3, new 4 (t2e1) was old 2.
    EXPECT_EQ(m(1, 3), original(2, 1));
    EXPECT_EQ(m(3, 1), original(1, 2));
    EXPECT_EQ(m(5, 5), original(5, 5));
    EXPECT_EQ(m(6, 0), 0.0);
    EXPECT_EQ(m(0, 6), 0.0);
    reorder_pair_index_r8(2, 3, m, 1);
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 6; ++r) EXPECT_EQ(m(r, c), original(r, c));
    dense::matrix<float> f(6, 6);
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 6; ++r) f(r, c) = static_cast<float>(original(r, c));
    reorder_pair_index_r4(2, 3, f, 0);
    EXPECT_EQ(f(1, 3), static_cast<float>(original(2, 1)));
}

}  // namespace
}  // namespace tallix::model
