/*
 * Tests the integer sorts of sorting.h: whole-array sorts that carry a companion array, sorts of
 * the ja column entries (with their a values) within rows bounded by ia, and range sorts given
 * 1-based first and last positions. Runs of equal keys show which entries a partition exchanges.
 * Random keys show that each companion stays with its key, and organ-pipe inputs probe the pivot
 * choices.
 */
#include "utilities/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace tallix::utilities {
namespace {

std::vector<std::int32_t> iota_from(std::int32_t first, std::size_t n) {
    std::vector<std::int32_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<std::int32_t> reversed(std::vector<std::int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

TEST(WholeArraySort, SmallCasesAndTies) {
    struct tie_case {
        std::vector<std::int32_t> keys, companion, sorted_keys, sorted_companion;
    };
    // 21 equal keys keep their companion order, so they are never exchanged. At 22 a partition
    // runs and reverses them.
    const std::vector<tie_case> cases = {
        {{}, {}, {}, {}},
        {{5}, {1}, {5}, {1}},
        {{3, 1, 2}, {30, 10, 20}, {1, 2, 3}, {10, 20, 30}},
        {std::vector<std::int32_t>(21, 4), iota_from(1, 21), std::vector<std::int32_t>(21, 4), iota_from(1, 21)},
        // 22 equal keys: the partition exchanges 1 and 22 ... 11 and 12.
        {std::vector<std::int32_t>(22, 4), iota_from(1, 22), std::vector<std::int32_t>(22, 4), reversed(iota_from(1, 22))},
    };
    // Each case is copied so it can be sorted in place.
    for (auto c : cases) {
        sort_i4_with_i4(static_cast<std::int32_t>(c.keys.size()), c.keys, c.companion);
        EXPECT_EQ(c.keys, c.sorted_keys);
        EXPECT_EQ(c.companion, c.sorted_companion);
    }
}

// Sorts random keys with their original positions as companion and checks
// the order and that every companion still sits with its key.
template <class K, class C, class Sort>
void check_random_sort(std::size_t n, std::int64_t spread, Sort sort) {
    // Seeding with n makes each size's keys repeatable. Keys lie in [-spread, spread], so a spread
    // of 3 or 7 forces many ties, and 2^45 needs 64-bit keys.
    std::mt19937_64 rng(n);
    std::vector<K> keys(n);
    for (auto& k : keys) k = static_cast<K>(static_cast<std::int64_t>(rng() % (2 * spread + 1)) - spread);
    std::vector<C> companion(n);
    // Companions are the original positions, even as float or double, which hold these integers
    // exactly.
    std::iota(companion.begin(), companion.end(), C{0});
    const std::vector<K> original = keys;
    sort(static_cast<std::int32_t>(n), std::span<K>(keys), std::span<C>(companion));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << n;
    // Sortedness alone would pass if companions stayed put; looking each key up through its
    // companion proves the pairs moved together.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(original[static_cast<std::size_t>(companion[i])], keys[i]);
}

TEST(WholeArraySort, RandomKeysOfEveryWidth) {
    for (std::size_t n : {2u, 21u, 22u, 23u, 100u, 5000u}) {
        check_random_sort<std::int32_t, std::int32_t>(n, 50, [](auto... a) { sort_i4_with_i4(a...); });
        check_random_sort<std::int32_t, float>(n, 1000000, [](auto... a) { sort_i4_with_i4(a...); });
        check_random_sort<std::int32_t, double>(n, 7, [](auto... a) { sort_i4_with_r8(a...); });
        check_random_sort<std::int64_t, std::int32_t>(n, std::int64_t{1} << 45, [](auto... a) { sort_i8_with_i4(a...); });
        check_random_sort<std::int64_t, double>(n, 3, [](auto... a) { sort_i8_with_r8(a...); });
    }
    // 2^40 and 2^31 do not fit in 32 signed bits, and only a full 64-bit comparison orders them
    // -1, 2^31, 2^40, which shows in the values -1, 31, 40.
    std::vector<std::int64_t> wide = {std::int64_t{1} << 40, std::int64_t{1} << 31, -1};
    std::vector<double> values = {40, 31, -1};
    sort_i8_with_r8(3, wide, values);
    EXPECT_EQ(values, (std::vector<double>{-1, 31, 40}));
}

TEST(RowSorts, ColumnsInOrderWithTheirValues) {
    // Rows: (7, 2, 5), (3), (), (9, 1).
    const std::vector<std::int32_t> ia = {1, 4, 5, 5, 7};
    // ia holds 1-based starts: row r runs from position ia[r] to ia[r+1] - 1, so the equal starts
    // 5, 5 make row 3 empty.
    std::vector<std::int32_t> ja = {7, 2, 5, 3, 9, 1};
    std::vector<double> a = {0.7, 0.2, 0.5, 0.3, 0.9, 0.1};
    // Columns are sorted ascending within each row, and each value follows its column; for
    // example, row 4 (9, 1) becomes (1, 9) with (0.1, 0.9).
    sort_ija_rows(4, ia, ja, a);
    EXPECT_EQ(ja, (std::vector<std::int32_t>{2, 5, 7, 3, 1, 9}));
    EXPECT_EQ(a, (std::vector<double>{0.2, 0.5, 0.7, 0.3, 0.1, 0.9}));

    const std::vector<std::int64_t> ia8 = {1, 4, 5, 5, 7};
    std::vector<std::int32_t> ja8 = {7, 2, 5, 3, 9, 1};
    std::vector<float> a4 = {0.7f, 0.2f, 0.5f, 0.3f, 0.9f, 0.1f};
    // Same layout, with 64-bit row starts and float values.
    sort_ija8_rows_i4(4, ia8, ja8, a4);
    EXPECT_EQ(ja8, (std::vector<std::int32_t>{2, 5, 7, 3, 1, 9}));
    EXPECT_EQ(a4, (std::vector<float>{0.2f, 0.5f, 0.7f, 0.3f, 0.1f, 0.9f}));
}

TEST(RowSorts, RenumberThenSort) {
    const std::vector<std::int32_t> ia = {1, 4, 5};
    std::vector<std::int32_t> ja = {7, 2, 5, 2};
    std::vector<double> a = {0.7, 0.2, 0.5, 0.2};
    // map is indexed by old column minus 1: 7 → 4, 2 → 9, 5 → 1. Row 1 (7, 2, 5) thus becomes (4,
    // 9, 1), which sorts to (1, 4, 9) with values (0.5, 0.7, 0.2).
    std::vector<std::int32_t> map(9, 0);
    map[2 - 1] = 9;
    map[5 - 1] = 1;
    map[7 - 1] = 4;
    renumber_sort_ija_rows(2, ia, ja, a, map);
    EXPECT_EQ(ja, (std::vector<std::int32_t>{1, 4, 9, 9}));  // the single entry is renumbered too
    EXPECT_EQ(a, (std::vector<double>{0.5, 0.7, 0.2, 0.2}));
}

TEST(RangeSorts, TiesAtTheCutOver) {
    struct tie_case {
        std::size_t entries;
        bool companion_reversed;
    };
    // 33 equal entries go to the insertion pass alone; 34 are partitioned once.
    for (const tie_case c : {tie_case{33, false}, tie_case{34, true}}) {
        // Two slots more than the entries, with the range running from 2 to entries + 1, so the
        // first and last slots lie outside it; the companions inside are 2 to entries + 1.
        std::vector<std::int32_t> a(c.entries + 2, 5), companion = iota_from(1, c.entries + 2);
        a.front() = 99;
        a.back() = -99;  // outside the range: never touched
        quicksort_i4_range_with_i4(2, static_cast<std::int32_t>(c.entries + 1), a, companion);
        std::vector<std::int32_t> inner(companion.begin() + 1, companion.end() - 1);
        EXPECT_EQ(inner, c.companion_reversed ? reversed(iota_from(2, c.entries)) : iota_from(2, c.entries));
        EXPECT_EQ(a.front(), 99);
        EXPECT_EQ(a.back(), -99);
        EXPECT_EQ(companion.front(), 1);
    }
}

TEST(RangeSorts, RandomRangesAndEmptyOnes) {
    std::mt19937 rng(11);
    // Sizes on both sides of 33/34 test the switch from the insertion pass to partitioning.
    for (std::size_t n : {1u, 2u, 33u, 34u, 35u, 1000u, 100000u}) {
        std::vector<std::int32_t> a(n + 2), companion(n + 2);
        for (auto& v : a) v = static_cast<std::int32_t>(rng() % 200) - 100;
        std::iota(companion.begin(), companion.end(), 0);
        const std::vector<std::int32_t> original = a;
        const auto last = static_cast<std::int32_t>(n + 1);
        // The insertion sort is run only up to 1000 entries, since its cost grows with the square
        // of the count.
        if (n <= 1000) {
            std::vector<std::int32_t> b = a;
            insertion_sort_i4_range(2, last, b);
            EXPECT_TRUE(std::is_sorted(b.begin() + 1, b.end() - 1));
        }
        std::vector<std::int32_t> c = a;
        quicksort_i4_range(2, last, c);
        EXPECT_TRUE(std::is_sorted(c.begin() + 1, c.end() - 1)) << n;
        quicksort_i4_range_with_i4(2, last, a, companion);
        // The sorts with and without a companion must leave the same keys, and the lookup through
        // companions covers the untouched end slots too.
        EXPECT_EQ(a, c);
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(original[static_cast<std::size_t>(companion[i])], a[i]);
        EXPECT_EQ(a.front(), original.front());
        EXPECT_EQ(a.back(), original.back());
    }
    std::vector<std::int32_t> small = {3, 2, 1};
    // A one-entry range, and ranges whose first position exceeds the last, leave the array as it
    // was.
    quicksort_i4_range(2, 2, small);
    quicksort_i4_range(3, 1, small);
    insertion_sort_i4_range(3, 2, small);
    EXPECT_EQ(small, (std::vector<std::int32_t>{3, 2, 1}));
}

// Organ pipes (keys rising, then falling) are a hard input for quicksorts.
// The whole-array sort's median of three takes a long one in its stride;
// the range quicksort keeps its middle-entry pivot, on which such keys cost
// time quadratic in their number, so it gets a shorter one.
TEST(InPlaceSorts, OrganPipesSortWithoutRecursion) {
    const auto organ_pipe = [](std::int32_t half) {
        std::vector<std::int32_t> pipe = iota_from(0, static_cast<std::size_t>(half));
        const std::vector<std::int32_t> down = reversed(pipe);
        pipe.insert(pipe.end(), down.begin(), down.end());
        return pipe;
    };
    const auto sorted = [](std::vector<std::int32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // The whole-array sort gets 200000 entries and the range quicksort 8000.
    std::vector<std::int32_t> whole = organ_pipe(100000), companion(whole.size());
    const std::vector<std::int32_t> whole_sorted = sorted(whole);
    sort_i4_with_i4(static_cast<std::int32_t>(whole.size()), whole, companion);
    EXPECT_EQ(whole, whole_sorted);
    std::vector<std::int32_t> range = organ_pipe(4000);
    const std::vector<std::int32_t> range_sorted = sorted(range);
    quicksort_i4_range(1, static_cast<std::int32_t>(range.size()), range);
    EXPECT_EQ(range, range_sorted);
}

}  // namespace
}  // namespace tallix::utilities
