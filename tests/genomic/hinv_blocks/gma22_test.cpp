// GmA22 and GimA22i in the three storages, and the storage checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/gma22.h"
#include "hinv_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using hinv_testing::densem_of;

// A non-symmetric Gx shows which triangle each storage reads.
const sparsem::densem gma22_Gx = densem_of({{2.0, 0.5, -1.0}, {0.25, 1.5, 0.0}, {-0.75, 4.0, 3.0}});
// Ax is symmetric, so any difference between an element and its transposed partner in the expected
// results comes from Gx alone.
const sparsem::densem gma22_Ax = densem_of({{1.0, 0.5, 0.25}, {0.5, 1.0, 0.0}, {0.25, 0.0, 1.0}});

// Each case gives the factor and weights passed to every creator, and value computes the element
// the test expects from the matching elements of G and A.
struct weight_case {
    double factor, wG, wA;
    double (*value)(double g, double a);  // the element by the formula
};
// For the third case the expected element at (1,3) is 0.25 - (-1.0) = 1.25, while at (3,1) it is
// 0.25 - (-0.75) = 1.0.
const weight_case gma22_weight_cases[] = {
    {1.0, 1.0, -1.0, [](double g, double a) { return g - a; }},
    {2.0, 0.5, 0.5, [](double g, double a) { return g + a; }},
    {-1.0, 1.0, -1.0, [](double g, double a) { return a - g; }},
};

class GmA22Creators : public ::testing::Test {
protected:
    // Genotypes animals 7, 3 and 5 of nine in that order, so matrix index i stands for pedigree
    // code code[i-1] in the hashed form.
    void SetUp() override {
        reset_genomic_module_state();
        hinv_testing::set_genotyped(9, {7, 3, 5});
    }
};

TEST_F(GmA22Creators, WeightedDifferenceInEachStorage) {
    for (const weight_case& w : gma22_weight_cases) {
        SCOPED_TRACE(w.factor);
        sparsem::densem full;
        sparsem::dense_symm packed;
        sparsem::sparse_hashm hashed;
        create_gma22_densem(gma22_Gx, gma22_Ax, full, w.factor, w.wG, w.wA);
        create_gma22_dense_symm(gma22_Gx, gma22_Ax, packed, w.factor, w.wG, w.wA);
        create_gma22_hashm(gma22_Gx, gma22_Ax, hashed, w.factor, w.wG, w.wA);
        // Order 3 gives 3*4/2 = 6 stored pairs in the hashed form, the upper triangle with its
        // diagonal.
        ASSERT_EQ(full.n, 3);
        ASSERT_EQ(packed.n, 3);
        EXPECT_EQ(hashed.filled, 6);
        const std::int32_t code[] = {7, 3, 5};
        for (std::int32_t i = 1; i <= 3; ++i) {
            for (std::int32_t j = 1; j <= 3; ++j) {
                const double expected = w.value(sparsem::get_densem(i, j, gma22_Gx), sparsem::get_densem(i, j, gma22_Ax));
                EXPECT_DOUBLE_EQ(sparsem::get_densem(i, j, full), expected) << i << " " << j;
                // The full form keeps both triangles: in the first case (1,2) is 0.5 - 0.5 = 0,
                // but (2,1) is 0.25 - 0.5 = -0.25. The packed and hashed forms are checked only on
                // the upper triangle.
                if (j < i) continue;  // the upper triangle only
                EXPECT_DOUBLE_EQ(sparsem::get_dense_symm(i, j, packed), expected);
                // Hash keys are pedigree codes with the smaller first, so indices (1,2) become key
                // (3,7), not (7,3).
                const std::int32_t r = std::min(code[i - 1], code[j - 1]), c = std::max(code[i - 1], code[j - 1]);
                EXPECT_DOUBLE_EQ(sparsem::get_hashm(r, c, hashed), expected);
            }
        }
    }
}

// G minus itself is all zeros, yet three entries are filled, so zero elements still get keys.
TEST_F(GmA22Creators, HashKeysArePedigreeCodesZerosIncluded) {
    hinv_testing::set_genotyped(9, {7, 3});
    const sparsem::densem G = densem_of({{1.0, 0.5}, {0.5, 1.0}});
    sparsem::sparse_hashm h;
    create_gma22_hashm(G, G, h);
    EXPECT_EQ(h.filled, 3);
    std::vector<std::pair<double, double>> keys;
    // Each slot holds three doubles; the test treats a slot whose first value is nonzero as filled
    // and takes its first two values as the key.
    for (std::int64_t s = 0; s < h.hash_size; ++s)
        if (h.table[static_cast<std::size_t>(3 * s)] != 0.0)
            keys.emplace_back(h.table[static_cast<std::size_t>(3 * s)], h.table[static_cast<std::size_t>(3 * s + 1)]);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::pair<double, double>>{{3, 3}, {3, 7}, {7, 7}}));
}

// The result is the same object as G, and every element must still equal Gx minus Ax.
TEST_F(GmA22Creators, ResultMayBeAnInput) {
    sparsem::densem G = gma22_Gx;
    create_gma22_densem(G, gma22_Ax, G);
    for (std::int32_t i = 1; i <= 3; ++i)
        for (std::int32_t j = 1; j <= 3; ++j)
            EXPECT_DOUBLE_EQ(sparsem::get_densem(i, j, G),
                             sparsem::get_densem(i, j, gma22_Gx) - sparsem::get_densem(i, j, gma22_Ax));
}

TEST_F(GmA22Creators, OrdersThatDifferStopBeforeTheResultIsTouched) {
    // The result starts as a 1x1 matrix holding 9, so any write before the order check would
    // change it.
    sparsem::densem G, A, result = densem_of({{9.0}});
    sparsem::init_densem(G, 5);
    sparsem::init_densem(A, 6);
    EXPECT_EQ(testing::expect_stop([&] { create_gma22_densem(G, A, result); }),
              "\nDimension of G(i) and A22(i) not match !!!! \n"
              "  G(i)   N=           5\n"
              "  A22(i) N=           6\n");
    EXPECT_EQ(result.a, std::vector<double>{9.0});
}

// An order-0 input still prints the heading first and the elapsed-time line, and leaves an empty
// result.
TEST_F(GmA22Creators, OrderZeroWithMessages) {
    genomic_opts().msg = 1;
    const sparsem::densem empty;
    sparsem::dense_symm packed;
    const std::string printed = testing::capture_stdout([&] { create_gma22_dense_symm(empty, empty, packed); });
    ASSERT_EQ(printed.find("Calculating GmA22/GimA22i Matrix Dense_symm storage\n"), 0u) << printed;
    EXPECT_NE(printed.find(" Calculating GmA22/GimA22i Matrix...elapsed time"), std::string::npos) << printed;
    EXPECT_EQ(packed.n, 0);
}

TEST(GmA22StorageCheck, StorageKindsByMatrix) {
    matrix_spec spec = genomic_options{}.GmA22;
    // Trailing blanks in the storage word are accepted, but the capitalised "Densem" is refused,
    // and the stop message repeats the word as given.
    spec.storage = "densem   ";
    check_type_densem(sparsem::densem{}, spec);
    spec.storage = "Densem";
    EXPECT_EQ(testing::expect_stop([&] { check_type_densem(sparsem::densem{}, spec); }),
              "Wrong Type: Genomic - A22 Matrix GmA22 Densem\n");
    spec.storage = "dense_symm";
    check_type_dense_symm(sparsem::dense_symm{}, spec);
    // A checker for one storage refuses a spec naming another storage.
    EXPECT_EQ(testing::expect_stop([&] { check_type_hashm(sparsem::sparse_hashm{}, spec); }),
              "Wrong Type: Genomic - A22 Matrix GmA22 dense_symm\n");
}

}  // namespace
}  // namespace tallix::genomic
