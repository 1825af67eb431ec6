// The components of the A22-inverse from the genomic pedigree: Henderson's
// rules into the three blocks, the components' operator against A22 of the
// tabular method for every working pedigree, the all-genotyped pedigree,
// the refusals, "redped.ped", the console lines and the debug mode.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "genomic_state/genomic.h"
#include "hinverse_fixtures.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22i_fixtures.h"
#include "relationship/relationship_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using hinverse_fixtures::genotyped_pedigree;
using hinverse_fixtures::HinverseTest;
using testing::capture_stdout;
using testing::expect_stop;

// ---- Henderson's rules ----------------------------------------------------------

// A working pedigree of members (sire, dam), 1..n, with inbreeding F[1..n].
a22matrix::redped working_pedigree(const std::vector<pedigreesub::parents>& ped, const std::vector<double>& F) {
    a22matrix::redped rp;
    rp.n = static_cast<std::int32_t>(ped.size()) - 1;
    rp.ped_cols.assign(4 * (static_cast<std::size_t>(rp.n) + 1), 0);
    for (std::int32_t i = 1; i <= rp.n; ++i) {
        rp.ped(i, 1) = i;
        rp.ped(i, 2) = ped[static_cast<std::size_t>(i)].sire;
        rp.ped(i, 3) = ped[static_cast<std::size_t>(i)].dam;
    }
    rp.F = F;
    return rp;
}

struct block_entry {
    char block;  // '1': H11, 'm': H21, '2': H22
    std::int32_t i, j;
    double value;
};

struct henderson_case {
    const char* name;
    std::vector<pedigreesub::parents> ped;  // entries 0..n
    std::vector<double> F;                  // 0..n
    std::vector<std::int32_t> perm;         // 0..n, genotyped first
    std::int32_t ngen;
    std::vector<block_entry> entries;       // every stored entry
};

class HendersonRules : public HinverseTest, public ::testing::WithParamInterface<henderson_case> {};

TEST_P(HendersonRules, ContributionsInTheirBlocks) {
    const henderson_case& c = GetParam();
    const a22matrix::redped rp = working_pedigree(c.ped, c.F);
    sparse_hashm H11, H21, H22;
    sparsem::init_hashm(H11, rp.n);
    sparsem::init_hashm(H21, rp.n);
    sparsem::init_hashm(H22, c.ngen);
    fill_ainverse_blocks(rp, rp.n, c.ngen, c.perm, H11, H21, H22);
    std::int64_t stored = 0;
    for (const block_entry& e : c.entries) {
        const sparse_hashm& H = e.block == '1' ? H11 : e.block == 'm' ? H21 : H22;
        EXPECT_NEAR(sparsem::get_hashm(e.i, e.j, H), e.value, 1e-15) << e.block << " " << e.i << "," << e.j;
    }
    for (const sparse_hashm* H : {&H11, &H21, &H22}) stored += H->filled;
    EXPECT_EQ(stored, std::ssize(c.entries));
}

// Positions are genotyped-first numbers; an off-diagonal element is stored
// once, in the upper triangle of its block.
INSTANTIATE_TEST_SUITE_P(
    Pedigrees, HendersonRules,
    ::testing::Values(
        // Two founders and their genotyped progeny (numbered 1): delta 2 gives
        // 2 on its diagonal, -1 with each parent, 0.5 on the parents' pairs.
        henderson_case{"both_parents_known",
                       pedigreesub::fixtures::make_pedigree({{0, 0}, {0, 0}, {1, 2}}),
                       {0, 0, 0, 0},
                       {0, 2, 3, 1},
                       1,
                       {{'2', 1, 1, 2.0}, {'m', 1, 2, -1.0}, {'m', 1, 3, -1.0},
                        {'1', 2, 2, 1.5}, {'1', 3, 3, 1.5}, {'1', 2, 3, 0.5}}},
        // Selfed (sire = dam = 1): delta = 4 / (2 (1 - 0)); the four parent
        // terms meet at (s, s), the two animal-parent terms at (a, s).
        henderson_case{"selfed",
                       pedigreesub::fixtures::make_pedigree({{0, 0}, {1, 1}}),
                       {0, 0, 0},
                       {0, 2, 1},
                       1,
                       {{'2', 1, 1, 2.0}, {'m', 1, 2, -2.0}, {'1', 2, 2, 3.0}}},
        // Inbred sire F = 0.25, unknown dam: delta = 4 / (0.75 + 2); nothing
        // genotyped, all in block 1.
        henderson_case{"one_parent_inbred",
                       pedigreesub::fixtures::make_pedigree({{0, 0}, {1, 0}}),
                       {0, 0.25, 0},
                       {0, 1, 2},
                       0,
                       {{'1', 1, 1, 1.0 + 0.25 * 4.0 / 2.75}, {'1', 1, 2, -0.5 * 4.0 / 2.75},
                        {'1', 2, 2, 4.0 / 2.75}}},
        // A parent code outside 1..n is an unknown parent.
        henderson_case{"parent_outside_the_pedigree",
                       pedigreesub::fixtures::make_pedigree({{0, 0}, {1, 7}}),
                       {0, 0, 0},
                       {0, 1, 2},
                       2,
                       {{'2', 1, 1, 1.0 + 1.0 / 3.0}, {'2', 1, 2, -2.0 / 3.0}, {'2', 2, 2, 4.0 / 3.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The components against A22 ------------------------------------------------------

class ComponentsInvertA22 : public HinverseTest,
                            public ::testing::WithParamInterface<std::tuple<std::int32_t, genotyped_pedigree>> {};

// (Ai22 - Ai21 Ai11^-1 Ai12) A22 x = x for random x.
TEST_P(ComponentsInvertA22, OperatorTimesA22IsIdentity) {
    const auto& [whichA22, pedigree] = GetParam();
    hinverse_fixtures::build_components(pedigree, whichA22, false);
    const dense::matrix<double> A22 = hinverse_fixtures::oracle_a22(pedigree);
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> x(static_cast<std::size_t>(A22.rows())), A22x(x.size(), 0.0);
        for (double& v : x) v = value(random);
        for (std::int64_t i = 0; i < A22.rows(); ++i)
            for (std::int64_t j = 0; j < A22.cols(); ++j) A22x[static_cast<std::size_t>(i)] += A22(i, j) * x[static_cast<std::size_t>(j)];
        EXPECT_LT(hinverse_fixtures::max_abs_difference(hinverse_fixtures::components_times(A22x), x), 1e-10);
    }
    EXPECT_TRUE(std::all_of(genomic_ped().F.begin(), genomic_ped().F.end(), [](double f) { return f == 0.0; }));
    EXPECT_EQ(std::ssize(genomic_ped().F), std::int64_t{genomic_ped().nanim} + 1);
}

INSTANTIATE_TEST_SUITE_P(
    WorkingPedigrees, ComponentsInvertA22,
    ::testing::Combine(::testing::Values(1, 2, 3, 4),
                       ::testing::Values(hinverse_fixtures::twelve_members(), hinverse_fixtures::twelve_all_genotyped(),
                                         hinverse_fixtures::selfed_line())),
    [](const auto& info) {
        return "whichA22_" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

using MakeComponents = HinverseTest;

// The whole pedigree keeps member 12, no genotyped animal's ancestor, in
// block 1; the reduced pedigree leaves it out.
TEST_F(MakeComponents, WorkingPedigreeSizesBlockOne) {
    for (const auto& [whichA22, nnongen] : {std::pair{2, 7}, std::pair{3, 6}}) {
        hinverse_fixtures::build_components(hinverse_fixtures::twelve_members(), whichA22, false);
        const genomic_a22i_components& c = genomic_a22i();
        EXPECT_EQ(c.Ai11f.n, nnongen) << whichA22;
        EXPECT_EQ(c.Ai21.ncols, nnongen) << whichA22;
        EXPECT_EQ(c.Ai21.n, 5) << whichA22;
        EXPECT_EQ(std::ssize(c.iperm), nnongen) << whichA22;
    }
}

// Every member genotyped: one member without pedigree line holds a zero
// block 1 (Ai11 = [0], Ai21 with one stored zero in row 1), and the
// diagonal is still the A22-inverse's.
TEST_F(MakeComponents, AllGenotypedAddsAZeroBlockOne) {
    const genotyped_pedigree pedigree = hinverse_fixtures::twelve_all_genotyped();
    const std::string out = hinverse_fixtures::build_components(pedigree, 3, true);
    EXPECT_NE(out.find(" NOTE: All animals are genotyped: Ai11 and Ai21 will not be defined.\n"
                       "       The program adds zero elements to Ai11 and Ai21 to make it\n"
                       "       possible to compute A22i-components.\n"),
              std::string::npos);
    const genomic_a22i_components& c = genomic_a22i();
    EXPECT_EQ(c.iperm, std::vector<std::int32_t>{1});
    EXPECT_EQ(c.Ai11f.n, 1);
    EXPECT_EQ(c.Ai21.n, 12);
    EXPECT_EQ(c.Ai21.ncols, 1);
    EXPECT_EQ(c.Ai21.ja, std::vector<std::int32_t>{1});
    EXPECT_EQ(c.Ai21.a, std::vector<double>{0.0});
    EXPECT_EQ(c.Ai21.ia[1], 2);  // the zero stands in row 1
    const std::vector<double> want = hinverse_fixtures::diagonal_of(hinverse_fixtures::oracle_a22_inverse(pedigree));
    EXPECT_LT(hinverse_fixtures::max_abs_difference(c.A22iD, want), 1e-10);
}

// ---- Refusals ---------------------------------------------------------------------------

struct refusal_case {
    const char* name;
    std::int32_t whichA22;
    std::vector<std::int32_t> genotyped;
    std::string message;
};

class MakeComponentsRefusals : public HinverseTest, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(MakeComponentsRefusals, StopBeforeBuilding) {
    const refusal_case& c = GetParam();
    genotyped_pedigree p = hinverse_fixtures::twelve_members();
    p.genotyped = c.genotyped;
    const std::string out = expect_stop([&] { hinverse_fixtures::make_module_components(p, c.whichA22, true); });
    EXPECT_NE(out.find(c.message + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Creating full A-inverse"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MakeComponentsRefusals,
    ::testing::Values(
        refusal_case{"whichA22_0", 0, {10, 7}, "ERROR: make_a22i_components: whichA22 must be 1 to 4, not 0"},
        refusal_case{"whichA22_5", 5, {10, 7}, "ERROR: make_a22i_components: whichA22 must be 1 to 4, not 5"},
        refusal_case{"code_0", 1, {10, 7, 0}, "ERROR: make_a22i_components: genotyped animal 3 has no valid pedigree member"},
        refusal_case{"code_above_n", 2, {10, 13}, "ERROR: make_a22i_components: genotyped animal 2 has no valid pedigree member"},
        refusal_case{"code_listed_twice", 1, {10, 7, 4, 7}, "ERROR: make_a22i_components: genotyped animal 4 has no valid pedigree member"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files and lines --------------------------------------------------------------------

// The reduced pedigree of 1, 2 founders, 3 = (1, 2), 4 = (3, 1), with 4
// genotyped (member 5 is nobody's ancestor): parents larger code first as
// the inbreeding leaves them, field 11 the genotyped-first number, F(4) = 1/4.
TEST_F(MakeComponents, SavedRedpedByteForByte) {
    testing::scoped_work_dir dir;
    genomic_opts().saveRedped = true;
    const genotyped_pedigree p{"four", pedigreesub::fixtures::make_pedigree({{0, 0}, {0, 0}, {1, 2}, {3, 1}, {0, 0}}),
                               {4}};
    const std::string out = hinverse_fixtures::build_components(p, 3, false);
    EXPECT_NE(out.find("    Saving the extracted pedigree; file=redped.ped\n"), std::string::npos);
    EXPECT_EQ(testing::read_text_file("redped.ped"),
              "         1         0         0   3   0   0  0  0  0         1         2  0  0.00000000E+00\n"
              "         2         0         0   3   0   0  0  0  0         2         3  0  0.00000000E+00\n"
              "         3         2         1   1   0   2  0  0  0         3         4  0  0.00000000E+00\n"
              "         4         3         1   1   0   2  0  0  0         4         1  1  2.50000000E-01\n");
}

// The lines of the steps in their order (a clock that does not move).
TEST_F(MakeComponents, ConsoleLinesOfTheSteps) {
    const std::string out = hinverse_fixtures::build_components(hinverse_fixtures::twelve_members(), 3, true);
    std::size_t at = 0;
    for (const char* line :
         {"    Extracting pedigree and computing inbreeding coefficients\n", "       elapsed time=     0.0\n",
          "    Creating full A-inverse on memory\n", "       elapsed time=     0.0\n", "    Converting hash to ija\n",
          "Ai11         6        11         6        11\n", "Ai21         1         5         6        11\n",
          "Ai22         1         5         1         5\n", "       elapsed time=     0.0\n",
          "    Sparse factorization for Ai11; non-genotyped animals=         6\n", "    Sparse package: MORVEL\n",
          "       elapsed time=     0.0\n\n", "    Exporting the factor of Ai11\n", "       elapsed time=     0.0\n",
          "\n    Computing exact/approximated diagonals of A22i for preconditioner\n",
          "    Exact computation using repeated solutions (single-rhs)\n", "       elapsed time=     0.0\n"}) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n---\n" << out;
        at = found + std::string(line).size();
    }
}

// print_ija_dense: the stored upper triangle, zeros elsewhere, F12.5.
TEST(PrintIjaDense, StoredElementsInTheirColumns) {
    sparse_ija A;
    A.n = 2;
    A.nnz = 3;
    A.ia = {1, 3, 4};
    A.ja = {1, 2, 2};
    A.a = {2.0, -1.0, 3.5};
    EXPECT_EQ(capture_stdout([&] { print_ija_dense(A, 2, 3); }),
              "     2.00000    -1.00000     0.00000\n     0.00000     3.50000     0.00000\n");
}

// The debug mode prints the blocks of a small pedigree and compares with the
// dense A22-inverse when it is given; without it, one line says so.
TEST_F(MakeComponents, DebugComparisons) {
    genomic_opts().debug_noA22directinv = true;
    const genotyped_pedigree pedigree = hinverse_fixtures::twelve_members();
    a22matrix::fixtures::load_module_pedigree(pedigree.ped, pedigree.genotyped);
    const dense::matrix<double> inverse = hinverse_fixtures::oracle_a22_inverse(pedigree);
    sparsem::densem A22i;
    sparsem::init_densem(A22i, 5);
    std::copy(inverse.values().begin(), inverse.values().end(), A22i.a.begin());
    genomic_a22i_components& c = genomic_a22i();
    c.A22iD.assign(5, 0.0);
    sparse_ija Ai11;
    const std::string out = capture_stdout([&] { make_a22i_components(3, Ai11, c.Ai22, c.Ai21, c.A22iD, &A22i); });
    for (const char* title : {"\n A11s\n", "\n A21s\n", "\n A22s\n"}) EXPECT_NE(out.find(title), std::string::npos) << title;
    std::size_t at = out.find("\n A22s\n") + 7;
    for (int row = 0; row < 5; ++row) {  // five rows of five F12.5 fields
        const std::size_t end = out.find('\n', at);
        EXPECT_EQ(end - at, 60u);
        at = end + 1;
    }
    for (const char* label : {"DEBUG: avg absdiff (A22iD-A22i)", "DEBUG: max absdiff (A22iD-A22i)",
                              "DEBUG: max reldiff (A22iD-A22i)", "DEBUG: max absdiff (p-q)", "DEBUG: mse         (p-q)"}) {
        const std::size_t found = out.find(std::string(label));
        ASSERT_NE(found, std::string::npos) << label;
        double value = 1.0;
        std::istringstream(out.substr(found + std::string(label).size(), 12)) >> value;
        EXPECT_LT(value, 1e-9) << label;
    }
    c.A22iD.assign(5, 0.0);
    const std::string without = capture_stdout([&] { make_a22i_components(3, Ai11, c.Ai22, c.Ai21, c.A22iD); });
    EXPECT_NE(without.find("DEBUG: A22i not available, comparisons skipped\n"), std::string::npos);
    EXPECT_EQ(without.find("DEBUG: max"), std::string::npos);
}

}  // namespace
}  // namespace tallix::genomic
