/*
 * Tests sortmat, which reorders the columns of a column-major table of 32-bit words by the rows
 * listed as keys. A key is compared as a signed integer ('i'), as four characters ('a') or as a
 * float ('r'). Each table carries a label row, and the final column order is read from it.
 * split_words and cpu_seconds are covered at the end.
 */
#include "utilities/sortmat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "support/testing.h"

namespace tallix::utilities {
namespace {

using testing::expect_stop;

// Columns of two rows: a key word and a label that travels with it.
std::vector<std::int32_t> labels_of(const std::vector<std::int32_t>& table, std::int32_t rows, std::int32_t label_row) {
    std::vector<std::int32_t> labels;
    // Column c occupies table[c * rows] onward for rows words; label_row is 1-based.
    for (std::size_t c = 0; c * rows < table.size(); ++c) labels.push_back(table[c * rows + label_row - 1]);
    return labels;
}

// The float's bit pattern as a word, so float keys can sit in an integer table.
std::int32_t word_of(float x) { return std::bit_cast<std::int32_t>(x); }
std::int32_t word_of(const char (&s)[5]) {
    // Packs the four characters with the first in the lowest byte, the order they lie in memory on
    // a little-endian machine; each byte is taken unsigned, so 0xE9 is not sign-extended.
    return static_cast<std::int32_t>(static_cast<std::uint8_t>(s[0]) | static_cast<std::uint8_t>(s[1]) << 8 |
                                     static_cast<std::uint8_t>(s[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24);
}

TEST(Sortmat, EqualKeysExchangeAsThePartitionDoes) {
    struct tie_case {
        std::int32_t columns;
        std::vector<std::int32_t> keys;
        std::vector<std::int32_t> labels;
    };
    // All keys are equal here, so the labels show exactly the exchanges the partition makes, not a
    // stable order.
    const std::vector<tie_case> cases = {
        {1, {1}, {1}},
        {2, {1}, {2, 1}},        // the scans stop at both columns and swap them
        {3, {1}, {3, 2, 1}},     // 1 and 3 exchanged, 2 with itself
        {3, {}, {3, 2, 1}},      // no key decides anything
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> table;
        // Every column is (7, k): row 1 a constant key, row 2 the label k.
        for (std::int32_t k = 1; k <= c.columns; ++k) table.insert(table.end(), {7, k});
        sortmat(table, 2, c.keys);
        EXPECT_EQ(labels_of(table, 2, 2), c.labels) << c.columns;
    }
}

TEST(Sortmat, KeyLettersCompareTheirWords) {
    const float nan = std::nanf("");
    struct letter_case {
        std::string types;
        std::int32_t first, second;  // key words of columns 1 and 2; row 2 breaks ties ascending by label 2, 1
        std::vector<std::int32_t> labels;
    };
    // "ab" packs to 0x6261 and "ba" to 0x6162, so comparing word values would put "ba" first, yet
    // "ab" comes first. Under 'i', -1 precedes 0. Under 'r', 0.0 and -0.0 tie, as NaN does with
    // anything, and row 2's 8 < 9 then puts label 2 first.
    const std::vector<letter_case> cases = {
        {"ii", 0, -1, {2, 1}},
        {"ai", word_of("zzzz"), word_of("\xe9zzz"), {1, 2}},  // byte 233 after 'z'
        {"ai", word_of("aaaa"), word_of("Baaa"), {2, 1}},     // 'B' before 'a'
        {"ai", word_of("ab\0\0"), word_of("ba\0\0"), {1, 2}}, // the first character decides, not the word value
        {"ri", word_of(1.0f), word_of(-2.5f), {2, 1}},
        {"ri", word_of(0.0f), word_of(-0.0f), {2, 1}},        // a tie: the next key decides
        {"ri", word_of(nan), word_of(-5.0f), {2, 1}},         // NaN ties with everything
    };
    for (const auto& c : cases) {
        // Row 1 is the key of the letter, row 2 the tie-break (label 1 > label 2 by value 9 > 8).
        std::vector<std::int32_t> table = {c.first, 9, 1, c.second, 8, 2};
        const std::vector<std::int32_t> keys = {1, 2};
        // Keys 1 and 2 take the first and second type letters in that order.
        sortmat(table, 3, keys, std::nullopt, std::nullopt, c.types);
        EXPECT_EQ(labels_of(table, 3, 3), c.labels) << c.types << " " << c.first << " " << c.second;
    }
}

TEST(Sortmat, TextKeysOrderLikeTheirTexts) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(32, 255);
    std::vector<std::string> texts(300);
    for (auto& t : texts) {
        t.resize(12);
        // About a third of the characters are 'a', so many texts share prefixes and later words
        // must decide; the other bytes run from 32 to 255, so bytes above 127 appear.
        for (char& ch : t) ch = static_cast<char>(byte(rng) % 3 == 0 ? 'a' : byte(rng));
    }
    std::vector<std::int32_t> table(texts.size() * 3);
    for (std::size_t c = 0; c < texts.size(); ++c) std::memcpy(&table[c * 3], texts[c].data(), 12);
    const std::vector<std::int32_t> keys = {1, 2, 3};
    // Three 'a' keys cover all 12 characters; the result must match unsigned bytewise
    // lexicographic order.
    sortmat(table, 3, keys, std::nullopt, std::nullopt, "aaa");
    std::vector<std::string> sorted_texts(texts.size());
    for (std::size_t c = 0; c < texts.size(); ++c) sorted_texts[c].assign(reinterpret_cast<const char*>(&table[c * 3]), 12);
    auto by_unsigned_bytes = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    };
    std::sort(texts.begin(), texts.end(), by_unsigned_bytes);
    EXPECT_EQ(sorted_texts, texts);
}

TEST(Sortmat, OrderBelongsToTheCall) {
    std::vector<std::int32_t> table = {3, 1, 4, 1, 5, 9, 2, 6};
    const std::vector<std::int32_t> keys = {1};
    // "descending" sorts descending like "d". The order does not carry over to later calls, as the
    // next call, given none, sorts ascending.
    sortmat(table, 1, keys, std::nullopt, "descending");
    EXPECT_EQ(table, (std::vector<std::int32_t>{9, 6, 5, 4, 3, 2, 1, 1}));
    sortmat(table, 1, keys);
    EXPECT_EQ(table, (std::vector<std::int32_t>{1, 1, 2, 3, 4, 5, 6, 9}));
    sortmat(table, 1, keys, std::nullopt, "d");
    sortmat(table, 1, keys, std::nullopt, "a");
    EXPECT_EQ(table, (std::vector<std::int32_t>{1, 1, 2, 3, 4, 5, 6, 9}));
}

TEST(Sortmat, ColumnsPastNcolsAreNotTouched) {
    std::vector<std::int32_t> table = {8, 7, 6, 5, 4, 3, 2, 1};
    const std::vector<std::int32_t> keys = {1};
    // ncols 5 sorts only the first 5 columns; ncols 0 and an empty table change nothing.
    sortmat(table, 1, keys, 5);
    EXPECT_EQ(table, (std::vector<std::int32_t>{4, 5, 6, 7, 8, 3, 2, 1}));
    sortmat(table, 1, keys, 0);
    std::vector<std::int32_t> none;
    sortmat(none, 1, keys);
    EXPECT_EQ(table, (std::vector<std::int32_t>{4, 5, 6, 7, 8, 3, 2, 1}));
}

TEST(Sortmat, ArgumentMessages) {
    std::vector<std::int32_t> table = {2, 1};
    // Three keys, all on row 1, so a types string needs at least 3 letters.
    const std::vector<std::int32_t> keys = {1, 1, 1};
    const std::string order_message =
        " sortmat: sort order is either 'a' for ascending or 'd' for descending\n";
    // The order must begin with a lowercase 'a' or 'd'; "A", other letters, a blank and the empty
    // string all stop.
    for (std::string_view order : {"A", "x", " ", ""})
        EXPECT_EQ(expect_stop([&] { sortmat(table, 1, keys, std::nullopt, order); }), order_message) << order;
    const std::string types_message = " sortmat: types should contain only characters 'iar'\n";
    for (std::string_view types : {"iax", "i a"})
        EXPECT_EQ(expect_stop([&] { sortmat(table, 1, keys, std::nullopt, std::nullopt, types); }), types_message);
    // A types string shorter than the key count stops, and the message carries both counts.
    EXPECT_EQ(expect_stop([&] { sortmat(table, 1, keys, std::nullopt, std::nullopt, "i"); }),
              " sortmat: ordering types of wrong length:'\\           1 <           3\n");
    sortmat(table, 1, keys, std::nullopt, std::nullopt, "iiiXYZ");  // letters after the third are not read
    EXPECT_EQ(table, (std::vector<std::int32_t>{1, 2}));
}

TEST(Sortmat, DeepInputsStayWithinTheStack) {
    // An organ pipe 0, 1, ..., 56, 57, 56, ..., 1 drives the left-first
    // order past 50 pending ranges; the smaller-first order stays shallow.
    std::vector<std::int32_t> pipe;
    for (std::int32_t v = 0; v <= 57; ++v) pipe.push_back(v);
    for (std::int32_t v = 56; v >= 1; --v) pipe.push_back(v);
    std::vector<std::int32_t> expected = pipe;
    std::sort(expected.begin(), expected.end());
    const std::vector<std::int32_t> keys = {1};
    sortmat(pipe, 1, keys);
    EXPECT_EQ(pipe, expected);

    std::mt19937 rng(3);
    // Values below 1000 give many ties, and the first 50000 words are set to 0..49999, a sorted
    // run ahead of random data.
    std::vector<std::int32_t> big(200000);
    for (auto& v : big) v = static_cast<std::int32_t>(rng() % 1000);
    for (std::size_t i = 0; i < 50000; ++i) big[i] = static_cast<std::int32_t>(i);
    expected = big;
    std::sort(expected.begin(), expected.end());
    sortmat(big, 1, keys);
    EXPECT_EQ(big, expected);
}

TEST(SplitWords, BlanksSeparateWords) {
    struct split_case {
        std::string text;
        std::vector<std::string> words;
    };
    // Only blanks separate words, so a tab stays inside one. Words are cut to 8 characters and
    // padded with blanks to 8, and a fifth word has no slot, leaving the count at 4.
    const std::vector<split_case> cases = {
        {"  id  sire dam ", {"id", "sire", "dam"}},
        {"a b c", {"a", "b", "c"}},
        {"", {}},
        {"   ", {}},
        {"tab\twords longword", {"tab\tword", "longword"}},  // cut to 8
        {"1 2 3 4 5", {"1", "2", "3", "4"}},              // no room for the fifth
    };
    for (const auto& c : cases) {
        std::vector<std::string> words(4, std::string(8, '#'));
        std::int32_t count = -1;
        split_words(c.text, words, count);
        ASSERT_EQ(count, static_cast<std::int32_t>(c.words.size())) << c.text;
        for (std::size_t k = 0; k < 4; ++k) {
            // Slots with no word keep their '#' filling.
            std::string expected = k < c.words.size() ? c.words[k] : std::string(8, '#');
            expected.resize(8, ' ');
            EXPECT_EQ(words[k], expected) << c.text;
        }
    }
}

TEST(CpuSeconds, CountsProcessorTimeNotPauses) {
    // Busy until the C library's processor clock has advanced 0.2 s, however
    // long that takes on a machine whose cores are shared.
    const float start = cpu_seconds();
    // std::clock times the busy loop, separately from cpu_seconds.
    const std::clock_t reference = std::clock();
    // volatile keeps the loop from being removed.
    volatile double sink = 0;
    while (std::clock() - reference < CLOCKS_PER_SEC / 5) sink = sink + 1.0;
    const float busy = cpu_seconds() - start;
    // The loop uses at least 0.2 s of processor time, so cpu_seconds must show more than 0.1 s.
    EXPECT_GT(busy, 0.1f);
    const float before_pause = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A 200 ms sleep uses almost no processor time, so less than 0.05 s may show.
    EXPECT_LT(cpu_seconds() - before_pause, 0.05f);
}

}  // namespace
}  // namespace tallix::utilities
