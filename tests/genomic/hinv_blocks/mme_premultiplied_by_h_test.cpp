// Dense mixed-model equations premultiplied by H: the member rows and
// right-hand side against H formed here from a tabular A by its formula,
// H (x) I in the level-major layout for two traits, the equal results of the
// packed entry, H = A, the progress lines and the size checks.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/delta_conditional.h"
#include "genomic/hinv_blocks/mme_premultiplied_by_h.h"
#include "model/model_desc.h"
#include "support/testing.h"
#include "genomic/vodorir/vodorir_fixtures.h"

namespace tallix::genomic {
namespace {

using vodorir::fixtures::dmat;
namespace fx = vodorir::fixtures;

// 1, 2 founders; 3 = 1 x 2; 4 = 1 x 3. Genotyped in the order 4, 2.
struct equations_fixture {
    // Entry 0 is a leading slot, so animal n sits at index n; 1 and 2 are founders, 3 has parents
    // 1 and 2, and 4 has parents 1 and 3.
    std::vector<pedigreesub::parents> ped = {{0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 3}};
    // Animal ids are 1-based, and the genotyped ids are listed in genotype order (4, then 2). Row
    // 0 of GmA22 and A22inv is therefore animal 4, not animal 2.
    std::vector<std::int32_t> gen = {4, 2}, non = {1, 3};
    dmat A = fx::tabular_a(ped);
    // GmA22 is symmetric and ordered like gen. Its values are arbitrary, so the added terms show
    // up clearly in H.
    dmat GmA22 = dmat::from_rows({{0.3, -0.1}, {-0.1, 0.2}});
    // The inverse of A restricted to the genotyped rows and columns, in the order 4, 2.
    dmat A22inv = fx::inverse_of(fx::submatrix(A, gen, gen));

    // A fixed effect of 2 levels, then the group of `group` effects of 4
    // levels, then a fixed effect of 1 level; ntrait traits.
    equations_fixture(std::int32_t ntrait, std::int32_t group) {
        // Module and model state are global, so they are cleared first; nothing left over from an
        // earlier case can leak into this layout.
        reset_genomic_module_state();
        model::reset_model();
        model::model_desc& md = model::current_model();
        // Effects are numbered from 1: effect 1 has 2 levels, effects 2 to 1+group have 4 levels
        // each, and the last effect has 1 level.
        md.allocate(ntrait, 2 + group);
        md.nlev(1) = 2;
        for (std::int32_t f = 2; f < 2 + group; ++f) md.nlev(f) = 4;
        md.nlev(2 + group) = 1;
        // Effect 2 heads a group of `group` effects. Each member holds one level per pedigree
        // animal, so it is premultiplied by H on its own.
        md.random_group(2) = group;
        set_animal_effect(2);
        // There are 4 pedigree animals, split into 2 genotyped (4, 2) and 2 not genotyped (1, 3).
        // These counts set the orders that the size checks below expect.
        genomic_ped().nanim = 4;
        genomic_geno().nGen = 2;
        genomic_geno().genId = gen;
        genomic_geno().nNonGen = 2;
        genomic_geno().nonGenId = non;
    }
    ~equations_fixture() {
        // State is cleared again so that later tests start from an empty model.
        reset_genomic_module_state();
        model::reset_model();
    }

    // The number of equations is the sum of levels over all effects, times the number of traits.
    // For example, ntrait 2 and group 1 give (2+4+1)*2 = 14, and ntrait 1 gives 7.
    std::int64_t neq() const {
        const model::model_desc& md = model::current_model();
        std::int64_t levels = 0;
        for (std::int32_t f = 1; f <= md.neff; ++f) levels += md.nlev(f);
        return levels * md.ntrait;
    }

    // H is built from its formula with 1 = not genotyped and 2 = genotyped, W = A12 A22^-1 and D =
    // GmA22. It adds D to the 22 block, W D W' to the 11 block, and W D and its transpose to the
    // off-diagonal blocks.
    dmat H() const {
        // W has rows ordered as non (1, 3) and columns ordered as gen (4, 2).
        const dmat W = fx::product(fx::submatrix(A, non, gen), A22inv);
        const dmat WD = fx::product(W, GmA22);
        const dmat WDW = fx::product(WD, fx::transpose(W));
        dmat h = A;
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) {
                // Ids are 1-based, so each is lowered by one to index the 0-based 4 x 4 matrix.
                h(gen[i] - 1, gen[j] - 1) += GmA22(i, j);
                h(non[i] - 1, non[j] - 1) += WDW(i, j);
                h(non[i] - 1, gen[j] - 1) += WD(i, j);
                // The transpose of W D is added symmetrically, so H stays symmetric.
                h(gen[j] - 1, non[i] - 1) += WD(i, j);
            }
        return h;
    }
};

// The entries (7i+3j) mod 11 - 4 lie in -4..6 and are not symmetric; for example, L(1,0) = 3 but
// L(0,1) = -1. Mixing up rows and columns would therefore change the result.
dmat sample_lhs(std::int64_t neq) {
    dmat L(neq, neq);
    for (std::int64_t j = 0; j < neq; ++j)
        for (std::int64_t i = 0; i < neq; ++i) L(i, j) = static_cast<double>((7 * i + 3 * j) % 11) - 4.0;
    return L;
}

// The entries cycle through 1..5, so no entry is zero.
std::vector<double> sample_rhs(std::int64_t neq) {
    std::vector<double> r(static_cast<std::size_t>(neq));
    for (std::int64_t i = 0; i < neq; ++i) r[i] = 1.0 + static_cast<double>(i % 5);
    return r;
}

// The equations premultiplied by (H (x) I(t)) on the rows first..first+4t-1
// (0-based first), level-major.
void premultiplied(dmat& L, std::vector<double>& r, const dmat& H, std::int64_t t, std::int64_t first) {
    // Copies of the original values are kept so that every new row is built from unchanged rows,
    // even after earlier rows have been overwritten.
    const dmat L0 = L;
    const std::vector<double> r0 = r;
    for (std::int64_t l = 0; l < 4; ++l)
        for (std::int64_t a = 0; a < t; ++a) {
            // The layout is level-major: level l of trait a sits at first + l*t + a. For example,
            // with t = 2 and first = 4, level 1 of trait 0 is row 6.
            const std::int64_t row = first + l * t + a;
            r[row] = 0.0;
            for (std::int64_t q = 0; q < L.cols(); ++q) L(row, q) = 0.0;
            // Only rows of the same trait a are combined, which is H (x) I(t). Every column of
            // those rows changes, but no column is premultiplied.
            for (std::int64_t k = 0; k < 4; ++k) {
                const std::int64_t from = first + k * t + a;
                r[row] += H(l, k) * r0[from];
                for (std::int64_t q = 0; q < L.cols(); ++q) L(row, q) += H(l, k) * L0(from, q);
            }
        }
}

void expect_near_vector(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
}

// The printed lines with the processor seconds after "elapsed time" cut.
std::string without_times(const std::string& text) {
    // Lines containing "elapsed time" are cut after those 12 characters, so the timing that
    // follows is dropped. Every line is rejoined with a trailing newline.
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("elapsed time");
        out += (at == std::string::npos ? line : line.substr(0, at + 12)) + "\n";
    }
    return out;
}

// A 32-bit integer after a text in a free-format line: a blank, then I11.
std::string free_int(std::int32_t v) {
    // A 32-bit value has at most 11 characters, so the padding to width 12 always leaves at least
    // one blank. For example, 5 becomes 11 blanks followed by "5".
    const std::string digits = std::to_string(v);
    return std::string(12 - digits.size(), ' ') + digits;
}

struct layout_case {
    std::int32_t ntrait;
    std::int32_t group;
};

TEST(MmePremultipliedByH, MemberRowsAndRightHandSideBecomeHTimesThemInEveryTrait) {
    for (const layout_case c : {layout_case{1, 1}, layout_case{2, 1}, layout_case{1, 2}, layout_case{2, 2}}) {
        const equations_fixture f(c.ntrait, c.group);
        const std::int64_t neq = f.neq(), t = c.ntrait;
        sparsem::densem LHS = fx::densem_of(sample_lhs(neq));
        std::vector<double> RHS = sample_rhs(neq);
        // The progress lines are captured only to keep them out of the test output.
        testing::capture_stdout([&] {
            modMME_H_GmA22_densem(LHS, RHS, fx::densem_of(f.A), fx::densem_of(f.GmA22), fx::densem_of(f.A22inv));
        });
        dmat L = sample_lhs(neq);
        std::vector<double> r = sample_rhs(neq);
        // Member m starts after the 2t fixed equations and m earlier members of 4t rows each. For
        // example, t = 2 and m = 1 give row 4 + 8 = 12.
        for (std::int32_t m = 0; m < c.group; ++m) premultiplied(L, r, f.H(), t, 2 * t + 4 * t * m);
        fx::expect_near_matrix(fx::matrix_of(LHS), L, 1e-12);
        expect_near_vector(RHS, r);
    }
}

TEST(MmePremultipliedByH, PackedGmA22GivesTheSameEquationsAndItsOwnLines) {
    for (const std::int32_t ntrait : {1, 2}) {
        const equations_fixture f(ntrait, 1);
        const std::int64_t neq = f.neq();
        // The packed entry takes no A22inv argument, so A22inv is placed in the genomic state
        // beforehand.
        genomic_mats().A22i = fx::densem_of(f.A22inv);
        sparsem::dense_symm packed;
        sparsem::convert_densem_dense_symm(packed, fx::densem_of(f.GmA22));
        // Both entries start from the same equations, so their results can be compared directly.
        sparsem::densem L1 = fx::densem_of(sample_lhs(neq)), L2 = L1;
        std::vector<double> r1 = sample_rhs(neq), r2 = r1;
        const std::string dense_lines = testing::capture_stdout([&] {
            modMME_H_GmA22_densem(L1, r1, fx::densem_of(f.A), fx::densem_of(f.GmA22), fx::densem_of(f.A22inv));
        });
        const std::string packed_lines =
            testing::capture_stdout([&] { modMME_C_GmA22_dense_symm(L2, r2, fx::densem_of(f.A), packed); });
        fx::expect_near_matrix(fx::matrix_of(L2), fx::matrix_of(L1), 1e-13);
        expect_near_vector(r2, r1);
        // The block reported is 1-based: it runs from 2t+1 to 2t+4t = 6t. For example, ntrait 2
        // gives 5 and 12.
        EXPECT_EQ(without_times(dense_lines),
                  " Setting up matrix using H conditioning on G-A22\n A12A22i\n H=A\n H(22,22)\n A12A22i*GmA22\n"
                  " H(1,2)\n H(2,1)\n H(1,1)\n           1\n"
                  " block of equations" +
                      free_int(2 * ntrait + 1) + free_int(6 * ntrait) +
                      "\n Calculating H*LHS ...\n dgemm\n Calculating H*LHS ... elapsed time\n"
                      " Calculating H*RHS ...\n Calculating H*RHS ... elapsed time\n End Genomic update ...\n");
        const std::string opening =
            " modMME_C_GmA22_modMME_C_GmA22_dense_symm: not yet implemented\n"
            " Setting up matrix using H conditioning on G-A22\n           1\n";
        EXPECT_EQ(packed_lines.substr(0, opening.size()), opening);
        // The packed entry must print no dgemm line.
        EXPECT_EQ(packed_lines.find("dgemm"), std::string::npos);
    }
}

TEST(MmePremultipliedByH, WithoutGenotypesHIsAAndTheIdentityLeavesTheEquations) {
    const equations_fixture f(2, 1);
    const std::int64_t neq = f.neq();
    for (const bool identity : {true, false}) {
        // The identity must leave the equations unchanged. A checks that H = A when there are no
        // genotypes.
        const dmat H = identity ? fx::identity(4) : f.A;
        sparsem::densem LHS = fx::densem_of(sample_lhs(neq));
        std::vector<double> RHS = sample_rhs(neq);
        const std::string lines = testing::capture_stdout([&] { modMME_H_A_densem(LHS, RHS, fx::densem_of(H)); });
        dmat L = sample_lhs(neq);
        std::vector<double> r = sample_rhs(neq);
        // With t = 2, the single member starts after the fixed effect's 2*2 = 4 rows.
        premultiplied(L, r, H, 2, 4);
        fx::expect_near_matrix(fx::matrix_of(LHS), L, 1e-12);
        expect_near_vector(RHS, r);
        const std::string opening =
            " Setting up matrix using H conditioning on G-A22 WITH NO GENOTYPES H=A\n           1\n"
            " block of equations           5          12\n Calculating H*LHS ...\n dgemm for H*LHS\n";
        EXPECT_EQ(lines.substr(0, opening.size()), opening);
    }
}

TEST(MmePremultipliedByH, EmptyGroupBuildsHAndChangesNothing) {
    const equations_fixture f(1, 1);
    // An empty group is set after construction, so no member is premultiplied at all.
    model::current_model().random_group(2) = 0;
    const std::int64_t neq = f.neq();
    sparsem::densem LHS = fx::densem_of(sample_lhs(neq));
    std::vector<double> RHS = sample_rhs(neq);
    const std::string lines = testing::capture_stdout(
        [&] { modMME_H_GmA22_densem(LHS, RHS, fx::densem_of(f.A), fx::densem_of(f.GmA22), fx::densem_of(f.A22inv)); });
    // The equations are compared for exact equality, so H is built but applied nowhere.
    EXPECT_EQ(fx::matrix_of(LHS), sample_lhs(neq));
    EXPECT_EQ(RHS, sample_rhs(neq));
    // The count printed after H(1,1), which is 1 in the dense-line test, must be 0 here.
    EXPECT_NE(lines.find(" H(1,1)\n           0\n"), std::string::npos);
}

TEST(MmePremultipliedByH, SizesThatDoNotFitStopBeforeAnyChange) {
    struct stop_case {
        std::int32_t animal_effect;
        std::int32_t nlev2;
        std::int64_t lhs_order;
        std::int64_t rhs_entries;
        std::int64_t gma22_order;
        std::int64_t a_order;
        std::string line;
    };
    // With ntrait 1 and group 1 there are 3 effects and 7 equations. Effect 2 covers equations
    // 2..6, so 5 equations or 5 right-hand entries are too few, and 5 levels do not match the 4
    // animals.
    const stop_case cases[] = {
        {0, 4, 7, 7, 2, 4, "modMME_H_GmA22_densem: animal effect 0 is outside 1..3\n"},
        {4, 4, 7, 7, 2, 4, "modMME_H_GmA22_densem: animal effect 4 is outside 1..3\n"},
        {2, 5, 8, 8, 2, 4, "modMME_H_GmA22_densem: effect 2 has 5 levels, expected 4 animals\n"},
        {2, 4, 5, 7, 2, 4,
         "modMME_H_GmA22_densem: the equations of effect 2 end at 6, beyond the 5 equations of the LHS\n"},
        {2, 4, 7, 5, 2, 4,
         "modMME_H_GmA22_densem: the equations of effect 2 end at 6, beyond the 5 entries of the RHS\n"},
        {2, 4, 7, 7, 3, 4, "modMME_H_GmA22_densem: GmA22 has order 3, expected 2 (genotyped animals)\n"},
        {2, 4, 7, 7, 2, 5, "modMME_H_GmA22_densem: A has order 5, expected 4 (pedigree animals)\n"},
    };
    for (const stop_case& c : cases) {
        const equations_fixture f(1, 1);
        // This overrides the fixture's animal effect for the case being run.
        set_animal_effect(c.animal_effect);
        model::current_model().nlev(2) = c.nlev2;
        sparsem::densem LHS = fx::densem_of(sample_lhs(c.lhs_order));
        std::vector<double> RHS = sample_rhs(c.rhs_entries);
        EXPECT_EQ(testing::expect_stop([&] {
                      modMME_H_GmA22_densem(LHS, RHS, fx::densem_of(fx::identity(c.a_order)),
                                            fx::densem_of(fx::identity(c.gma22_order)), fx::densem_of(f.A22inv));
                  }),
                  c.line);
        // Exact equality shows that each stop happens before any change to the equations.
        EXPECT_EQ(fx::matrix_of(LHS), sample_lhs(c.lhs_order));
        EXPECT_EQ(RHS, sample_rhs(c.rhs_entries));
    }
}

// H = A with GmA22 added into the genotyped block only.
TEST(MmePremultipliedByH, ModifiedByGmA22TurnsAIntoHAndPremultipliesEveryTrait) {
    // One trait with one member, and two traits with two members, cover both the trait and member
    // strides.
    for (const layout_case c : {layout_case{1, 1}, layout_case{2, 2}}) {
        const equations_fixture f(c.ntrait, c.group);
        const std::int64_t neq = f.neq(), t = c.ntrait;
        dmat H = f.A;
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) H(f.gen[i] - 1, f.gen[j] - 1) += f.GmA22(i, j);
        // A is passed as a modifiable object, so the test can check that it is turned into H in
        // place.
        sparsem::densem A = fx::densem_of(f.A);
        sparsem::densem LHS = fx::densem_of(sample_lhs(neq));
        std::vector<double> RHS = sample_rhs(neq);
        const std::string lines =
            testing::capture_stdout([&] { modMMEGmA22_densem(LHS, RHS, A, fx::densem_of(f.GmA22)); });
        dmat L = sample_lhs(neq);
        std::vector<double> r = sample_rhs(neq);
        for (std::int32_t m = 0; m < c.group; ++m) premultiplied(L, r, H, t, 2 * t + 4 * t * m);
        // The tolerance is zero: A must hold exactly A plus GmA22.
        fx::expect_near_matrix(fx::matrix_of(A), H, 0.0);
        fx::expect_near_matrix(fx::matrix_of(LHS), L, 1e-12);
        expect_near_vector(RHS, r);
        const std::string opening = " Setting up matrix using  G-A22\n block of equations" + free_int(2 * c.ntrait + 1);
        EXPECT_EQ(lines.substr(0, opening.size()), opening);
    }
}

TEST(MmePremultipliedByH, DeltaConditionalSetsEachMemberToDeltaTimesX) {
    for (const layout_case c : {layout_case{1, 1}, layout_case{2, 2}}) {
        const equations_fixture f(c.ntrait, c.group);
        const std::int64_t neq = f.neq(), t = c.ntrait;
        set_dense_A(fx::densem_of(f.A));
        genomic_mats().A22i = fx::densem_of(f.A22inv);
        genomic_mats().GmA22 = fx::densem_of(f.GmA22);
        // Delta is H - A, made up of only the GmA22 and W terms.
        const dmat delta = [&] {
            dmat d = f.H();
            for (std::int64_t j = 0; j < 4; ++j)
                for (std::int64_t i = 0; i < 4; ++i) d(i, j) -= f.A(i, j);
            return d;
        }();
        const std::vector<double> x = sample_rhs(neq);
        // Starting y at -1 shows whether entries outside the member rows are left untouched.
        std::vector<double> y(static_cast<std::size_t>(neq), -1.0);
        // 0, 2, 6, 10 are the cumulative level counts before effects 1 to 4 when the group has 2
        // members (2 levels, then 4 and 4).
        const std::vector<std::int32_t> offset = {0, 2, 6, 10};
        const std::string lines =
            testing::capture_stdout([&] { DeltaConditional_times_x(y, x, 2, offset, c.group, c.ntrait); });
        std::vector<double> expected(static_cast<std::size_t>(neq), -1.0);
        for (std::int32_t m = 0; m < c.group; ++m) {
            // Each member starts from the original x, so one member's result cannot feed into the
            // next.
            std::vector<double> block = x;
            // A matrix with zero columns makes premultiplied transform only the vector.
            dmat unused(neq, 0);
            premultiplied(unused, block, delta, t, 2 * t + 4 * t * m);
            for (std::int64_t k = 0; k < 4 * t; ++k) expected[2 * t + 4 * t * m + k] = block[2 * t + 4 * t * m + k];
        }
        expect_near_vector(y, expected);
        const std::string opening = " Setting up matrix using H conditioning on G-A22\n" + free_int(4) + " animals\n";
        EXPECT_EQ(lines.substr(0, opening.size()), opening);
        EXPECT_NE(lines.find(" End matrix multiplications DeltaConditional_times_x ...\n"), std::string::npos);
    }

    // A fresh fixture has no dense A set, so the call must stop.
    const equations_fixture f(1, 1);
    std::vector<double> y(7, 0.0);
    EXPECT_EQ(testing::expect_stop([&] { DeltaConditional_times_x(y, sample_rhs(7), 2, {}, 1, 1); }),
              "DeltaConditional_times_x: dense A not set\n");
}

TEST(MmePremultipliedByH, StorageKindsWithoutImplementationStop) {
    sparsem::densem LHS, A;
    std::vector<double> RHS;
    const sparsem::sparse_hashm hashm;
    const sparsem::dense_symm symm;
    struct stub_case {
        std::function<void()> call;
        std::string line;
    };
    const stub_case cases[] = {
        {[&] { modMMEGmA22_sparse_hashm(LHS, RHS, A, hashm); }, " modMMEGmA22_sparse_hashm: not yet implemented\n"},
        {[&] { modMMEGmA22_dense_symm(LHS, RHS, A, symm); }, " modMMEGmA22_dense_symm: not yet implemented\n"},
        {[&] { modMMEGmA22_dense_symm_hash(LHS, RHS, A, hashm); },
         " modMMEGmA22_dense_symm_hash: not yet implemented\n"},
        {[&] { modMMEGmA22_sparse_hashmB(LHS, RHS, A, hashm); }, " modMMEGmA22_sparse_hashmB: not yet implemented\n"},
        {[&] { modMME_C_GmA22_sparse_hashm(LHS, RHS, A, hashm); },
         " modMME_C_GmA22_sparse_hashm: not yet implemented\n"},
        {[&] { modMME_C_GmA22_dense_symm_hashm(LHS, RHS, A, hashm); },
         " modMME_C_GmA22_dense_symm_hashm: not yet implemented\n"},
        {[&] { modMME_C_GmA22_sparse_hashmB(LHS, RHS, A, hashm); },
         " modMME_C_GmA22_sparse_hashmB: not yet implemented\n"},
    };
    for (const stub_case& c : cases) EXPECT_EQ(testing::expect_stop(c.call), c.line);
}

}  // namespace
}  // namespace tallix::genomic
