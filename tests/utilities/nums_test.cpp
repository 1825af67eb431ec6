/*
 * Tests nums, which splits a line at blanks into fixed-width words and reads an integer from each,
 * along with string_to_int and ints_to_string. Outputs start filled with '#' or untouched, so the
 * tests can tell what nums writes, what it clears and what it leaves alone.
 */
#include "utilities/nums.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text.h"
#include "support/testing.h"

namespace tallix::utilities {
namespace {

// Sentinel for integer slots that nums must not write.
constexpr std::int32_t untouched = -99;

struct split_case {
    std::string line;
    std::size_t width;
    std::vector<std::string> words;    // trimmed
    std::vector<std::int32_t> ivals;   // untouched where a word is longer than 10 characters
};

TEST(Nums, SplitsWordsAndReadsIntegers) {
    // 9999999999 - 2 * 4294967296 = 1410065407, so an over-long value wraps modulo 2^32, while an
    // 11-character word gets no value at all. Only a leading '-' is taken as a sign: '+' and '--'
    // give 0. Digits stop at the first other character ('7-' gives 7, '12ab' gives 12), and a tab
    // does not separate words.
    const std::vector<split_case> cases = {
        {"", 8, {}, {}},
        {"        ", 8, {}, {}},
        {"  10   -3  abc ", 8, {"10", "-3", "abc"}, {10, -3, 0}},
        {"9999999999 12345678901", 20, {"9999999999", "12345678901"}, {1410065407, untouched}},
        {"+7 7- --7 - 12ab x1", 8, {"+7", "7-", "--7", "-", "12ab", "x1"}, {0, 7, 0, 0, 12, 0}},
        {"a\tb x", 8, {"a\tb", "x"}, {0, 0}},
        {"123456 7", 3, {"123", "7"}, {123, 7}},  // cut to the width; read from the stored characters
        {"last", 8, {"last"}, {0}},                // a word reaching the end of the text counts
    };
    for (const auto& c : cases) {
        // There are eight slots but m = 7, so slot 8 shows nothing past m is written. Slots past
        // the count are expected to equal fit of an empty word, while their integers stay
        // untouched.
        std::vector<std::string> words(8, std::string(c.width, '#'));
        std::vector<std::int32_t> ivals(8, untouched);
        std::int32_t n = -1;
        nums(c.line, ivals, words, 7, n);
        ASSERT_EQ(n, static_cast<std::int32_t>(c.words.size())) << c.line;
        for (std::size_t k = 0; k < 7; ++k) {
            const std::string expected = k < c.words.size() ? c.words[k] : "";
            EXPECT_EQ(words[k], fit(expected, c.width)) << c.line << " word " << k + 1;
            EXPECT_EQ(ivals[k], k < c.ivals.size() ? c.ivals[k] : untouched) << c.line << " word " << k + 1;
        }
        EXPECT_EQ(words[7], std::string(c.width, '#'));  // past m: not touched
    }
}

// More words than m stops, with a message quoting the line's first 80 characters. A blank line
// passes even with m = 0, giving n = 0.
TEST(Nums, MoreWordsThanAcceptedStops) {
    std::vector<std::string> words(2, std::string(4, ' '));
    std::vector<std::int32_t> ivals(2);
    std::int32_t n = 0;
    const std::string line = "a b c" + std::string(100, ' ');
    EXPECT_EQ(testing::expect_stop([&] { nums(line, ivals, words, 2, n); }),
              " Error in nums splitting string starting: " + line.substr(0, 80) + "into m:           2 items\n");
    EXPECT_EQ(testing::expect_stop([&] { nums("word ", ivals, words, 0, n); }),
              " Error in nums splitting string starting: word into m:           0 items\n");
    nums("    ", ivals, words, 0, n);
    EXPECT_EQ(n, 0);
}

// Reading stops after length characters or at the first non-digit, so a leading blank gives 0.
// INT32_MIN is read whole.
TEST(StringToInt, ReadsAtMostLengthCharacters) {
    EXPECT_EQ(string_to_int("123", 0), 0);
    EXPECT_EQ(string_to_int("-5", 1), 0);
    EXPECT_EQ(string_to_int("-5", 2), -5);
    EXPECT_EQ(string_to_int("1234", 2), 12);
    EXPECT_EQ(string_to_int("12", 10), 12);
    EXPECT_EQ(string_to_int("-2147483648", 11), INT32_MIN);
    EXPECT_EQ(string_to_int(" 5", 2), 0);
}

TEST(IntsToString, WritesBlankSeparatedNumbers) {
    std::string text(20, '*');
    std::int32_t nchar = -1;
    const std::vector<std::int32_t> values = {12, -3, 0, INT32_MIN};
    // "12 -3 0" takes 7 characters, and nchar is 7; the characters after them keep their '*'. A
    // count of 0 writes nothing and sets nchar to 0.
    ints_to_string(text, nchar, values, 3);
    EXPECT_EQ(nchar, 7);
    EXPECT_EQ(text, "12 -3 0*************");
    ints_to_string(text, nchar, values, 0);
    EXPECT_EQ(nchar, 0);
    EXPECT_EQ(text, "12 -3 0*************");

    std::string small(6, '*');
    ints_to_string(small, nchar, values, 4);  // "12 -3 0 -2147483648" cut to the field
    EXPECT_EQ(small, "12 -3 ");
    // nchar reports the 6 characters that fit, not the 19 of the full text.
    EXPECT_EQ(nchar, 6);
}

}  // namespace
}  // namespace tallix::utilities
