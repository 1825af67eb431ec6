// Deregression of one proof: a table of animals with their parents.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "app/nordeva.h"
#include "support/testing.h"

namespace tallix::app {
namespace {

struct deregress_case {
    const char* name;
    std::array<double, 3> ebv;
    std::array<double, 3> rel;
    double h2;
    double c;
    double dp, reldp, weight;
    double rel_after;  // rel[0] on return
};

const double sqrt5 = std::sqrt(5.0);

const deregress_case cases[] = {
    // Nothing known: the animal carries no information of its own.
    {"no information", {1.2, 0, 0}, {0, 0, 0}, 0.3, 0.5, 0.0, 0.0, 0.0, 0.0},
    // lambda = 3, delta = 1, alpha = 2: ZiZi = 3 sqrt5 - 3, dp = 3 + sqrt5.
    {"no parents", {2, 0, 0}, {0.5, 0, 0}, 0.25, 0.5, 3 + sqrt5, 1 - 1 / sqrt5,
     0.75 / (((1 / sqrt5) / (1 - 1 / sqrt5) + 0.5) * 0.25), 0.5},
    {"one parent", {1.0, 2.0, 0}, {0.6, 0.8, 0}, 0.35, 0.5, 1.0, 0.58088868081569256, 1.5203786338510517, 0.6},
    {"negative proofs", {-3.25, -1.5, 0.75}, {0.7, 0.5, 0.4}, 0.45, 0.5, -5.8574050188798665, 0.6880126052297828,
     1.2818786196160408, 0.7},
    // The parent average is more reliable than the animal: rel[0] is raised
    // to it and the animal's own information, zero up to rounding, to 0.
    {"raised reliability", {1.5, 0.4, 0.2}, {0.2, 0.6, 0.6}, 0.3, 1.0, 0.0, 0.0, 0.0, 0.3},
    {"guard on a tiny ZiZi", {0.8, 0.4, 0.2}, {0.3, 0.6, 0.6}, 0.25, 0.5, 0.0, 0.0, 0.0, 0.3},
};

TEST(DeregressProof, TableOfAnimals) {
    for (const deregress_case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // rel is copied because deregress_proof may raise rel[0]. The outputs start at -1, so any
        // output left unwritten fails its check.
        std::array<double, 3> rel = tc.rel;
        double dp = -1;
        double reldp = -1;
        double weight = -1;
        deregress_proof(tc.ebv, rel, tc.h2, dp, &reldp, &weight, tc.c);
        EXPECT_NEAR(dp, tc.dp, 1e-12);
        EXPECT_NEAR(reldp, tc.reldp, 1e-12);
        EXPECT_NEAR(weight, tc.weight, 1e-12);
        // Only rel[0] may change; the parents' reliabilities must come back as given.
        EXPECT_DOUBLE_EQ(rel[0], tc.rel_after);
        EXPECT_EQ(rel[1], tc.rel[1]);
        EXPECT_EQ(rel[2], tc.rel[2]);
    }
}

TEST(DeregressProof, ConstantCIsKeptFromThePreviousCall) {
    // The c kept between calls is reset first and last, so the order in which tests run does not
    // matter.
    reset_deregress_c();
    const std::array<double, 3> ebv{2, 0, 0};
    std::array<double, 3> rel{0.5, 0, 0};
    double dp = 0, reldp = 0, without_c = 0, with_c = 0, kept = 0;
    deregress_proof(ebv, rel, 0.25, dp, &reldp, &without_c);  // c = 0 before any call gives it
    // Here reldp is 1 - 1/sqrt5, so (1 - reldp)/reldp = (1/sqrt5)/(1 - 1/sqrt5) ≈ 0.809. With c =
    // 0 the weight is 0.75/(0.809 × 0.25) ≈ 3.71.
    EXPECT_NEAR(without_c, 0.75 / (((1 / sqrt5) / (1 - 1 / sqrt5)) * 0.25), 1e-12);
    deregress_proof(ebv, rel, 0.25, dp, &reldp, &with_c, 2.0);
    // No c is given, so the 2.0 from the call before is used and the weight equals with_c exactly.
    deregress_proof(ebv, rel, 0.25, dp, &reldp, &kept);
    EXPECT_EQ(kept, with_c);
    EXPECT_NEAR(with_c, 0.75 / (((1 / sqrt5) / (1 - 1 / sqrt5) + 2.0) * 0.25), 1e-12);
    EXPECT_EQ(deregress_c_stored(), 2.0);
    reset_deregress_c();
}

TEST(DeregressProof, ReliabilityOneGivesNotANumber) {
    const std::array<double, 3> ebv{1, 0, 0};
    std::array<double, 3> rel{1.0, 0, 0};
    double dp = 0, reldp = 0, weight = 0;
    // With rel[0] = 1 only dp and reldp are checked, and both must be NaN.
    deregress_proof(ebv, rel, 0.3, dp, &reldp, &weight, 0.5);
    EXPECT_TRUE(std::isnan(dp));
    EXPECT_TRUE(std::isnan(reldp));
}

TEST(DeregressProof, PrintShowsTheIntermediateValues) {
    const std::array<double, 3> ebv{2, 0, 0};
    std::array<double, 3> rel{0.5, 0, 0};
    double dp = 0, reldp = 0, weight = 0;
    // The trailing true turns on the printing compared below.
    const std::string out =
        testing::capture_stdout([&] { deregress_proof(ebv, rel, 0.25, dp, &reldp, &weight, 0.5, true); });
    // With h2 0.25 and no parents: lambda = 0.75/0.25 = 3, Zi'Zi = 3 sqrt5 - 3 ≈ 3.71, the proof
    // is 3 + sqrt5 ≈ 5.24, and its reliability is 1 - 1/sqrt5 ≈ 0.553. With c = 0.5 the weight is
    // 0.75/((0.809 + 0.5) × 0.25) ≈ 2.292. The text must match exactly, widths and blanks
    // included.
    EXPECT_EQ(out,
              "   0.0000000000000000       0.50000000000000000        0.0000000000000000        0.0000000000000000     \n"
              "Deregression Garrick et al 2009 GSE\n"
              "lambda (1-h2)/h2  3.00    \n"
              "pa  0.00    \n"
              "relpa  0.00    \n"
              "alpha  2.00    \n"
              "delta  1.00    \n"
              "Z'paZpa -2.29    \n"
              "Zi'Zi  3.71    \n"
              "ystar  19.4    \n"
              "Deregress proof  5.24    \n"
              "Rel Deregress proof     0.553\n"
              "Weight     2.292\n");
}

}  // namespace
}  // namespace tallix::app
