// The APY G-inverse drivers, the P matrix file and the zeroing of removed
// samples.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/grm/apy_ginverse.h"
#include "genomic/grm/inverse.h"
#include "genomic/hinv_blocks/gma22.h"
#include "../hinv_blocks/hinv_fixtures.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// An APY record of nc core and ny young animals in index order (core first)
// whose blocks are given column by column.
apysub::apy apy_of(std::int32_t nc, std::int32_t ny, const std::vector<double>& Gpp, const std::vector<double>& Gpy,
                   const std::vector<double>& Gyy) {
    // Only the counts, the permutation and the three blocks are set. Every other field of the
    // record keeps its default.
    apysub::apy a;
    a.nGen = nc + ny;
    a.nCore = nc;
    a.nYoung = ny;
    a.iperm.allocate({nc + ny});
    // The permutation is the identity on 1..nc+ny, so index order and input order are the same.
    for (std::int32_t k = 1; k <= nc + ny; ++k) a.iperm(k) = k;
    a.Gpp.allocate({nc, nc});
    a.Gpy.allocate({nc, ny});
    // Gyy holds only the ny diagonal entries of the young block, as a vector.
    a.Gyy.allocate({ny});
    // The given column-major values replace the freshly allocated storage of each block.
    a.Gpp.data() = Gpp;
    a.Gpy.data() = Gpy;
    a.Gyy.data() = Gyy;
    return a;
}

// Every test starts from reset module state with two genotyped animals, whose IDs 7 and 9 are the
// ones printed in the Pmatrix file.
class ApyGinverse : public ::testing::Test {
protected:
    void SetUp() override {
        reset_genomic_module_state();
        genomic_geno().nGen = 2;
        genomic_geno().genId = {7, 9};
    }
    // Files that the tests write, such as Pmatrix, are read back from this directory.
    testing::scoped_work_dir dir;
};

// One core animal (Gpp 2) and one young (Gpy 1, Gyy 1): m = 1 - 1/2, so the
// inverse blocks are 1/2 + 0.5 * 2 * 0.5 = 1, -0.5 * 2 = -1 and 2; P = 0.5.
TEST_F(ApyGinverse, OneCoreOneYoungWithThePmatrix) {
    genomic_opts().savePmatrix = true;
    // One pass runs with no block size and one with 4096, which is larger than the problem. Both
    // passes must give the same blocks and the same file.
    for (const std::optional<std::int32_t> block_size :
         {std::optional<std::int32_t>{}, std::optional<std::int32_t>{4096}}) {
        // The record is rebuilt on each pass because create_apy_ginverse overwrites the blocks in
        // place with the inverse blocks.
        apysub::apy a = apy_of(1, 1, {2.0}, {1.0}, {1.0});
        testing::capture_stdout([&] { create_apy_ginverse(a, 0, block_size); });
        EXPECT_DOUBLE_EQ(a.Gpp(1, 1), 1.0);
        EXPECT_DOUBLE_EQ(a.Gpy(1, 1), -1.0);
        EXPECT_DOUBLE_EQ(a.Gyy(1), 2.0);
        // The single P entry pairs core animal 1 (ID 7) with young animal 1 (ID 9).
        EXPECT_EQ(testing::read_text_file("Pmatrix"),
                  "ii    jj  ID_ii   ID_jj   val\n"
                  "           1           1           7           9          0.50000000\n");
    }
}

TEST_F(ApyGinverse, NoYoungAnimalGivesTheHeaderAlone) {
    // genId is cut to the one core animal so that it matches the record.
    genomic_geno().genId = {7};
    apysub::apy a = apy_of(1, 0, {4.0}, {}, {});
    testing::capture_stdout([&] { PRINTPMATRIX(a); });
    EXPECT_EQ(testing::read_text_file("Pmatrix"), "ii    jj  ID_ii   ID_jj   val\n");
}

// Without core animals the inverse is the reciprocal of the young diagonal.
TEST_F(ApyGinverse, NoCoreAnimalInvertsTheYoungDiagonal) {
    for (const std::optional<std::int32_t> block_size :
         {std::optional<std::int32_t>{}, std::optional<std::int32_t>{1}}) {
        // The young diagonals 2 and 4 invert to 0.5 and 0.25, which are exact in binary, so the
        // comparison is exact.
        apysub::apy a = apy_of(0, 2, {}, {}, {2.0, 4.0});
        testing::capture_stdout([&] { create_apy_ginverse(a, 0, block_size); });
        EXPECT_EQ(a.Gyy.data(), (std::vector<double>{0.5, 0.25}));
    }
}

// The core block is read on its lower triangle only; the kept copy and its
// inverse are symmetric and inverse to each other.
TEST_F(ApyGinverse, SnpApyKeepsTheCoreBlockAndItsInverse) {
    // With snpapy set, the run stores the core block and its inverse in genomic_mats.
    genomic_opts().snpapy = true;
    // Column by column, Gpp is {2, 0.5, 0, 1}. The upper entry 0 is ignored, so the kept copy has
    // 0.5 in both off-diagonal positions.
    apysub::apy a = apy_of(2, 1, {2.0, 0.5, 0.0, 1.0}, {0.3, 0.2}, {1.5});
    testing::capture_stdout([&] { create_apy_ginverse(a, 0, 8); });
    const sparsem::densem& Gpp = genomic_mats().snpapy_Gpp;
    const sparsem::densem& Gppi = genomic_mats().snpapy_Gppi;
    ASSERT_EQ(Gpp.n, 2);
    ASSERT_EQ(Gppi.n, 2);
    EXPECT_EQ(Gpp.a, (std::vector<double>{2.0, 0.5, 0.5, 1.0}));
    const testing::dense_rows expected = testing::dense_inverse({{2.0, 0.5}, {0.5, 1.0}});
    for (std::int32_t i = 1; i <= 2; ++i)
        for (std::int32_t j = 1; j <= 2; ++j)
            EXPECT_NEAR(sparsem::get_densem(i, j, Gppi), expected[i - 1][j - 1], 1e-14);
}

TEST_F(ApyGinverse, BlocksThatDoNotMatchTheCountsStop) {
    apysub::apy a = apy_of(1, 1, {2.0}, {1.0}, {1.0});
    // Releasing Gpy leaves counts of one core and one young animal with an empty core-by-young
    // block, and the run must stop with the mismatch message.
    a.Gpy.release();
    EXPECT_NE(
        testing::expect_stop([&] { create_apy_ginverse(a, 0, 16); }).find("create_apy_ginverse: blocks do not match"),
        std::string::npos);
}

TEST_F(ApyGinverse, DenseFormNeedsTheOrderOfTheGenotypedAnimals) {
    sparsem::densem G, result;
    sparsem::init_densem(G, 3);
    // A default record has no genotyped order, while G has order 3.
    apysub::apy a;
    EXPECT_NE(testing::expect_stop([&] {
                  create_apy_ginverse_dense(result, G, a, 0, 0);
              }).find("create_apy_ginverse_dense: order of G differs from the genotyped animals:"),
              std::string::npos);
}

TEST_F(ApyGinverse, CholeskyFormEndsTheRun) {
    apysub::apy a = apy_of(1, 1, {2.0}, {1.0}, {1.0});
    EXPECT_NE(testing::expect_stop([&] { create_apy_chol(a, 0); }).find(" Kernel of APY-Cholesky "), std::string::npos);
}

class RemoveSamples : public ::testing::Test {
protected:
    void SetUp() override {
        reset_genomic_module_state();
        genomic_geno().nGen = 3;
        genomic_geno().genId = {1, 2, 3};
        // An exclusion code of 3 marks the second animal as removed.
        genomic_geno().animal_exclusion = {0, 3, 0};
    }
};

// The removed sample keeps only its diagonal 1, so the default Cholesky
// inverse still works and the removed animal has 0 in GimA22i.
TEST_F(RemoveSamples, FlaggedSampleZeroedThenInvertible) {
    // The second animal's off-diagonals (0.2 and 0.3) are the entries that removal must clear.
    sparsem::densem G = hinv_testing::densem_of({{1.1, 0.2, 0.1}, {0.2, 0.9, 0.3}, {0.1, 0.3, 1.2}});
    sparsem::densem A22 = hinv_testing::densem_of({{1.0, 0.5, 0.25}, {0.5, 1.0, 0.5}, {0.25, 0.5, 1.0}});
    // As the expected vectors show, the flagged animal's row and column become 0 and its diagonal
    // becomes 1. The entries of the other animals are unchanged.
    RemoveFromGenotyped(G);
    RemoveFromGenotyped(A22);
    EXPECT_EQ(G.a, (std::vector<double>{1.1, 0.0, 0.1, 0.0, 1.0, 0.0, 0.1, 0.0, 1.2}));
    EXPECT_EQ(A22.a, (std::vector<double>{1.0, 0.0, 0.25, 0.0, 1.0, 0.0, 0.25, 0.0, 1.0}));

    sparsem::densem Gi, A22i, GimA22i;
    testing::capture_stdout([&] {
        create_inverse(Gi, G, 9);
        create_inverse(A22i, A22, 9);
        create_gma22_densem(Gi, A22i, GimA22i);
    });
    // Both inverses have 1 on the removed animal's diagonal and 0 elsewhere in its row and column,
    // so their difference is exactly 0 there.
    for (std::int32_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(sparsem::get_densem(2, k, GimA22i), 0.0);
        EXPECT_EQ(sparsem::get_densem(k, 2, GimA22i), 0.0);
    }
    // Once animal 2 is decoupled, Gi(1,1) comes from the 2x2 inverse of [[1.1, 0.1], [0.1, 1.2]],
    // which is 1.2 / (1.32 - 0.01).
    EXPECT_NEAR(sparsem::get_densem(1, 1, Gi), 1.2 / (1.1 * 1.2 - 0.01), 1e-14);
}

TEST_F(RemoveSamples, CountLineAndOrderCheck) {
    // At message level 1 the count of flagged samples is printed.
    genomic_opts().msg = 1;
    sparsem::densem M = hinv_testing::densem_of({{2.0, 1.0, 0.0}, {1.0, 2.0, 1.0}, {0.0, 1.0, 2.0}});
    EXPECT_EQ(testing::capture_stdout([&] { RemoveFromGenotyped(M); }), " Zero out in flaged samples:           1\n");
    sparsem::densem larger;
    // An order-4 matrix against three genotyped animals: the count line is printed first, then the
    // stop gives both orders.
    sparsem::init_densem(larger, 4);
    EXPECT_EQ(testing::expect_stop([&] { RemoveFromGenotyped(larger); }),
              " Zero out in flaged samples:           1\n"
              " RemoveFromGenotyped: Error matrices not match!!!           4           3\n");
    // The stop leaves the matrix untouched, still 16 zeros.
    EXPECT_EQ(larger.a, std::vector<double>(16, 0.0));
}

}  // namespace
}  // namespace tallix::genomic
