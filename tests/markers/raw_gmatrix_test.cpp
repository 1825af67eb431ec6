// Raw G products over packed genotypes against a dense computation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "packed_reference.h"

namespace tallix::markers {
namespace {

using testing::genotype_table;

struct g_inputs {
    std::vector<double> p, w, s;
};

// p lies in [0.05, 0.95), and w and s lie in [0.5, 1.5); the seed fixes all three.
g_inputs random_inputs(std::int32_t markers, std::int32_t animals, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    g_inputs in;
    for (std::int32_t m = 0; m < markers; ++m) {
        in.p.push_back(0.05 + 0.9 * u(gen));
        in.w.push_back(0.5 + u(gen));
    }
    for (std::int32_t a = 0; a < animals; ++a) in.s.push_back(0.5 + u(gen));
    return in;
}

// The definition, one marker at a time, over the markers called in both.
dense::matrix<double> dense_g(const genotype_table& t, const g_inputs& in) {
    const auto n = static_cast<std::int64_t>(in.s.size());
    dense::matrix<double> g(n, n);
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) {
            double sum = 0;
            for (std::int32_t m = 0; m < t.markers; ++m) {
                const int a = t.at(m, static_cast<std::int32_t>(i)), b = t.at(m, static_cast<std::int32_t>(j));
                // 5 is the missing code, so a marker missing in either animal adds nothing.
                if (a != 5 && b != 5) sum += in.w[m] * (a - 2 * in.p[m]) * (b - 2 * in.p[m]);
            }
            // G(i,j) = s_i s_j times the sum over markers of w_m (a - 2p_m)(b - 2p_m).
            g(i, j) = in.s[i] * in.s[j] * sum;
        }
    return g;
}

template <packed_word W>
dense::matrix<double> raw_g(const packed_genotype_matrix<W>& m, const g_inputs& in, std::int32_t& status) {
    const auto n = static_cast<std::int64_t>(in.s.size());
    // Filled with -99 so that any entry the routine leaves unwritten stays visible.
    dense::matrix<double> g(n, n, -99.0);
    if constexpr (sizeof(W) == 4)
        COMPUTE_RAW_GMATRIX_32(m, 'T', in.p, in.w, in.s, g, status);
    else
        COMPUTE_RAW_GMATRIX_64(m, 't', in.p, in.w, in.s, g, status);
    return g;
}

TEST(RawG, OneMarker) {
    // p = 0.25 (2p = 0.5), w = 1; genotypes 0, 2, 1 in three animals.
    const genotype_table t{1, 3, {0, 2, 1}};
    const g_inputs in{{0.25}, {1.0}, {1.0, 1.0, 1.0}};
    std::int32_t status = -9;
    const auto g = raw_g(testing::pack_table<std::uint32_t>(t), in, status);
    EXPECT_EQ(status, 0);
    // The centred values are -0.5, 1.5 and 0.5. So G(0,1) = -0.5 * 1.5 = -0.75, G(0,0) = 0.25,
    // G(1,1) = 2.25 and G(2,1) = 0.75, all exact in binary, which is why equality is tested.
    EXPECT_EQ(g(0, 1), -0.75);
    EXPECT_EQ(g(1, 0), -0.75);
    EXPECT_EQ(g(0, 0), 0.25);
    EXPECT_EQ(g(1, 1), 2.25);
    EXPECT_EQ(g(2, 1), 0.75);
}

TEST(RawG, AgreesWithTheDefinitionAndAcrossRoutines) {
    for (const auto& [markers, animals] : std::vector<std::pair<int, int>>{{17, 5}, {4, 2}, {70, 45}, {200, 33}}) {
        const auto t = testing::random_genotypes(markers, animals, 0.15, 20 + static_cast<unsigned>(markers));
        const g_inputs in = random_inputs(markers, animals, 3);
        const auto expected = dense_g(t, in);
        const auto m32 = testing::pack_table<std::uint32_t>(t);
        const auto m64 = testing::pack_table<std::uint64_t>(t);
        std::int32_t status = -9;
        const auto g32 = raw_g(m32, in, status);
        EXPECT_EQ(status, 0);
        const auto g64 = raw_g(m64, in, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(g32, g64) << "the same groups in the same order";
        for (std::int64_t i = 0; i < animals; ++i)
            for (std::int64_t j = 0; j < animals; ++j) {
                // The tolerance scales with each entry's size, while symmetry must hold exactly.
                EXPECT_NEAR(g32(i, j), expected(i, j), 1e-12 * (1 + std::abs(expected(i, j)))) << i << " " << j;
                EXPECT_EQ(g32(i, j), g32(j, i));
            }
        // The column kernel with a table, and the column routine with its own
        // tables, give the driver's bits.
        pair_code_table table(pair_code_rows, m32.rows() * 4, 0.0);
        for (std::int64_t grp = 0; 4 * grp < markers && grp < table.cols(); ++grp)
            fill_pair_code_table(static_cast<std::int32_t>(4 * grp + 1),
                                 static_cast<std::int32_t>(std::min<std::int64_t>(4 * grp + 4, markers)), in.p, in.w,
                                 table.ref().column(grp));
        // Animal numbers are 1-based. Column i fills only the entries j >= i with G(j, i) and
        // leaves the -7 above them.
        for (std::int32_t i = 1; i <= animals; ++i) {
            std::vector<double> kernel(static_cast<std::size_t>(animals), -7.0), own(kernel), own64(kernel);
            raw_gmatrix_kernel_32(i, m32, in.p, in.w, in.s, table, kernel);
            raw_gmatrix_column_32(i, m32, in.p, in.w, in.s, own);
            raw_gmatrix_column_64(i, m64, in.p, in.w, in.s, own64);
            for (std::int32_t j = 1; j <= animals; ++j) {
                const double want = j >= i ? g32(j - 1, i - 1) : -7.0;
                ASSERT_EQ(kernel[j - 1], want) << i << " " << j;
                ASSERT_EQ(own[j - 1], want) << i << " " << j;
                ASSERT_EQ(own64[j - 1], want) << i << " " << j;
            }
        }
    }
}

// A column number outside 1..n has no rows i..n: nothing is written.
TEST(RawG, ColumnsOutsideTheAnimalsWriteNothing) {
    const auto t = testing::random_genotypes(20, 4, 0.1, 2);
    const auto m32 = testing::pack_table<std::uint32_t>(t);
    const auto m64 = testing::pack_table<std::uint64_t>(t);
    const g_inputs in = random_inputs(20, 4, 2);
    const pair_code_table table(pair_code_rows, m32.rows() * 4, 0.0);
    // 0 and -2 lie below 1, and 5 lies above the 4 animals.
    for (const std::int32_t i : {0, -2, 5}) {
        std::vector<double> kernel(4, -7.0), own(kernel), own64(kernel);
        raw_gmatrix_kernel_32(i, m32, in.p, in.w, in.s, table, kernel);
        raw_gmatrix_column_32(i, m32, in.p, in.w, in.s, own);
        raw_gmatrix_column_64(i, m64, in.p, in.w, in.s, own64);
        EXPECT_EQ(kernel, std::vector<double>(4, -7.0)) << i;
        EXPECT_EQ(own, std::vector<double>(4, -7.0)) << i;
        EXPECT_EQ(own64, std::vector<double>(4, -7.0)) << i;
    }
}

// A group of animal i's genotypes 0, 1, 2, missing (byte 0x1E) against
// animal j's 2, 1, missing, 0 (byte 0x8D) has the pair code 21: digit 5
// (0 and 2) at the first marker and digit 2 (1 and 1) at the second.
TEST(RawG, PairCodesOfBytes) {
    std::int32_t called_i = 0, code_i = 0, called_j = 0, code_j = 0;
    byte_pair_codes_32(0x1E, 1, called_i, code_i);
    byte_pair_codes_32(0x8D00, 2, called_j, code_j);
    // Each marker takes three bits: 1, 2 or 4 for genotype 0, 1 or 2. OR-ing two animals' codes
    // and masking with both called masks keeps only markers called in both.
    EXPECT_EQ((code_i | code_j) & called_i & called_j, 21);
    // 0x78 holds missing, 0, 1, 2 from the bottom. So called 4088 is 7770 in base 8, with 0 for
    // the missing marker, and code 2184 is 4210, the digits 0, 1, 2, 4.
    byte_pair_codes_32(0x78, 1, called_i, code_i);
    EXPECT_EQ(called_i, 4088);
    EXPECT_EQ(code_i, 2184);
    for (const std::int32_t k : {0, 5}) {
        // Byte numbers run from 1 to 4 for a 32-bit word; 0 and 5 give zeros.
        byte_pair_codes_32(0xFFFFFFFF, k, called_i, code_i);
        EXPECT_EQ(called_i, 0);
        EXPECT_EQ(code_i, 0);
    }
    std::int64_t called = 0, code = 0;
    // Byte 8 is the top byte, and 0xFF is four genotypes 1: called is 7777 and code is 2222 in
    // base 8.
    byte_pair_codes_64(0xFF00000000000000ULL, 8, called, code);
    EXPECT_EQ(called, 4095);
    EXPECT_EQ(code, 1170);
}

TEST(RawG, PairCodeTables) {
    struct row {
        std::int32_t n, top;
    };
    // The largest code is the digit 6 (2 | 4) at each marker, so 6, 66, 666 and so on in base 8;
    // zero or fewer markers give 0.
    for (const row& r : {row{0, 0}, {-3, 0}, {1, 6}, {2, 54}, {3, 438}, {4, 3510}, {10, 920350134}})
        EXPECT_EQ(max_pair_code(r.n), r.top) << r.n;
    // Eleven sixes in base 8 exceed 32 bits and come out negative.
    EXPECT_LT(max_pair_code(11), 0);

    const std::vector<double> p(12, 0.25), w(12, 1.0);
    std::vector<double> table(4096, 5.0);
    // With the first marker after the last, the table is set to all zeros.
    fill_pair_code_table(3, 2, p, w, table);
    EXPECT_EQ(table, std::vector<double>(4096, 0.0));
    table.assign(4096, 5.0);
    fill_pair_code_table(1, 11, p, w, table);
    EXPECT_EQ(table, std::vector<double>(4096, 0.0)) << "more than ten markers";
    // For markers 1 and 2 at p = 0.25 and w = 1, code 5 is (0 - 0.5)(2 - 0.5).
    fill_pair_code_table(1, 2, p, w, table);
    EXPECT_EQ(table[5], -0.75) << "code 5: 0 and 2 at the first marker";
    EXPECT_EQ(table[5 + (1 << 3)], -0.75 + 0.25) << "and 0 and 0 at the second";
    EXPECT_EQ(table[55], 0.0) << "above the largest code of two markers";
}

TEST(RawG, CentredAndScaledGenotypes) {
    const genotype_table t{2, 2, {1, 5, 0, 2}};
    const std::vector<double> p = {0.1, 0.3}, s = {1.0, 2.0};
    dense::matrix<double> x(2, 2, -9.0);
    std::int32_t status = -9;
    // x holds markers by animals: g - 2p in single precision times the animal's s, and 0 where the
    // genotype is missing. 0.8 as a float is 0.800000011920929.
    centre_scale_genotypes_32(testing::pack_table<std::uint32_t>(t), 'T', p, s, x, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(x(0, 0), 0.800000011920929);
    EXPECT_EQ(x(1, 0), 0.0);
    EXPECT_EQ(x(0, 1), static_cast<double>(-0.2F) * 2.0);
    EXPECT_EQ(x(1, 1), static_cast<double>(static_cast<float>(2 - 0.6)) * 2.0);
    dense::matrix<double> x64(2, 2);
    centre_scale_genotypes_64(testing::pack_table<std::uint64_t>(t), 't', p, s, x64, status);
    EXPECT_EQ(x64, x);
}

TEST(RawG, Refusals) {
    const auto t = testing::random_genotypes(20, 4, 0.1, 1);
    const auto m = testing::pack_table<std::uint32_t>(t);
    const g_inputs in = random_inputs(20, 4, 1);
    struct row {
        char letter;
        std::size_t w, s;
        std::int64_t g;
        std::int32_t status;
    };
    // 'N' gives -1. A w one short, an s longer than the 4 animals, or a 3x3 g give -2. An empty s
    // gives 0 with nothing written.
    for (const row& r : {row{'N', 20, 4, 4, -1}, row{'T', 19, 4, 4, -2}, row{'T', 20, 5, 5, -2}, row{'T', 20, 4, 3, -2},
                         row{'T', 20, 0, 4, 0}}) {
        dense::matrix<double> g(r.g, r.g, -99.0);
        const std::vector<double> w(in.w.begin(), in.w.begin() + static_cast<std::ptrdiff_t>(r.w));
        const std::vector<double> s(r.s, 1.0);
        std::int32_t status = -9;
        COMPUTE_RAW_GMATRIX_32(m, r.letter, in.p, w, s, g, status);
        EXPECT_EQ(status, r.status) << r.letter << " " << r.w << " " << r.s << " " << r.g;
        EXPECT_EQ(g, (dense::matrix<double>(r.g, r.g, -99.0)));
    }
    dense::matrix<double> x(20, 4, -9.0), small(19, 4, -9.0);
    std::int32_t status = -9;
    // For the scaling routine, 'N' gives -1 and 19 rows for 20 markers give -2, and x stays
    // untouched.
    centre_scale_genotypes_32(m, 'N', in.p, in.s, x, status);
    EXPECT_EQ(status, -1);
    centre_scale_genotypes_32(m, 'T', in.p, in.s, small, status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(x, (dense::matrix<double>(20, 4, -9.0)));
}

}  // namespace
}  // namespace tallix::markers
