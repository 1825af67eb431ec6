// The row decoders against the values computed genotype by genotype.
#include <gtest/gtest.h>

#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"

namespace tallix::apysub {
namespace {

TEST(ApyDecoding, RowsOfEveryLengthAgainstTheGenotypes) {
    const dense::matrix<std::int32_t> g = fixtures::random_genotypes(40, 1, 0.2, 5);
    const dense::matrix<std::uint32_t> row32 = fixtures::pack_table<std::uint32_t>(g);
    const dense::matrix<std::uint64_t> row64 = fixtures::pack_table<std::uint64_t>(g);
    std::vector<double> centre(40), weight(40), ones(40, 1.0);
    for (int m = 0; m < 40; ++m) {
        centre[m] = 0.05 * m;
        weight[m] = 0.5 + 0.1 * m;
    }
    const double v = 1.25;
    // The lengths straddle the 16- and 32-marker word boundaries: one word is partly filled,
    // exactly full, or just overflowed.
    for (std::int32_t n : {1, 15, 16, 17, 32, 33, 40}) {
        std::vector<double> want(n), want_w(n);
        double ssq = 0.0, ssq_w = 0.0;
        for (std::int32_t m = 0; m < n; ++m) {
            const std::int32_t x = g(m, 0);
            // The expected value is (genotype - centre) times v, and 0 for a missing genotype. ssq
            // is the sum of squares that s must receive.
            want[m] = x <= 2 ? (x - centre[m]) * v : 0.0;
            want_w[m] = want[m] * weight[m];
            ssq += want[m] * want[m];
            ssq_w += want[m] * want[m] * weight[m] * weight[m];
        }
        // The extra -7 entry detects any write past n; s starts at -1 because the decoder replaces
        // it rather than adding to it.
        std::vector<double> out(n + 1, -7.0);
        double s = -1.0;
        decode_center_row32(std::span(row32.data(), 3), 3, n, make_code_factors(v), centre, out, s);
        for (std::int32_t m = 0; m < n; ++m) EXPECT_DOUBLE_EQ(out[m], want[m]) << n << " " << m;
        EXPECT_EQ(out[n], -7.0);
        EXPECT_NEAR(s, ssq, 1e-12 * ssq) << n;
        const std::vector<double> plain = out;
        std::vector<double> out64(n + 1, -7.0);
        double s64 = -1.0;
        // Two 64-bit words hold 32 markers each and must decode to the same bits as three 32-bit
        // words.
        decode_center_row64(std::span(row64.data(), 2), 2, n, make_code_factors(v), centre, out64, s64);
        EXPECT_EQ(out64, out) << n;
        EXPECT_EQ(s64, s) << n;

        decode_center_row32_weighted(std::span(row32.data(), 3), 3, n, make_code_factors(v), centre, weight, out, s);
        for (std::int32_t m = 0; m < n; ++m) EXPECT_DOUBLE_EQ(out[m], want_w[m]) << n << " " << m;
        EXPECT_NEAR(s, ssq_w, 1e-12 * ssq_w) << n;
        decode_center_row64_weighted(std::span(row64.data(), 2), 2, n, make_code_factors(v), centre, weight, out64,
                                     s64);
        EXPECT_EQ(out64, out) << n;

        decode_center_row32_weighted(std::span(row32.data(), 3), 3, n, make_code_factors(v), centre, ones, out, s);
        EXPECT_EQ(out, plain) << n;  // unit weights: the unweighted row
        EXPECT_NEAR(s, ssq, 1e-12 * ssq) << n;
    }
}

TEST(ApyDecoding, TheFactorOfEachCode) {
    // Codes 10 (genotype 0) and 00 (missing) both have the value 0: only the
    // factor tells them apart.
    const std::uint32_t word = 0b00'10;  // genotype 1 is 0, genotype 2 missing
    const std::vector<double> centre = {0.5, 0.75};
    std::vector<double> out(2);
    double s = 0.0;
    // The four factors belong to the codes in order. The missing code 00 gets 3.0 and decodes to
    // (0 - 0.75) x 3 = -2.25; code 10 gives (0 - 0.5) x 2 = -1.
    decode_center_row32(std::span(&word, 1), 1, 2, {3.0, 2.0, 2.0, 2.0}, centre, out, s);
    EXPECT_EQ(out, (std::vector<double>{-1.0, -2.25}));
    // make_code_factors gives the missing code a factor of 0, so only code 10 adds to s: (-1)^2 =
    // 1.
    decode_center_row32(std::span(&word, 1), 1, 2, make_code_factors(2.0), centre, out, s);
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(s, 1.0);

    const std::uint32_t missing = 0;
    std::vector<double> zero(2, 9.0);
    // An all-missing word zeroes every entry and the sum of squares.
    decode_center_row32(std::span(&missing, 1), 1, 2, make_code_factors(2.0), centre, zero, s);
    EXPECT_EQ(zero, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(s, 0.0);
    std::vector<double> untouched(2, 9.0);
    // With n = 0 nothing is written, but s is still reset to 0.
    decode_center_row32(std::span(&word, 1), 1, 0, make_code_factors(2.0), centre, untouched, s);
    EXPECT_EQ(untouched, (std::vector<double>{9.0, 9.0}));
    EXPECT_EQ(s, 0.0);
}

}  // namespace
}  // namespace tallix::apysub
