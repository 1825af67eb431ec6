// The components of the A22-inverse from a sub-pedigree: with metafounders
// they invert A22 with Gamma among the metafounders; with unknown parent
// groups (F(g) = 0.2) and Sigma they invert A22 + Q2 Sigma Q2'; both against
// the tabular method of the test. The Monte Carlo diagonal, a sub-pedigree
// without block 1, and a round count below 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "genomic_state/genomic.h"
#include "hinverse_fixtures.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22i_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

namespace af = a22matrix::a22i_fixtures;
using hinverse_fixtures::HinverseTest;
using testing::capture_stdout;
using testing::expect_stop;

// The sub-pedigree of the case's genotyped animals and its components.
struct subpedigree_build {
    pedigreesub::subp sp;
    sparse_ija Ai11, Ai22, Ai21;
    std::vector<double> A22iD;
    std::string out;
};

void build(const af::pedigree_case& c, dense::matrix_ref<const double> gammainv, std::optional<bool> mf,
           bool diagonal, subpedigree_build& b) {
    const std::vector<double> F = af::inbreeding_of(c);
    pedigreesub::extract_subp(c.genotyped, c.ped, F, b.sp);
    b.A22iD.assign(c.genotyped.size(), 0.0);
    b.out = capture_stdout([&] {
        get_a22i_components(b.sp, gammainv, b.Ai11, b.Ai22, b.Ai21,
                            diagonal ? std::optional<std::span<double>>(b.A22iD) : std::nullopt, mf);
    });
}

// The components' operator, as a dense matrix.
dense::matrix<double> operator_of(const subpedigree_build& b) {
    const genomic_a22i_components& c = genomic_a22i();
    const auto n = static_cast<std::int64_t>(b.Ai22.n);
    dense::matrix<double> S(n, n);
    a22matrix::A22I_TIMES_MATRIX(1.0, c.Ai11f, b.Ai21, b.Ai22, c.iperm, af::identity(n), 0.0, S);
    return S;
}

using SubpedigreeComponents = HinverseTest;

TEST_F(SubpedigreeComponents, MetafoundersInvertA22WithGamma) {
    const af::pedigree_case c = af::random_case(60, 2, true, 0.0, 31);
    subpedigree_build b;
    build(c, af::inverse(c.Gamma), std::nullopt, false, b);
    const dense::matrix<double> product = af::multiply(af::oracle_a22(c), operator_of(b));
    EXPECT_LT(af::max_abs_difference(product, af::identity(product.rows())), 1e-9);
    EXPECT_EQ(b.out.find("Computing exact/approximated diagonals"), std::string::npos);
}

// Groups with F(g) = 0.2 stay in block 1 with Sigma-inverse on their block
// (mf false): the genotyped animals' covariance is A22 + Q2 Sigma Q2', A22
// taking each group parent as unknown with the group's inbreeding.
TEST_F(SubpedigreeComponents, GroupsWithSigmaInvertA22Star) {
    const af::pedigree_case c = af::random_case(60, 3, false, 0.2, 32);
    const dense::matrix<double> Sigma = pedigreesub::fixtures::random_gamma(3, 33);
    subpedigree_build b;
    build(c, af::inverse(Sigma), false, false, b);
    const dense::matrix<double> Q2 = af::oracle_q2(c);
    dense::matrix<double> star = af::multiply(af::multiply(Q2, Sigma), af::transpose(Q2));
    const dense::matrix<double> A22 = af::oracle_a22(c);
    for (std::int64_t j = 0; j < star.cols(); ++j)
        for (std::int64_t i = 0; i < star.rows(); ++i) star(i, j) += A22(i, j);
    const dense::matrix<double> product = af::multiply(star, operator_of(b));
    EXPECT_LT(af::max_abs_difference(product, af::identity(product.rows())), 1e-9);
}

// The diagonal is the Monte Carlo estimate of the relationship module
// (options nMCrounds, seeds, thread value), timed; Ai11 stays filled.
TEST_F(SubpedigreeComponents, MontecarloDiagonal) {
    genomic_opts().nMCrounds = 4000;
    const af::pedigree_case c = af::random_case(60, 2, true, 0.0, 34);
    subpedigree_build b;
    build(c, af::inverse(c.Gamma), true, true, b);
    EXPECT_NE(b.out.find("\n    Computing exact/approximated diagonals of A22i for preconditioner\n"), std::string::npos);
    EXPECT_NE(b.out.find("    Seeds for RNG= 123456789 362436069 521288629  88675123\n"), std::string::npos);
    EXPECT_NE(b.out.find("       elapsed time=     0.0\n"), std::string::npos);
    const dense::matrix<double> exact = af::inverse(af::oracle_a22(c));
    for (std::int64_t i = 0; i < exact.rows(); ++i)
        EXPECT_NEAR(b.A22iD[static_cast<std::size_t>(i)], exact(i, i), 0.1 * exact(i, i)) << i;
    EXPECT_GT(b.Ai11.n, 0);
}

// Every member genotyped and no group: block 1 is empty, and so is iperm.
TEST_F(SubpedigreeComponents, NoBlockOneLeavesNoOrdering) {
    af::pedigree_case c = af::random_case(20, 0, false, 0.0, 35);
    c.genotyped.clear();
    for (std::int32_t i = 1; i <= c.n(); ++i) c.genotyped.push_back(i);
    genomic_a22i().iperm = {3, 1, 2};
    subpedigree_build b;
    build(c, {}, false, false, b);
    EXPECT_TRUE(genomic_a22i().iperm.empty());
    EXPECT_EQ(genomic_a22i().Ai11f.n, 0);
    EXPECT_EQ(b.Ai22.n, 20);
}

TEST_F(SubpedigreeComponents, RoundsBelowOneStopBeforeAnyWork) {
    genomic_opts().nMCrounds = 0;
    const af::pedigree_case c = af::random_case(30, 2, true, 0.0, 36);
    pedigreesub::subp sp;
    pedigreesub::extract_subp(c.genotyped, c.ped, af::inbreeding_of(c), sp);
    sparse_ija Ai11, Ai22, Ai21;
    std::vector<double> A22iD(c.genotyped.size());
    const dense::matrix<double> gammainv = af::inverse(c.Gamma);
    EXPECT_EQ(expect_stop([&] { get_a22i_components(sp, gammainv, Ai11, Ai22, Ai21, A22iD); }),
              "ERROR: whichA22iDiag: the number of Monte Carlo rounds must be positive\n");
    EXPECT_EQ(Ai22.n, 0);
}

}  // namespace
}  // namespace tallix::genomic
