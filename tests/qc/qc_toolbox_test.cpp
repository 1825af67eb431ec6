/*
 * Tests the qc toolbox helpers: message output to the screen and a log unit, the timer,
 * fixed-width number text, word splitting, the index quicksorts, drawing a random subset, and the
 * error stops. The quicksorts are compared exchange by exchange with a recursive reference written
 * here. With tied keys the order of the companion arrays depends on the exact exchanges, not only
 * on the sorted keys. qc_random_subset is checked against an xorshift128 stream reproduced in the
 * test. Messages and stops are read back from captured stdout and from the log file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/units.h"
#include "qc/qc_toolbox.h"
#include "support/testing.h"

namespace tallix::qc {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::read_text_file;

TEST(QcMessage, NothingWithoutScreenOrLogEvenBlankLines) {
    // With the second argument 0 and log unit -1 nothing is written, not even the 2 blank lines
    // before and 3 after that the last two arguments request.
    EXPECT_EQ(capture_stdout([] { qc_message("* heading", 0, -1, 2, 3); }), "");
}

TEST(QcMessage, BlankLinesGoToLogAndScreenAndTrailingBlanksAreDropped) {
    tallix::testing::scoped_work_dir dir;
    open_spec spec;
    spec.file = "qc.log";
    ASSERT_EQ(open_unit(9, spec), 0);
    // A 128-character buffer holds the text followed by blanks; those trailing blanks must not
    // reach the screen or the log.
    std::string buffer(128, ' ');
    buffer.replace(0, 22, "   number of lines = 7");
    const std::string screen = capture_stdout([&] { qc_message(buffer, 1, 9, 2, 1); });
    close_unit(9);
    // 2 blank lines before the trimmed text and 1 after it, the same on the screen and in the log.
    const std::string expected = "\n\n   number of lines = 7\n\n";
    EXPECT_EQ(screen, expected);
    EXPECT_EQ(read_text_file("qc.log"), expected);
}

TEST(QcMessage, EffectiveLogUnitIsAnOpenUnitOnly) {
    tallix::testing::scoped_work_dir dir;
    // A unit counts only while it is open: nullopt and the not-yet-opened 77 both give -1.
    EXPECT_EQ(effective_log_unit(std::nullopt), -1);
    EXPECT_EQ(effective_log_unit(77), -1);
    open_spec spec;
    spec.file = "open.log";
    ASSERT_EQ(open_unit(77, spec), 0);
    EXPECT_EQ(effective_log_unit(77), 77);
    close_unit(77);
}

TEST(QcTimer, FirstReadingStartsTheWatch) {
    reset_qc_timer();
    double seconds = -1.0;
    // On a freshly reset timer the first reading starts the watch, so the elapsed time is near
    // zero.
    qc_timer("end", &seconds);
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 1.0);
    qc_timer("start", &seconds);
    // A "start" reading restarts the watch and reports 0.
    EXPECT_EQ(seconds, 0.0);
}

struct number_case {
    std::string got;
    std::string expected;
};

TEST(QcNumberText, TenCharactersOrNotAvailable) {
    // "NA" padded to the ten-character field is the answer whenever a value does not fit.
    const std::string na = "NA        ";
    const std::vector<number_case> cases = {
        {qc_int_to_str(42), "42        "},
        {qc_int_to_str(-2147483647 - 1), na},  // 11 characters
        {qc_int_to_str(-999999999), "-999999999"},
        {qc_int_to_str(42, "(I5)"), "   42     "},
        {qc_int_to_str(42, "(I12)"), na},
        {qc_int_to_str(42, "(Q5)"), na},
        {qc_int_to_str8(1234567890), "1234567890"},
        {qc_int_to_str8(12345678901), na},
        // F0.1: one decimal in the least width (no leading zero), a half
        // rounded to even, left-adjusted in ten characters.
        {qc_real_to_str(0.5), ".5        "},
        {qc_real_to_str(0.04), ".0        "},
        {qc_real_to_str(0.25), ".2        "},
        {qc_real_to_str(12345.25), "12345.2   "},
        {qc_real_to_str(2.0, "(F6.3)"), " 2.000    "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(QcNumberText, ArraysJoinAfterOneBlank) {
    const std::vector<std::int32_t> values = {1, 20, 300};
    const std::string joined = qc_int_array_to_str(values);
    ASSERT_EQ(joined.size(), 1000u);
    // Each value is preceded by one blank and the result is padded to 1000 characters; an empty
    // array gives only blanks.
    EXPECT_EQ(joined, " 1 20 300" + std::string(991, ' '));
    EXPECT_EQ(qc_int_array_to_str({}), std::string(1000, ' '));
    const std::vector<std::int64_t> wide = {7, -123456789012};
    // -123456789012 needs 13 characters, so it shows as NA in the joined text.
    EXPECT_EQ(qc_int_array_to_str8(wide).substr(0, 6), " 7 NA ");
    const std::vector<std::int32_t> many(300, 12345);
    // 300 values of " 12345" would need 1800 characters; the result is still cut to 1000.
    EXPECT_EQ(qc_int_array_to_str(many).size(), 1000u);
}

TEST(QcSplit, WordsCutToTheirElementsAndTheRestLeftAlone) {
    std::vector<std::string> words(4, std::string(10, '#'));
    std::int32_t count = 0;
    // The empty field between the two commas is skipped, so "c" lands in words[2] and count is 3.
    qc_split("a,b,,c", count, words, ',');
    EXPECT_EQ(count, 3);
    EXPECT_EQ(words[0], "a         ");
    EXPECT_EQ(words[2], "c         ");
    // Slots past count keep their old contents.
    EXPECT_EQ(words[3], std::string(10, '#'));

    std::vector<std::string> two(2, std::string(10, ' '));
    // count is capped by the two slots, although the text holds three words.
    qc_split("one two three", count, two);
    EXPECT_EQ(count, 2);

    std::vector<std::string> kept(2, std::string(10, 'x'));
    // An all-blank text gives count 0 and leaves every slot as it was.
    qc_split("      ", count, kept);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kept[0], std::string(10, 'x'));

    qc_split("  abcdefghijkl  z", count, two);
    // A 12-letter word is cut to the ten-character slot.
    EXPECT_EQ(two[0], "abcdefghij");
    EXPECT_EQ(two[1], "z         ");
}

TEST(QcSplit, LengthsAreTheWholeWords) {
    std::vector<std::int32_t> lengths(3, 99);
    std::int32_t count = 0;
    qc_split_lengths("  abcdefghijkl z", count, lengths);
    EXPECT_EQ(count, 2);
    // Lengths are those of the whole words, 12 for the long one, and unused slots are set to 0.
    EXPECT_EQ(lengths, (std::vector<std::int32_t>{12, 1, 0}));
}

// The quicksort as the toolbox describes it, recursive on both sides:
// the reference for the exchange order.
void reference_quicksort(std::int32_t lo, std::int32_t hi, std::vector<std::int32_t>& k,
                         std::vector<std::int32_t>& c) {
    // Indices are 1-based, as in the toolbox calls; at(i) reads k[i - 1].
    if (lo >= hi) return;
    const auto at = [&](std::int32_t i) -> std::int32_t& { return k[static_cast<std::size_t>(i - 1)]; };
    const auto swap_at = [&](std::int32_t i, std::int32_t j) {
        std::swap(at(i), at(j));
        std::swap(c[static_cast<std::size_t>(i - 1)], c[static_cast<std::size_t>(j - 1)]);
    };
    // The first key of the range is the pivot; up moves right past keys not above it, and down
    // moves left past keys not below it.
    const std::int32_t pivot = at(lo);
    std::int32_t up = lo + 1, down = hi;
    while (true) {
        while (up <= down && at(up) <= pivot) ++up;
        if (up <= down && at(up) > pivot) {
            while (at(down) >= pivot) {
                --down;
                if (down < up) break;
            }
        }
        // Crossed pointers end the partition; otherwise the two keys on the wrong sides are
        // exchanged, with their companions.
        if (up >= down) break;
        swap_at(up, down);
        ++up;
        --down;
        if (down < up) break;
    }
    // down now holds the last key not above the pivot, so the pivot is swapped into its final
    // place and both sides are sorted recursively.
    swap_at(lo, down);
    reference_quicksort(lo, down - 1, k, c);
    reference_quicksort(down + 1, hi, k, c);
}

TEST(QcQuicksort, SmallCaseCarriesTheCompanion) {
    std::vector<std::int32_t> keys = {3, 1, 2}, companion = {10, 20, 30};
    qc_quicksort_index(1, 3, keys, companion);
    EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3}));
    // {3, 1, 2} with pivot 3: up passes both keys, so 3 is swapped to the end, giving {2, 1, 3}.
    // The pair {2, 1} then swaps to {1, 2}, so the companions go 10, 20, 30 -> 30, 20, 10 -> 20,
    // 30, 10.
    EXPECT_EQ(companion, (std::vector<std::int32_t>{20, 30, 10}));
}

TEST(QcQuicksort, SameExchangesAsTheRecursiveRuleOnTiedKeys) {
    std::mt19937 random(11);
    for (const std::int32_t distinct : {2, 5, 1000}) {
        // Keys drawn from -distinct..distinct; with distinct 2 only five values occur, so ties are
        // very common.
        std::uniform_int_distribution<std::int32_t> draw(-distinct, distinct);
        std::vector<std::int32_t> keys(3000), companion(3000), second(3000);
        for (auto& k : keys) k = draw(random);
        std::iota(companion.begin(), companion.end(), 1);
        std::iota(second.begin(), second.end(), 5001);
        std::vector<std::int32_t> ref_keys = keys, ref_companion = companion;
        reference_quicksort(1, 3000, ref_keys, ref_companion);
        qc_quicksort_index2(1, 3000, keys, companion, second);
        EXPECT_EQ(keys, ref_keys);
        EXPECT_EQ(companion, ref_companion);
        // second starts 5000 above companion, so this holds only if both companions were exchanged
        // together in every step.
        for (std::size_t i = 0; i < second.size(); ++i) EXPECT_EQ(second[i], companion[i] + 5000);
    }
}

// Ordered keys, runs of equal keys and the other orders on which the
// first-pivot partitions split off one key at a time; partial ranges too.
TEST(QcQuicksort, SameExchangesAsTheRecursiveRuleOnOrderedKeys) {
    constexpr std::int32_t n = 4000;
    const std::int32_t low = std::numeric_limits<std::int32_t>::min();
    const std::int32_t high = std::numeric_limits<std::int32_t>::max();
    std::mt19937 random(5);
    const std::vector<std::pair<std::string, std::function<std::int32_t(std::int32_t)>>> patterns = {
        {"ascending", [](std::int32_t i) { return i; }},
        {"descending", [](std::int32_t i) { return n - i; }},
        {"all equal", [](std::int32_t) { return 7; }},
        {"ascending runs", [](std::int32_t i) { return i / 37; }},
        {"ascending, pairs at one key", [](std::int32_t i) { return i / 2 + (i % 200 == 0 ? 1 : 0); }},
        {"ascending, least last", [](std::int32_t i) { return i == n - 1 ? -1 : i; }},
        {"organ pipe", [](std::int32_t i) { return std::min(i, n - i) / 3; }},
        {"sawtooth", [](std::int32_t i) { return i % 50; }},
        {"descending runs", [](std::int32_t i) { return (n - i) / 100; }},
        {"four values", [&](std::int32_t) { return static_cast<std::int32_t>(random() % 4); }},
        {"ordered blocks between random ones",
         [&](std::int32_t i) { return (i / 300) % 2 == 0 ? i / 2 : static_cast<std::int32_t>(random() % 3000); }},
        {"extreme keys", [&](std::int32_t i) { return i % 3 == 0 ? low : (i % 3 == 1 ? high : i / 10); }}};
    for (const auto& [name, key_of] : patterns) {
        std::vector<std::int32_t> keys(n), companion(n), second(n);
        for (std::int32_t i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = key_of(i);
        std::iota(companion.begin(), companion.end(), 1);
        std::iota(second.begin(), second.end(), 1);
        // Both the whole range and a range that starts at 3 and ends 70 short are tested.
        for (const auto& [lo, hi] : std::vector<std::pair<std::int32_t, std::int32_t>>{{1, n}, {3, n - 70}}) {
            std::vector<std::int32_t> k = keys, c = companion, c2 = second, ref_keys = keys, ref_companion = companion;
            reference_quicksort(lo, hi, ref_keys, ref_companion);
            qc_quicksort_index2(lo, hi, k, c, c2);
            EXPECT_EQ(k, ref_keys) << name << " " << lo << ".." << hi;
            EXPECT_EQ(c, ref_companion) << name << " " << lo << ".." << hi;
            // c2 starts equal to the companion, so it must end equal to the reference companion as
            // well.
            EXPECT_EQ(c2, ref_companion) << name << " " << lo << ".." << hi;
            std::vector<std::int32_t> k1 = keys, c1 = companion;
            qc_quicksort_index(lo, hi, k1, c1);
            EXPECT_EQ(c1, ref_companion) << name << " " << lo << ".." << hi;
        }
    }
}

TEST(QcQuicksort, LongSortedAndEqualRunsNeedNoDeepRecursion) {
    std::vector<std::int32_t> keys(100000), companion(100000);
    std::iota(keys.begin(), keys.end(), -50000);
    std::iota(companion.begin(), companion.end(), 1);
    const auto sorted_keys = keys, sorted_companion = companion;
    // The reference is not run on this length: with the first key as pivot, sorted input splits
    // off one element per partition, and the reference recurses once per element.
    qc_quicksort_index(1, 100000, keys, companion);
    EXPECT_EQ(keys, sorted_keys);
    EXPECT_EQ(companion, sorted_companion);

    // Equal keys partition one element at a time; the larger side is left
    // to the loop, the exchanges stay those of the rule.
    std::vector<std::int32_t> equal(3000, 7), order(3000);
    std::iota(order.begin(), order.end(), 1);
    std::vector<std::int32_t> ref_equal = equal, ref_order = order;
    reference_quicksort(1, 3000, ref_equal, ref_order);
    qc_quicksort_index(1, 3000, equal, order);
    EXPECT_EQ(order, ref_order);
}

// Marsaglia's xorshift128 from the toolbox's seed, written out here.
std::vector<std::int32_t> xorshift_keys(std::int32_t n) {
    // The fixed starting state of xorshift128; each step emits w, read as a signed key.
    std::uint32_t x = 123456789, y = 362436069, z = 521288629, w = 88675123;
    std::vector<std::int32_t> keys;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        keys.push_back(static_cast<std::int32_t>(w));
    }
    return keys;
}

// Returns the 1-based positions flagged -1 and expects every other flag to be 0, so the call must
// overwrite every initial 9.
std::vector<std::int32_t> flagged_positions(const std::vector<std::int32_t>& flags) {
    std::vector<std::int32_t> positions;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] == -1) positions.push_back(static_cast<std::int32_t>(i + 1));
        else EXPECT_EQ(flags[i], 0);
    }
    return positions;
}

TEST(QcRandomSubset, ThePositionsOfTheSmallestKeys) {
    const auto keys = xorshift_keys(10);
    EXPECT_EQ(keys[0], -593279510);
    EXPECT_EQ(keys[1], 458299110);
    EXPECT_EQ(keys[2], -1794094678);
    for (const auto& [n, k] : std::vector<std::pair<std::int32_t, std::int32_t>>{{10, 3}, {16, 4}, {5000, 1234}}) {
        const auto drawn = xorshift_keys(n);
        std::vector<std::int32_t> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 1);
        std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return drawn[static_cast<std::size_t>(a - 1)] < drawn[static_cast<std::size_t>(b - 1)];
        });
        // The expected subset is the positions of the k smallest keys among the first n stream
        // values, in ascending order.
        std::vector<std::int32_t> expected(order.begin(), order.begin() + k);
        std::sort(expected.begin(), expected.end());
        std::vector<std::int32_t> flags(static_cast<std::size_t>(n), 9);
        qc_random_subset(flags, k);
        EXPECT_EQ(flagged_positions(flags), expected);
        // A second call flags the same positions, so each call draws the same sequence from the
        // start.
        qc_random_subset(flags, k);
        EXPECT_EQ(flagged_positions(flags), expected);
    }
    std::vector<std::int32_t> flags(10, 9);
    qc_random_subset(flags, 3);
    // For n = 10 and k = 3 the positions are 3, 6 and 7; the third key, -1794094678, is one of the
    // three smallest.
    EXPECT_EQ(flagged_positions(flags), (std::vector<std::int32_t>{3, 6, 7}));
}

TEST(QcRandomSubset, AllOrNone) {
    std::vector<std::int32_t> flags(6, 9);
    qc_random_subset(flags, 6);
    EXPECT_EQ(flags, std::vector<std::int32_t>(6, -1));
    // k = 0 resets every flag to 0, including the -1 flags set by the previous call.
    qc_random_subset(flags, 0);
    EXPECT_EQ(flags, std::vector<std::int32_t>(6, 0));
}

TEST(QcStops, ErrorAndOpenErrorLines) {
    EXPECT_EQ(expect_stop([] { qc_error_stop("bad thing   "); }), "ERROR: bad thing\n");
    // Trailing blanks are trimmed from the file name and the code, and the open error takes two
    // ERROR lines.
    EXPECT_EQ(expect_stop([] { qc_open_error_stop("geno.txt  ", "42  ", 1, -1); }),
              "ERROR: The file \"geno.txt\" can not be opened.\nERROR: Please contact the developer. ERROR CODE = 42\n");
}

}  // namespace
}  // namespace tallix::qc
