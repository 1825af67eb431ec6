// The APY inverse kernels against the dense inverse of the APY matrix formed
// in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "apy_fixtures.h"
#include "dense/blas_timing.h"
#include "apy/apysub.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// A clock that never advances, so every elapsed time prints as 0.0.
std::int32_t frozen_clock() { return 77; }

class ApyInverse : public ::testing::Test {
protected:
    void SetUp() override {
        reset_apysub_state(&frozen_clock);
        // The BLAS timers are reset as well, so the DSYRK line also reads 0.0.
        dense::reset_blas_timing_states();
    }
    void TearDown() override { reset_apysub_state(); }
};

// Blocks cut from a positive definite G (core first): nCore, nYoung.
struct blocks {
    std::int32_t nCore, nYoung;
    std::vector<double> Gpp, Gpy, Gyy;
    // Stored by rows and columns of the whole matrix, with core animals first.
    dense::matrix<double> apy_matrix;  // [Gpp Gpy; Gpy' D], D = Gpy' inv(Gpp) Gpy with the diagonal Gyy
};

// The blocks are cut column-major from one positive definite G and stored 0-based.
blocks blocks_of(std::int32_t nCore, std::int32_t nYoung, unsigned seed) {
    const std::int32_t n = nCore + nYoung;
    const dense::matrix<double> G = fixtures::positive_definite_g(n, seed);
    blocks b{nCore, nYoung, {}, {}, {}, dense::matrix<double>(n, n)};
    for (std::int32_t j = 0; j < nCore; ++j)
        for (std::int32_t i = 0; i < nCore; ++i) b.Gpp.push_back(G(i, j));
    for (std::int32_t j = 0; j < nYoung; ++j) {
        for (std::int32_t i = 0; i < nCore; ++i) b.Gpy.push_back(G(i, nCore + j));
        b.Gyy.push_back(G(nCore + j, nCore + j));
    }
    dense::matrix<double> core(nCore, nCore);
    for (std::int32_t j = 0; j < nCore; ++j)
        for (std::int32_t i = 0; i < nCore; ++i) core(i, j) = G(i, j);
    const dense::matrix<double> core_inv = fixtures::inverse_of(core);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) {
            // Core rows and columns and the young diagonal come straight from G. Only young
            // off-diagonal pairs are replaced by the product through inv(Gpp).
            if (i < nCore || j < nCore || i == j) {
                b.apy_matrix(i, j) = G(i, j);
                continue;
            }
            double q = 0.0;  // Gpy(:,i)' inv(Gpp) Gpy(:,j)
            for (std::int32_t r = 0; r < nCore; ++r)
                for (std::int32_t s = 0; s < nCore; ++s) q += G(r, i) * core_inv(r, s) * G(s, j);
            b.apy_matrix(i, j) = q;
        }
    return b;
}

// The kernel's blocks against the inverse: Gpp's lower triangle, Gpy, Gyy,
// and zero young off-diagonal elements in the inverse itself.
void expect_apy_inverse(const blocks& in, const std::vector<double>& Gpp, const std::vector<double>& Gpy,
                        const std::vector<double>& Gyy, double tol) {
    // The inverse's young-by-young block must come out diagonal; the loop over k checks every
    // off-diagonal element against 0.
    const dense::matrix<double> inv = fixtures::inverse_of(in.apy_matrix);
    const std::int32_t c = in.nCore;
    for (std::int32_t j = 0; j < c; ++j)
        for (std::int32_t i = j; i < c; ++i) EXPECT_NEAR(Gpp[i + j * c], inv(i, j), tol) << i << " " << j;
    for (std::int32_t j = 0; j < in.nYoung; ++j) {
        for (std::int32_t i = 0; i < c; ++i) EXPECT_NEAR(Gpy[i + j * c], inv(i, c + j), tol);
        EXPECT_NEAR(Gyy[j], inv(c + j, c + j), tol);
        for (std::int32_t k = 0; k < in.nYoung; ++k)
            if (k != j) {
                EXPECT_NEAR(inv(c + k, c + j), 0.0, tol);
            }
    }
}

TEST_F(ApyInverse, PlainAndBlockedKernelsInvertTheApyMatrix) {
    const blocks in = blocks_of(5, 10, 4);
    blocks plain = in;
    std::vector<double> Gppi(25);
    // Verbosity 0 keeps the step lines out of the output. The kernel overwrites the block vectors
    // in place and fills Gppi.
    testing::capture_stdout([&] { apy_inverse_kernel(5, 10, plain.Gpp, plain.Gpy, plain.Gyy, 0, Gppi); });
    expect_apy_inverse(in, plain.Gpp, plain.Gpy, plain.Gyy, 1e-8);
    // The strict upper triangle (and Gppi) hold inv(Gpp).
    dense::matrix<double> core(5, 5);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) core(i, j) = in.Gpp[i + 5 * j];
    const dense::matrix<double> core_inv = fixtures::inverse_of(core);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(Gppi[i + 5 * j], core_inv(i, j), 1e-8);
            if (i < j) {
                EXPECT_NEAR(plain.Gpp[i + 5 * j], core_inv(i, j), 1e-8);
            }
        }
    // With 10 young animals, block size 4 leaves a short last block and 4096 puts them all in one
    // block. Gppi must match the plain kernel exactly.
    for (std::int32_t blksize : {1, 3, 4, 4096}) {
        blocks b = in;
        std::vector<double> Gppi_v1(25);
        testing::capture_stdout(
            [&] { apy_inverse_kernel_v1(5, 10, b.Gpp, b.Gpy, b.Gyy, blksize, 0, 0, 1.0, Gppi_v1); });
        expect_apy_inverse(in, b.Gpp, b.Gpy, b.Gyy, 1e-8);
        EXPECT_EQ(Gppi_v1, Gppi) << blksize;
        for (std::size_t k = 0; k < b.Gpy.size(); ++k) EXPECT_NEAR(b.Gpy[k], plain.Gpy[k], 1e-10);
    }
}

TEST_F(ApyInverse, OneCoreAndOneYoungAnimal) {
    std::vector<double> Gpp = {2.0}, Gpy = {1.0}, Gyy = {1.0};
    testing::capture_stdout([&] { apy_inverse_kernel(1, 1, Gpp, Gpy, Gyy); });
    // The Mendelian term is m = 1 - 1*(1/2)*1 = 0.5 and P = 1/2. Gpy becomes -(1/0.5)(1/2) = -1
    // and Gyy becomes 1/0.5 = 2.
    EXPECT_DOUBLE_EQ(Gpp[0], 1.0);  // 1/2 + (1/2)(1/0.5)(1/2)
    EXPECT_DOUBLE_EQ(Gpy[0], -1.0);
    EXPECT_DOUBLE_EQ(Gyy[0], 2.0);
}

TEST_F(ApyInverse, NoYoungAnimalsLeaveTheFullInverse) {
    const blocks in = blocks_of(4, 0, 9);
    for (bool blocked : {false, true}) {
        blocks b = in;
        const std::string out = testing::capture_stdout([&] {
            if (blocked) apy_inverse_kernel_v1(4, 0, b.Gpp, b.Gpy, b.Gyy, 4096);
            else apy_inverse_kernel(4, 0, b.Gpp, b.Gpy, b.Gyy);
        });
        const dense::matrix<double> inv = fixtures::inverse_of(in.apy_matrix);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(b.Gpp[i + 4 * j], inv(i, j), 1e-8);
        // The DSYRK line is printed even with no young animals.
        EXPECT_NE(out.find(" ... DSYRK elapsed time     0.0\n"), std::string::npos) << out;
    }
}

TEST_F(ApyInverse, NoCoreAnimals) {
    // Without core animals every term is Gyy itself.
    for (bool blocked : {false, true}) {
        std::vector<double> Gpp, Gpy, Gyy = {2.0, 4.0, 8.0};
        testing::capture_stdout([&] {
            if (blocked) apy_inverse_kernel_v1(0, 3, Gpp, Gpy, Gyy, 2);
            else apy_inverse_kernel(0, 3, Gpp, Gpy, Gyy);
        });
        // Each Gyy value is inverted on its own: 1/2, 1/4, 1/8.
        EXPECT_EQ(Gyy, (std::vector<double>{0.5, 0.25, 0.125})) << blocked;
    }
}

// Two core animals with Gpp = I; the young terms are m = Gyy - |Gpy(:,j)|^2.
struct identity_case {
    // Gpy's three columns are (0.5,0.5), (0.5,0) and (0,0.5), so Gyy minus 0.5, 0.25 and 0.25
    // gives m.
    std::vector<double> Gpp = {1.0, 0.0, 0.0, 1.0};
    std::vector<double> Gpy = {0.5, 0.5, 0.5, 0.0, 0.0, 0.5};
    std::vector<double> Gyy;
};

TEST_F(ApyInverse, ZeroOrNegativeTermsStopOrAreReplaced) {
    const std::string note = "This is most likely caused by the MKL library 11.3 used with compiler release 15.0.3\n";
    {  // m = -0.2, 1.0, 0.25; method 1 with 0.5
        identity_case c{.Gyy = {0.3, 1.25, 0.5}};
        const std::string out =
            testing::capture_stdout([&] { apy_inverse_kernel_v1(2, 3, c.Gpp, c.Gpy, c.Gyy, 4096, 0, 1, 0.5); });
        // The first term of -0.2 is replaced by 0.5, so its inverse is 2. The others invert to
        // 1/1.0 = 1 and 1/0.25 = 4, and the positive average printed is (1.0+0.25)/2 = 0.625.
        EXPECT_EQ(c.Gyy, (std::vector<double>{2.0, 1.0, 4.0}));
        EXPECT_NE(out.find("zero or negative Mendelian samplig; number of such young animals =         1\n"
                           "gyy replaced with   5.0000E-01\n"
                           "average of positive gyy (Mi)   6.2500E-01\n"
                           "average of negative gyy (Mi)  -2.0000E-01\n"),
                  std::string::npos)
            << out;
    }
    {  // replaced by 0: no contribution at all
        identity_case c{.Gyy = {0.3, 1.25, 0.5}};
        testing::capture_stdout([&] { apy_inverse_kernel_v1(2, 3, c.Gpp, c.Gpy, c.Gyy, 2, 0, 1, 0.0); });
        // With 0 as the replacement, the animal's Gyy and its Gpy column come out 0.
        EXPECT_EQ(c.Gyy[0], 0.0);
        EXPECT_EQ(c.Gpy[0], 0.0);
        EXPECT_EQ(c.Gpy[1], 0.0);
    }
    {  // every term non-positive: no positive average
        // m = 0, 0 and -0.15, so all three young animals are counted.
        identity_case c{.Gyy = {0.5, 0.25, 0.1}};
        const std::string out =
            testing::capture_stdout([&] { apy_inverse_kernel_v1(2, 3, c.Gpp, c.Gpy, c.Gyy, 4096, 0, 1, 1.0); });
        EXPECT_EQ(out.find("average of positive"), std::string::npos);
        EXPECT_NE(out.find("number of such young animals =         3\n"), std::string::npos);
    }
    {  // method 0 in the second block: the young animal's own number
        // m = 0.75, 1.0 and -0.2. With block size 2, animal 3 lies in the second block, and method
        // 0 stops with its number and value.
        identity_case c{.Gyy = {1.25, 1.25, 0.05}};
        EXPECT_NE(testing::expect_stop([&] { apy_inverse_kernel_v1(2, 3, c.Gpp, c.Gpy, c.Gyy, 2); })
                      .find("zero or negative Mendelian sampling=         3 -2.0000E-01\n" + note),
                  std::string::npos);
        identity_case d{.Gyy = {1.25, 1.25, 0.05}};
        EXPECT_NE(testing::expect_stop([&] { apy_inverse_kernel_v1(2, 3, d.Gpp, d.Gpy, d.Gyy, 2, 0, 1, -1.0); })
                      .find("ERROR: invalid replacement value for zero or negative Mendelian sampling: -1.0000E+00\n"),
                  std::string::npos);
    }
    {  // the plain kernel: m exactly 0 stops; only the first term is reported
        // m = 0, -0.25 and 0.25. The stop happens at animal 1, so the negative term of animal 2 is
        // never printed.
        identity_case c{.Gyy = {0.5, 0.0, 0.5}};
        const std::string out = testing::expect_stop([&] { apy_inverse_kernel(2, 3, c.Gpp, c.Gpy, c.Gyy); });
        EXPECT_NE(out.find("zero or negative Mendelian samplig=         1  0.0000E+00\n" + note), std::string::npos);
        EXPECT_EQ(out.find("samplig=         2"), std::string::npos);
    }
    identity_case c{.Gyy = {1.0, 1.0, 1.0}};
    EXPECT_EQ(testing::expect_stop([&] { apy_inverse_kernel_v1(2, 3, c.Gpp, c.Gpy, c.Gyy, 0); }),
              "ERROR: invalid APY block size: 0\n");
}

TEST_F(ApyInverse, PrintedLines) {
    identity_case c{.Gyy = {1.0, 1.0, 1.0}};
    const std::string quiet =
        testing::capture_stdout([&] { apy_inverse_kernel_v1(2, 3, c.Gpp, c.Gpy, c.Gyy, 4096); });
    // A block size of 4096 with 3 young animals is printed as 3.
    EXPECT_EQ(quiet.find(" Kernel of APY-inverse [v1] block size = 3\n"), 0u) << quiet;
    for (const char* line : {" ... Inversion of Gpp elapsed time     0.0\n",
                             " ... Built Gpp, Gpy, Gyy elapsed time     0.0\n",
                             " ... DSYRK elapsed time     0.0\n", " ... Updated Gpy elapsed time     0.0\n"})
        EXPECT_NE(quiet.find(line), std::string::npos) << line;
    // At verbosity 0 no " - " step line appears.
    EXPECT_EQ(quiet.find(" - "), std::string::npos);

    const blocks in = blocks_of(3, 10, 2);
    blocks b = in;
    const std::string loud =
        testing::capture_stdout([&] { apy_inverse_kernel_v1(3, 10, b.Gpp, b.Gpy, b.Gyy, 4, 1); });
    // Ten young animals in blocks of 4 give widths 4, 4 and 2, starting at positions 1, 5 and 9.
    for (const char* line : {" * block=1; width=4; abspos=1---------------\n",
                             " * block=2; width=4; abspos=5---------------\n",
                             " * block=3; width=2; abspos=9---------------\n", " - Whole Gi_apy\n"})
        EXPECT_NE(loud.find(line), std::string::npos) << line;
    blocks p = in;
    // At verbosity 1 the plain kernel names each step of the inverse in turn.
    const std::string plain = testing::capture_stdout([&] { apy_inverse_kernel(3, 10, p.Gpp, p.Gpy, p.Gyy, 1); });
    for (const char* line : {" - inv(Gpp)\n", " - P = inv(Gpp)*Gpy\n", " - Mendelian sampling variances M\n",
                             " - Updated Gpy = -M*P\n", " - Updated Gpp = Gpp + P*P'\n", " - Whole Gi_apy\n"})
        EXPECT_NE(plain.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace tallix::apysub
