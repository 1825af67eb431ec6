// Free-format records, checked against GNU Fortran's list-directed output.
#include "platform/freefmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix {
namespace {

// Each double fills a field 25 characters wide with 17 significant digits. Values from 0.1 up to
// 1e16 are written without an exponent, leaving 5 trailing blanks where an exponent would go: 1e16
// gives "10000000000000000." and 1e17 switches to a three-digit exponent. Smaller magnitudes such
// as 0.05 and 0.09999999999999999 also switch to the exponent form, while zero stays fixed. A
// minus sign takes one of the two leading blanks, as does the extra digit of 0.1. NaN and the
// infinities are right-justified in the same width.
TEST(FreeFormat, RealFieldsOfDoubles) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double x; const char* field; };
    const Case cases[] = {
        {1.5, "  1.5000000000000000     "},
        {-1.5, " -1.5000000000000000     "},
        {0.1, " 0.10000000000000001     "},
        {0.0, "  0.0000000000000000     "},
        {-0.0, " -0.0000000000000000     "},
        {1e15, "  1000000000000000.0     "},
        {1e16, "  10000000000000000.     "},
        {1e17, "  1.0000000000000000E+017"},
        {0.05, "  5.0000000000000003E-002"},
        {0.09999999999999999, "  9.9999999999999992E-002"},
        {1e-5, "  1.0000000000000001E-005"},
        {1e20, "  1.0000000000000000E+020"},
        {1e100, "  1.0000000000000000E+100"},
        {1e-310, "  9.9999999999999694E-311"},
        {5e-324, "  4.9406564584124654E-324"},
        {std::numeric_limits<double>::max(), "  1.7976931348623157E+308"},
        {std::nan(""), "                      NaN"},
        {inf, "                 Infinity"},
        {-inf, "                -Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(free_real(c.x), c.field) << c.x;
}

// Floats use a 16-character field with 9 significant digits, a two-digit exponent and 4 trailing
// blanks in the fixed form. 99999999.5f already rounds to 1e8 as a float, so it prints like 1e8f,
// and 1e9f is the first case shown with an exponent.
TEST(FreeFormat, RealFieldsOfFloats) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float x; const char* field; };
    const Case cases[] = {
        {1.5f, "  1.50000000    "},
        {0.1f, " 0.100000001    "},
        {0.0f, "  0.00000000    "},
        {-0.0f, " -0.00000000    "},
        {1e8f, "  100000000.    "},
        {99999999.5f, "  100000000.    "},
        {1e9f, "  1.00000000E+09"},
        {0.09f, "  9.00000036E-02"},
        {1e20f, "  1.00000002E+20"},
        {std::numeric_limits<float>::max(), "  3.40282347E+38"},
        {1e-40f, "  9.99994610E-41"},
        {std::nanf(""), "             NaN"},
        {-inf, "       -Infinity"},
    };
    // Streaming the value after the comparison names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(free_real(c.x), c.field) << c.x;
}

// One blank goes before every item, and the record keeps trailing blanks. A 32-bit integer takes
// 11 columns, so free_line_of("n=", 7) gives " n=" followed by a blank and then ten blanks and
// "7". A 64-bit integer takes 20 columns and a logical takes one. Text directly after text gets no
// blank, so the two texts of the parameter-file message are joined. An empty vector adds no item,
// so "b" after it still counts as text after text, and a record with no items is empty, without
// even the leading blank.
TEST(FreeFormat, RecordsSeparateItemsByOneBlankExceptTextAfterText) {
    const std::vector<double> v = {1.0, 2.0, 3.0};
    const std::vector<std::int32_t> none;
    const std::vector<std::string> names = {"a", "b"};
    struct Case { std::function<std::string()> line; const char* expected; };
    const Case cases[] = {
        {[] { return free_line_of("table expanded from ", 10, " to ", 20, " records"); },
         " table expanded from           10  to           20  records"},
        {[] { return free_line_of(10); }, "          10"},
        {[] { return free_line_of(-2147483647 - 1); }, " -2147483648"},
        {[] { return free_line_of("x", std::int64_t{5}, "y"); }, " x                    5 y"},
        {[] { return free_line_of(std::numeric_limits<std::int64_t>::min()); }, " -9223372036854775808"},
        {[] { return free_line_of(true, false); }, " T F"},
        {[] { return free_line_of(false, "q"); }, " F q"},
        {[] { return free_line_of(true, 3); }, " T           3"},
        {[] { return free_line_of(1, "x", true, 2.5f, "y"); }, "           1 x T   2.50000000     y"},
        {[] { return free_line_of(1.5f, 2.5, "z"); }, "   1.50000000       2.5000000000000000      z"},
        {[] { return free_line_of("There is no such parameter file.", "\"p.txt\""); },
         " There is no such parameter file.\"p.txt\""},
        {[] { return free_line_of(" OBSERVATION(S) not found"); }, "  OBSERVATION(S) not found"},
        {[] { return free_line_of("n=", 7); }, " n=           7"},
        {[&] { return free_line_of(v); },
         "   1.0000000000000000        2.0000000000000000        3.0000000000000000     "},
        {[&] { return free_line_of("a", none, "b"); }, " ab"},
        {[&] { return free_line_of(1, names); }, "           1 ab"},
        {[&] { return free_line_of(none); }, ""},
        {[] { return free_line_of(""); }, " "},
        {[] { return free_line_of("", 5); }, "            5"},
        {[] { return free_line({}); }, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.line(), c.expected);
}

// add with a braced list adds "value" and 1 as separate items, spaced like the arguments of
// free_line_of; after clear the next item starts a fresh record with its own leading blank.
TEST(FreeFormat, RecordBuiltInPieces) {
    free_record record;
    record.add({"value", 1});
    record.add(std::string("unit"));
    record.add(2.0);
    EXPECT_EQ(record.text(), " value           1 unit   2.0000000000000000     ");
    record.clear();
    EXPECT_TRUE(record.empty());
    record.add("again");
    EXPECT_EQ(record.text(), " again");
}

// print() with no items still ends a record, so it yields an empty line.
TEST(FreeFormat, PrintEndsTheRecordOnStandardOutput) {
    const std::string out = testing::capture_stdout([] {
        print("n=", 3);
        print();
    });
    EXPECT_EQ(out, " n=           3\n\n");
}

// A unit that was never opened is written to the file fort.31. Each write_free is one record
// ending in a newline, and the float record keeps its trailing blanks. close_unit must come before
// read_text_file so the file holds both records.
TEST(FreeFormat, WriteToAnUnopenedUnitCreatesFortFile) {
    testing::scoped_work_dir dir;
    EXPECT_EQ(write_free(31, "a", 1), iostat_ok);
    EXPECT_EQ(write_free(31, 2.5f), iostat_ok);
    close_unit(31);
    EXPECT_EQ(testing::read_text_file("fort.31"), " a           1\n   2.50000000    \n");
}

}  // namespace
}  // namespace tallix
