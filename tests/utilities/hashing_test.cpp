/*
 * Checks the hashing primitives and slot searches against fixed values: lookup3 rotation, mixing
 * and word hashes, and the 32-bit Murmur3 word hash. The open-addressing searches place keys in
 * column-major tables of ints or doubles, where slot s starts at word (s - 1) * rows. Each search
 * takes a mode (locate, find or insert), a table view, a slot count and a filled counter that only
 * a new insert raises. Probe orders are pinned by occupying each returned slot and searching
 * again, and each give-up path is checked for its stop or message.
 */
#include "utilities/hashing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/stop.h"
#include "support/testing.h"

namespace tallix::utilities {
namespace {

TEST(Lookup3, RotationsAndMix8MatchReferenceValues) {
    EXPECT_EQ(lookup3_rot(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(lookup3_rot(0x12345678u, 32), 0x12345678u);
    // In 32 bits the high bit wraps round: 0x80000001 rotated by 4 gives 0x18.
    EXPECT_EQ(lookup3_rot(0x80000001u, 4), 0x18u);
    // The 64-bit rotation moves the high bit to bit 35 instead, giving 0x8_0000_0018.
    EXPECT_EQ(lookup3_rot8(0x80000001u, 4), 0x800000018u);

    std::uint64_t a = 0x1122334455667788u, b = 0x3, c = 0x12345678u;
    // All three words are updated in place.
    lookup3_mix8(a, b, c);
    EXPECT_EQ(a, 0xCCB68B210C5B70C4u);
    EXPECT_EQ(b, 0xDA0585ACDC30114Au);
    EXPECT_EQ(c, 0x6638F323824085BFu);
}

TEST(Lookup3, HashwordReferenceValues) {
    const std::vector<std::int32_t> one = {1};
    EXPECT_EQ(lookup3_hashword(1, one, 0), 0x3954154D);
    const std::int64_t first = lookup3_hashword2(1, one, 1);
    EXPECT_EQ(first, 0x125D26CE6708E8D1);
    // The first 64-bit hash is fed back as the next start value, so chained hashing is pinned too.
    EXPECT_EQ(lookup3_hashword2(1, one, first), 0x15477598F1674DAB);
}

TEST(Lookup3, HashesAreNeverNegative) {
    std::vector<std::int32_t> key(7);
    // Each pass changes word i % 7 and hashes 1 + i % 7 words, so the changed word always lies
    // inside the hashed length. The 64-bit seeds run negative.
    for (std::int32_t i = 0; i < 2000; ++i) {
        key[i % 7] = i * 2654435761u;
        EXPECT_GE(lookup3_hashword(1 + i % 7, key, static_cast<std::uint32_t>(i)), 0);
        EXPECT_GE(lookup3_hashword2(1 + i % 7, key, -static_cast<std::int64_t>(i) * 977), 0);
    }
}

TEST(Lookup3, StridedKeyHashesLikeItsContiguousCopy) {
    // A row of a column-major 3 x 4 table against the same words copied out.
    const std::vector<std::int32_t> table = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<std::int32_t> row2 = {2, 5, 8, 11};
    // Starting at table[1] with stride 3 reads 2, 5, 8, 11, the second row of the column-major
    // table.
    const word_view strided(table.data() + 1, 3);
    EXPECT_EQ(lookup3_hashword(4, strided, 7), lookup3_hashword(4, row2, 7));
    EXPECT_EQ(lookup3_hashword2(4, strided, 7), lookup3_hashword2(4, row2, 7));
    EXPECT_EQ(hash_murmur3_words(strided, 4, 7), hash_murmur3_words(row2, 4, 7));
}

TEST(Murmur3, PublishedAndReferenceValues) {
    const std::vector<std::int32_t> none;
    // An empty key still hashes to a nonzero value with seed 1, while the finaliser maps 0 to 0.
    EXPECT_EQ(hash_murmur3_words(none, 0, 1), 0x514E28B7u);
    const std::vector<std::int32_t> test = {0x74736574};  // "test"
    EXPECT_EQ(hash_murmur3_words(test, 1, 0), 0xBA6BD213u);
    const std::vector<std::int32_t> one = {1};
    EXPECT_EQ(hash_murmur3_words(one, 1, 1), 0x5E11E574u);
    EXPECT_EQ(hash_fmix32(0), 0u);
}

TEST(Lookup3, HashLookup3WordsIsHashwordBeforeTheShift) {
    // With n >= 0 the start value is that of hashword, and the result is c unshifted.
    const std::vector<std::int32_t> key = {1, 2, 3, 4, 5};
    // hashword is the 32-bit result shifted right once, which is why the HashesAreNeverNegative
    // test finds no negative value.
    EXPECT_EQ(hash_lookup3_words(key, 5, 9) >> 1, static_cast<std::uint32_t>(lookup3_hashword(5, key, 9)));
    EXPECT_EQ(hash_lookup3_words(key, 0, 0), 0xDEADBEEFu);
}

// ---------------------------------------------------------------------------
// Slot searches
// ---------------------------------------------------------------------------

struct word_table {
    // rows is the number of words per slot and size the number of slots.
    std::int32_t rows, size;
    std::vector<std::int32_t> words;
    word_table(std::int32_t r, std::int32_t s) : rows(r), size(s), words(static_cast<std::size_t>(r) * s) {}
    // Views all rows * size words with rows as the slot stride.
    slot_table<std::int32_t> view() { return {words, rows}; }
    // Fills slot s with a key that is not searched for.
    void occupy(std::int32_t s) { words[static_cast<std::size_t>(s - 1) * rows] = 0x7FFFFFFF; }
};

enum class search_kind { prime, jenkins };

// The prime search takes the row count separately, while the Jenkins search reads it from the
// view.
std::int32_t word_search(search_kind kind, std::span<const std::int32_t> key, word_table& t, std::int32_t mode,
                         std::int32_t& filled) {
    return kind == search_kind::prime ? hash_search_prime(key, t.view(), t.size, t.rows, mode, filled)
                                      : hash_search_jenkins(key, t.view(), t.size, mode, filled);
}

struct probe_case {
    search_kind kind;
    std::vector<std::int32_t> key;
    std::int32_t size;
    std::vector<std::int32_t> slots;  // first slot, then the next while the earlier ones are taken
};

TEST(SlotSearch, ProbeSequencesOfWordKeys) {
    const std::vector<probe_case> cases = {
        {search_kind::jenkins, {1}, 8, {5, 4, 1}},  // probes 5, 4, 4, 1: the third meets 4 again
        {search_kind::jenkins, {1, 2}, 16, {3, 6, 12}},
        {search_kind::prime, {1}, 8, {6, 7, 8}},
        {search_kind::prime, {1, 2}, 16, {4, 5, 6}},
        {search_kind::prime, {-1}, 16, {6, 7, 8}},  // the remainder takes the sign of the sum
        {search_kind::prime, {3}, 16, {16, 1, 2}},  // 17 slots on in 16 wraps from 16 to 1
    };
    for (const auto& c : cases) {
        // One row more than the key holds gives each slot a row past the key, which insert leaves
        // unwritten.
        word_table t(c.key.size() + 1, c.size);
        std::int32_t filled = 0;
        for (std::int32_t expected : c.slots) {
            // search_locate only reports the free slot, so the test marks it taken with occupy
            // before asking for the next one.
            EXPECT_EQ(word_search(c.kind, c.key, t, search_locate, filled), expected) << "size " << c.size;
            t.occupy(expected);
        }
        // Locating never counts a slot as filled.
        EXPECT_EQ(filled, 0);
    }
}

TEST(SlotSearch, ModesOnAnEmptyJenkinsTable) {
    word_table t(2, 8);
    const std::vector<std::int32_t> key = {1};
    std::int32_t filled = 0;
    // find on an empty table returns 0, while locate returns the slot insert would use, without
    // writing.
    EXPECT_EQ(hash_search_jenkins(key, t.view(), 8, search_find, filled), 0);
    EXPECT_EQ(hash_search_jenkins(key, t.view(), 8, search_locate, filled), 5);
    EXPECT_EQ(t.words, std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(hash_search_jenkins(key, t.view(), 8, search_insert, filled), 5);
    // With two rows per slot, slot 5's key word sits at index (5 - 1) * 2 = 8.
    EXPECT_EQ(t.words[8], 1);
    EXPECT_EQ(t.words[9], 0);  // the owner's row is not written
    EXPECT_EQ(filled, 1);
    // Inserting a key already present returns its slot without counting it again.
    EXPECT_EQ(hash_search_jenkins(key, t.view(), 8, search_insert, filled), 5);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(hash_search_jenkins(key, t.view(), 8, search_find, filled), 5);
}

TEST(SlotSearch, PrimeSearchFillsATableWhoseSizeIsAMultipleOf17) {
    // The pedigree reader sizes 20 identifiers at 34 slots: every slot must be reachable.
    for (std::int32_t size : {17, 34, 51}) {
        word_table t(1, size);
        std::int32_t filled = 0;
        for (std::int32_t k = 1; k <= size; ++k) {
            const std::vector<std::int32_t> key = {k};
            EXPECT_GT(hash_search_prime(key, t.view(), size, 1, search_insert, filled), 0);
        }
        EXPECT_EQ(filled, size);
        for (std::int32_t k = 1; k <= size; ++k) {
            const std::vector<std::int32_t> key = {k};
            const std::int32_t s = hash_search_prime(key, t.view(), size, 1, search_find, filled);
            ASSERT_GT(s, 0);
            // The first row of the found slot holds the key that was searched for.
            EXPECT_EQ(t.words[s - 1], k);
        }
    }
}

TEST(SlotSearch, PrimeSearchOnAFullTableStops) {
    word_table t(1, 8);
    for (std::int32_t s = 1; s <= 8; ++s) t.occupy(s);
    const std::vector<std::int32_t> key = {1};
    std::int32_t filled = 8;
    const std::string out = testing::expect_stop([&] { hash_search_prime(key, t.view(), 8, 1, search_insert, filled); });
    // On a full table the prime search stops with this message instead of returning a slot.
    EXPECT_EQ(out, " hash table search too slow\n");
}

TEST(SlotSearch, PrimeSearchRefusesKeysOverTenWordsAndEmptyTables) {
    word_table t(11, 8);
    std::int32_t filled = 0;
    const std::vector<std::int32_t> long_key(11, 1);
    // Keys longer than ten words and a slot count of 0 both stop.
    EXPECT_NE(testing::expect_stop([&] { hash_search_prime(long_key, t.view(), 8, 1, search_find, filled); }), "");
    const std::vector<std::int32_t> key = {1};
    EXPECT_NE(testing::expect_stop([&] { hash_search_prime(key, t.view(), 0, 1, search_find, filled); }), "");
}

TEST(SlotSearch, JenkinsGivesUpAfter5000Probes) {
    word_table t(1, 8);
    for (std::int32_t s = 1; s <= 8; ++s) t.occupy(s);
    const std::vector<std::int32_t> key = {1};
    std::int32_t filled = 8;
    std::int32_t slot = 0;
    const std::string out =
        testing::capture_stdout([&] { slot = hash_search_jenkins(key, t.view(), 8, search_insert, filled); });
    // The Jenkins search does not stop: after 5000 probes it prints and returns -1, leaving filled
    // unchanged.
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(out, " Pb 5000 collisions\n");
    EXPECT_EQ(filled, 8);
}

// ---------------------------------------------------------------------------
// Real keys
// ---------------------------------------------------------------------------

TEST(SlotSearch, RowColumnProbeSequence) {
    std::vector<double> table(3 * 64);
    // Three rows per slot: the key pair, then a third value that insert sets to zero.
    const slot_table<double> view{table, 3};
    const std::array<double, 2> key = {3.0, 5.0};
    std::int64_t filled = 0;
    for (std::int64_t expected : {28, 47, 55, 57, 25}) {
        EXPECT_EQ(hash_search_jenkins_ij(key, view, 64, search_locate, filled), expected);
        // Writing 1.0 into the first row makes the slot hold another pair, so (3, 5) moves on to
        // its next probe.
        table[(expected - 1) * 3] = 1.0;  // another pair
    }
    std::vector<double> small(3 * 8);
    const std::array<double, 2> one_one = {1.0, 1.0};
    for (std::int64_t expected : {2, 8, 4, 3}) {
        EXPECT_EQ(hash_search_jenkins_ij(one_one, {small, 3}, 8, search_locate, filled), expected);
        // Here the second row is changed instead, so the stored pair differs from (1, 1) whatever
        // the first row holds.
        small[(expected - 1) * 3 + 1] = 9.0;
    }
}

TEST(SlotSearch, RowColumnInsertStoresValuesAndComparesTruncated) {
    std::vector<double> table(3 * 64);
    const slot_table<double> view{table, 3};
    std::int64_t filled = 0;
    const std::array<double, 2> key = {3.7, 5.0};
    EXPECT_EQ(hash_search_jenkins_ij(key, view, 64, search_insert, filled), 28);
    // Insert stores 3.7 itself, but find with (3, 5) still matches, so pairs are compared after
    // truncation to whole numbers.
    EXPECT_EQ(table[27 * 3], 3.7);
    EXPECT_EQ(table[27 * 3 + 1], 5.0);
    EXPECT_EQ(table[27 * 3 + 2], 0.0);
    EXPECT_EQ(filled, 1);
    const std::array<double, 2> whole = {3.0, 5.0};
    EXPECT_EQ(hash_search_jenkins_ij(whole, view, 64, search_find, filled), 28);
    const std::array<double, 2> other = {5.0, 3.0};
    // The order within the pair matters: (5, 3) is not found.
    EXPECT_EQ(hash_search_jenkins_ij(other, view, 64, search_find, filled), 0);
}

TEST(SlotSearch, TwoElementVectorsFollowTheRowColumnProbes) {
    // One table filled through the row-column search is read back through
    // both vector searches, collisions included (a small table forces them).
    std::vector<double> table(3 * 16);
    const slot_table<double> view{table, 3};
    std::int64_t filled = 0;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 3; ++c) {
            const std::array<double, 2> key = {double(r), double(c)};
            const std::int64_t s = hash_search_jenkins_ij(key, view, 16, search_insert, filled);
            std::int32_t filled4 = 0;
            std::int64_t filled8 = 0;
            EXPECT_EQ(hash_search_jenkins_rvec(key, view, 16, search_find, filled4), s);
            // The two vector searches differ in the width of their filled counter. Both return the
            // slot the row-column search chose.
            EXPECT_EQ(hash_search_jenkins_rvec8(key, view, 16, search_find, filled8), s);
        }
    EXPECT_EQ(filled, 12);
}

TEST(SlotSearch, VectorKeysOfOtherLengthsRoundTrip) {
    for (std::size_t n : {1u, 3u, 4u, 5u, 6u, 7u}) {
        std::vector<double> table(n * 32);
        // The row count equals the key length, so no spare row follows the key.
        const slot_table<double> view{table, static_cast<std::int64_t>(n)};
        std::int32_t filled = 0;
        std::vector<std::int32_t> slots;
        for (int k = 1; k <= 20; ++k) {
            std::vector<double> key(n);
            // k * 10 + i keeps all twenty keys distinct in every word.
            for (std::size_t i = 0; i < n; ++i) key[i] = k * 10.0 + static_cast<double>(i);
            slots.push_back(hash_search_jenkins_rvec(key, view, 32, search_insert, filled));
        }
        EXPECT_EQ(filled, 20);
        for (int k = 1; k <= 20; ++k) {
            std::vector<double> key(n);
            for (std::size_t i = 0; i < n; ++i) key[i] = k * 10.0 + static_cast<double>(i);
            EXPECT_EQ(hash_search_jenkins_rvec(key, view, 32, search_find, filled), slots[k - 1]) << n;
        }
    }
}

TEST(SlotSearch, RealSearchesGiveUpAfter5000Probes) {
    // Every slot holds (9, 9, 9), so no probe can match or find a free slot.
    std::vector<double> table(3 * 4, 9.0);  // every slot holds (9, 9)
    const slot_table<double> view{table, 3};
    const std::array<double, 2> key = {1.0, 2.0};
    std::int64_t filled = 4;
    std::int64_t slot = 0;
    EXPECT_EQ(testing::capture_stdout([&] { slot = hash_search_jenkins_ij(key, view, 4, search_insert, filled); }),
              " Pb 5000 collisions\n");
    EXPECT_EQ(slot, -1);
    std::int32_t filled4 = 4;
    std::int32_t slot4 = 0;
    // The vector search gives up silently, while the row-column search prints. Neither raises its
    // counter.
    EXPECT_EQ(testing::capture_stdout([&] { slot4 = hash_search_jenkins_rvec(key, view, 4, search_insert, filled4); }),
              "");
    EXPECT_EQ(slot4, -1);
    EXPECT_EQ(filled, 4);
    EXPECT_EQ(filled4, 4);
}

}  // namespace
}  // namespace tallix::utilities
