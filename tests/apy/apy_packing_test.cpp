// The APY module's packing kernels against rows packed one genotype at a
// time from the format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// Packs g with the given kernel into a fresh row whose words start with every bit set, so a test
// can tell which words the kernel wrote and which it left alone.
template <class W, class G>
std::vector<W> packed(const std::vector<G>& g, void (*pack)(std::span<W>, std::int32_t, std::span<const G>,
                                                            std::int32_t)) {
    // Each genotype takes two bits, so a word holds four per byte: 16 in a 32-bit word, 32 in a
    // 64-bit one.
    constexpr std::size_t per_word = sizeof(W) * 4;
    // Integer division drops the partial word, so one extra word covers it and a second lies past
    // the row. For example, 17 genotypes in 32-bit words give 17 / 16 + 2 = 3 words, of which the
    // kernel writes 2. An empty input still gets 2 words, and the kernel clears the first to 0.
    std::vector<W> row(g.size() / per_word + 2, static_cast<W>(~W{0}));  // one word past the row as a sentinel
    pack(row, 0, g, static_cast<std::int32_t>(g.size()));
    return row;
}

// The expected words show the layout: genotype k sits in bits 2k and 2k+1, with 0 coded binary 10,
// 1 coded 11, 2 coded 01 and missing coded 00. So {0, 1, 2, 5} gives 2 + 3·4 + 1·16 = 30, and
// sixteen 0s fill a word with 0xAAAAAAAA.
TEST(ApyPacking, KnownWords) {
    struct row {
        std::vector<std::int32_t> genotypes;
        std::vector<std::uint32_t> w32;  // the packed words, then the untouched sentinel
    };
    const std::uint32_t untouched = 0xFFFFFFFF;
    // Seventeen genotypes spill one into a second word. The final 1 lands in its low two bits as
    // 0x3, and the unused positions stay 00.
    std::vector<std::int32_t> seventeen(17, 0);
    seventeen[16] = 1;
    const std::vector<row> rows = {
        {{0, 1, 2, 5}, {30, untouched}},
        {{3, 4, 5, 0}, {0x80, untouched}},
        {{-1, 6, 127, 0}, {0x80, untouched}},  // values outside 0..5 pack as missing
        {std::vector<std::int32_t>(16, 1), {0xFFFFFFFF, untouched}},
        {seventeen, {0xAAAAAAAA, 0x3, untouched}},
        {{}, {0, untouched}},
    };
    // For 16 genotypes the helper returns 3 words, but only the first is packed. Cutting to the
    // packed words plus one keeps the sentinel check and drops the extra word beyond it.
    for (const row& r : rows) {
        const std::size_t words = r.w32.size() - 1;
        std::vector<std::uint32_t> got = packed(r.genotypes, &pack_genotype_column_32);
        got.resize(words + 1);
        EXPECT_EQ(got, r.w32) << r.genotypes.size();
        // The int8 kernel must give the same words; every test value, including -1 and 127, fits
        // in int8.
        const std::vector<std::int8_t> g8(r.genotypes.begin(), r.genotypes.end());
        std::vector<std::uint32_t> got8 = packed(g8, &pack_genotype_column_int8_32);
        got8.resize(words + 1);
        EXPECT_EQ(got8, r.w32) << r.genotypes.size();
    }
    // The packed length rounds up and never falls below one word, which matches the single zero
    // word written for an empty row.
    EXPECT_EQ(packed_words_32(0), 1);
    EXPECT_EQ(packed_words_32(16), 1);
    EXPECT_EQ(packed_words_32(17), 2);
}

// Each length is packed by both 32-bit and both 64-bit kernels and compared with
// fixtures::pack_table applied to a one-column copy. The lengths sit around the 16- and
// 32-genotype word boundaries.
TEST(ApyPacking, EveryWidthAndTypeMatchesTheFormat) {
    const dense::matrix<std::int32_t> table = fixtures::random_genotypes(100, 1, 0.2, 7);
    for (std::int32_t n : {1, 15, 16, 17, 31, 32, 33, 100}) {
        const std::vector<std::int32_t> g(table.data(), table.data() + n);
        const std::vector<std::int8_t> g8(g.begin(), g.end());
        dense::matrix<std::int32_t> one(n, 1);
        std::copy(g.begin(), g.end(), one.data());
        const dense::matrix<std::uint32_t> want32 = fixtures::pack_table<std::uint32_t>(one);
        const dense::matrix<std::uint64_t> want64 = fixtures::pack_table<std::uint64_t>(one);
        // Only the words the reference holds are compared, which leaves out the sentinel words the
        // helper adds.
        const auto w32 = static_cast<std::size_t>(want32.rows()), w64 = static_cast<std::size_t>(want64.rows());
        for (const auto& row : {packed(g, &pack_genotype_column_32), packed(g8, &pack_genotype_column_int8_32)})
            EXPECT_TRUE(std::equal(row.begin(), row.begin() + w32, want32.data())) << n;
        for (const auto& row : {packed(g, &pack_genotype_column_64), packed(g8, &pack_genotype_column_int8_64)})
            EXPECT_TRUE(std::equal(row.begin(), row.begin() + w64, want64.data())) << n;
        // A row has the same bytes in both widths apart from the zero padding.
        const std::vector<std::uint32_t> r32 = packed(g, &pack_genotype_column_32);
        const std::vector<std::uint64_t> r64 = packed(g, &pack_genotype_column_64);
        // The compared length is the bytes needed for 2n bits, rounded up: n = 17 gives (34 + 7) /
        // 8 = 5 bytes, and n = 100 gives 25.
        EXPECT_EQ(std::memcmp(r32.data(), r64.data(), (2 * static_cast<std::size_t>(n) + 7) / 8), 0) << n;
    }
}

TEST(ApyPacking, UnpackingRoundTrips) {
    // This row uses every genotype value and has 17 entries, so the 32-bit row spans two words.
    const std::vector<std::int32_t> g = {0, 1, 2, 3, 4, 5, 2, 1, 0, 5, 5, 1, 2, 0, 1, 2, 0};  // 17 genotypes
    std::vector<std::int32_t> expected = g;
    for (std::int32_t& v : expected)
        if (v > 2) v = 5;  // 3, 4 and 5 come back as 5
    const auto n = static_cast<std::int32_t>(g.size());
    const std::vector<std::uint32_t> r32 = packed(g, &pack_genotype_column_32);
    const std::vector<std::uint64_t> r64 = packed(g, &pack_genotype_column_64);

    // One extra slot holding -9 shows that unpacking writes exactly n values and no more.
    std::vector<std::int32_t> i32(n + 1, -9);
    unpack_genotype_row32_int32(r32, 0, i32, n);
    EXPECT_EQ(std::vector<std::int32_t>(i32.begin(), i32.end() - 1), expected);
    EXPECT_EQ(i32.back(), -9);
    std::fill(i32.begin(), i32.end(), -9);
    unpack_genotype_row64_int32(r64, 0, i32, n);
    EXPECT_EQ(std::vector<std::int32_t>(i32.begin(), i32.end() - 1), expected);

    std::vector<std::int8_t> i8(n, -9);
    unpack_genotype_row32_int8(r32, 0, i8, n);
    EXPECT_EQ(std::vector<std::int32_t>(i8.begin(), i8.end()), expected);
    std::fill(i8.begin(), i8.end(), -9);
    unpack_genotype_row64_int8(r64, 0, i8, n);
    EXPECT_EQ(std::vector<std::int32_t>(i8.begin(), i8.end()), expected);

    // With n = 0 nothing is written, even into a one-element buffer.
    std::vector<std::int32_t> none = {-9};
    unpack_genotype_row32_int32(r32, 0, none, 0);
    EXPECT_EQ(none[0], -9);
}

// Here the second argument caps how many packed words are read, at 16 genotypes each, and n caps
// the values. The output stops at whichever limit comes first.
TEST(ApyPacking, UnpackToRealsStopsAtTheWordsOrAtN) {
    const std::vector<std::int32_t> g = {0, 1, 2, 5, 0, 1, 2, 5, 0, 1, 2, 5, 0, 1, 2, 5, 1, 1};  // 18 genotypes
    const std::vector<std::uint32_t> row = packed(g, &pack_genotype_column_32);
    std::vector<double> out(20, -1.0);
    unpack_genotype_row32_real64(row, 1, out, 18);  // 16 w < n: only 16 values
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 2.0);
    EXPECT_EQ(out[3], 5.0);
    EXPECT_EQ(out[15], 5.0);
    // Index 16 would come from the second word, which the one-word limit excludes.
    EXPECT_EQ(out[16], -1.0);
    std::fill(out.begin(), out.end(), -1.0);
    unpack_genotype_row32_real64(row, 2, out, 17);  // 16 w > n: stops after n
    // The 17th genotype, a 1, comes from the second word; index 17 stays untouched because n is
    // 17.
    EXPECT_EQ(out[16], 1.0);
    EXPECT_EQ(out[17], -1.0);
    std::fill(out.begin(), out.end(), -1.0);
    // A limit of zero words yields no values at all.
    unpack_genotype_row32_real64(row, 0, out, 18);
    EXPECT_EQ(out[0], -1.0);
}

// The printout is a leading blank, then one digit per genotype. The 3 prints as 5 because it was
// packed as missing, and n = 0 leaves just the blank and the newline.
TEST(ApyPacking, PrintedRow) {
    const std::vector<std::int32_t> g = {0, 1, 2, 5, 3};
    const std::vector<std::uint32_t> row = packed(g, &pack_genotype_column_32);
    EXPECT_EQ(testing::capture_stdout([&] { print_packed_genotype_row32(row, 5); }), " 01255\n");
    EXPECT_EQ(testing::capture_stdout([&] { print_packed_genotype_row32(row, 0); }), " \n");
}

}  // namespace
}  // namespace tallix::apysub
