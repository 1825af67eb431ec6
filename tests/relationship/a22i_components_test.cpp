// Components of the A22-inverse: Henderson's rules with groups and
// metafounders on small pedigrees worked by hand, the A22-inverse of the
// components against A22 of the tabular oracle, the refusals, the
// log-determinants and the scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "a22i_fixtures.h"
#include "platform/freefmt.h"
#include "relationship/a22matrix.h"
#include "sparse/sparsem.h"

namespace tallix::a22matrix {
namespace {

using a22i_fixtures::pedigree_case;
using pedigreesub::parents;
using pedigreesub::fixtures::make_pedigree;
using testing::capture_stdout;
using testing::expect_stop;

// The symmetric element (i, j) of an upper-stored block, or any element of
// a rectangular one.
double block_element(const sparsem::sparse_ija& A, std::int32_t i, std::int32_t j) {
    if (A.ncols == 0 && i > j) std::swap(i, j);
    return sparsem::get_ija(i, j, A);
}

// ---- Henderson's rules on hand-worked pedigrees ---------------------------

struct henderson_case {
    const char* name;
    pedigree_case pc;
    bool mf;
    double ai22, ai21, ai11;  // the 1 x 1 blocks
    double logdetAinv;
};

class HendersonRules : public ::testing::TestWithParam<henderson_case> {};

TEST_P(HendersonRules, BlocksAndLogDeterminant) {
    const henderson_case& c = GetParam();
    const a22ic ic = a22i_fixtures::build_components(c.pc, c.mf);
    ASSERT_EQ(ic.Ai22.n, 1);
    ASSERT_EQ(ic.Ai11.n, 1);
    EXPECT_NEAR(block_element(ic.Ai22, 1, 1), c.ai22, 1e-14);
    EXPECT_NEAR(block_element(ic.Ai21, 1, 1), c.ai21, 1e-14);
    EXPECT_NEAR(block_element(ic.Ai11, 1, 1), c.ai11, 1e-14);
    EXPECT_NEAR(ic.logdetAinv, c.logdetAinv, 1e-14);
}

// 1: founder; 2: progeny of 1 with the dam unknown (alpha 4/3), genotyped.
pedigree_case one_known_parent() { return {make_pedigree({{0, 0}, {1, 0}}), 0, {0.0, 0.0, 0.0}, {}, {2}}; }
// Both parents of the genotyped animal 1 in group 1 with F(g) = 0.2: J = 2 (2 - 0.2),
// the group's diagonal receives alpha (four quarter-alpha additions).
pedigree_case both_parents_in_one_group() { return {make_pedigree({{2, 2}}), 1, {0.0, 0.0, 0.2}, {}, {1}}; }
// The genotyped animal 1 of metafounder 1 and an unknown dam ... with one
// metafounder of Gamma 1.5 both its parents: J = 2 (1 - 0.5); Gamma-inverse
// 1/1.5 on the metafounder's diagonal.
pedigree_case child_of_one_metafounder() {
    pedigree_case c{make_pedigree({{2, 2}}), 1, {0.0, 0.0, 0.5}, dense::matrix<double>::from_rows({{1.5}}), {1}};
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Pedigrees, HendersonRules,
    ::testing::Values(henderson_case{"one_known_parent", one_known_parent(), false, 4.0 / 3, -2.0 / 3, 1.0 + 1.0 / 3,
                                     std::log(4.0 / 3)},
                      henderson_case{"group_parents", both_parents_in_one_group(), false, 4.0 / 3.6, -4.0 / 3.6,
                                     4.0 / 3.6, std::log(4.0 / 3.6)},
                      henderson_case{"metafounder_parents", child_of_one_metafounder(), true, 4.0, -4.0,
                                     4.0 + 1.0 / 1.5, std::log(4.0) + std::log(1.0 / 1.5)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The components and A22 from Colleau's products are inverses ------------

// A22 times the A22-inverse of the components is I: without groups, with
// groups removed (their parents unknown), with metafounders related by Gamma.
struct inverse_case {
    const char* name;
    pedigree_case pc;
    bool mf, remove_upg;
};

class ComponentsInvertA22 : public ::testing::TestWithParam<inverse_case> {};

TEST_P(ComponentsInvertA22, ProductIsIdentity) {
    const inverse_case& c = GetParam();
    // The removed groups' progeny have unknown parents, in A22 and in the
    // inbreeding given to the builder (its groups' entries are not read).
    pedigree_case oracle_case = c.pc;
    if (c.remove_upg)
        for (parents& p : oracle_case.ped) {
            if (p.sire > c.pc.n()) p.sire = 0;
            if (p.dam > c.pc.n()) p.dam = 0;
        }
    a22ic ic;
    const std::vector<double> F = a22i_fixtures::inbreeding_of(oracle_case);
    const dense::matrix<double> gammainv = c.mf ? a22i_fixtures::inverse(c.pc.Gamma) : dense::matrix<double>{};
    capture_stdout([&] { get_a22_inverse_components(c.pc.genotyped, c.pc.ped, F, ic, c.mf, gammainv, c.remove_upg); });
    if (c.remove_upg) {
        EXPECT_EQ(ic.nupg, 0);
    }
    const dense::matrix<double> product =
        a22i_fixtures::multiply(a22i_fixtures::oracle_a22(oracle_case), a22i_fixtures::dense_a22i(ic));
    EXPECT_LT(a22i_fixtures::max_abs_difference(product, a22i_fixtures::identity(product.rows())), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Pedigrees, ComponentsInvertA22,
    ::testing::Values(inverse_case{"no_groups", a22i_fixtures::random_case(90, 0, false, 0.0, 3), false, false},
                      inverse_case{"groups_removed", a22i_fixtures::random_case(90, 3, false, 0.2, 4), false, true},
                      inverse_case{"metafounders", a22i_fixtures::random_case(90, 3, true, 0.0, 5), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The dense A22 builders of this module, run on the same sub-pedigree with
// the same inbreeding, give the inverse of the components' operator.
TEST(A22InverseComponents, DenseBuildersOfA22InvertTheComponents) {
    for (const bool metafounders : {false, true}) {
        pedigree_case c = a22i_fixtures::random_case(80, 2, metafounders, 0.0, 13);
        if (!metafounders)
            for (parents& p : c.ped) p = {p.sire > c.n() ? 0 : p.sire, p.dam > c.n() ? 0 : p.dam};
        const std::vector<double> F = a22i_fixtures::inbreeding_of(c);
        pedigreesub::subp sp;
        pedigreesub::extract_subp(c.genotyped, c.ped, F, sp);
        a22ic ic;
        const dense::matrix<double> gammainv = metafounders ? a22i_fixtures::inverse(c.Gamma) : dense::matrix<double>{};
        capture_stdout([&] { compute_a22_inverse_components(sp, ic, metafounders, gammainv); });
        const auto m = static_cast<std::int32_t>(c.genotyped.size());
        dense::matrix<double> A22(m, m);
        if (metafounders) COMPUTE_DENSE_A22_MF(m, sp.newGenID, sp.rped, sp.rf, c.Gamma, A22, 2);
        else COMPUTE_DENSE_A22_STANDARD(m, sp.newGenID, sp.rped, sp.rf, A22, 2);
        const dense::matrix<double> product = a22i_fixtures::multiply(A22, a22i_fixtures::dense_a22i(ic));
        EXPECT_LT(a22i_fixtures::max_abs_difference(product, a22i_fixtures::identity(m)), 1e-9) << metafounders;
    }
}

// With unknown parent groups in block 1 the Schur complement absorbs the
// groups (Quaas 1988): it is the A22-inverse with the groups' columns
// projected out, S = A22^-1 - A22^-1 Q2 (Q2' A22^-1 Q2)^-1 Q2' A22^-1, A22
// taking each group parent as unknown with the group's inbreeding.
TEST(A22InverseComponents, GroupsInBlockOneAbsorbTheGroupColumns) {
    const pedigree_case c = a22i_fixtures::random_case(90, 3, false, 0.2, 6);
    using namespace a22i_fixtures;
    const dense::matrix<double> Vi = inverse(oracle_a22(c)), Q2 = oracle_q2(c);
    const dense::matrix<double> ViQ = multiply(Vi, Q2);
    const dense::matrix<double> middle = inverse(multiply(transpose(Q2), ViQ));
    dense::matrix<double> expected = Vi;
    const dense::matrix<double> projection = multiply(multiply(ViQ, middle), transpose(ViQ));
    for (std::int64_t j = 0; j < expected.cols(); ++j)
        for (std::int64_t i = 0; i < expected.rows(); ++i) expected(i, j) -= projection(i, j);
    const a22ic ic = build_components(c);
    EXPECT_EQ(ic.nupg, 3);
    EXPECT_LT(max_abs_difference(dense_a22i(ic), expected), 1e-9);
}

// ---- Record shape --------------------------------------------------------------

// Every member genotyped, no groups: block 1 is empty and Ai22 is the whole
// A-inverse; the factorisation line is not printed.
TEST(A22InverseComponents, AllGenotypedLeavesBlockOneEmpty) {
    pedigree_case c = a22i_fixtures::random_case(30, 0, false, 0.0, 8);
    c.genotyped.clear();
    for (std::int32_t i = c.n(); i >= 1; --i) c.genotyped.push_back(i);
    a22ic ic;
    const std::vector<double> F = a22i_fixtures::inbreeding_of(c);
    const std::string out = capture_stdout([&] { get_a22_inverse_components(c.genotyped, c.ped, F, ic); });
    EXPECT_EQ(out.find("logdetAi11,rankAi11"), std::string::npos);
    EXPECT_EQ(ic.Ai11.n, 0);
    EXPECT_EQ(ic.Ai21.n, 0);
    EXPECT_EQ(ic.Ai11f.n, 0);
    EXPECT_TRUE(ic.Ai11f.ia.empty() && ic.Ai21.ja.empty() && ic.iperm.empty());
    EXPECT_EQ(ic.logdetAi11, 0.0);
    const dense::matrix<double> Ainv = a22i_fixtures::inverse(a22i_fixtures::oracle_a22(c));
    EXPECT_LT(a22i_fixtures::max_abs_difference(a22i_fixtures::dense_a22i(ic), Ainv), 1e-10);
}

// A record built again keeps nothing of the earlier build: the
// log-determinant of an empty block 1 is 0 and logdetA22 is -logdetAinv.
TEST(A22InverseComponents, RebuildResetsTheLogDeterminantOfBlockOne) {
    pedigree_case c = a22i_fixtures::random_case(30, 0, false, 0.0, 9);
    const std::vector<double> F = a22i_fixtures::inbreeding_of(c);
    a22ic ic;
    capture_stdout([&] { get_a22_inverse_components(c.genotyped, c.ped, F, ic); });
    ASSERT_NE(ic.logdetAi11, 0.0);
    ASSERT_EQ(ic.iperm.size(), static_cast<std::size_t>(ic.nnongen));
    std::vector<std::int32_t> all(static_cast<std::size_t>(c.n()));
    for (std::int32_t i = 1; i <= c.n(); ++i) all[static_cast<std::size_t>(i - 1)] = i;
    const std::string out = capture_stdout([&] { get_a22_inverse_components(all, c.ped, F, ic); });
    EXPECT_EQ(ic.logdetAi11, 0.0);
    EXPECT_NE(out.find(free_line_of("logdetA22", -ic.logdetAinv)), std::string::npos) << out;
}

// The build of a pedigree with non-genotyped members and groups: counts,
// a permutation in iperm, sorted rows, and the printed log-determinants of
// a partitioned matrix (ln det A22 = ln det Ai11 - ln det A-inverse).
TEST(A22InverseComponents, RecordOfABuild) {
    const pedigree_case c = a22i_fixtures::random_case(60, 2, false, 0.1, 10);
    const std::vector<double> F = a22i_fixtures::inbreeding_of(c);
    a22ic ic;
    const std::string out = capture_stdout([&] { get_a22_inverse_components(c.genotyped, c.ped, F, ic); });
    EXPECT_EQ(ic.ngen, static_cast<std::int32_t>(c.genotyped.size()));
    EXPECT_EQ(ic.nupg, 2);
    EXPECT_EQ(ic.Ai11.n, ic.nnongen + ic.nupg);
    EXPECT_EQ(ic.Ai21.ncols, ic.nnongen + ic.nupg);
    std::vector<std::int32_t> sorted = ic.iperm;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < sorted.size(); ++k) EXPECT_EQ(sorted[k], static_cast<std::int32_t>(k) + 1);
    for (std::int32_t i = 1; i <= ic.Ai21.n; ++i)
        EXPECT_TRUE(std::is_sorted(ic.Ai21.ja.begin() + ic.Ai21.ia[i - 1] - 1, ic.Ai21.ja.begin() + ic.Ai21.ia[i] - 1));
    for (const char* line : {"logdetAinv after Henderson's rules=", "logdetAi11,rankAi11"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_NE(out.find(free_line_of("logdetA22", ic.logdetAi11 - ic.logdetAinv)), std::string::npos);
}

// Verbose 2 adds the maps, the hash matrices and the dense blocks, in order.
TEST(A22InverseComponents, VerboseDumps) {
    const pedigree_case c = both_parents_in_one_group();
    a22ic ic;
    const std::vector<double> F = a22i_fixtures::inbreeding_of(c);
    const std::string out =
        capture_stdout([&] { get_a22_inverse_components(c.genotyped, c.ped, F, ic, false, {}, false, false, 2); });
    std::size_t at = 0;
    for (const char* label : {"oldID", "newID = iperm(oldPedID)", "newGenID", "ped2gen(newPedID)=GenID+x",
                              "logdetAinv after Henderson's rules=", "Ai11h", "Ai21h", "Ai22h", "IJA Ai11",
                              "IJA Ai21", "IJA Ai22", "logdetAi11,rankAi11", "logdetA22"}) {
        at = out.find(label, at);
        ASSERT_NE(at, std::string::npos) << label << "\n" << out;
    }
}

// A Gamma-inverse whose pseudo-determinant is not above 1e-10 is added but
// left out of the log-determinant, with a line that says so.
TEST(A22InverseComponents, NearlySingularGammaInverseStaysOutOfTheDeterminant) {
    pedigree_case c = child_of_one_metafounder();
    a22ic ic;
    const std::vector<double> F = a22i_fixtures::inbreeding_of(c);
    const dense::matrix<double> tiny = dense::matrix<double>::from_rows({{1e-12}});
    const std::string out = capture_stdout([&] { get_a22_inverse_components(c.genotyped, c.ped, F, ic, true, tiny); });
    EXPECT_NE(out.find(free_line_of("det(gammainv)", 1e-12, "not included in det(Ainv)")), std::string::npos) << out;
    EXPECT_NEAR(ic.logdetAinv, std::log(4.0), 1e-14);
    EXPECT_NEAR(block_element(ic.Ai11, 1, 1), 4.0 + 1e-12, 1e-14);
}

// scale_a22ic(4): Ai21 doubled, Ai22 and omega quadrupled, the factor kept,
// products four times as large.
TEST(A22InverseComponents, ScalingWeighsTheOperator) {
    const pedigree_case c = a22i_fixtures::random_case(40, 0, false, 0.0, 11);
    const a22ic plain = a22i_fixtures::build_components(c);
    a22ic scaled = plain;
    scale_a22ic(4.0, scaled);
    EXPECT_EQ(scaled.omega, 4.0);
    for (std::size_t p = 0; p < plain.Ai21.a.size(); ++p) EXPECT_EQ(scaled.Ai21.a[p], 2.0 * plain.Ai21.a[p]);
    for (std::size_t p = 0; p < plain.Ai22.a.size(); ++p) EXPECT_EQ(scaled.Ai22.a[p], 4.0 * plain.Ai22.a[p]);
    EXPECT_EQ(scaled.Ai11f.a, plain.Ai11f.a);
    dense::matrix<double> expected = a22i_fixtures::dense_a22i(plain);
    for (double& v : expected.values()) v *= 4.0;
    EXPECT_LT(a22i_fixtures::max_abs_difference(a22i_fixtures::dense_a22i(scaled), expected), 1e-10);
}

TEST(A22InverseComponents, ResetKeepsOnlyTheLogDeterminants) {
    a22ic ic = a22i_fixtures::build_components(a22i_fixtures::random_case(30, 0, false, 0.0, 12));
    const double logdetAinv = ic.logdetAinv, logdetAi11 = ic.logdetAi11;
    ic.omega = 2.0;
    reset_a22ic(ic);
    EXPECT_EQ(ic.ngen + ic.nnongen + ic.nupg + ic.Ai22.n + ic.Ai11f.n, 0);
    EXPECT_TRUE(ic.iperm.empty() && ic.A22iD.empty() && ic.Ai21.a.empty());
    EXPECT_EQ(ic.omega, 1.0);
    EXPECT_EQ(ic.logdetAinv, logdetAinv);
    EXPECT_EQ(ic.logdetAi11, logdetAi11);
}

// ---- Refusals ------------------------------------------------------------------

struct refusal_case {
    const char* name;
    std::vector<std::int32_t> ids;
    std::vector<double> F;
    bool mf, remove_upg;
    std::string message;
};

class ComponentRefusals : public ::testing::TestWithParam<refusal_case> {};

// Pedigree: 1, 2 founders; 3 of 1 and group 1 (code 4).
TEST_P(ComponentRefusals, StopWithTheirMessage) {
    const refusal_case& c = GetParam();
    const std::vector<parents> ped = make_pedigree({{0, 0}, {0, 0}, {1, 4}});
    a22ic ic;
    const std::string out = expect_stop(
        [&] { get_a22_inverse_components(c.ids, ped, c.F, ic, c.mf, {}, c.remove_upg); });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ComponentRefusals,
    ::testing::Values(
        refusal_case{"repeated_id", {3, 2, 3}, {0, 0, 0, 0, 0}, false, false,
                     "ERROR: compute_a22_inverse_components: list entry 1 (ID 3) has no member of its own (a "
                     "repeated or unknown ID)"},
        refusal_case{"id_not_in_pedigree", {3, 0}, {0, 0, 0, 0, 0}, false, false,
                     "ERROR: compute_a22_inverse_components: list entry 2 (ID 0) has no member of its own"},
        refusal_case{"id_above_pedigree", {3, 9}, {0, 0, 0, 0, 0}, false, false, "ERROR: extract_subp: listed ID 9"},
        refusal_case{"group_without_inbreeding", {3}, {0, 0, 0, 0}, false, false,
                     "ERROR: get_a22_inverse_components: missing inbreeding coefficients for UPG\n"
                     "       Add inb for UPGs, or remove UPGs from pedigree.\n"},
        refusal_case{"mf_and_remove_upg", {3}, {0, 0, 0, 0, 0}, true, true,
                     "ERROR: compute_a22_inverse_components: mf and remove_upg specified jointly"}),
    [](const auto& info) { return std::string(info.param.name); });

// A Gamma-inverse smaller than the metafounders and a negative weight.
TEST(A22InverseComponents, ArgumentsOutOfShape) {
    const pedigree_case c = a22i_fixtures::random_case(20, 2, true, 0.0, 14);
    const std::vector<double> F = a22i_fixtures::inbreeding_of(c);
    const dense::matrix<double> small = dense::matrix<double>::from_rows({{1.0}});
    a22ic ic;
    EXPECT_NE(expect_stop([&] { get_a22_inverse_components(c.genotyped, c.ped, F, ic, true, small); })
                  .find("ERROR: compute_sparse_ainverse(): gammainv has fewer rows or columns than the 2 metafounders"),
              std::string::npos);
    EXPECT_EQ(expect_stop([&] { scale_a22ic(-1.0, ic); }), "ERROR: scale_a22ic: the weight must not be negative\n");
}

TEST(A22InverseComponents, HendersonStepRefusesMetafoundersWithRemovedGroups) {
    const std::vector<parents> rped = make_pedigree({{0, 0}});
    const std::vector<std::int32_t> ped2gen{0, 1};
    const std::vector<double> rf{0.0, 0.0};
    sparsem::sparse_hashm h11, h22, h21;
    double logdet = 0.0;
    const std::string out = expect_stop(
        [&] { compute_sparse_ainverse(1, rped, ped2gen, rf, h11, h22, h21, logdet, 0.0, true, {}, true); });
    EXPECT_EQ(out, "ERROR: compute_sparse_ainverse() mf and remove_upg are jointly specified.\n");
}

}  // namespace
}  // namespace tallix::a22matrix
