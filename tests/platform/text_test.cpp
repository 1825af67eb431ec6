/*
 * Tests helpers for blank-padded text: comparisons where trailing blanks do not count, fitting to
 * a width, trimming, ASCII case conversion, and short name and number formatting.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

TEST(BlankPaddedText, ComparesIgnoringTrailingBlanksOnly) {
    EXPECT_TRUE(equal_padded("abc", "abc   "));
    // Leading blanks and letter case both count; only trailing blanks are ignored.
    EXPECT_FALSE(equal_padded(" abc", "abc"));
    EXPECT_FALSE(equal_padded("ABC", "abc"));
    EXPECT_TRUE(equal_padded("", "   "));
}

// Text shorter than the prefix is padded with blanks. So "in" matches "in " but not "int", and
// "st" does not match "sta".
TEST(BlankPaddedText, PrefixComparesShortTextAsPadded) {
    struct Case { const char* text; const char* prefix; bool expected; };
    const Case cases[] = {
        {"start", "sta", true}, {"begin", "beg", true}, {"st", "sta", false},
        {"Start", "sta", false}, {"in", "int", false}, {"in", "in ", true}, {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(starts_with_padded(c.text, c.prefix), c.expected) << c.text << "/" << c.prefix;
}

TEST(BlankPaddedText, FitCutsOrPads) {
    EXPECT_EQ(fit("abcdef", 3), "abc");
    EXPECT_EQ(fit("ab", 4), "ab  ");
    EXPECT_EQ(adjustl("  ab "), "ab   ");
    EXPECT_EQ(trim("  ab  "), "ab");
    EXPECT_EQ(trim_left("  ab  "), "ab  ");
    EXPECT_EQ(trim_left("   "), "");
    EXPECT_EQ(len_trim("ab  "), 2u);
}

TEST(BlankPaddedText, CaseConversionTouchesAsciiLettersUpToLastNonBlank) {
    EXPECT_EQ(to_upper("ab1_z  "), "AB1_Z  ");
    // Bytes outside ASCII letters, such as the two-byte É, pass through unchanged.
    EXPECT_EQ(to_lower("AB\xC3\x89x "), "ab\xC3\x89x ");
}

TEST(BlankPaddedText, NamesAndNumbers) {
    EXPECT_EQ(basename("dir/sub/file.txt"), "file.txt");
    EXPECT_EQ(basename("file"), "file");
    EXPECT_EQ(quoted("name  "), "\"name\"");
    EXPECT_EQ(i0(-42), "-42");
    EXPECT_EQ(i0(9000000000LL), "9000000000");
    // sp rounds to single precision and widens back, so 0.8 comes out as the nearest float value.
    EXPECT_DOUBLE_EQ(sp(0.8), 0.800000011920929);
    EXPECT_DOUBLE_EQ(sp(1e-5), 9.999999747378752e-6);
}

}  // namespace
}  // namespace tallix
