// Marker masks, masking, called-genotype counts and weighted call sums.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "packed_reference.h"

namespace tallix::markers {
namespace {

// A dropped marker gets the 00 pair, the missing code, and a kept one gets 11. With 20 markers,
// dropping indices 2 and 16 clears bits 4-5 of word 0, giving 0xFFFFFFCF, and bits 0-1 of word 1,
// whose pairs past marker 19 stay 0, giving 0xFC. The 64-bit form holds all 20 pairs in one word,
// 0xFC_FFFFFFCF.
TEST(PackFalseMask, DroppedMarkersAre00) {
    std::vector<std::int32_t> drop(20, 0);
    drop[2] = drop[16] = -1;
    std::vector<std::uint32_t> mask(2);
    pack_false_mask_32(20, drop, mask);
    EXPECT_EQ(mask, (std::vector<std::uint32_t>{0xFFFFFFCF, 0x000000FC}));
    std::vector<std::uint32_t> one(1);
    pack_false_mask_32(16, std::vector<std::int32_t>(16, 0), one);
    EXPECT_EQ(one[0], 0xFFFFFFFFU);
    // With no markers the word is cleared to 0, although it held all ones from the call before.
    pack_false_mask_32(0, {}, one);
    EXPECT_EQ(one[0], 0U);
    std::vector<std::uint64_t> mask64(1);
    pack_false_mask_64(20, drop, mask64);
    EXPECT_EQ(mask64[0], 0xFCFFFFFFCFULL);
}

TEST(MaskGenotypes, DroppedMarkersBecomeMissingAndLowerTheCalls) {
    const auto t = testing::random_genotypes(40, 6, 0.1, 5);
    auto g = testing::pack_table<std::uint32_t>(t);
    std::vector<std::int32_t> before(6), after(6), drop(40, 0);
    // drop is indexed from 0 while get_genotype_32 counts positions from 1, so dropping index 21
    // is checked below as genotype 22; any nonzero drop entry counts as dropped, 1 here and -1 in
    // the test above.
    drop[21] = 1;
    std::vector<std::uint32_t> mask(3);
    pack_false_mask_32(40, drop, mask);
    std::int32_t status = -9;
    count_called_genotypes_32(g, 'T', before, status);
    EXPECT_EQ(status, 0);
    // Masking takes lower-case 't' as well as 'T'.
    mask_genotypes_32(g, 't', mask, status);
    EXPECT_EQ(status, 0);
    count_called_genotypes_32(g, 'T', after, status);
    for (std::int32_t a = 0; a < 6; ++a) {
        std::int32_t called = 0;
        for (std::int32_t k = 0; k < 40; ++k) called += t.at(k, a) != 5;
        EXPECT_EQ(before[a], called);
        // An animal loses a call only where marker 21 was called before masking.
        EXPECT_EQ(after[a], called - (t.at(21, a) != 5));
        EXPECT_EQ(get_genotype_32(g.ref().column(a), 22), missing_genotype);
    }
}

// A refused call leaves the matrix and the counts exactly as they were. Masking gives -1 for 'N'
// and -3 for a 2-word mask when 40 markers need 3 words. Counting gives -2 for 'N', -1 for an
// unknown letter and -3 for a counts vector shorter than the 3 columns.
TEST(MaskGenotypes, RefusalsChangeNothing) {
    const auto t = testing::random_genotypes(40, 3, 0.1, 5);
    auto g = testing::pack_table<std::uint32_t>(t);
    const auto original = g;
    const std::vector<std::uint32_t> zero(3, 0), short_mask(2, 0);
    std::int32_t status = 0;
    mask_genotypes_32(g, 'N', zero, status);
    EXPECT_EQ(status, -1);
    mask_genotypes_32(g, 'T', short_mask, status);
    EXPECT_EQ(status, -3);
    EXPECT_EQ(g, original);

    std::vector<std::int32_t> counts(3, 7), few(2, 7);
    struct row {
        char letter;
        std::vector<std::int32_t>* counts;
        std::int32_t status;
    };
    for (const row& r : {row{'N', &counts, -2}, row{'X', &counts, -1}, row{'T', &few, -3}}) {
        const auto kept = *r.counts;
        count_called_genotypes_32(g, r.letter, *r.counts, status);
        EXPECT_EQ(status, r.status) << r.letter;
        EXPECT_EQ(*r.counts, kept);
    }
    // counts still holds the 7s from the refusals. The 64-bit count overwrites them and must agree
    // with a fresh 32-bit count of the same genotypes.
    auto g64 = testing::pack_table<std::uint64_t>(t);
    count_called_genotypes_64(g64, 'T', counts, status);
    std::vector<std::int32_t> counts32(3);
    count_called_genotypes_32(g, 'T', counts32, status);
    EXPECT_EQ(counts, counts32);
}

// Each sum adds values[k] over the markers called in that animal. The 32-bit, 64-bit and
// single-row forms must all equal the reference loop exactly.
TEST(WeightedCallSums, SumOverCalledMarkers) {
    const auto t = testing::random_genotypes(37, 4, 0.2, 8);
    std::vector<double> values(37);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = 0.5 + static_cast<double>(k);
    const auto g32 = testing::pack_table<std::uint32_t>(t);
    const auto g64 = testing::pack_table<std::uint64_t>(t);
    std::vector<double> sums32(4), sums64(4);
    std::int32_t status = -9;
    weighted_call_sums_32(g32, 'T', values, sums32, status);
    EXPECT_EQ(status, 0);
    weighted_call_sums_64(g64, 'T', values, sums64, status);
    for (std::int32_t a = 0; a < 4; ++a) {
        double sum = 0;
        for (std::int32_t k = 0; k < 37; ++k) sum += t.at(k, a) != 5 ? values[k] : 0.0;
        EXPECT_EQ(sums32[a], sum);
        EXPECT_EQ(sums64[a], sum);
        double row_sum = -1;
        weighted_call_sum_row_32(g32.ref().column(a), 'T', values, row_sum, status);
        EXPECT_EQ(row_sum, sum);
    }
}

// The infinite value sits on the missing marker, yet the sum is NaN, so a missing marker's value
// still enters the arithmetic rather than being skipped.
TEST(WeightedCallSums, AMissingMarkerWithAnInfiniteValueMakesNaN) {
    const std::vector<std::uint32_t> row = {0x0E};  // genotypes 0, 1, missing
    const std::vector<double> values = {1.0, 2.0, std::numeric_limits<double>::infinity()};
    double sum = 0;
    std::int32_t status = -9;
    weighted_call_sum_row_32(row, 'T', values, sum, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::isnan(sum));
}

// 'N' gives -2 and an unknown letter -1. Values shorter than the 20 markers, or sums shorter than
// the 2 columns, give -3. The column sums are zeroed even on refusal, while the single-row form
// leaves its sum at 4.0.
TEST(WeightedCallSums, Refusals) {
    const auto g = testing::pack_table<std::uint32_t>(testing::random_genotypes(20, 2, 0.0, 1));
    const std::vector<double> values(20, 1.0), short_values(16, 1.0);
    struct row {
        char letter;
        const std::vector<double>* values;
        std::size_t sums;
        std::int32_t status;
    };
    for (const row& r : {row{'N', &values, 2, -2}, row{'?', &values, 2, -1}, row{'T', &short_values, 2, -3},
                         row{'T', &values, 1, -3}}) {
        std::vector<double> sums(r.sums, 4.0);
        std::int32_t status = 0;
        weighted_call_sums_32(g, r.letter, *r.values, sums, status);
        EXPECT_EQ(status, r.status) << r.letter;
        EXPECT_EQ(sums, std::vector<double>(r.sums, 0.0)) << "the sums are zeroed first";
        double sum = 4.0;
        if (r.sums == 2) {
            weighted_call_sum_row_32(g.ref().column(0), r.letter, *r.values, sum, status);
            EXPECT_EQ(status, r.status);
            EXPECT_EQ(sum, 4.0);
        }
    }
    // A matrix with no columns is accepted, and every entry of a longer sums vector is zeroed.
    std::vector<double> none(3, 4.0);
    std::int32_t status = -9;
    weighted_call_sums_64(packed_genotype_matrix64(1, 0), 'T', std::vector<double>(20, 1.0), none, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(none, std::vector<double>(3, 0.0));
}

// Entries below the floor, zero and negatives included, are raised to it before taking 1/sqrt, so
// x[0] and x[2] both equal sqrt(1/floor). The default floor is the single-precision constant,
// whose double is 9.999999747378752e-6. Infinity gives 0 and NaN stays NaN.
TEST(InverseSqrtWithFloor, DefaultFloorIsTheSinglePrecisionConstant) {
    std::vector<double> x = {0.0, 4.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")};
    inverse_sqrt_with_floor(x);
    EXPECT_DOUBLE_EQ(x[0], 316.22777001113064);
    EXPECT_EQ(x[0], std::sqrt(1.0 / 9.999999747378752e-6));
    EXPECT_EQ(x[1], 0.5);
    EXPECT_EQ(x[2], x[0]);
    EXPECT_EQ(x[3], 0.0);
    EXPECT_TRUE(std::isnan(x[4]));
    // With floor 0.25, the value 0.01 is raised to 0.25, and 1/sqrt(0.25) = 2.
    std::vector<double> y = {0.01};
    inverse_sqrt_with_floor(y, 0.25);
    EXPECT_EQ(y[0], 2.0);
}

}  // namespace
}  // namespace tallix::markers
