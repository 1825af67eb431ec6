/*
 * Checks csv_write and csv_next_record by writing through unit 20 into a file in a fresh directory
 * and comparing the bytes read back. written opens the unit, runs the writes, closes the unit and
 * reads the file, so each case sees exactly what one sequence of writes produced. The last flag of
 * a scalar or vector write decides whether the record ends: false leaves a trailing comma, and
 * true ends with a newline. The cases cover integer, single and double fields, text quoting,
 * vectors, column-major matrices and empty input.
 */
#include "utilities/csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix::utilities {
namespace {

// What the writes leave in a file written through unit 20.
std::string written(const std::function<void(int)>& writes) {
    // The directory is declared first so it outlives the unit, and close_unit runs before the read
    // so the file holds all the writes.
    const testing::scoped_work_dir dir;
    open_spec spec;
    spec.file = "out.csv";
    EXPECT_EQ(open_unit(20, spec), 0);
    writes(20);
    close_unit(20);
    return testing::read_text_file("out.csv");
}

TEST(Csv, ALineOfMixedFields) {
    EXPECT_EQ(written([](int u) {
                  csv_write(u, 42, false);
                  csv_write(u, 1.5f, false);
                  csv_write(u, 2.25, false);
                  csv_write(u, "abc", true);
              }),
              "42,1.50000,2.25000000000,\"abc\"\n");
}

TEST(Csv, NumberFields) {
    const float finf = std::numeric_limits<float>::infinity();
    const double dinf = std::numeric_limits<double>::infinity();
    struct number_case {
        std::function<void(int)> write;
        std::string field;
    };
    // The int32 minimum does not fit its field and prints stars. Singles keep six significant
    // digits, and at 999999.5 they round up to an exponent form. Doubles keep twelve digits, and
    // 1e300 prints its three-digit exponent without the E. Infinities print as words, and a
    // negative zero keeps its sign.
    const std::vector<number_case> cases = {
        {[](int u) { csv_write(u, std::int32_t{-2147483647 - 1}, true); }, "**********"},
        {[](int u) { csv_write(u, std::int32_t{-999999999}, true); }, "-999999999"},
        {[](int u) { csv_write(u, std::int32_t{2147483647}, true); }, "2147483647"},
        {[](int u) { csv_write(u, 1234567.0f, true); }, "0.123457E+07"},
        {[](int u) { csv_write(u, 0.05f, true); }, "0.500000E-01"},
        {[](int u) { csv_write(u, 0.5f, true); }, "0.500000"},
        {[](int u) { csv_write(u, 0.0f, true); }, "0.00000"},
        {[](int u) { csv_write(u, 999999.5f, true); }, "0.100000E+07"},
        {[](int u) { csv_write(u, 999999.4f, true); }, "999999."},
        {[](int u) { csv_write(u, 0.099999994f, true); }, "0.100000"},
        {[](int u) { csv_write(u, 1e300, true); }, "0.100000000000+301"},
        {[](int u) { csv_write(u, -1e-5, true); }, "-0.100000000000E-04"},
        {[](int u) { csv_write(u, 0.0, true); }, "0.00000000000"},
        {[=](int u) { csv_write(u, finf, true); }, "Infinity"},
        {[=](int u) { csv_write(u, -finf, true); }, "-Infinity"},
        {[](int u) { csv_write(u, std::nanf(""), true); }, "NaN"},
        {[=](int u) { csv_write(u, -dinf, true); }, "-Infinity"},
        {[](int u) { csv_write(u, std::nan(""), true); }, "NaN"},
        {[](int u) { csv_write(u, -0.0f, true); }, "-0.00000"},
        {[](int u) { csv_write(u, -0.0, true); }, "-0.00000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.write), c.field + "\n");
}

TEST(Csv, TextFields) {
    struct text_case {
        std::string text, field;
    };
    // Embedded quotes are doubled, trailing blanks are dropped while leading ones stay, and an
    // all-blank or empty text becomes an empty quoted field.
    const std::vector<text_case> cases = {
        {"\"word\"", "\"\"\"word\"\"\""},
        {"    ", "\"\""},
        {"", "\"\""},
        {"  a b  ", "\"  a b\""},
        {"a,b", "\"a,b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(written([&](int u) { csv_write(u, c.text, true); }), c.field + "\n");
}

TEST(Csv, VectorsMatricesAndRecordEnds) {
    const std::vector<std::int32_t> v = {1, 2, 3};
    EXPECT_EQ(written([&](int u) { csv_write(u, v); }), "1,2,3\n");
    EXPECT_EQ(written([&](int u) {
                  csv_write(u, v, false);
                  csv_next_record(u);
                  csv_next_record(u);
              }),
              "1,2,3,\n\n");
    const std::vector<std::string> texts = {"x ", "y"};
    EXPECT_EQ(written([&](int u) { csv_write(u, texts); }), "\"x\",\"y\"\n");

    // m is filled column by column as a 2 by 3 matrix with entry 10 * i + j. Written with 2 rows
    // and 3 columns it gives one record per column: 11,21 then 12,22 then 13,23.
    std::vector<double> m(6);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) m[(j - 1) * 2 + (i - 1)] = 10 * i + j;
    const std::vector<std::int32_t> mi(m.begin(), m.end());
    EXPECT_EQ(written([&](int u) { csv_write(u, mi, 2, 3); }), "11,21\n12,22\n13,23\n");

    // An empty vector with false writes nothing, and with the default ends one empty record. Zero
    // rows by two columns gives two empty records, while two rows by zero columns gives none.
    const std::vector<double> empty;
    EXPECT_EQ(written([&](int u) { csv_write(u, empty, false); }), "");
    EXPECT_EQ(written([&](int u) { csv_write(u, empty); }), "\n");
    EXPECT_EQ(written([&](int u) { csv_write(u, empty, 0, 2); }), "\n\n");
    EXPECT_EQ(written([&](int u) { csv_write(u, empty, 2, 0); }), "");
}

}  // namespace
}  // namespace tallix::utilities
