// OPTION lookup on the parameter file and the splitter nums2.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/options.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

// Opens the file as an existing file on the parameter unit; a failed ASSERT here ends only this
// helper, not the calling test.
void open_parameter_file(const std::string& bytes) {
    testing::write_text_file("options.par", bytes);
    open_spec spec;
    spec.file = "options.par";
    spec.status = file_status::old;
    ASSERT_EQ(open_unit(parameter_file_unit, spec), 0);
}

// Sentinels: n of -7 and words of eight '?' show what a lookup overwrites; words are 8 characters
// wide.
struct lookup {
    std::int32_t n = -7;
    std::array<float, 3> values{};
    std::vector<std::string> words = std::vector<std::string>(3, std::string(8, '?'));
};

TEST(GetOption, LookupCases) {
    struct option_case {
        const char* file;
        const char* key;
        std::int32_t n;
        std::array<const char*, 3> words;
        std::array<float, 3> values;
    };
    // In order: a bare key gives n 0 and blank words; '#' starts a comment with or without a
    // blank; an absent key gives -1 and leaves words and values untouched, with bare, commented
    // and differently cased lines skipped; n counts all 4 values though 3 are stored; words are
    // cut to 8 characters while values come from the full text; a non-number gives 0; trailing
    // blanks of the key are ignored, a leading blank is not; the first matching line wins.
    const option_case cases[] = {
        {"OPTION c_val\n", "c_val", 0, {"", "", ""}, {0, 0, 0}},
        {"OPTION c_val 0.4 # the c value\n", "c_val", 1, {"0.4", "", ""}, {0.4F, 0, 0}},
        {"OPTION c_val 0.4#x\n", "c_val", 1, {"0.4", "", ""}, {0.4F, 0, 0}},
        {"OPTION\nOPTION other 1\n#OPTION c_val 0.4\nOPTION C_VAL 2\n", "c_val", -1, {"????????", "????????", "????????"}, {9, 9, 9}},
        {"OPTION mat 3 4 5 6\n", "mat", 4, {"3", "4", "5"}, {3, 4, 5}},
        {"OPTION x 2.5e-3 abc 0.123456789012345\n", "x", 3, {"2.5e-3", "abc", "0.123456"}, {0.0025F, 0, 0.12345679F}},
        {"OPTION sol_type sol_se\n", "sol_type  ", 1, {"sol_se", "", ""}, {0, 0, 0}},
        {"OPTION sol_type sol_se\n", " sol_type", -1, {"????????", "????????", "????????"}, {9, 9, 9}},
        {"DATAFILE\nOPTION type 0.5\nOPTION type 1.0\n", "type", 1, {"0.5", "", ""}, {0.5F, 0, 0}},
    };
    testing::scoped_work_dir dir;
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.file);
        open_parameter_file(c.file);
        lookup l;
        // Filled with 9 so the not-found cases show the values untouched.
        l.values.fill(9);
        get_option(c.key, l.n, l.values, l.words);
        EXPECT_EQ(l.n, c.n);
        for (std::size_t j = 0; j < 3; ++j) {
            std::string expected(c.words[j]);
            // Words come back padded with blanks to 8 characters.
            if (expected.size() < 8) expected.resize(8, ' ');
            EXPECT_EQ(l.words[j], expected);
            EXPECT_FLOAT_EQ(l.values[j], c.values[j]);
        }
        // Closing lets the next case reopen the file from its start.
        close_unit(parameter_file_unit);
    }
}

TEST(GetOption, NoRewindFindsTheNextLine) {
    testing::scoped_work_dir dir;
    open_parameter_file("OPTION type 0.5\nOPTION type 1.0\n");
    lookup l;
    get_option("type", l.n, l.values, l.words);
    EXPECT_EQ(l.values[0], 0.5F);
    // With true the search continues after the last match instead of rewinding; past the last
    // matching line it gives -1.
    get_option("type", l.n, l.values, l.words, true);
    EXPECT_EQ(l.values[0], 1.0F);
    get_option("type", l.n, l.values, l.words, true);
    EXPECT_EQ(l.n, -1);
    std::array<double, 2> wide{};
    // get_option_r8 starts again from the top, so it finds the first line's 0.5.
    get_option_r8("type", l.n, wide);
    EXPECT_EQ(wide[0], 0.5);
    get_option_r8("x", l.n, wide);
    EXPECT_EQ(l.n, -1);
    close_unit(parameter_file_unit);
}

TEST(GetOption, OnlyTheFirst400CharactersOfALineCount) {
    testing::scoped_work_dir dir;
    // "OPTION x" plus 392 blanks fills 400 characters, so "12345" lies beyond the part read and n
    // is 0.
    open_parameter_file(std::string("OPTION x").append(392, ' ').append("12345\n"));
    lookup l;
    get_option("x", l.n, l.values, l.words);
    EXPECT_EQ(l.n, 0);
    close_unit(parameter_file_unit);
}

TEST(Nums2, WordsAndReadings) {
    std::int32_t n = 0;
    std::array<float, 3> values{7, 7, 7};
    std::vector<std::string> words(3, std::string(3, '?'));
    // Words are split on blanks and padded or cut to the width of the given strings, 3 here; "yes"
    // reads as 0 and "1d3" as 1000, with d as exponent letter.
    nums2("  12  yes 1d3", n, values, words);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(words, (std::vector<std::string>{"12 ", "yes", "1d3"}));
    EXPECT_EQ(values, (std::array<float, 3>{12, 0, 1000}));
    // An empty string gives n 0 and blank words.
    nums2("", n, values, words);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(words[0], "   ");
    std::array<float, 1> one{};
    // Two words for one slot stop, printing the string and the slot count.
    EXPECT_EQ(testing::expect_stop([&] { nums2("a b", n, one); }),
              " Error in nums2 splitting string starting: \n a b\n into m:           1 items\n");
}

TEST(CheckOptionKeys, RejectsAnUnknownKeyword) {
    testing::scoped_work_dir dir;
    // Keys may carry trailing blanks. Commented lines and a bare OPTION are passed over; the check
    // is case-sensitive, and a trailing comment is not part of the key.
    const std::array<std::string_view, 2> keys{"c_val", "type  "};
    open_parameter_file("OPTION c_val 1\n# OPTION bad\nOPTION type 1\nOPTION\n");
    check_option_keys(keys);
    close_unit(parameter_file_unit);
    open_parameter_file("OPTION c_val 1\nOPTION Type 1 # a comment\n");
    EXPECT_EQ(testing::expect_stop([&] { check_option_keys(keys); }),
              "\n ***** OPTION NOT valid for this program !!!! \n       \"Type\"\n"
              "       Check for typing errors (e.g. upper/lower cases) in the key\n");
    close_unit(parameter_file_unit);
}

TEST(ReadLineNums2, SplitsTheNextLine) {
    testing::scoped_work_dir dir;
    open_parameter_file("  1 2.5 x\n");
    std::int32_t n = 0;
    std::array<float, 3> values{};
    std::vector<std::string> words(3, std::string(2, ' '));
    // Reads and splits the next line; at end of file n is -1 and the words keep their last
    // contents.
    read_line_nums2(parameter_file_unit, values, words, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(values[1], 2.5F);
    read_line_nums2(parameter_file_unit, values, words, n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(words[2], "x ");
    close_unit(parameter_file_unit);
}

}  // namespace
}  // namespace tallix::model
