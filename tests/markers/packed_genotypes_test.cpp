// Packing and unpacking of genotype rows in every word width.
#include "markers/packed_genotypes.h"

#include <gtest/gtest.h>

#include <vector>

#include "packed_reference.h"

namespace tallix::markers {
namespace {

using testing::random_genotypes;

// Packs g at the given width into words_for<W>(n) words preset to 0x7F, so a word the packer skips
// shows up. Words are widened to uint64 so all widths compare alike. Any other width gives an
// empty vector.
std::vector<std::uint64_t> packed_words(int width, const std::vector<std::int8_t>& g) {
    const auto n = static_cast<std::int32_t>(g.size());
    std::vector<std::uint64_t> out;
    const auto take = [&]<packed_word W>(W) {
        std::vector<W> row(static_cast<std::size_t>(words_for<W>(n)), W{0x7F});
        pack_genotypes<W>(n, g, row);
        out.assign(row.begin(), row.end());
    };
    if (width == 8) take(std::uint8_t{});
    if (width == 32) take(std::uint32_t{});
    if (width == 64) take(std::uint64_t{});
    return out;
}

TEST(PackGenotypes, WordsOfKnownRowsInEveryWidth) {
    struct row {
        std::vector<std::int8_t> genotypes;
        std::vector<std::uint64_t> w8, w32, w64;
    };
    const std::vector<std::int8_t> ones16(16, 1), zeros16(16, 0), twos16(16, 2);
    std::vector<std::int8_t> zeros17(17, 0);
    // Genotype 0 packs as 10, 1 as 11, 2 as 01 and anything else as 00, two bits per marker from
    // the low end. So {0,1,2,5} is 2 + (3<<2) + (1<<4) = 0x1E. The 17th zero spills into a second
    // 8- or 32-bit word but stays in the 64-bit word at bit 32.
    const std::vector<row> rows = {
        {{0, 1, 2, 5}, {0x1E}, {0x1E}, {0x1E}},
        {{3, 4, 5, 0}, {0x80}, {0x80}, {0x80}},
        {{7, -1, 100, 0}, {0x80}, {0x80}, {0x80}},  // values outside 0..5 pack as missing
        {ones16, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFFFFFFFF}, {0xFFFFFFFF}},
        {zeros16, {0xAA, 0xAA, 0xAA, 0xAA}, {0xAAAAAAAA}, {0xAAAAAAAA}},
        {twos16, {0x55, 0x55, 0x55, 0x55}, {0x55555555}, {0x55555555}},
        {zeros17, {0xAA, 0xAA, 0xAA, 0xAA, 0x02}, {0xAAAAAAAA, 0x2}, {0x2AAAAAAAAULL}},
        {{}, {0}, {0}, {0}},
    };
    // Even the empty row gets one zero word, because words_for(0) is (0-1)/k+1 = 1 under
    // truncating division and the packer overwrites the 0x7F.
    for (const auto& r : rows) {
        EXPECT_EQ(packed_words(8, r.genotypes), r.w8) << r.genotypes.size();
        EXPECT_EQ(packed_words(32, r.genotypes), r.w32) << r.genotypes.size();
        EXPECT_EQ(packed_words(64, r.genotypes), r.w64) << r.genotypes.size();
    }
}

TEST(PackGenotypes, WordsPerRow) {
    struct row {
        std::int32_t n, bytes, words;
    };
    // The second argument is the word size in bytes, with four markers per byte. 17 markers in
    // 4-byte words is (17-1)/16+1 = 2, and 5 markers in 1-byte words is (5-1)/4+1 = 2.
    for (const row& r : {row{0, 4, 1}, {16, 4, 1}, {17, 4, 2}, {33, 8, 2}, {5, 1, 2}, {5, 2, 5}, {32, 8, 1}, {4, 1, 1}})
        EXPECT_EQ(packed_words_per_row(r.n, r.bytes), r.words) << r.n << " " << r.bytes;
}

// Every width: the bytes of a row are the same apart from zero padding, and
// unpacking gives the genotypes back with 3 and 4 read as missing.
template <packed_word W>
void check_round_trip(std::int32_t n, const std::vector<std::int8_t>& g) {
    // row is zeroed and back and codes are filled with 99, so an unwritten entry fails the checks
    // below.
    std::vector<W> row(static_cast<std::size_t>(words_for<W>(n)));
    pack_genotypes<W>(n, g, row);
    std::vector<std::int8_t> back(static_cast<std::size_t>(n), 99);
    std::vector<std::int32_t> codes(static_cast<std::size_t>(n), 99);
    if constexpr (sizeof(W) == 1) {
        unpack_genotypes_8(n, back, row);
        unpack_codes8(codes, n, row);
    } else if constexpr (sizeof(W) == 4) {
        unpack_genotypes_32(n, back, row);
        unpack_codes32(codes, n, row);
    } else {
        unpack_genotypes_64(n, back, row);
        unpack_codes64(codes, n, row);
    }
    // Viewed as bytes, marker k sits in byte k/4 at bits 2*(k%4). For 32- and 64-bit words this
    // matches bit 2k of the word when bytes are stored low first.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.data());
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int8_t expected = g[k] >= 0 && g[k] <= 2 ? g[k] : missing_genotype;
        ASSERT_EQ(back[k], expected) << "n=" << n << " k=" << k;
        ASSERT_EQ(codes[k], static_cast<std::int32_t>(genotype_code(g[k])));
        ASSERT_EQ((bytes[k / 4] >> (2 * (k % 4))) & 3, static_cast<int>(genotype_code(g[k])));
    }
    // Bytes past the last one holding a marker must be zero. For n = 5, marker 4 is in byte 1, so
    // checking starts at byte 2. max keeps n - 1 from going negative before the cast to size_t.
    for (std::size_t b = static_cast<std::size_t>(std::max(n, 1) - 1) / 4 + 1; b < row.size() * sizeof(W); ++b)
        ASSERT_EQ(bytes[b], 0) << "padding byte " << b << " n=" << n;
    if (n > 0) {
        const std::uint8_t last = bytes[(n - 1) / 4];
        // Inside the last byte, the pairs above marker n - 1 must be zero. For n = 5 the byte is
        // shifted right by 2, leaving the three unused pairs, since >> binds before &.
        ASSERT_EQ(last >> (2 * ((n - 1) % 4 + 1)) & 0xFF, 0) << "padding pairs n=" << n;
    }
}

TEST(PackGenotypes, RoundTripInEveryWidth) {
    // Counts at and around 4, 16, 32 and 64, the markers per 8-, 32- and 64-bit word.
    for (const std::int32_t n : {0, 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200}) {
        std::vector<std::int8_t> g = random_genotypes(n, 1, 0.2, 7 + static_cast<unsigned>(n)).values;
        // Every seventh marker becomes 3 or 4 in turn (k = 0 gives 3, k = 7 gives 4), and both
        // must unpack as missing.
        for (std::size_t k = 0; k < g.size(); k += 7) g[k] = static_cast<std::int8_t>(3 + k % 2);
        check_round_trip<std::uint8_t>(n, g);
        check_round_trip<std::uint32_t>(n, g);
        check_round_trip<std::uint64_t>(n, g);
    }
}

// A count so negative that its row has no word ((n-1)/per_word + 1 = 0)
// writes nothing, in every width and by every packer.
TEST(PackGenotypes, ACountWithoutWordsWritesNothing) {
    const std::vector<std::int8_t> g = {0, 1, 2};
    std::vector<std::uint8_t> row8(2, 0x7F);
    std::vector<std::uint32_t> row32(2, 0x7F);
    std::vector<std::uint64_t> row64(2, 0x7F);
    // Truncating division makes each quotient -1: words_for<uint8>(-3) is (-4)/4+1 = 0, and
    // words_for<uint32>(-20) is (-21)/16+1 = 0.
    ASSERT_EQ(words_for<std::uint8_t>(-3), 0);
    ASSERT_EQ(words_for<std::uint32_t>(-20), 0);
    ASSERT_EQ(words_for<std::uint64_t>(-40), 0);
    pack_genotypes_8(-3, g, row8);
    pack_genotypes_32(-20, g, row32);
    pack_genotypes_64(-40, g, row64);
    pack_genotypes_table_32(-20, g, genotype_code_table<std::int32_t>, row32);
    EXPECT_EQ(row8, (std::vector<std::uint8_t>(2, 0x7F)));
    EXPECT_EQ(row32, (std::vector<std::uint32_t>(2, 0x7F)));
    EXPECT_EQ(row64, (std::vector<std::uint64_t>(2, 0x7F)));
}

TEST(PackGenotypes, UnpackersWriteNothingForEmptyRows) {
    std::vector<std::int8_t> g = {9, 9};
    std::vector<std::int32_t> codes = {9, 9};
    const std::vector<std::uint32_t> row = {0x1E};
    // Both n = 0 and n = -1 leave the outputs as filled, although the row holds markers.
    unpack_genotypes_32(0, g, row);
    unpack_codes32(codes, -1, row);
    EXPECT_EQ(g, (std::vector<std::int8_t>{9, 9}));
    EXPECT_EQ(codes, (std::vector<std::int32_t>{9, 9}));
}

TEST(PackGenotypes, CallersTables) {
    const std::vector<std::int8_t> g = {0, 1, 2, 5, 3, 9};
    // A caller's table for the codes: the same words as the built-in one.
    std::vector<std::uint32_t> row32(1), builtin(1);
    // Passing the built-in int32 table must give the same word as pack_genotypes_32.
    pack_genotypes_table_32(6, g, genotype_code_table<std::int32_t>, row32);
    pack_genotypes_32(6, g, builtin);
    EXPECT_EQ(row32, builtin);
    // Only the low two bits of an entry count; values outside 0..5 are missing.
    const std::array<std::int64_t, 6> odd = {7, 0, 0, 0, 0, 0};
    std::vector<std::uint64_t> row64(1);
    // Only g[0] = 0 looks up 7, whose low bits 11 fill pair 0. The other entries are 0, and the
    // word equals 0x3, so 9 adds no bits either.
    pack_genotypes_table_64(6, g, odd, row64);
    EXPECT_EQ(row64[0], 0x3ULL);
    const std::array<std::int8_t, 6> t8 = {1, 1, 1, 1, 1, 1};
    std::vector<std::uint8_t> row8(2, 0xFF);
    // With n = 0, the one word from words_for is still zeroed, while the second byte keeps 0xFF.
    pack_genotypes_table_8(0, g, t8, row8);
    EXPECT_EQ(row8, (std::vector<std::uint8_t>{0, 0xFF}));

    const std::vector<std::uint32_t> packed = {0x1E};
    std::vector<std::int8_t> back(4), presence(4);
    // An unpack table is indexed by the two-bit code. 0x1E holds codes 2, 3, 1, 0, so {5, 2, 0, 1}
    // gives 0, 1, 2, 5 back, and {0, 1, 1, 1} marks which markers are present.
    unpack_genotypes_table_32(4, back, packed, std::array<std::int8_t, 4>{5, 2, 0, 1});
    unpack_genotypes_table_32(4, presence, packed, std::array<std::int8_t, 4>{0, 1, 1, 1});
    EXPECT_EQ(back, (std::vector<std::int8_t>{0, 1, 2, 5}));
    EXPECT_EQ(presence, (std::vector<std::int8_t>{1, 1, 1, 0}));
}

TEST(PackGenotypes, InPlacePackersRecodeTheWholeVector) {
    std::vector<std::int8_t> g = {0, 1, 2, 5, 7};
    std::vector<std::uint32_t> row(1, 0xDEAD);
    // The fifth value 7 is recoded too, although only n = 4 markers are packed. 5 and 7 both
    // become code 0.
    pack_genotypes_inplace_32(4, g, row);
    EXPECT_EQ(g, (std::vector<std::int8_t>{2, 3, 1, 0, 0}));
    EXPECT_EQ(row[0], 0x1EU);

    std::vector<std::int8_t> h = {0, 1, 2};
    std::vector<std::uint64_t> untouched(1, 0xDEAD);
    // With n = 0 the vector is still recoded, but the word keeps 0xDEAD, whereas pack_genotypes
    // zeroes one word for n = 0.
    pack_genotypes_inplace_64(0, h, untouched);
    EXPECT_EQ(h, (std::vector<std::int8_t>{2, 3, 1}));
    EXPECT_EQ(untouched[0], 0xDEADULL);

    // Caller's codes: c0 -> c2, c1 -> c3, c2 -> c1, other -> c0.
    std::vector<std::int8_t> c = {3, 2, 1, 0, 9};
    std::vector<std::uint8_t> byte(2);
    // 0 matches none of the first three codes, so it becomes 3 like 9, and the fifth code lands
    // alone in byte 1.
    pack_genotypes_inplace_codes_8(5, c, 3, 2, 1, 0, byte);
    EXPECT_EQ(c, (std::vector<std::int8_t>{1, 0, 2, 3, 3}));
    EXPECT_EQ(byte[0], 1 | 0 << 2 | 2 << 4 | 3 << 6);
    EXPECT_EQ(byte[1], 3);
}

TEST(PackGenotypes, TrueMaskWritesEveryWord) {
    std::vector<std::uint32_t> mask(2, 0xFFFF);
    // -1 and 1 have the low bit set, so markers 0 and 2 get pair 11 and marker 1 gets 00, giving
    // 0x33. The second word is zeroed although three markers fit in one.
    pack_true_mask_32(3, std::vector<std::int32_t>{-1, 0, 1}, mask);
    EXPECT_EQ(mask, (std::vector<std::uint32_t>{0x33, 0}));
    std::vector<std::uint64_t> mask64(2, 7);
    // With n = 0, both words are still cleared.
    pack_true_mask_64(0, std::vector<std::int32_t>{}, mask64);
    EXPECT_EQ(mask64, (std::vector<std::uint64_t>{0, 0}));
    // A flag is true when its lowest bit is set.
    pack_true_mask_64(2, std::vector<std::int32_t>{2, 3}, mask64);
    EXPECT_EQ(mask64[0], 0xCULL);
}

}  // namespace
}  // namespace tallix::markers
