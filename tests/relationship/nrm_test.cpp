// Products y = A x over the module pedigree or a reduced pedigree in the
// block layout, their checks, the A matrix by Colleau and by the tabular
// method, and the product with the variances of self-fertilisation.
#include <gtest/gtest.h>

#include "genomic_state/genomic.h"
#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22matrix.h"
#include "relationship_fixtures.h"
#include "support/testing.h"

namespace tallix::a22matrix {
namespace {

using fixtures::load_module_pedigree;
using pedigreesub::parents;
using pedigreesub::fixtures::make_pedigree;
using testing::capture_stdout;
using testing::expect_stop;

// NRM_times_w8 forms y = A x without building A. Each product is checked against the oracle A of a
// random pedigree with selfing, fed unit vectors so that y is a column of A. Further cases cover
// block layouts of several values per animal, the reduced pedigree, the argument checks, the three
// builders of A itself, and the variant that reads self-fertilisation variances from D_Self.
// load_random stores the oracle's inbreeding in the module F before any product, since the product
// routines read F from there and stop when it is the wrong size or empty.
class NrmProducts : public fixtures::RelationshipTest {
protected:
    // A random parents-first pedigree with selfing in the module, its
    // inbreeding in the module F, and the oracle.
    void load_random(std::int32_t n, std::uint64_t seed) {
        // A selfing rate of 0.1 puts inbred animals into the pedigree, so errors in the use of F
        // show up.
        ped = pedigreesub::fixtures::random_pedigree({.n = n, .selfing = 0.1, .seed = seed});
        load_module_pedigree(ped, {});
        A = pedigreesub::fixtures::oracle_relationships(ped);
        // The module F must be filled before a product, because the products scale by it.
        for (std::int32_t i = 1; i <= n; ++i) genomic::genomic_ped().F[i] = A(i, i) - 1.0;
    }
    std::vector<parents> ped;
    dense::matrix<double> A;
};

// A single block at slot offset 0, so x and y hold one value per animal from the first position.
const std::int32_t plain_list[] = {0};

TEST_F(NrmProducts, UnitVectorsGiveTheColumnsOfA) {
    const std::int32_t n = 90;
    load_random(n, 21);
    std::vector<double> x(n, 0.0), y(n);
    for (std::int32_t j = 1; j <= n; ++j) {
        x[j - 1] = 1.0;
        // With x = e_j, y is column j of A. Clearing x[j - 1] afterwards keeps x a unit vector for
        // the next j.
        NRM_times_w8(y, x, 1, plain_list, 1, 1);
        x[j - 1] = 0.0;
        for (std::int32_t i = 1; i <= n; ++i) ASSERT_NEAR(y[i - 1], A(i, j), 1e-12) << i << " " << j;
    }
}

// Two blocks of two values per animal, the second starting after 7 animal
// slots: positions 1..10 and 15..24 are the products, 11..14 never written.
TEST_F(NrmProducts, BlocksOfSeveralValuesPerAnimal) {
    const std::int32_t n = 5;
    load_random(n, 8);
    const std::int32_t list[] = {99, 0, 7};
    // The -3 fill marks positions the product must not touch.
    std::vector<double> x(24), y(24, -3.0);
    for (std::size_t p = 0; p < x.size(); ++p) x[p] = 0.1 * static_cast<double>(p + 1);
    NRM_times_w8(y, x, 2, list, 2, 2);
    for (const std::int32_t slots : {0, 7})
        for (std::int32_t l = 1; l <= 2; ++l)
            for (std::int32_t a = 1; a <= n; ++a) {
                double want = 0.0;
                // Each of the two values per animal forms its own product. For slot 7, animal 5,
                // value 2, the index is 2 * (7 + 4) + 1 = 23, the last one.
                for (std::int32_t b = 1; b <= n; ++b) want += A(a, b) * x[2 * (slots + b - 1) + l - 1];
                ASSERT_NEAR(y[2 * (slots + a - 1) + l - 1], want, 1e-12) << slots << " " << l << " " << a;
            }
    for (std::size_t p = 10; p < 14; ++p) EXPECT_EQ(y[p], -3.0);
    const std::vector<double> before = y;
    // A zero in either of the last two count arguments must leave y as it was.
    NRM_times_w8(y, x, 2, list, 0, 2);
    NRM_times_w8(y, x, 2, list, 2, 0);
    EXPECT_EQ(y, before);
}

TEST_F(NrmProducts, ReducedPedigreeAndMessageLevel) {
    load_random(40, 5);
    // The pedigree is reloaded with 40 and 17 genotyped. genid[0] is then 40's member and genid[1]
    // is 17's.
    load_module_pedigree(ped, {40, 17});
    redped rp;
    capture_stdout([&] { extract_genotyped_ancestors(rp); });
    compute_redped_inbreeding(rp);
    std::vector<double> x(rp.n, 0.0), y(rp.n);
    x[rp.genid[1] - 1] = 1.0;
    // The seventh argument sets the message level and the eighth makes the product run over the
    // reduced pedigree.
    NRM_times_w8(y, x, 1, plain_list, 1, 1, 3, &rp);
    EXPECT_NEAR(y[rp.genid[0] - 1], A(40, 17), 1e-12);
    EXPECT_NEAR(y[rp.genid[1] - 1], A(17, 17), 1e-12);
    EXPECT_EQ(genomic::genomic_opts().msg, 3);  // the level given stays
}

TEST_F(NrmProducts, RefusedArguments) {
    load_random(4, 2);
    std::vector<double> x(4, 0.0), y(4);
    genomic::genomic_ped().F.pop_back();
    EXPECT_EQ(expect_stop([&] { NRM_times_w8(y, x, 1, plain_list, 1, 1); }),
              " NRM_times_w8: size of F not match pedigree           4           4\n");
    genomic::genomic_ped().F.clear();
    EXPECT_EQ(expect_stop([&] { NRM_times_w8(y, x, 1, plain_list, 1, 1, 7); }), "NRM_times_w8: not allocated f\n");
    // The message level passed in is kept even though the call stops.
    EXPECT_EQ(genomic::genomic_opts().msg, 7);  // stored before the checks
    genomic::genomic_ped().F.assign(5, 0.0);
    // Offset 1 pushes the single block one slot past the end of four-element x and y.
    const std::int32_t past_the_end[] = {1};
    EXPECT_EQ(expect_stop([&] { NRM_times_w8(y, x, 1, past_the_end, 1, 1); }),
              "ERROR: NRM_times_w8: block positions outside x or y\n");
}

TEST_F(NrmProducts, TheMatrixABuilders) {
    load_random(25, 13);
    // The oracle keeps row and column 0 for the unknown parent, so the 25 x 25 block from (1, 1)
    // is the A of the animals.
    const dense::matrix<double> want = dense::copy_of(A.ref().block(1, 1, 25, 25));
    sparsem::densem D;
    capture_stdout([&] { NRM_DENSEM(D); });
    fixtures::expect_matrix_near(fixtures::as_matrix(D), want, 1e-12);

    sparsem::densem C;
    // The Colleau build prints that it sets the message level to 0 and then restores 4, and the
    // level after the call is 4 again.
    genomic::genomic_opts().msg = 4;
    const std::string out = capture_stdout([&] { NRM_DENSEM_COLLEAU(C); });
    fixtures::expect_matrix_near(fixtures::as_matrix(C), want, 1e-12);
    EXPECT_EQ(genomic::genomic_opts().msg, 4);
    EXPECT_NE(out.find(" ** Setting MSG - old msg:           4 new msg:           0\n" +
                       fixtures::progress_lines(" at", 25) + "    Calculating A22 Matrix by Colleau ...elapsed time"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" ** Setting MSG - old msg:           0 new msg:           4\n"), std::string::npos);

    sparsem::sparse_hashm H;
    capture_stdout([&] { NRM_SPARSE_HASHM(H); });
    // 'f' is full storage: both triangles are stored, so filled must equal the count of nonzero
    // entries over all 25 x 25 pairs.
    EXPECT_EQ(H.storage, 'f');
    std::int64_t nonzero = 0;
    for (std::int32_t i = 1; i <= 25; ++i)
        for (std::int32_t j = 1; j <= 25; ++j) {
            ASSERT_NEAR(sparsem::get_hashm(i, j, H), A(i, j), 1e-12) << i << " " << j;
            nonzero += A(i, j) != 0.0;
        }
    EXPECT_EQ(H.filled, nonzero);
    // Upper storage stops after printing the heading line.
    EXPECT_EQ(expect_stop([&] { NRM_SPARSE_HASHM(H, "u"); }),
              "   Calculating A Matrix...\nNRM_SPARSE_HASHM: not yet implemented upper storage\n");
}

// Self-fertilisation: the variances of the members come from D_Self.
TEST_F(NrmProducts, VariancesOfSelfFertilisation) {
    // Animal 2 = (1, 1), 3 = (2, 2) and 4 = (3, 1) chain selfings. With 4 and 3 genotyped, the
    // reduced pedigree keeps all four animals in their order, so member i is animal i.
    const std::vector<parents> selfed = make_pedigree({{0, 0}, {1, 1}, {2, 2}, {3, 1}});
    load_module_pedigree(selfed, {4, 3});
    redped rp;
    capture_stdout([&] { extract_genotyped_ancestors(rp); });
    // Slot 0 plus one variance per member; tabular_a builds the matching A from the same values.
    rp.D_Self = {0.0, 1.0, 0.5, 0.25, 0.6};
    const dense::matrix<double> A = pedigreesub::fixtures::tabular_a(selfed, rp.D_Self);
    std::vector<double> x(4, 0.0), y(4);
    // The unit vector at member 4 makes y column 4 of A.
    x[3] = 1.0;
    NRM_times_w8_self(y, x, 1, plain_list, 1, 1, std::nullopt, rp);
    for (std::int32_t i = 1; i <= 4; ++i) EXPECT_NEAR(y[i - 1], A(i, 4), 1e-15) << i;
    // Without D_Self the product stops instead of falling back to the plain variances.
    rp.D_Self.clear();
    EXPECT_EQ(expect_stop([&] { NRM_times_w8_self(y, x, 1, plain_list, 1, 1, std::nullopt, rp); }),
              "ERROR: NRM_times_w8_self: D_Self not read\n");
}

}  // namespace
}  // namespace tallix::a22matrix
