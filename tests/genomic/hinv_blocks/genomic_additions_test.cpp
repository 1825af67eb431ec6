// Additions of the genomic blocks into a stored A-inverse or coefficient
// matrix against their formulas, the element additions, and the XrefID map.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_additions.h"
#include "group_fixtures.h"
#include "platform/freefmt.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using namespace group_testing;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

const dense_rows addition_G = {{1.5, 0.0, 0.25}, {0.0, 1.2, -0.5}, {0.25, -0.5, 0.0}};

// The dense coefficient matrix by the formula: factor G(r, c) V(j,k; t1,t2)
// at (equation of (j, t1) at genId(r), equation of (k, t2) at genId(c)) for
// members present in their traits.
dense_rows added_blocks(const dense_rows& V, std::int32_t ngroup, std::int32_t ntr, double factor,
                        const std::vector<std::vector<bool>>& present) {
    const auto neq = static_cast<std::size_t>(equation_count(ntr));
    dense_rows L(neq, std::vector<double>(neq, 0.0));
    for (std::int32_t j = 1; j <= ngroup; ++j)
        for (std::int32_t k = 1; k <= ngroup; ++k)
            for (std::int32_t t1 = 1; t1 <= ntr; ++t1)
                for (std::int32_t t2 = 1; t2 <= ntr; ++t2) {
                    if (!present[j - 1][t1 - 1] || !present[k - 1][t2 - 1]) continue;
                    const double v = V[(j - 1) * ntr + t1 - 1][(k - 1) * ntr + t2 - 1];
                    for (std::size_t r = 0; r < 3; ++r)
                        for (std::size_t c = 0; c < 3; ++c)
                            L[group_equation(j, genotyped_codes[r], t1, ntr) - 1]
                             [group_equation(k, genotyped_codes[c], t2, ntr) - 1] += factor * addition_G[r][c] * v;
                }
    return L;
}

// Member 2 absent from trait 1: it adds nothing for that trait, in either role.
TEST(GenomicAdditions, DenseAndHashAdditionsFollowTheFormula) {
    const dense_rows V = {{1.0, 0.5, 0.2, 0.1}, {0.5, 2.0, 0.3, 0.4}, {0.2, 0.3, 1.5, 0.6}, {0.1, 0.4, 0.6, 3.0}};
    set_group_model(2, V, {{3, 1}});
    const std::vector<std::vector<bool>> present = {{true, true}, {false, true}};
    const dense_rows want = added_blocks(V, 2, 2, 0.5, present);
    const auto neq = static_cast<std::int32_t>(equation_count(2));

    sparsem::densem dense;
    sparsem::init_densem(dense, neq);
    add_g_usr_gs_dense_mme(dense, group_eff, group_offsets, 2, 2, densem_of_rows(addition_G), 0.5);
    sparsem::sparse_hashm upper;
    sparsem::init_hashm(upper, neq);
    add_g_usr_gs_hash_densem(upper, group_eff, group_offsets, 2, 2, densem_of_rows(addition_G), 0.5);
    for (std::int32_t i = 1; i <= neq; ++i)
        for (std::int32_t j = 1; j <= neq; ++j) {
            EXPECT_NEAR(sparsem::get_densem(i, j, dense), want[i - 1][j - 1], 1e-14) << i << " " << j;
            EXPECT_NEAR(sparsem::get_hashm(i, j, upper), i <= j ? want[i - 1][j - 1] : 0.0, 1e-14) << i << " " << j;
        }
    reset_genomic_module_state();
}

// With skip, the elements of G not above the threshold are counted once per
// combination that reaches them and not added.
TEST(GenomicAdditions, SkippedElementsAreCountedAndLeftOut) {
    set_group_model(1, {{2.0}});
    const auto neq = static_cast<std::int32_t>(equation_count(1));
    dense_rows G = addition_G;
    G[0][0] = std::numeric_limits<double>::quiet_NaN();
    sparsem::sparse_hashm Lhs;
    sparsem::init_hashm(Lhs, neq, std::nullopt, "full");
    const std::string out = capture_stdout(
        [&] { add_g_usr_gs_hash_densem(Lhs, group_eff, group_offsets, 1, 1, densem_of_rows(G), 1.0, true, 0.3, 1); });
    // Skipped: NaN, the two zeros, the two 0.25 and (3,3) = 0: six elements.
    EXPECT_EQ(out, free_line_of("add_g_usr_gs_hash_densem: total", std::int64_t{6}, " elements skipped.") + "\n");
    EXPECT_EQ(sparsem::get_hashm(6, 6, Lhs), 2.4);          // animal 2 is level 2: equation 4 + 2
    EXPECT_EQ(sparsem::get_hashm(6, 10, Lhs), -1.0);        // (animal 2, animal 6)
    EXPECT_EQ(Lhs.filled, 3);
    const std::string quiet = capture_stdout(
        [&] { add_g_usr_gs_hash_densem(Lhs, group_eff, group_offsets, 1, 1, densem_of_rows(addition_G), 1.0); });
    EXPECT_EQ(quiet, "");
    reset_genomic_module_state();
}

TEST(GenomicAdditions, AInverseAdditionByAnimal) {
    set_group_model(1, {{1.0}});
    sparsem::sparse_hashm Ainv;
    sparsem::init_hashm(Ainv, 6);
    AddGimA22i_ainv_hashm(densem_of_rows(addition_G), 2.0, Ainv, true);
    EXPECT_EQ(sparsem::get_hashm(5, 5, Ainv), 3.0);
    EXPECT_EQ(sparsem::get_hashm(2, 5, Ainv), 0.0);   // G(1,2) = 0 is not added
    EXPECT_EQ(sparsem::get_hashm(2, 6, Ainv), -1.0);  // G(2,3); (6,2) dropped by the upper storage
    EXPECT_EQ(sparsem::get_hashm(5, 6, Ainv), 0.5);
    EXPECT_EQ(Ainv.filled, 4);
    sparsem::sparse_hashm none;
    sparsem::init_hashm(none, 6);
    AddGimA22i_ainv_hashm(densem_of_rows(addition_G), 0.0, none, true);
    EXPECT_EQ(none.filled, 0);
    sparsem::sparse_hashm small;
    sparsem::init_hashm(small, 5);
    EXPECT_NE(expect_stop([&] { AddGimA22i_ainv_hashm(densem_of_rows(addition_G), 1.0, small); })
                  .find("AddGimA22i_ainv_hashm: animals beyond the A-inverse"),
              std::string::npos);
    reset_genomic_module_state();
}

// Bordered blocks: -factor M1 V between animals and extra levels 11, 12 and
// factor M2 V among them; nothing among the animals.
TEST(GenomicAdditions, BlocksOfExtraLevels) {
    set_group_model(1, {{2.0}});
    dense::matrix<double> M1(3, 2), M2(2, 2);
    const double m1[3][2] = {{0.5, -1.0}, {0.25, 0.0}, {2.0, 1.5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) M1(i, j) = m1[i][j];
    M2(0, 0) = 3.0, M2(0, 1) = M2(1, 0) = 0.5, M2(1, 1) = 4.0;
    sparsem::sparse_hashm Lhs;
    sparsem::init_hashm(Lhs, static_cast<std::int32_t>(equation_count(1)), std::nullopt, "full");
    add_g_usr_gs_hash_blocks(Lhs, group_eff, group_offsets, 1, 1, animal_levels, M1.ref(), M2.ref(), 1.0);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::int32_t c = 1; c <= 2; ++c)
            EXPECT_EQ(sparsem::get_hashm(4 + genotyped_codes[r], 4 + 10 + c, Lhs), -2.0 * m1[r][c - 1]);
    EXPECT_EQ(sparsem::get_hashm(15, 16, Lhs), 1.0);
    EXPECT_EQ(sparsem::get_hashm(16, 16, Lhs), 8.0);
    EXPECT_EQ(Lhs.filled, 10);
    reset_genomic_module_state();
}

TEST(GenomicAdditions, ElementAdditionsInGenotypedNumbering) {
    set_group_model(1, {{1.0}});
    sparsem::densem D;
    sparsem::init_densem(D, 3);
    add_gen_el_densem(1.5, 3, 1, D);
    EXPECT_EQ(sparsem::get_densem(3, 1, D), 1.5);
    sparsem::dense_symm S;
    sparsem::init_dense_symm(S, 3);
    add_gen_el_dense_symm(2.0, 3, 1, S);
    add_gen_el_dense_symm(2.5, 1, 3, S);
    EXPECT_EQ(sparsem::get_dense_symm(1, 3, S), 2.5);
    sparsem::sparse_hashm H;
    sparsem::init_hashm(H, 6);
    add_gen_el_hashm(1.0, 1, 2, H);  // genId 5 > genId 2: dropped by the upper storage
    add_gen_el_hashm(4.0, 2, 1, H);
    EXPECT_EQ(sparsem::get_hashm(2, 5, H), 4.0);
    EXPECT_EQ(H.filled, 1);
    EXPECT_NE(expect_stop([&] { add_gen_el_densem(1.0, 4, 1, D); }).find("add_gen_el_densem: element out of range:"),
              std::string::npos);
    EXPECT_NE(expect_stop([&] { add_gen_el_hashm(1.0, 1, 4, H); }).find("add_gen_el_hashm: element out of range:"),
              std::string::npos);
    reset_genomic_module_state();
}

TEST(GenomicAdditions, StoragesNotProvidedStop) {
    sparsem::densem M;
    sparsem::dense_symm S;
    EXPECT_EQ(expect_stop([&] { AddGimA22i_ainv_dense_symm(M, 1.0, S); }),
              "AddGimA22i_ainv_dense_symm: not implemented\n");
    EXPECT_EQ(expect_stop([&] { add_g_usr_gs_densem_densem(M, 2, group_offsets, 1, 1, M, 1.0); }),
              "add_g_usr_gs_densem_densem: not implemented\n");
    EXPECT_EQ(expect_stop([&] { add_g_usr_gs_densem_dense_symm(S, 2, group_offsets, 1, 1, M, 1.0); }),
              "add_g_usr_gs_densem_dense_symm: not implemented\n");
}

// Records 1..3 of the XrefID file map their animals; an animal that is not
// listed reads 0; "OF" releases the map.
TEST(GenomicAdditions, XrefPositionsFromTheXrefFile) {
    tallix::testing::scoped_work_dir dir;
    set_group_model(1, {{1.0}});
    tallix::testing::write_text_file("geno_XrefID", "5 A5\n2 A2\n6 A6\n");
    genomic_opts().xref_file = "geno_XrefID";
    set_xref_hash("ON");
    EXPECT_EQ(get_xref_position(6), 3);
    EXPECT_EQ(get_xref_position(5), 1);
    EXPECT_EQ(get_xref_position(4), 0);
    set_xref_hash("OF");
    EXPECT_NE(expect_stop([] { get_xref_position(6); }).find("Structure sparse_hashm not ready; probably sorted"),
              std::string::npos);
    reset_genomic_module_state();
}

}  // namespace
}  // namespace tallix::genomic
