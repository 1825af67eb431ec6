#include "platform/quicksort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace tallix {
namespace {

constexpr quicksort_rule middle10_base1{quicksort_pivot::middle_entry, 10, 1};
constexpr quicksort_rule middle10_base0{quicksort_pivot::middle_entry, 10, 0};
constexpr quicksort_rule median20_base1{quicksort_pivot::median_of_three, 20, 1};

// 1, 2, ..., n: the companion of equal keys shows where each entry went.
std::vector<std::int32_t> labels(std::int32_t n) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    return v;
}

std::vector<std::int32_t> reversed(std::vector<std::int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

// Equal keys, worked by hand through the partitions: the order they end in
// is each rule's own.
TEST(Quicksort, EqualKeysEndInTheRulesOrder) {
    struct tie_case {
        const char* name;
        std::int32_t n;
        bool median;
        std::vector<std::int32_t> companion;
    };
    // 23 keys, middle entry: the first split leaves 1..11 (23..13), 12 in
    // place and 13..23 (11..1). The right part waits (11 entries, more than
    // 10) and is partitioned when popped; the left, as large, is the current
    // part and goes to the insertion pass.
    std::vector<std::int32_t> waited = reversed(labels(23));
    std::reverse(waited.begin() + 12, waited.end());
    const std::vector<tie_case> cases{
        {"middle entry, 11 keys: insertion alone", 11, false, labels(11)},
        {"middle entry, 12 keys: one exchange pass", 12, false, reversed(labels(12))},
        {"middle entry, 13 keys: the meeting entry stays", 13, false, reversed(labels(13))},
        {"middle entry, 23 keys: a waiting part of 11 is partitioned", 23, false, waited},
        {"median of three, 21 keys: insertion alone", 21, true, labels(21)},
        {"median of three, 22 keys: split after 11", 22, true, reversed(labels(22))},
    };
    for (const tie_case& c : cases) {
        std::vector<std::int32_t> key(static_cast<std::size_t>(c.n), 7);
        std::vector<std::int32_t> companion = labels(c.n);
        if (c.median)
            quicksort_range<median20_base1>(1, c.n, key.data(), companion.data());
        else
            quicksort_range<middle10_base1>(1, c.n, key.data(), companion.data());
        EXPECT_EQ(companion, c.companion) << c.name;
    }
}

// Random keys with many ties: ascending keys, every (key, companion) pair
// kept, and the entries outside first..last untouched, for both rules and
// both index bases (base 0 sorts the same positions one entry earlier).
TEST(Quicksort, SortsTheRangeAndCarriesTheCompanion) {
    std::mt19937 random(20240611);
    for (const std::int32_t n : {0, 1, 2, 12, 33, 200, 5000}) {
        for (const std::int32_t distinct : {3, 1000000}) {
            std::vector<std::int64_t> key(static_cast<std::size_t>(n) + 4);
            for (std::int64_t& k : key) k = static_cast<std::int64_t>(random() % distinct) - distinct / 2;
            std::vector<double> carry(key.size());
            for (std::size_t i = 0; i < key.size(); ++i) carry[i] = static_cast<double>(key[i]) * 1000.0 + i;
            // Positions 2..n+1 in base 1 are elements 1..n; in base 0, 1..n.
            std::vector<std::pair<std::int64_t, double>> expected;
            for (std::int32_t i = 1; i <= n; ++i) expected.emplace_back(key[i], carry[i]);
            std::sort(expected.begin(), expected.end());
            for (const int variant : {0, 1, 2}) {
                std::vector<std::int64_t> k = key;
                std::vector<double> c = carry;
                if (variant == 0) quicksort_range<middle10_base1>(2, n + 1, k.data(), c.data());
                if (variant == 1) quicksort_range<middle10_base0>(1, n, k.data(), c.data());
                if (variant == 2) quicksort_range<median20_base1>(2, n + 1, k.data(), c.data());
                std::vector<std::pair<std::int64_t, double>> got;
                for (std::int32_t i = 1; i <= n; ++i) got.emplace_back(k[i], c[i]);
                EXPECT_TRUE(std::is_sorted(k.begin() + 1, k.begin() + 1 + n)) << n << " " << variant;
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, expected) << n << " " << variant;
                EXPECT_EQ(k[0], key[0]);
                for (std::size_t i = static_cast<std::size_t>(n) + 1; i < key.size(); ++i) EXPECT_EQ(k[i], key[i]);
            }
        }
    }
}

TEST(Quicksort, InsertionSortIsStable) {
    std::vector<std::int32_t> key{5, 3, 5, 1, 3};
    std::vector<std::int32_t> companion{1, 2, 3, 4, 5};
    insertion_sort_range<0>(0, 4, key.data(), companion.data());
    EXPECT_EQ(key, (std::vector<std::int32_t>{1, 3, 3, 5, 5}));
    EXPECT_EQ(companion, (std::vector<std::int32_t>{4, 2, 5, 1, 3}));
    insertion_sort_range<1>(3, 2, key.data());  // last < first: nothing
    EXPECT_EQ(key, (std::vector<std::int32_t>{1, 3, 3, 5, 5}));
}

}  // namespace
}  // namespace tallix
