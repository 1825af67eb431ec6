/*
 * Checks the fixed-field readers that turn one field's text into a real or an integer and return
 * an I/O status. The real reader uses its decimals count only when the field has no point, ignores
 * blanks anywhere, accepts e, d, q or no exponent letter, infinities and NaN, and leaves the
 * target unchanged on a bad value. The field helper cuts 1-based columns from a record, so a short
 * record gives short or empty fields that must read as blanks.
 */
#include "platform/fixedread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/items.h"

namespace tallix {
namespace {

// Columns [col, col+width) of a line (1-based col); a short line gives
// fewer characters, which read as blanks.
std::string_view field(std::string_view line, std::size_t col, std::size_t width) {
    // A column past the record's end gives an empty field; substr clips a field running off the
    // end, so columns 1-10 of "  3.5" give its five characters.
    if (col - 1 >= line.size()) return {};
    return line.substr(col - 1, width);
}

TEST(FixedRead, RealFieldsAsTheGnuRunTimeReadsThem) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* text; int decimals; int status; double expected; };
    // "12" with 2 decimals has no point, so its last two digits become the fraction, 0.12; an
    // explicit point overrides the count, so "  -2.5  " with 3 is -2.5. Overflow reads as infinity
    // and underflow as 0, both with status ok.
    const Case cases[] = {
        {"1.0-3", 0, iostat_ok, 1e-3},       {"1 2", 0, iostat_ok, 12.0},
        {"12", 0, iostat_ok, 12.0},          {"12", 2, iostat_ok, 0.12},
        {"1d3", 0, iostat_ok, 1000.0},       {"1.5 e 2", 0, iostat_ok, 150.0},
        {"1.5q2", 0, iostat_ok, 150.0},      {"12e1", 2, iostat_ok, 1.2},
        {"123-1", 2, iostat_ok, 0.123},      {"  -2.5  ", 3, iostat_ok, -2.5},
        {"+.5", 0, iostat_ok, 0.5},          {"7.", 2, iostat_ok, 7.0},
        {"", 0, iostat_ok, 0.0},             {"          ", 2, iostat_ok, 0.0},
        {"1e400", 0, iostat_ok, inf},        {"-Inf", 0, iostat_ok, -inf},
        {"infinity", 0, iostat_ok, inf},     {"1d-400", 0, iostat_ok, 0.0},
        {"1,5", 0, iostat_bad_value, -9.0},  {"abc", 0, iostat_bad_value, -9.0},
        {"-", 0, iostat_bad_value, -9.0},    {"+", 0, iostat_bad_value, -9.0},
        {"1e", 0, iostat_bad_value, -9.0},   {".", 0, iostat_bad_value, -9.0},
        {"1.2.3", 0, iostat_bad_value, -9.0}, {"e5", 0, iostat_bad_value, -9.0},
    };
    for (const Case& c : cases) {
        // -9.0 is the sentinel that every bad value must leave untouched.
        double x = -9.0;
        EXPECT_EQ(read_fixed_real(c.text, c.decimals, x), c.status) << '"' << c.text << '"';
        EXPECT_EQ(x, c.expected) << '"' << c.text << "\" d=" << c.decimals;
    }
    double x = -9.0;
    EXPECT_EQ(read_fixed_real("nan", 0, x), iostat_ok);
    EXPECT_TRUE(std::isnan(x));
}

TEST(FixedRead, SinglePrecisionReadsOnlyTheFieldAndRoundsOnce) {
    // F10.0 on "0.123456789012" sees "0.12345678".
    float f = -9.0f;
    // Only the ten-character field is read, and its decimal text must round straight to float.
    EXPECT_EQ(read_fixed_real(field("0.123456789012", 1, 10), 0, f), iostat_ok);
    EXPECT_EQ(f, 0.12345678f);
    EXPECT_EQ(read_fixed_real(field("0.1234567890", 1, 12), 0, f), iostat_ok);
    EXPECT_EQ(f, 0.123456789f);
    EXPECT_EQ(read_fixed_real("0.1", 0, f), iostat_ok);
    EXPECT_EQ(f, 0.1f);
}

TEST(FixedRead, IntegerFields) {
    struct Case { const char* text; int status; std::int32_t expected; };
    // Blanks inside an integer are dropped, a point or exponent is a bad value, and 99999999999
    // overflows int32 and is refused while 2147483647 fits.
    const Case cases[] = {
        {" 1 2 ", iostat_ok, 12},   {"          ", iostat_ok, 0},    {"+7", iostat_ok, 7},
        {"  -42", iostat_ok, -42},  {"-", iostat_bad_value, -9},     {"+", iostat_bad_value, -9},
        {"1.0", iostat_bad_value, -9}, {"1e3", iostat_bad_value, -9}, {"x1", iostat_bad_value, -9},
        {"99999999999", iostat_bad_value, -9}, {"2147483647", iostat_ok, 2147483647},
    };
    for (const Case& c : cases) {
        std::int32_t v = -9;
        EXPECT_EQ(read_fixed_int(c.text, v), c.status) << '"' << c.text << '"';
        EXPECT_EQ(v, c.expected) << '"' << c.text << '"';
    }
    // The 64-bit overload takes the value int32 refused.
    std::int64_t wide = 0;
    EXPECT_EQ(read_fixed_int("99999999999", wide), iostat_ok);
    EXPECT_EQ(wide, 99999999999);
}

TEST(FixedRead, ShortRecordReadsAsBlankPadded) {
    // "(3i1)" on the record "12": 1, 2 and a missing field read as 0.
    const std::string line = "12";
    std::int32_t v[3] = {-9, -9, -9};
    // The third field starts past the two-character record, so it is empty and reads as 0.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(read_fixed_int(field(line, i + 1, 1), v[i]), iostat_ok);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 0);
    double x = -9.0;
    EXPECT_EQ(read_fixed_real(field("  3.5", 1, 10), 0, x), iostat_ok);
    EXPECT_EQ(x, 3.5);
}

}  // namespace
}  // namespace tallix
