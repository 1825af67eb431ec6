// Edit-descriptor formats, output and input; the expected texts were
// checked against GNU Fortran.
#include "platform/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix {
namespace {

// Infinity and a quiet NaN for the non-finite cases below.
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

// One output case: a format, the value written and the exact record expected.
struct real_case {
    const char* format;
    double x;
    const char* expected;
};

// F16.8 fits 9999999.99999999 in exactly 16 characters, while 1e7 would need 17 and gives stars;
// F3.0 writes 2.5 as 2. and 3.5 as 4. A negative value rounding to zero keeps its minus sign, a
// field too narrow for the zero before the point drops it (F3.1 of -0.5 is -.5), and infinity
// shortens to Inf when Infinity does not fit.
TEST(FormatOutput, RealDescriptors) {
    const std::string stars16(16, '*');
    // 0.0005 is stored slightly above the half, so F10.3 rounds it up. Under E, rounding can raise
    // the exponent: 0.99995 in E12.4 is 0.1000E+01. ES9.3 of -1.5 needs ten characters and gives
    // stars. The fixed form of G ends in four blanks, or e + 2 with an Ee exponent: G12.4 writes
    // 1234.5 as 1234. with no decimals, and 9999.5 rounds to five digits and takes the E form.
    const real_case cases[] = {
        // Fw.d: rounding ties to even on the exact binary value, negative zero, overflow.
        {"(F16.8)", 0.5, "      0.50000000"},
        {"(F16.8)", -1e-10, "     -0.00000000"},
        {"(F16.8)", 9999999.99999999, "9999999.99999999"},
        {"(F16.8)", 1e7, "****************"},
        {"(F16.8)", -999999.99999999, "-999999.99999999"},
        {"(F16.8)", -1e6, "****************"},
        {"(F16.8)", nan_value, "             NaN"},
        {"(F16.8)", inf, "        Infinity"},
        {"(F16.8)", -inf, "       -Infinity"},
        {"(F8.3)", -0.0, "  -0.000"},
        {"(F8.3)", -0.0001, "  -0.000"},
        {"(F8.3)", nan_value, "     NaN"},
        {"(F8.3)", inf, "Infinity"},
        {"(F8.3)", -inf, "    -Inf"},
        {"(F4.1)", -inf, "-Inf"},
        {"(F3.1)", inf, "Inf"},
        {"(F3.1)", -inf, "***"},
        {"(F2.1)", nan_value, "**"},
        {"(F3.0)", 2.5, " 2."},
        {"(F3.0)", 3.5, " 4."},
        {"(F4.1)", 0.75, " 0.8"},
        {"(F5.2)", 0.125, " 0.12"},
        {"(F10.3)", 0.0005, "     0.001"},
        {"(F20.12)", 12345678.0, "********************"},
        {"(F30.18)", 1e11, "******************************"},
        {"(F3.1)", 0.5, "0.5"},
        {"(F3.1)", -0.5, "-.5"},
        {"(F4.1)", -0.5, "-0.5"},
        {"(F1.0)", 0.0, "*"},
        {"(F2.0)", -0.0, "**"},
        {"(F2.0)", 1.0, "1."},
        // F0.d: minimal width, no zero before the point unless the value is zero with d = 0.
        {"(F0.3)", 0.5, ".500"},
        {"(F0.3)", 12.5, "12.500"},
        {"(F0.3)", 0.123, ".123"},
        {"(F0.3)", 12.3456, "12.346"},
        {"(F0.1)", 0.04, ".0"},
        {"(F0.1)", 0.0, ".0"},
        {"(F0.2)", -0.5, "-.50"},
        {"(F0.3)", -0.0004, "-.000"},
        {"(F0.0)", 2.5, "2."},
        {"(F0.0)", 0.4, "0."},
        {"(F0.0)", -0.4, "-0."},
        {"(F0.3)", 1e20, "100000000000000000000.000"},
        {"(F0.3)", nan_value, "NaN"},
        {"(F0.3)", -inf, "-Inf"},
        // Ew.d, Ew.dEe, ESw.d: three-digit exponents drop the letter.
        {"(ES12.4)", 1.5, "  1.5000E+00"},
        {"(ES14.3)", 1e-10, "     1.000E-10"},
        {"(ES14.6)", 1234.5678, "  1.234568E+03"},
        {"(E20.12)", 1.5, "  0.150000000000E+01"},
        {"(ES12.4)", 1e100, "  1.0000+100"},
        {"(ES14.3)", 1e-100, "     1.000-100"},
        {"(E12.4)", 1e100, "  0.1000+101"},
        {"(E12.4)", 1e-100, "  0.1000E-99"},
        {"(E12.4)", 1.5e-300, "  0.1500-299"},
        {"(E12.4)", 0.99995, "  0.1000E+01"},
        {"(ES12.4)", 0.0, "  0.0000E+00"},
        {"(E12.4)", 0.0, "  0.0000E+00"},
        {"(E12.4)", -0.0, " -0.0000E+00"},
        {"(E10.4)", -1.5, "-.1500E+01"},
        {"(E9.4)", 1.5, ".1500E+01"},
        {"(E11.4)", -1.5, "-0.1500E+01"},
        {"(ES9.3)", -1.5, "*********"},
        {"(E12.4E1)", 1.5e20, "************"},
        {"(E12.4E3)", 1.5e20, " 0.1500E+021"},
        {"(E12.4E0)", 1.5e5, "   0.1500E+6"},
        {"(E14.4E4)", 1.234e-12, "  0.1234E-0011"},
        // Gw.d: the fixed form after rounding to d digits, else the E form.
        {"(G12.4)", 1.0, "   1.000    "},
        {"(G12.4)", 123456.7, "  0.1235E+06"},
        {"(G12.4)", 0.05, "  0.5000E-01"},
        {"(G12.4)", 0.0, "   0.000    "},
        {"(G12.4)", -0.0, "  -0.000    "},
        {"(G12.4)", 1234.5, "   1234.    "},
        {"(G12.4)", 9999.4, "   9999.    "},
        {"(G12.4)", 9999.5, "  0.1000E+05"},
        {"(G12.4)", 0.99995, "   1.000    "},
        {"(G12.4)", 0.099996, "  0.1000    "},
        {"(G12.4)", 0.099994, "  0.9999E-01"},
        {"(G12.4)", nan_value, "         NaN"},
        {"(G12.4)", inf, "    Infinity"},
        {"(G12.4)", -inf, "   -Infinity"},
        {"(G12.5)", 3.0, "  3.0000    "},
        {"(G10.3)", 3.0, "  3.00    "},
        {"(G10.3)", -0.123456, "-0.123    "},
        {"(G13.5)", -1e-20, " -0.10000E-19"},
        {"(G16.8)", 0.0625, "  0.62500000E-01"},
        {"(G14.4E4)", 1.5, "   1.500      "},
        {"(G14.4E4)", 1.234e-12, "  0.1234E-0011"},
        {"(G20.12)", 2.25, "   2.25000000000    "},
        {"(G20.12)", 1e300, "  0.100000000000+301"},
        {"(G20.12)", 1e-300, "  0.100000000000-299"},
        {"(G20.12)", -1e-5, " -0.100000000000E-04"},
        {"(G20.12)", -inf, "           -Infinity"},
        {"(G8.2)", 1.5, " 1.5    "},
        {"(G5.2)", 1.5, "*****"},
        {"(G3.1)", 1.5, "***"},
        {"(G6.1)", 0.15, ".1    "},
        {"(G7.1)", 0.15, "0.1    "},
        {"(G12.4E1)", 1.5, "    1.500   "},
        {"(G12.4E1)", 1.5e5, "   0.1500E+6"},
        {"(G12.4E1)", 1.5e20, "************"},
        // G0.d and G0: no blanks, exponents in their fewest digits.
        {"(G0.4)", 1.5, "1.500"},
        {"(G0.4)", 0.5, "0.5000"},
        {"(G0.4)", 123456.7, "0.1235E+6"},
        {"(G0.4)", 12345.0, "0.1234E+5"},
        {"(G0.4)", 1e20, "0.1000E+21"},
        {"(G0.4)", -0.0, "-0.000"},
        {"(G0.4)", 1e-100, "0.1000E-99"},
        {"(G0.4)", 1e300, "0.1000E+301"},
        {"(G0.10)", 0.25, "0.2500000000"},
        {"(G0.10)", 1e-3, "0.1000000000E-2"},
        {"(G0.10)", 123456789012.0, "0.1234567890E+12"},
        {"(G0.20)", 1e200, ".99999999999999996973E+200"},
        {"(G0.30)", 1.5, "1.50000000000000000000000000000"},
        {"(G0)", 1.5, "1.5000000000000000"},
        {"(G0)", 0.1, "0.10000000000000001"},
        {"(G0)", 1e20, "0.10000000000000000E+21"},
        {"(G0)", 1e-5, "0.10000000000000001E-4"},
        {"(G0)", -0.0, "-0.0000000000000000"},
        {"(G0)", nan_value, "NaN"},
        {"(G0)", inf, "Inf"},
        {"(G0)", -inf, "-Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt(c.format, c.x), c.expected) << c.format << " " << c.x;
}

// The float's own value is formatted: 0.099999994f rounds to 0.100000 under G14.6 and takes the
// fixed form, and G0 shows a float with 9 significant digits (1.50000000) where a double gets 17.
TEST(FormatOutput, FloatItemsRenderFromTheirFloatValue) {
    struct Case { const char* format; float x; const char* expected; };
    const Case cases[] = {
        {"(G14.6)", 1.5f, "   1.50000    "},
        {"(G14.6)", 1234567.0f, "  0.123457E+07"},
        {"(G14.6)", 123456.0f, "   123456.    "},
        {"(G14.6)", 0.099999994f, "  0.100000    "},
        {"(G14.6)", 999999.5f, "  0.100000E+07"},
        {"(G14.6)", 999999.4f, "   999999.    "},
        {"(G14.6)", -0.0f, "  -0.00000    "},
        {"(G14.6)", std::numeric_limits<float>::infinity(), "      Infinity"},
        {"(F16.8)", 0.1f, "      0.10000000"},
        {"(G0)", 1.5f, "1.50000000"},
        {"(G0)", 1e20f, "0.100000002E+21"},
        {"(G0)", 123456789.0f, "123456792."},
        {"(G0.12)", 1.5e30f, ".149999994701E+31"},
        {"(G0.14)", 0.5f, "0.50000000000000"},
        {"(G0.15)", 0.5f, ".500000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt(c.format, c.x), c.expected) << c.format << " " << c.x;
}

// I12 fits the 12-character -99999999999 but not one more digit; Iw.m pads with zeros to m digits,
// so I5.3 of -7 is " -007", and m = 0 writes zero as blanks only. G on an integer, logical or text
// writes as I, L or A of the same width.
TEST(FormatOutput, IntegerLogicalAndTextDescriptors) {
    // Each case builds its text in a lambda since the item types differ from row to row.
    struct Case { std::function<std::string()> text; const char* expected; };
    // A5 right-justifies a short text, A2 keeps the leftmost characters, and A and G0 keep
    // trailing blanks.
    const Case cases[] = {
        {[] { return fmt("(I12)", std::int64_t{-99999999999}); }, "-99999999999"},
        {[] { return fmt("(I12)", std::int64_t{-999999999999}); }, "************"},
        {[] { return fmt("(I10)", -1000000000); }, "**********"},
        {[] { return fmt("(I2)", 100); }, "**"},
        {[] { return fmt("(I5)", 123456); }, "*****"},
        {[] { return fmt("(I0)", -5); }, "-5"},
        {[] { return fmt("(I0)", 0); }, "0"},
        {[] { return fmt("(I1)", 0); }, "0"},
        {[] { return fmt("(I3.0)", 0); }, "   "},
        {[] { return fmt("(I0.0)", 0); }, " "},
        {[] { return fmt("(I5.3)", -7); }, " -007"},
        {[] { return fmt("(I4.3)", -7); }, "-007"},
        {[] { return fmt("(I0.3)", -7); }, "-007"},
        {[] { return fmt("(I20)", std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808"},
        {[] { return fmt("(G10.3)", 42); }, "        42"},
        {[] { return fmt("(G0)", std::int64_t{-42}); }, "-42"},
        {[] { return fmt("(G0.3)", 42); }, "42"},
        {[] { return fmt("(L2)", true); }, " T"},
        {[] { return fmt("(l7)", false); }, "      F"},
        {[] { return fmt("(G0)", true); }, "T"},
        {[] { return fmt("(G10.3)", true); }, "         T"},
        {[] { return fmt("(A5)", "ab"); }, "   ab"},
        {[] { return fmt("(A2)", "abcdef"); }, "ab"},
        {[] { return fmt("(A)", "abc  "); }, "abc  "},
        {[] { return fmt("(G0)", "abc  "); }, "abc  "},
        {[] { return fmt("(G10.3)", "abc"); }, "       abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text(), c.expected);
}

// Records are joined by '\n' in the cases below.
TEST(FormatOutput, PositionsLiteralsAndRecordControl) {
    struct Case { const char* format; std::function<std::string(std::string_view)> write; const char* expected; };
    // T moves to an absolute column, TL and TR relative to the current one, and TL stops at column
    // 1; text written over earlier text replaces it, so (a,t2,a) gives aXcdef. A trailing X or T
    // adds nothing. When items run out, writing stops at the next data descriptor after emitting
    // the literals and slashes before it, unless a colon stops it first; text after the closing
    // parenthesis is ignored.
    const Case cases[] = {
        {"(t5,a,t2,a)", [](auto f) { return fmt(f, "xx", "y"); }, " y  xx"},
        {"(a,tr3,a)", [](auto f) { return fmt(f, "x", "y"); }, "x   y"},
        {"(2x,\"*\",x,a)", [](auto f) { return fmt(f, "k"); }, "  * k"},
        {"(a,t10,a,tl5,a)", [](auto f) { return fmt(f, "abc", "d", "ef"); }, "abc  ef  d"},
        {"(a,t2,a)", [](auto f) { return fmt(f, "abcdef", "X"); }, "aXcdef"},
        {"(a,t1,a)", [](auto f) { return fmt(f, "abc", "xy"); }, "xyc"},
        {"(tr3,a,tl10,a)", [](auto f) { return fmt(f, "abc", "z"); }, "z  abc"},
        {"(a,1x)", [](auto f) { return fmt(f, "abc"); }, "abc"},
        {"(a,t10)", [](auto f) { return fmt(f, "abc"); }, "abc"},
        {"(a,1x,3(i0,1x))", [](auto f) { return fmt(f, "abc", 1, 2, 3); }, "abc 1 2 3"},
        {"(i5,2x,2i4)", [](auto f) { return fmt(f, 7); }, "    7"},
        {"(a,i0,a)", [](auto f) { return fmt(f, "x", 5); }, "x5"},
        {"(i5,2x,a19,    2i5,i10,2x,    2i4)", [](auto f) { return fmt(f, 1, "name", 2, 3, 4, 5, 6); },
         "    1                 name    2    3         4     5   6"},
        {"('it''s',\"say \"\"hi\"\"\")", [](auto f) { return fmt(f); }, "it'ssay \"hi\""},
        {"(I3,a) trailing text", [](auto f) { return fmt(f, 1, "x"); }, "  1x"},
        {"(/,a)", [](auto f) { return fmt(f, "x"); }, "\nx"},
        {"(a,/)", [](auto f) { return fmt(f, "x"); }, "x\n"},
        {"(/,a)", [](auto f) { return fmt(f); }, "\n"},
        {"()", [](auto f) { return fmt(f); }, ""},
        {"('abc')", [](auto f) { return fmt(f); }, "abc"},
        {"(\"abc\",i3,\"def\")", [](auto f) { return fmt(f); }, "abc"},
        {"(\"abc\",i3,\"def\")", [](auto f) { return fmt(f, 1, 2); }, "abc  1def\nabc  2def"},
        {"(i3,:,\"def\")", [](auto f) { return fmt(f, 1); }, "  1"},
        {"(3(\"x\",i2))", [](auto f) { return fmt(f, 1); }, "x 1x"},
        {"(2(3(i3,' ')))", [](auto f) { return fmt(f, 1, 2); }, "  1   2 "},
        {"(i2,2(/))", [](auto f) { return fmt(f, 5); }, " 5\n\n"},
        {"(a,3/)", [](auto f) { return fmt(f, "q"); }, "q\n\n\n"},
        {"(i2,/,i2)", [](auto f) { return fmt(f, 5); }, " 5\n"},
        {"(2i3)", [](auto f) { return fmt(f, 1, 2, 3, 4, 5); }, "  1  2\n  3  4\n  5"},
        {"(i2,(i3,i4))", [](auto f) { return fmt(f, 1, 2, 3, 4, 5, 6, 7); }, " 1  2   3\n  4   5\n  6   7"},
        {"(i2,2(i3),i4)", [](auto f) { return fmt(f, 1, 2, 3, 4, 5, 6, 7); }, " 1  2  3   4\n  5  6   7"},
        {"(1(a,\",\"),2(3(i1,\",\")))", [](auto f) { return fmt(f, "id", 1, 2, 3, 4, 5, 6, 7, 8); },
         "id,1,2,3,4,5,6,\n7,8,"},
        {"(2(i0,x),f0.12)", [](auto f) { return fmt(f, 3, 4, 0.25); }, "3 4 .250000000000"},
        {"(*(X,f0.12))", [](auto f) { return fmt(f, 0.25, 1.5, -0.75); },
         " .250000000000 1.500000000000 -.750000000000"},
        {"(5i1)", [](auto f) { return fmt(f, std::vector<std::int32_t>{1, 2, 3}); }, "123"},
        {"(2(a,1x))", [](auto f) { return fmt(f, std::vector<std::string>{"ab", "c", "d"}); }, "ab c\nd"},
    };
    // In the rows above, reversion restarts at the last top-level group with its repeat count, as
    // (i2,2(i3),i4) goes on with 2(i3),i4, or at the whole format when there is none, each time on
    // a new record; a vector gives one item per element.
    for (const auto& c : cases) EXPECT_EQ(c.write(c.format), c.expected) << c.format;
}

// Ten G12.4 fields fill a record and the slash ends it, so each full row is followed by an empty
// record. With 3 items only 36 characters are written, and with 25 the last row of five gets no
// empty record because items run out at its sixth G.
TEST(FormatOutput, ReversionOfTenPerLineWithSlash) {
    std::vector<double> v(25);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.5 * static_cast<double>(i + 1);
    // 10.5 in G12.4 takes the fixed form 10.50 with two decimals and four trailing blanks.
    const std::string row1 =
        "   1.500       3.000       4.500       6.000       7.500       9.000       10.50       12.00       13.50       15.00    ";
    const std::string row2 =
        "   16.50       18.00       19.50       21.00       22.50       24.00       25.50       27.00       28.50       30.00    ";
    const std::string row3 = "   31.50       33.00       34.50       36.00       37.50    ";
    const format f("(10g12.4/)");
    std::vector<std::string> records;
    // Each write replaces the records rather than appending, as the later expectations show.
    ASSERT_EQ(f.write({std::span<const double>(v).first(3)}, records), iostat_ok);
    EXPECT_EQ(records, std::vector<std::string>{row1.substr(0, 36)});
    ASSERT_EQ(f.write({std::span<const double>(v).first(10)}, records), iostat_ok);
    EXPECT_EQ(records, (std::vector<std::string>{row1, ""}));
    ASSERT_EQ(f.write({v}, records), iostat_ok);
    EXPECT_EQ(records, (std::vector<std::string>{row1, "", row2, "", row3}));
}

// A non-advancing write keeps the record open, and blanks from its trailing X become real once a
// later write continues it, though a trailing 1x in the final advancing write still adds nothing.
// T in the continuing write counts from where that write began, so t2 after "   p" leaves one
// blank before q.
TEST(FormatOutput, NonAdvancingWriteLeavesPendingBlanksForTheNextWrite) {
    struct Step { const char* format; const char* item; bool advance; };
    struct Case { std::vector<Step> steps; const char* expected; };
    const Case cases[] = {
        {{{"(a,5x)", "p", false}, {"(a)", "q", true}}, "p     q"},
        {{{"(a,2x)", "p", false}, {"(1x)", nullptr, true}}, "p  "},
        {{{"(a,\"lit\",5x)", "p", false}, {"(a)", "q", false}, {"()", nullptr, true}}, "plit     q"},
        {{{"(3x,a)", "p", false}, {"(t2,a)", "q", true}}, "   p q"},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& s : c.steps) {
            const format f(s.format);
            // Steps without an item write an empty item list.
            const int status = s.item ? f.write_text({s.item}, text, s.advance) : f.write_text({}, text, s.advance);
            ASSERT_EQ(status, iostat_ok) << s.format;
        }
        EXPECT_EQ(text, c.expected);
    }
}

// With no explicit open the text lands in fort.32: the two non-advancing writes and the advancing
// "q" make one record, and (2i3) with three items adds two more.
TEST(FormatOutput, NonAdvancingWritesContinueTheRecordOfAUnit) {
    testing::scoped_work_dir dir;
    ASSERT_EQ(write_formatted(32, "(a,2x)", {"p"}, false), iostat_ok);
    ASSERT_EQ(write_formatted(32, "(i0,',')", {7}, false), iostat_ok);
    ASSERT_EQ(write_formatted(32, "(a)", {"q"}), iostat_ok);
    ASSERT_EQ(write_formatted(32, "(2i3)", {1, 2, 3}), iostat_ok);
    close_unit(32);
    EXPECT_EQ(testing::read_text_file("fort.32"), "p  7,q\n  1  2\n  3\n");
}

// The slash splits the three items into two records, each ended by a newline.
TEST(FormatOutput, PrintWritesTheRecordsOnStandardOutput) {
    const std::string out = testing::capture_stdout([] { print_formatted("(a,i3/f5.2)", {"n", 5, 1.25}); });
    EXPECT_EQ(out, "n  5\n 1.25\n");
}

// Each text breaks a format rule: no outer parentheses, a missing width or decimals count, a zero
// width or repeat, a repeat on a literal or T, a stray comma, an unclosed literal, an unlimited
// group without data descriptors, or a descriptor the parser refuses, such as q5 or 1p.
TEST(FormatOutput, InvalidFormatsAreRefused) {
    const char* texts[] = {"i5",    "(i5",   "(q5)",   "(i)",     "(f10)",  "(f10.)",  "(e0.3)", "(a0)",
                           "(l)",   "(0i5)", "(0x)",   "(*(1x))", "(2'ab')", "(a,)",  "(,a)",   "('abc)",
                           "(t)",   "(3t5)", "(g10)",  "(1p,f5.1)"};
    for (const char* t : texts) {
        const format f(t);
        EXPECT_FALSE(f.valid()) << t;
        EXPECT_FALSE(f.error().empty()) << t;
        // Records start non-empty so the refused write is seen to clear them.
        std::vector<std::string> records{"old"};
        EXPECT_EQ(f.write({1}, records), iostat_bad_format) << t;
        EXPECT_TRUE(records.empty());
    }
    // fmt stops the program on a bad format, quoting it with the parser's error text.
    EXPECT_EQ(testing::expect_stop([] { fmt("(i5", 1); }), "ERROR: invalid format \"(i5\": missing ')'\n");
}

// Valid formats that cannot take the items: an item with no data descriptor for it, a type the
// descriptor cannot write, E or G with zero decimals, or a reverted group holding only a literal.
TEST(FormatOutput, ItemsThatTheFormatCannotWriteAreAStatus) {
    struct Case { const char* text; std::function<int(const format&)> write; };
    std::vector<std::string> records;
    const Case cases[] = {
        {"('abc')", [&](const format& f) { return f.write({1}, records); }},
        {"(i5)", [&](const format& f) { return f.write({1.5}, records); }},
        {"(f5.1)", [&](const format& f) { return f.write({1}, records); }},
        {"(a)", [&](const format& f) { return f.write({1}, records); }},
        {"(l2)", [&](const format& f) { return f.write({1}, records); }},
        {"(e10.0)", [&](const format& f) { return f.write({1.5}, records); }},
        {"(g10.0)", [&](const format& f) { return f.write({1.5}, records); }},
        {"(i2,('x'))", [&](const format& f) { return f.write({1, 2}, records); }},
    };
    for (const auto& c : cases) {
        const format f(c.text);
        ASSERT_TRUE(f.valid()) << c.text;
        EXPECT_EQ(c.write(f), iostat_bad_format) << c.text;
    }
    // A failed write_text leaves the text as it was.
    std::string text = "kept";
    EXPECT_EQ(format("(i3,f5.1)").write_text({1, 2}, text), iostat_bad_format);
    EXPECT_EQ(text, "kept");
    // A bad format returns its status with unit 34 left unopened.
    EXPECT_EQ(write_formatted(34, "(i5", {1}), iostat_bad_format);
    EXPECT_FALSE(unit_opened(34));
    EXPECT_EQ(testing::expect_stop([] { fmt("(i5)", 1.5); }),
              "ERROR: format \"(i5)\" cannot write the items given\n");
}

// The or-stop form stops with a message instead of returning a status: on a bad format, on items
// that do not fit, and on a unit opened for reading only, whose message carries iostat_io_error.
TEST(FormatOutput, WriteOrStopToAUnitStopsOnABadFormatOrAFailedTransfer) {
    testing::scoped_work_dir dir;
    // The non-advancing write leaves the record open, so "+" joins it and the slash puts "next" on
    // a new record.
    write_formatted_or_stop(35, "(a,i3)", {"n", 5}, false);
    write_formatted_or_stop(35, "(a/a)", {"+", "next"});
    close_unit(35);
    EXPECT_EQ(testing::read_text_file("fort.35"), "n  5+\nnext\n");

    EXPECT_EQ(testing::expect_stop([] { write_formatted_or_stop(36, "(i5", {1}); }),
              "ERROR: invalid format \"(i5\": missing ')'\n");
    EXPECT_EQ(testing::expect_stop([] { write_formatted_or_stop(36, "(i5)", {1.5}); }),
              "ERROR: format \"(i5)\" cannot write the items given\n");
    EXPECT_FALSE(unit_opened(36));
    testing::write_text_file("read_only.txt", "");
    ASSERT_EQ(open_unit(36, {.file = "read_only.txt", .action = file_action::read}), iostat_ok);
    EXPECT_EQ(testing::expect_stop([] { write_formatted_or_stop(36, "(i5)", {1}); }),
              "ERROR: write to unit 36 failed with status " + std::to_string(iostat_io_error) + "\n");
    close_unit(36);
}

// ---- input ----

TEST(FormatInput, TextsOfFixedWidth) {
    // text_ref pairs a string with a fixed length; length 0 lets the field set it. A field shorter
    // than the length is padded on the right (A3 into 5 gives "  1  "), a longer one keeps its
    // rightmost characters (A8 of "abcdefghij" into 5 gives "defgh"). A without width reads as
    // many characters as the length, or the rest of the record at length 0; columns past the
    // record read as blanks.
    struct Case { const char* format; const char* record; std::size_t width; const char* expected; };
    const Case cases[] = {
        {"(a)", "abcdefghij", 5, "abcde"},
        {"(a3)", "  12  34", 5, "  1  "},
        {"(a8)", "abcdefghij", 5, "defgh"},
        {"(a8)", "abc", 5, "     "},
        {"(a6)", "abcd", 5, "bcd  "},
        {"(t4,a3)", "abcdefghij", 3, "def"},
        {"(a)", "ab", 4, "ab  "},
        {"(a)", "abcdefghij", 0, "abcdefghij"},
        {"(2x,a)", "abcdefghij", 0, "cdefghij"},
        {"(a3)", "abcdefghij", 0, "abc"},
        {"(a4)", "ab", 0, "ab  "},
    };
    for (const auto& c : cases) {
        std::string s = "old";
        EXPECT_EQ(read_formatted_text(c.record, c.format, {text_ref{&s, c.width}}), iostat_ok);
        EXPECT_EQ(s, c.expected) << c.format << " " << c.record;
    }
    std::string c3, c5;
    EXPECT_EQ(read_formatted_text("abcdefghij", "(a3,2x,a)", {text_ref{&c3, 3}, text_ref{&c5, 5}}), iostat_ok);
    EXPECT_EQ(c3 + "|" + c5, "abc|fghij");
    // T4 reads "def" from columns 4-6, TL2 backs up to column 5, and the second A3 reads "efg",
    // padded to length 5.
    EXPECT_EQ(read_formatted_text("abcdefghij", "(t4,a3,tl2,a3)", {text_ref{&c3, 3}, text_ref{&c5, 5}}), iostat_ok);
    EXPECT_EQ(c3 + "|" + c5, "def|efg  ");
}

TEST(FormatInput, NumbersFromFixedFields) {
    std::int32_t i = -1, j = -1, k = -1;
    std::int64_t big = -1;
    double x = -1, y = -1;
    float r = -1;
    bool p = false, q = true;
    EXPECT_EQ(read_formatted_text("  12  34", "(2i4)", {&i, &j}), iostat_ok);
    EXPECT_EQ(i * 100 + j, 1234);
    // The third one-character field lies past the record and reads as 0.
    EXPECT_EQ(read_formatted_text("12", "(3i1)", {&i, &j, &k}), iostat_ok);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({1, 2, 0}));
    EXPECT_EQ(read_formatted_text(" 1 2 ", "(I10)", {&big}), iostat_ok);
    EXPECT_EQ(big, 12);
    EXPECT_EQ(read_formatted_text("1.5 2.5", "(f3.1,f4.2)", {&x, &y}), iostat_ok);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 2.5);
    EXPECT_EQ(read_formatted_text("1 2", "(F10.0)", {&x}), iostat_ok);
    EXPECT_EQ(x, 12.0);
    // With no point in the field, F10.2 places one two digits from the right, so "12" reads as
    // 0.12.
    EXPECT_EQ(read_formatted_text("12", "(F10.2)", {&x}), iostat_ok);
    EXPECT_EQ(x, 0.12);
    EXPECT_EQ(read_formatted_text("1.0-3", "(F12.0)", {&r}), iostat_ok);
    EXPECT_EQ(r, 1e-3f);
    EXPECT_EQ(read_formatted_text("  1.5e2   7", "(e7.3,3x,i1)", {&x, &i}), iostat_ok);
    EXPECT_EQ(x, 150.0);
    EXPECT_EQ(i, 7);
    // L2 reads " T" as true and L8 reads ".false." after its leading blank.
    EXPECT_EQ(read_formatted_text(" T .false.", "(l2,l8)", {&p, &q}), iostat_ok);
    EXPECT_TRUE(p);
    EXPECT_FALSE(q);
}

TEST(FormatInput, SlashAndReversionTakeNewRecords) {
    std::vector<std::int32_t> v(35, -1);
    std::string text;
    for (int line = 0; line < 3; ++line) {
        for (int k = 0; k < (line < 2 ? 16 : 3); ++k) text += fmt("(i5)", line * 16 + k + 1);
        text += "  999\n";  // characters after the last field are ignored
    }
    // Sixteen items fill each record before reversion moves to the next line, so 35 items come
    // from records of 16, 16 and 3, and each line's trailing 999 is never read.
    EXPECT_EQ(read_formatted_text(text, "(16I5)", {v}), iostat_ok);
    std::vector<std::int32_t> expected(35);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(v, expected);

    std::int32_t i = 0, j = 0;
    // A CR before the LF is not part of the record, so "34" reads as a number.
    EXPECT_EQ(read_formatted_text("12\r\n34\r\n", "(i2/i2)", {&i, &j}), iostat_ok);
    EXPECT_EQ(i * 100 + j, 1234);
    // One item per pass: reversion reads the second item from the second record and the third
    // record is never used.
    EXPECT_EQ(read_formatted_text("1\n2\n3", "(i1)", {&i, &j}), iostat_ok);
    EXPECT_EQ(i * 10 + j, 12);
}

TEST(FormatInput, EndOfRecordsBadValuesAndBadFormats) {
    std::int32_t i = 5, j = 6;
    double x = 7;
    // The slash needs a second record the text lacks: the status is iostat_end, i keeps the 1 read
    // before it and j stays 6.
    EXPECT_EQ(read_formatted_text("1", "(i1/i1)", {&i, &j}), iostat_end);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 6);
    // A bad value leaves its item unchanged.
    EXPECT_EQ(read_formatted_text("abc", "(i3)", {&i}), iostat_bad_value);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(read_formatted_text("1,5", "(f3.0)", {&x}), iostat_bad_value);
    EXPECT_EQ(x, 7);
    // An input format cannot hold a literal, F cannot read an integer item, and I0 has no input
    // width, so each gives iostat_bad_format.
    EXPECT_EQ(read_formatted_text("12", "('ab',i2)", {&i}), iostat_bad_format);
    EXPECT_EQ(read_formatted_text("12", "(f2.0)", {&i}), iostat_bad_format);
    EXPECT_EQ(read_formatted_text("12", "(i0)", {&i}), iostat_bad_format);
    EXPECT_EQ(read_formatted_text("12", "(i2", {&i}), iostat_bad_format);
}

TEST(FormatInput, EveryReadFromAUnitStartsANewRecord) {
    testing::scoped_work_dir dir;
    testing::write_text_file("data.txt", "1 2 3\n4 5 6\n");
    open_spec spec;
    spec.file = "data.txt";
    spec.status = file_status::old;
    ASSERT_EQ(open_unit(33, spec), iostat_ok);
    std::int32_t a = 0, b = 0;
    const format f("(i1,1x,i1)");
    // Each read starts a new record, so a gets 1 from "1 2 3", b gets 4 from the second line, and
    // a third read finds no record left.
    EXPECT_EQ(read_formatted(33, f, {&a}), iostat_ok);
    EXPECT_EQ(read_formatted(33, "(i1,1x,i1)", {&b}), iostat_ok);
    EXPECT_EQ(a * 10 + b, 14);
    EXPECT_EQ(read_formatted(33, f, {&a}), iostat_end);
    close_unit(33);
}

}  // namespace
}  // namespace tallix
