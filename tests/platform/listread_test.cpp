/*
 * Tests list-directed reading, where read_list_text parses a string and read_list parses the
 * records of an opened unit into a list of targets. Targets can be integers, reals, strings,
 * logicals, text_ref fields of fixed length, and vectors or spans. Both calls return an iostat
 * code, and a target the read never reaches keeps the value it had. Each read_list call starts on
 * a new record and discards whatever was left of the record the previous call stopped in.
 */
#include "platform/listread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix {
namespace {

// Blanks, tabs and commas all separate values, and a comma with nothing before it gives a null
// value that leaves its target unchanged. "r*v" repeats v r times and "r*" alone gives r nulls; a
// slash ends the read, leaving later targets untouched, and values beyond the list are ignored.
// Running out gives iostat_end, and a bad token gives iostat_bad_value after filling only the
// earlier targets, as "1 x 3" sets just a. A lone carriage return, a decimal point, an exponent, a
// zero repeat count and an overflowing integer are all bad values.
TEST(ListRead, IntegersFromText) {
    struct Case { const char* text; int status; std::int32_t a, b, c; };
    const Case cases[] = {
        {"1 2 3", iostat_ok, 1, 2, 3},
        {"1,2,3", iostat_ok, 1, 2, 3},
        {"1\t2\t3", iostat_ok, 1, 2, 3},
        {" 1 , 2 ,3 ", iostat_ok, 1, 2, 3},
        {"+7 -8 0", iostat_ok, 7, -8, 0},
        {"1,,3", iostat_ok, 1, -9, 3},
        {",2,3", iostat_ok, -9, 2, 3},
        {"1 , , 3", iostat_ok, 1, -9, 3},
        {"2*5 /", iostat_ok, 5, 5, -9},
        {"2* 3", iostat_ok, -9, -9, 3},
        {"2*,3", iostat_ok, -9, -9, 3},
        {"3*7", iostat_ok, 7, 7, 7},
        {"1 4*7", iostat_ok, 1, 7, 7},
        {"1/", iostat_ok, 1, -9, -9},
        {"1 / 2 3", iostat_ok, 1, -9, -9},
        {"1\n\n2\n3", iostat_ok, 1, 2, 3},
        {"1\r\n2\r\n3\r\n", iostat_ok, 1, 2, 3},
        {"1,\n,3", iostat_ok, 1, -9, 3},
        {"1\n,2\n3", iostat_ok, 1, 2, 3},
        {"1 2 3 4 5", iostat_ok, 1, 2, 3},
        {"1 2", iostat_end, 1, 2, -9},
        {"", iostat_end, -9, -9, -9},
        {"\n  \n", iostat_end, -9, -9, -9},
        {"1 x 3", iostat_bad_value, 1, -9, -9},
        {"12.0 1 1", iostat_bad_value, -9, -9, -9},
        {"1e3 1 1", iostat_bad_value, -9, -9, -9},
        {"+-1 1 1", iostat_bad_value, -9, -9, -9},
        {"- 1 1", iostat_bad_value, -9, -9, -9},
        {"0*5 1 1", iostat_bad_value, -9, -9, -9},
        {"1\r2 3", iostat_bad_value, -9, -9, -9},
        {"99999999999 1 1", iostat_bad_value, -9, -9, -9},
    };
    for (const Case& c : cases) {
        // The -9 sentinels show which targets a read left unchanged.
        std::int32_t a = -9, b = -9, d = -9;
        EXPECT_EQ(read_list_text(c.text, {&a, &b, &d}), c.status) << '"' << c.text << '"';
        EXPECT_EQ(a, c.a) << '"' << c.text << '"';
        EXPECT_EQ(b, c.b) << '"' << c.text << '"';
        EXPECT_EQ(d, c.c) << '"' << c.text << '"';
    }
}

// E and D both mark an exponent, and a signed exponent with no letter also works: "1.0-3" is 1e-3
// and "1.0+2" is 100. Infinities are accepted by name, and 1e400 overflows to infinity rather than
// being an error. A D with no digits after it is a bad value.
TEST(ListRead, RealsFromText) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* text; int status; double a, b, c; };
    const Case cases[] = {
        {"1.5 2d3 1.0-3", iostat_ok, 1.5, 2000.0, 1e-3},
        {"1E2,-.5,+3", iostat_ok, 100.0, -0.5, 3.0},
        {"1.5D-2 2.5e+1 7", iostat_ok, 0.015, 25.0, 7.0},
        {"inf -Infinity 1e400", iostat_ok, inf, -inf, inf},
        {"2*0.25 1.0+2", iostat_ok, 0.25, 0.25, 100.0},
        {"1.0d 1 1", iostat_bad_value, -9.0, -9.0, -9.0},
        {"1 2 abc", iostat_bad_value, 1.0, 2.0, -9.0},
        {"1 2", iostat_end, 1.0, 2.0, -9.0},
    };
    for (const Case& c : cases) {
        double a = -9, b = -9, d = -9;
        EXPECT_EQ(read_list_text(c.text, {&a, &b, &d}), c.status) << '"' << c.text << '"';
        EXPECT_EQ(a, c.a) << '"' << c.text << '"';
        EXPECT_EQ(b, c.b) << '"' << c.text << '"';
        EXPECT_EQ(d, c.c) << '"' << c.text << '"';
    }
    double x = 0;
    float f = 0;
    // A double and a float can share one read; "0.1" stored into the float compares equal to 0.1f.
    EXPECT_EQ(read_list_text("nan 0.1", {&x, &f}), iostat_ok);
    EXPECT_TRUE(std::isnan(x));
    EXPECT_EQ(f, 0.1f);
}

TEST(ListRead, TextsLogicalsAndArrays) {
    std::string word, quoted_text, cut = "old", padded;
    std::int32_t n = -9;
    bool t = false, f = true, dotted = false;
    // An unquoted word ends at a separator. Inside apostrophes a doubled apostrophe is one
    // apostrophe and a slash is text. ".true.", "F" and ".Tx" all read as logicals, and ".Tx"
    // gives true.
    EXPECT_EQ(read_list_text("abc,'it''s a/b' 5 .true. F .Tx", {&word, &quoted_text, &n, &t, &f, &dotted}), iostat_ok);
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(quoted_text, "it's a/b");
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_TRUE(dotted);

    // A text_ref gives the target a fixed length: "abcdefgh" is cut to 3 characters and the quoted
    // "ab" is padded with blanks to 5.
    EXPECT_EQ(read_list_text("abcdefgh \"ab\"", {text_ref{&cut, 3}, text_ref{&padded, 5}}), iostat_ok);
    EXPECT_EQ(cut, "abc");
    EXPECT_EQ(padded, "ab   ");

    std::string untouched = "keep";
    // A leading slash ends the read before any target, and "2*x" assigns the same word to both
    // strings.
    EXPECT_EQ(read_list_text("/abc", {&untouched}), iostat_ok);
    EXPECT_EQ(untouched, "keep");
    EXPECT_EQ(read_list_text("2*x", {&word, &untouched}), iostat_ok);
    EXPECT_EQ(word, "x");
    EXPECT_EQ(untouched, "x");

    std::vector<double> v(5, -1.0);
    std::int32_t after = -9;
    // The vector takes exactly as many values as it has elements, reading across records and over
    // the blank line. The next target then gets 6.
    EXPECT_EQ(read_list_text("1 2\n3\n\n4 5 6", {v, &after}), iostat_ok);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(after, 6);
}

TEST(ListRead, UnitReadsStartOnANewRecordAndSkipTheRestOfTheLast) {
    testing::scoped_work_dir dir;
    testing::write_text_file("in.txt", "1 2 3 4\r\n5 6\n\n7\n8 x\n9");
    // Each read starts on a new record: the first takes 1 and 2 from "1 2 3 4", and the second
    // takes 5 from "5 6", giving 1*100 + 2*10 + 5 = 125.
    ASSERT_EQ(open_unit(20, {.file = "in.txt", .status = file_status::old}), iostat_ok);
    std::int32_t a = 0, b = 0, c = 0, d = -9, e = -9, g = -9;
    EXPECT_EQ(read_list(20, {&a, &b}), iostat_ok);
    EXPECT_EQ(read_list(20, {&c}), iostat_ok);
    EXPECT_EQ(a * 100 + b * 10 + c, 125);
    EXPECT_EQ(read_list(20, {&d, &e, &g}), iostat_bad_value);  // over the empty line, then "x"
    EXPECT_EQ(d, 7);
    EXPECT_EQ(e, 8);
    EXPECT_EQ(g, -9);
    // The rest of the record "8 x" is dropped, so this read starts at "9". That last line has no
    // newline, yet the unit reports end of file only after the following read fails.
    EXPECT_EQ(read_list(20, {&g}), iostat_ok);
    EXPECT_EQ(g, 9);
    EXPECT_FALSE(at_end_of_file(20));
    EXPECT_EQ(read_list(20, {&g}), iostat_end);
    EXPECT_TRUE(at_end_of_file(20));
}

// A read with no targets and a read into an empty vector each consume one whole record, so n
// receives the third record's 3.
TEST(ListRead, AReadOfNoValuesPassesOverOneRecord) {
    testing::scoped_work_dir dir;
    testing::write_text_file("in.txt", "1\n2\n3\n");
    ASSERT_EQ(open_unit(21, {.file = "in.txt", .status = file_status::old}), iostat_ok);
    std::vector<double> none;
    std::int32_t n = 0;
    EXPECT_EQ(read_list(21, {}), iostat_ok);
    EXPECT_EQ(read_list(21, {none}), iostat_ok);
    EXPECT_EQ(read_list(21, {&n}), iostat_ok);
    EXPECT_EQ(n, 3);
    close_unit(21);
}

// "#" is a bad value, not a comment, so m[2] is filled while m[3] keeps its zero. After the
// rewind, the read of 3.0 drops the rest of its record along with "#", so the next read finds no
// record left and returns iostat_end.
TEST(ListRead, EndOfFileAndBadValueAreToldApartOnAUnit) {
    testing::scoped_work_dir dir;
    testing::write_text_file("m.txt", "1.0 2.0\n3.0 # 4.0\n");
    ASSERT_EQ(open_unit(40, {.file = "m.txt", .status = file_status::old}), iostat_ok);
    double m[4] = {0, 0, 0, 0};
    EXPECT_EQ(read_list(40, {std::span<double>(m, 4)}), iostat_bad_value);
    EXPECT_EQ(m[2], 3.0);
    EXPECT_EQ(m[3], 0.0);
    ASSERT_EQ(rewind_unit(40), iostat_ok);
    double more[5] = {};
    EXPECT_EQ(read_list(40, {std::span<double>(more, 2)}), iostat_ok);
    EXPECT_EQ(read_list(40, {&more[2]}), iostat_ok);
    EXPECT_EQ(read_list(40, {&more[3]}), iostat_end);
}

}  // namespace
}  // namespace tallix
