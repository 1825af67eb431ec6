// Clearing flagged equations in a block of right-hand sides, and the
// in-place sorts of integer keys with and without companions.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "supernodal/utils/flags_and_sorts.h"

namespace tallix::kivrapak {
namespace {

// Only bit 0 of a flag counts, so the value 2 leaves equation 3 unflagged; with ld 4 the columns
// start at elements 0 and 4, so without transposition equation 2 is elements 1 and 5, and with it
// equation 2 is the column holding elements 4 and 5; m of 0 or -1 clears nothing.
TEST(ZeroFlaggedRows, RowsOrColumnsOfTheFlaggedEquations) {
    // n = 3 equations, m = 2 values each, ld = 4; equation 2 flagged (bit 0 set).
    const std::vector<logical4> flags = {false4, true4, 2};
    // One call: whether X is transposed, the count m passed in, and the 0-based elements expected
    // to be zero afterwards.
    struct row {
        bool trans;
        std::int32_t m;
        std::vector<std::size_t> cleared;  // 0-based stored elements
    };
    for (const row& r : {row{false, 2, {1, 5}}, row{true, 2, {4, 5}}, row{false, 0, {}}, row{true, -1, {}}}) {
        std::vector<double> X(8);
        // Filling X with 1..8 lets every untouched element k be checked against k + 1.
        std::iota(X.begin(), X.end(), 1.0);
        zero_flagged_rows(r.trans, 3, r.m, X, 4, flags);
        for (std::size_t k = 0; k < X.size(); ++k) {
            const bool cleared = std::find(r.cleared.begin(), r.cleared.end(), k) != r.cleared.end();
            EXPECT_EQ(X[k], cleared ? 0.0 : static_cast<double>(k + 1)) << r.trans << " " << r.m << " " << k;
        }
    }
}

// With three keys the companions must end in the same order as their keys.
TEST(KeySorts, CompanionsFollowTheirKeys) {
    std::vector<std::int64_t> keys = {3, 1, 2}, companion = {30, 10, 20};
    sort_i8_with_i8(3, keys, companion);
    EXPECT_EQ(keys, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(companion, (std::vector<std::int64_t>{10, 20, 30}));
}

TEST(KeySorts, AgainstTheStandardSortAroundTheCutOvers) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<std::int32_t> small(-5, 5), wide(-1000000, 1000000);
    // Sizes include the trivial 0, 1 and 2, the 21 to 23 around the cut-overs named in the test,
    // and the larger 100 and 10000.
    for (const std::int32_t n : {0, 1, 2, 21, 22, 23, 100, 10000}) {
        for (const int kind : {0, 1, 2, 3}) {  // random, sorted, reversed, all equal
            std::vector<std::int32_t> a(static_cast<std::size_t>(n));
            // Keys from -5..5 for n up to 100 give many ties; only n = 10000 draws from the wide
            // range.
            for (auto& v : a) v = kind == 3 ? 4 : (n > 100 ? wide(gen) : small(gen));
            if (kind == 1) std::sort(a.begin(), a.end());
            if (kind == 2) std::sort(a.rbegin(), a.rend());
            std::vector<std::int32_t> expected = a;
            std::sort(expected.begin(), expected.end());

            // One element past n stays where it is.
            std::vector<std::int32_t> with_guard = a;
            // The guard -99 is below every key, so any sort that reached index n would pull it
            // forward.
            with_guard.push_back(-99);
            sort_i4(n, with_guard);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), with_guard.begin())) << n << " " << kind;
            EXPECT_EQ(with_guard.back(), -99);

            std::vector<std::int64_t> keys(a.begin(), a.end()), companion(a.size());
            // Each companion packs its key and original index as key * 100000 + index; indices
            // stay below 100000, so the key can be recovered wherever the pair ends up.
            for (std::size_t k = 0; k < a.size(); ++k) companion[k] = keys[k] * 100000 + static_cast<std::int64_t>(k);
            sort_i8_with_i8(n, keys, companion);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), keys.begin())) << n << " " << kind;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                // Subtracting the non-negative remainder recovers the key even for negative keys:
                // key -3 at index 7 packs to -299993, the C++ remainder is -99993, shifted to 7,
                // and (-299993 - 7) / 100000 gives -3.
                const std::int64_t owner = (companion[k] - ((companion[k] % 100000) + 100000) % 100000) / 100000;
                EXPECT_EQ(owner, keys[k]) << n << " " << kind << " " << k;
            }
        }
    }
}

}  // namespace
}  // namespace tallix::kivrapak
