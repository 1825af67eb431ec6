// Word-level genotype access and pair counts against a one-genotype-at-a-time
// reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "markers/packed_genotypes.h"
#include "packed_reference.h"

namespace tallix::markers {
namespace {

using testing::duo_conflicts;
using testing::trio_conflicts;

// Decodes pair `pair` of a word, with pair 0 in bits 0-1, through genotype_decode_table.
int pair_genotype(std::uint64_t word, int pair) { return genotype_decode_table[(word >> (2 * pair)) & 3]; }

TEST(WordKernels, TheDocumentedPairOfWords) {
    const std::uint32_t a = 0x1E, b = 0x9D;  // genotypes 0, 1, 2, missing and 2, 1, 2, 0
    // Pairs 0-2 are called in both words. Pairs 1 and 2 match, and pair 0 holds 0 against 2, the
    // one opposing pair.
    EXPECT_EQ(count_present_pairs_32(a, b), 3);
    EXPECT_EQ(count_matching_pairs_32(a, b), 2);
    EXPECT_EQ(count_opposing_pairs_32(a, b), 1);
    EXPECT_EQ(count_heterozygous_pairs_32(a), 1);
    EXPECT_EQ(count_heterozygous_pairs_32(b), 1);
    // The present mask sets both bits of each called pair, 0x3F for pairs 0-2, and the missing
    // mask is its complement.
    EXPECT_EQ(present_pair_mask_32(a), 0x3FU);
    EXPECT_EQ(missing_pair_mask_32(a), 0xFFFFFFC0U);
    EXPECT_EQ(common_present_mask_32(a, b), 0x3FU);
    // Opposing flags mark the low bit of each conflicting pair, bit 0 here. The mask ~0<<2 hides
    // pair 0, so no opposing pair is left.
    EXPECT_EQ(opposing_pair_flags_masked_32(a, b, 0xFFFFFFFF), 0x1U);
    EXPECT_EQ(count_opposing_pairs_masked_32(a, b, 0xFFFFFFFC), 0);
    EXPECT_EQ(popcount_swar_32(0xFFFFFFFF), 32);
    EXPECT_EQ(popcount_swar_64(~0ULL), 64);
    // Reversing moves pair 0 (10) to pair 15, pair 1 (11) to 14 and pair 2 (01) to 13, making the
    // top byte 10 11 01 00 = 0xB4. Reversing twice restores the word.
    EXPECT_EQ(reverse_pair_order_32(0x1E), 0xB4000000U);
    EXPECT_EQ(reverse_pair_order_32(reverse_pair_order_32(0x12345678)), 0x12345678U);
    EXPECT_EQ(reverse_pair_order_64(0x1E), 0xB400000000000000ULL);
}

// Positions count from 1, and 00 pairs read as missing (5). Position 6 of the byte row is byte 1,
// pair 1 (code 11, genotype 1). Position 34 of the 64-bit row is word 1, pair 1, whose 01 decodes
// to 2.
TEST(WordKernels, SingleGenotypes) {
    const std::vector<std::uint32_t> row = {0x1E};
    const std::vector<std::int8_t> expected = {0, 1, 2, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (std::int32_t k = 1; k <= 16; ++k) EXPECT_EQ(get_genotype_32(row, k), expected[k - 1]) << k;
    const std::vector<std::uint8_t> bytes = {0x00, 0x1E};
    EXPECT_EQ(get_genotype_8(bytes, 6), 1);
    const std::vector<std::uint64_t> wide = {0, 0x4};
    EXPECT_EQ(get_genotype_64(wide, 34), 2);
    // The table forms return presence[code] instead of the genotype. Position 3 has code 01,
    // giving presence[1] = 1, and position 4 has code 00, giving presence[0] = 0.
    const std::array<std::int8_t, 4> presence = {0, 1, 1, 1};
    EXPECT_EQ(get_genotype_table_32(row, 3, presence), 1);
    EXPECT_EQ(get_genotype_table_32(row, 4, presence), 0);
    EXPECT_EQ(get_genotype_table_8(bytes, 5, presence), 1);
    EXPECT_EQ(get_genotype_table_64(wide, 34, presence), 1);
}

// Pair counts of random words (every byte value appears) against a loop over
// the pairs.
TEST(WordKernels, PairCountsAgreeWithAPairLoop) {
    std::mt19937_64 gen(11);
    for (int trial = 0; trial < 4000; ++trial) {
        // The first 256 trials repeat one byte across the word so that every byte value is tried;
        // every third mask keeps all pairs.
        const std::uint64_t a = trial < 256 ? trial * 0x0101010101010101ULL : gen();
        const std::uint64_t b = gen(), mask = trial % 3 == 0 ? ~0ULL : gen();
        int present = 0, matching = 0, opposing = 0, opposing_masked = 0, het = 0;
        std::uint64_t flags = 0;
        for (int i = 0; i < 32; ++i) {
            const int x = pair_genotype(a, i), y = pair_genotype(b, i);
            // Masking ANDs both words, turning a masked pair into 00, missing, so it can never
            // conflict.
            const int xm = pair_genotype(a & mask, i), ym = pair_genotype(b & mask, i);
            present += x != 5 && y != 5;
            matching += x != 5 && x == y;
            opposing += duo_conflicts(x, y);
            opposing_masked += duo_conflicts(xm, ym);
            het += x == 1;
            // A conflict at pair i sets bit 2*i, the low bit of that pair.
            if (duo_conflicts(xm, ym)) flags |= 1ULL << (2 * i);
        }
        ASSERT_EQ(count_present_pairs_64(a, b), present);
        ASSERT_EQ(count_matching_pairs_64(a, b), matching);
        ASSERT_EQ(count_opposing_pairs_64(a, b), opposing);
        ASSERT_EQ(count_opposing_pairs_masked_64(a, b, mask), opposing_masked);
        ASSERT_EQ(count_heterozygous_pairs_64(a), het);
        ASSERT_EQ(opposing_pair_flags_masked_64(a, b, mask), flags);
        const auto lo = [](std::uint64_t w) { return static_cast<std::uint32_t>(w); };
        int present32 = 0;
        for (int i = 0; i < 16; ++i) present32 += pair_genotype(a, i) != 5 && pair_genotype(b, i) != 5;
        ASSERT_EQ(count_present_pairs_32(lo(a), lo(b)), present32);
        ASSERT_EQ(popcount_swar_64(a), std::popcount(a));
        ASSERT_EQ(popcount_swar_32(lo(a)), std::popcount(lo(a)));
    }
}

TEST(TrioConflicts, TablesFollowTheGenotypeRule) {
    for (int s = 0; s < 4; ++s)
        for (int d = 0; d < 4; ++d)
            for (int p = 0; p < 4; ++p) {
                // Index is 16*sire + 4*dam + progeny over the raw 2-bit codes, not the decoded
                // genotypes.
                const int i = 16 * s + 4 * d + p;
                const int gs = genotype_decode_table[s], gd = genotype_decode_table[d], gp = genotype_decode_table[p];
                const bool loose = trio_conflicts(gs, gd, gp);
                EXPECT_EQ(trio_conflict_table<std::int32_t>[i], loose ? 1 : 0) << i;
                EXPECT_EQ(trio_conflict_table<std::int64_t>[i], loose ? 1 : 0) << i;
                // The strict table keeps only the conflicts where both parents are called.
                EXPECT_EQ(strict_trio_conflict_table<std::int32_t>[i], loose && gs != 5 && gd != 5 ? 1 : 0) << i;
            }
}

// The word kernels at every pair position of every width give the table.
TEST(TrioConflicts, WordKernelsGiveTheTableAtEveryPair) {
    // Each code triple is placed alone at each pair position. The other pairs are 00, a missing
    // progeny, and add nothing, so each count must equal the table entry.
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t s = static_cast<std::uint64_t>(i >> 4), d = static_cast<std::uint64_t>((i >> 2) & 3),
                            p = static_cast<std::uint64_t>(i & 3);
        for (int pair = 0; pair < 32; ++pair) {
            const int sh = 2 * pair;
            const std::uint64_t sw = s << sh, dw = d << sh, pw = p << sh;
            ASSERT_EQ(count_trio_conflicts_64(sw, dw, pw), trio_conflict_table<std::int64_t>[i]);
            ASSERT_EQ(count_strict_trio_conflicts_64(sw, dw, pw), strict_trio_conflict_table<std::int64_t>[i]);
            ASSERT_EQ(trio_conflict_flags_masked_64(sw, dw, pw, ~0ULL),
                      static_cast<std::uint64_t>(trio_conflict_table<std::int64_t>[i]) << sh);
            ASSERT_EQ(count_trio_conflicts_masked_64(sw, dw, pw, 0), 0) << "a masked progeny never conflicts";
            if (pair < 16) {
                const auto w = [](std::uint64_t x) { return static_cast<std::uint32_t>(x); };
                ASSERT_EQ(count_trio_conflicts_32(w(sw), w(dw), w(pw)), trio_conflict_table<std::int32_t>[i]);
                ASSERT_EQ(count_strict_trio_conflicts_masked_32(w(sw), w(dw), w(pw), ~0U),
                          strict_trio_conflict_table<std::int32_t>[i]);
            }
        }
    }
}

TEST(TrioConflicts, TheDocumentedTrioWord) {
    // sire 0, 2, missing, 0; dam 0, 0, 2, missing; progeny 1, 0, 0, 2
    const std::uint32_t sire = 0b10'00'01'10, dam = 0b00'01'10'10, progeny = 0b01'10'10'11;
    // Pair 0 has progeny 1 with both parents 0, pair 1 progeny 0 with sire 2, pair 2 progeny 0
    // with dam 2, and pair 3 progeny 2 with sire 0. All four conflict, and their flags at bits 0,
    // 2, 4 and 6 give 0x55. Only pairs 0 and 1 have both parents called, so the strict count is 2.
    // The mask ~0<<2 drops pair 0, leaving 3 and 1.
    EXPECT_EQ(count_trio_conflicts_32(sire, dam, progeny), 4);
    EXPECT_EQ(trio_conflict_flags_masked_32(sire, dam, progeny, ~0U), 0x55U);
    EXPECT_EQ(count_strict_trio_conflicts_32(sire, dam, progeny), 2);
    EXPECT_EQ(count_trio_conflicts_masked_32(sire, dam, progeny, ~0U << 2), 3);
    EXPECT_EQ(count_strict_trio_conflicts_masked_32(sire, dam, progeny, ~0U << 2), 1);
}

// Checks the row counts against a genotype loop on two random columns with a quarter missing. Both
// functions must report the same compared count: the markers called in both columns.
template <packed_word W>
void check_rows(std::int32_t n, unsigned seed) {
    const auto t = testing::random_genotypes(n, 2, 0.25, seed);
    const auto m = testing::pack_table<W>(t);
    std::int32_t match_ref = 0, opp_ref = 0, comp_ref = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        const int x = t.at(k, 0), y = t.at(k, 1);
        comp_ref += x != 5 && y != 5;
        match_ref += x != 5 && x == y;
        opp_ref += duo_conflicts(x, y);
    }
    std::int32_t matches = -1, opposing = -1, compared = -1, compared2 = -1;
    const std::span<const W> a = m.ref().column(0), b = m.ref().column(1);
    if constexpr (sizeof(W) == 4) {
        count_matching_genotypes_32(a, b, matches, compared);
        count_opposing_homozygotes_32(a, b, opposing, compared2);
    } else {
        count_matching_genotypes_64(a, b, matches, compared);
        count_opposing_homozygotes_64(a, b, opposing, compared2);
    }
    EXPECT_EQ(matches, match_ref) << n;
    EXPECT_EQ(compared, comp_ref) << n;
    EXPECT_EQ(opposing, opp_ref) << n;
    EXPECT_EQ(compared2, comp_ref) << n;
}

TEST(RowCounts, AgreeWithAGenotypeLoop) {
    // Lengths 15-17 and 31-33 straddle the word edges, where the padding pairs of a partial last
    // word must add nothing.
    for (const std::int32_t n : {1, 15, 16, 17, 31, 32, 33, 1000}) {
        check_rows<std::uint32_t>(n, 100 + static_cast<unsigned>(n));
        check_rows<std::uint64_t>(n, 200 + static_cast<unsigned>(n));
    }
}

// Empty rows give zero counts. All-zero words are all missing, so nothing is compared, even
// against all-ones words, which are all heterozygous.
TEST(RowCounts, EmptyAndMissingRows) {
    std::int32_t matches = -1, compared = -1;
    count_matching_genotypes_32({}, {}, matches, compared);
    EXPECT_EQ(matches, 0);
    EXPECT_EQ(compared, 0);
    const std::vector<std::uint64_t> missing = {0, 0}, full = {~0ULL, ~0ULL};
    count_opposing_homozygotes_64(missing, full, matches, compared);
    EXPECT_EQ(matches, 0);
    EXPECT_EQ(compared, 0);
}

}  // namespace
}  // namespace tallix::markers
