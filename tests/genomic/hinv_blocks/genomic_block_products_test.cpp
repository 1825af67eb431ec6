// The column forms with matrices held in blocks: the APY blocks against
// the assembled block matrix, and the A22-inverse from its sparse
// components (in the column form and times a matrix) against the dense
// inverse of A22 of a 10-animal pedigree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_products.h"
#include "genomic/hinv_blocks/q_products.h"
#include "group_fixtures.h"
#include "pedigree/pedigreesub.h"
#include "relationship/a22i_components.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using namespace group_testing;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// Covariance of the two traits of one member, with 0.5 coupling them; every test here uses it with
// ntr 2.
const dense_rows block_V = {{1.0, 0.5}, {0.5, 1.0}};

// ASSERT_EQ ends the helper on a size mismatch, so the loop never reads past the shorter vector;
// each failure names its 1-based equation.
void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol,
                     const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " equation " << i + 1;
}

// ---- APY blocks ------------------------------------------------------------------

// An APY record over the three genotyped animals with nc core animals and
// the block matrix it stands for in genotype order.
struct apy_case {
    const char* name;
    std::int32_t nc;
    // Positions 1..nc are core and nc+1..3 young; iperm(p) gives the genotype index stored at
    // position p.
    std::vector<std::int32_t> iperm;  // genotype index at each APY position
};
// The cases cover a mixed split, nc = 3 (the young blocks Gpy and Gyy have size zero) and nc = 0
// (only Gyy, so the assembled matrix is diagonal).
const apy_case apy_cases[] = {{"two core", 2, {3, 1, 2}}, {"no young", 3, {2, 3, 1}}, {"no core", 0, {1, 3, 2}}};

// Fills the APY record and, in the same loop, the dense matrix it stands for, indexed by genotype
// order. For "two core", iperm {3, 1, 2}: position 1 is genotype 3, so blocks[0][1] = 0.4 lands at
// assembled[2][0], and position 3 (young) gives Gyy(1) = 1.1.
apysub::apy apy_record(const apy_case& c, dense_rows& assembled) {
    const std::int32_t n = 3, nc = c.nc, ny = n - nc;
    // Position-order values of a symmetric matrix with a diagonal young block.
    const dense_rows blocks = {{2.0, 0.4, -0.3}, {0.4, 1.6, 0.2}, {-0.3, 0.2, 1.1}};
    apysub::apy a;
    a.nGen = n;
    a.nCore = nc;
    a.nYoung = ny;
    a.iperm.allocate({n});
    for (std::int32_t p = 1; p <= n; ++p) a.iperm(p) = c.iperm[static_cast<std::size_t>(p - 1)];
    a.Gpp.allocate({nc, nc});
    a.Gpy.allocate({nc, ny});
    a.Gyy.allocate({ny});
    assembled.assign(n, std::vector<double>(n, 0.0));
    for (std::int32_t p = 1; p <= n; ++p)
        for (std::int32_t q = 1; q <= n; ++q) {
            const bool pc = p <= nc, qc = q <= nc;
            double v = blocks[p - 1][q - 1];
            // Young-to-young couplings other than the diagonal are zero, because Gyy keeps only
            // the young diagonal; the assembled matrix must carry the same zeros.
            if (!pc && !qc && p != q) v = 0.0;
            assembled[c.iperm[p - 1] - 1][c.iperm[q - 1] - 1] = v;
            // Only p >= q is stored, so the routine must supply the upper core triangle by
            // symmetry for the product to match.
            if (pc && qc && p >= q) a.Gpp(p, q) = v;         // lower triangle only
            // The young-by-core entries are not stored; they must come from Gpy by symmetry.
            if (pc && !qc) a.Gpy(p, q - nc) = v;
            if (!pc && p == q) a.Gyy(p - nc) = v;
        }
    return a;
}

// Each case rebuilds the two-trait model so that y and z start fresh, and compares the blocked
// product, scaled by 0.75, with the dense product.
TEST(GenomicBlockProducts, ApyBlocksAgreeWithTheAssembledMatrix) {
    for (const apy_case& c : apy_cases) {
        set_group_model(2, block_V);
        dense_rows assembled;
        const apysub::apy a = apy_record(c, assembled);
        const std::vector<double> z = varied_vector(equation_count(2), 1.0);
        std::vector<double> y = varied_vector(equation_count(2), 0.2);
        const std::vector<double> want =
            assembled_product(assembled, genotyped_codes, genotyped_codes, block_V, 2, 0.75, z, y);
        Ax_g_usr_add_mt_apy_blocks(a, y, z, group_eff, group_offsets, 1, 2, 0.75);
        expect_near_all(y, want, 1e-12, c.name);
    }
    reset_genomic_module_state();
}

TEST(GenomicBlockProducts, ApyRecordOfOtherAnimalsStops) {
    set_group_model(2, block_V);
    dense_rows assembled;
    apysub::apy a = apy_record(apy_cases[0], assembled);
    const std::vector<double> z = varied_vector(equation_count(2), 1.0);
    std::vector<double> y(z.size(), 0.0);
    // nGen 0 and nGen 4 both disagree with the three genotyped animals of the fixture.
    a.nGen = 0;
    EXPECT_NE(expect_stop([&] { Ax_g_usr_add_mt_apy_blocks(a, y, z, group_eff, group_offsets, 1, 2, 1.0); })
                  .find("Ax_g_usr_add_mt_apy_blocks: n=0"),
              std::string::npos);
    a.nGen = 4;
    EXPECT_NE(expect_stop([&] { Ax_g_usr_add_mt_apy_blocks(a, y, z, group_eff, group_offsets, 1, 2, 1.0); })
                  .find("Ax_g_usr_add_mt_apy_blocks: nGen of the APY record and of the genotyped animals"),
              std::string::npos);
    // Both refusals stop before y is touched, so it is still all zero.
    for (const double v : y) EXPECT_EQ(v, 0.0);
    reset_genomic_module_state();
}

// ---- The A22-inverse from its components -------------------------------------------

TEST(GenomicBlockProducts, SparseComponentsApplyTheInverseOfA22) {
    // The state is reset before the components are built, and the model is reset again before the
    // group model is set for the product.
    reset_genomic_module_state();
    a22matrix::a22ic ic;
    const dense_rows A22i = ten_animal_components(ic);

    model::reset_model();
    set_group_model(2, block_V);
    hinv_testing::set_genotyped(10, ten_genotyped);
    const std::vector<std::int32_t>& own = ten_genotyped;
    const std::vector<double> z = varied_vector(equation_count(2), 1.0);
    std::vector<double> y = varied_vector(equation_count(2), -0.4);
    // The expected value is 2.0 (V ⊗ A22i) z added to y, using the dense inverse returned with the
    // components.
    const std::vector<double> want = assembled_product(A22i, own, own, block_V, 2, 2.0, z, y);
    const std::string out = capture_stdout([&] {
        Ax_g_usr_add_densem_mt_noA22i_sparse1(ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, y, z, group_eff, group_offsets,
                                              1, 2, 2.0, 3);
    });
    expect_near_all(y, want, 1e-10, "components");
    // With components covering the pedigree, the note about every animal being genotyped must not
    // appear.
    EXPECT_EQ(out.find("All animals seem to be genotyped."), std::string::npos) << out;

    // R starts at 1.0, so each entry must come out as 1 - 1.5 (A22i Q)(i, c). For example, row 0
    // of Q is (0.5, 1.0) and row 3 is (3.5, 0.25).
    dense::matrix<double> Q(4, 2), R(4, 2, 1.0);
    for (int i = 0; i < 4; ++i) Q(i, 0) = 0.5 + i, Q(i, 1) = 1.0 - 0.25 * i;
    A22i_comp_times_Q(R.ref(), -1.5, ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, Q.ref());
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 2; ++c) {
            double want_ic = 1.0;
            for (int j = 0; j < 4; ++j) want_ic -= 1.5 * A22i[i][j] * Q(j, c);
            EXPECT_NEAR(R(i, c), want_ic, 1e-10);
        }
    reset_genomic_module_state();
}

// An Ai21 without elements leaves the product of the stored upper triangle
// of Ai22; with block 1 and Ai22 not covering the pedigree the note prints.
TEST(GenomicBlockProducts, EmptyAi21LeavesTheProductWithAi22) {
    set_group_model(2, block_V);
    const dense_rows Ai22_full = {{2.0, -0.5, 0.0}, {-0.5, 1.5, 0.25}, {0.0, 0.25, 1.0}};
    sparsem::sparse_ija Ai22, Ai21, Ai11f;
    sparsem::convert_densem_ija(Ai22, densem_of_rows(Ai22_full));
    sparsem::convert_densem_ija(Ai11f, densem_of_rows({{1.0}}));
    Ai21.n = 3;
    Ai21.ncols = 1;
    // With all n + 1 row starts equal to 1, every row of Ai21 is empty, so only Ai22 contributes
    // to the product.
    Ai21.ia.assign(4, 1);
    const std::vector<std::int32_t> iperm = {1};
    const std::vector<double> z = varied_vector(equation_count(2), 1.0);
    std::vector<double> y(z.size(), 0.0);
    // With no Ai21 elements, the expected product uses Ai22_full alone over the three genotyped
    // animals.
    const std::vector<double> want = assembled_product(Ai22_full, genotyped_codes, genotyped_codes, block_V, 2, 1.0, z, y);
    const std::string out = capture_stdout([&] {
        Ax_g_usr_add_densem_mt_noA22i_sparse1(Ai11f, Ai21, Ai22, iperm, y, z, group_eff, group_offsets, 1, 2, 1.0, 3);
    });
    expect_near_all(y, want, 1e-12, "empty Ai21");
    EXPECT_NE(out.find("All animals seem to be genotyped."), std::string::npos) << out;
    // Clearing Ai21 leaves its order at 0, which the product refuses with the n=0 message.
    sparsem::reset_ija(Ai21);
    EXPECT_NE(expect_stop([&] {
                  Ax_g_usr_add_densem_mt_noA22i_sparse1(Ai11f, Ai21, Ai22, iperm, y, z, group_eff, group_offsets, 1,
                                                        2, 1.0);
              }).find("Ax_g_usr_add_densem_mt_noA22i_sparse1: n=0"),
              std::string::npos);
    reset_genomic_module_state();
}

}  // namespace
}  // namespace tallix::genomic
