// Single-precision deviates: their streams from fixed seeds, the order in
// which they take uniforms, their failures and their moments.
#include "random/deviates.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "random/generator.h"
#include "random_test_support.h"
#include "support/testing.h"

namespace tallix::random {
namespace {

using tallix::testing::expect_stop;
using testing::seed_for_next_int;
using testing::steps_taken;

using Deviates = testing::FreshGenerator;

// The reference streams of this file (normal, exponential, every gamma
// shape, the gamma cache and the order of normal and gamma) are printed by
// reference_streams.py beside it: an emulation in Python written from the
// published methods, not from this library (L'Ecuyer's combined generator
// on the default seeds of generator 1; algorithms FL, SA, GS and GD of
// Ahrens and Dieter with their published tables), every operation rounded
// to IEEE single precision, logarithms and exponentials taken in double
// precision and rounded once.
TEST_F(Deviates, NormalStreamFromTheDefaultSeeds) {
    constexpr std::array<float, 12> expected = {0.8703274726867676f,  0.8729237914085388f,  1.946793794631958f,
                                                0.9825295209884644f,  0.35396456718444824f, -0.12699639797210693f,
                                                -0.8589329123497009f, 0.8771248459815979f,  0.9319632053375244f,
                                                -1.1676204204559326f, 0.9179117679595947f,  0.7354525923728943f};
    for (const float e : expected) EXPECT_EQ(normal_deviate(), e);
}

TEST_F(Deviates, ExponentialStreamFromTheDefaultSeeds) {
    constexpr std::array<float, 12> expected = {0.9879893064498901f,  0.9907151460647583f,  0.7998647093772888f,
                                                0.13242220878601074f, 0.64143967628479f,    0.9951256513595581f,
                                                1.0534659624099731f,  0.19756287336349487f, 0.006761908531188965f,
                                                0.5470614433288574f,  3.8197762966156006f,  2.957007884979248f};
    for (const float e : expected) EXPECT_EQ(standard_exponential_deviate(), e);
}

// Each shape's first twelve draws include draws accepted at once, by the
// squeeze, by the quotient test and by the double-exponential rejection; the
// shapes cover the method below 1 and the three cases of the constants
// (boundaries 3.686 and 13.022 belong to the lower case). Values from
// reference_streams.py.
TEST_F(Deviates, GammaStreamsFromTheDefaultSeeds) {
    struct Case {
        float shape;
        std::array<float, 12> expected;
    };
    const Case cases[] = {
        {0.5f,
         {0.14688342809677124f, 0.3412209451198578f, 0.17467260360717773f, 0.4493822455406189f, 0.14850693941116333f,
          1.3934822082519531f, 0.8387148380279541f, 0.0019203036790713668f, 0.010385757312178612f, 0.18110321462154388f,
          0.008918624371290207f, 0.7029367685317993f}},
        {1.0f,
         {1.3047820329666138f, 1.3077492713928223f, 2.824092388153076f, 1.4360942840576172f, 0.7816134691238403f,
          0.4142319858074188f, 1.3125579357147217f, 1.3761361837387085f, 3.426887035369873f, 0.12791679799556732f,
          0.5386123061180115f, 1.1760687828063965f}},
        {2.5f,
         {3.420196294784546f, 3.424999713897705f, 5.70068359375f, 3.630847215652466f, 2.5319042205810547f,
          1.824432134628296f, 3.4327785968780518f, 3.5351338386535645f, 0.6895697116851807f, 3.175309658050537f,
          5.169931888580322f, 1.1640151739120483f}},
        {3.686f,
         {4.928847789764404f, 4.93461275100708f, 7.608406066894531f, 5.181094169616699f, 3.8491272926330566f,
          2.9633517265319824f, 4.943950176239014f, 5.066634654998779f, 1.4427056312561035f, 4.63395881652832f,
          9.20659065246582f, 4.685710430145264f}},
        {5.0f,
         {6.535610198974609f, 6.54224967956543f, 9.57727336883545f, 6.825600624084473f, 5.282195091247559f,
          4.234631538391113f, 6.552999019622803f, 6.6941304206848145f, 2.3639371395111084f, 6.195353031158447f,
          5.579476356506348f, 4.84853458404541f}},
        {13.022f,
         {15.791146278381348f, 15.80146598815918f, 20.358510971069336f, 16.240163803100586f, 13.805878639221191f,
          12.07663631439209f, 15.818169593811035f, 16.037023544311523f, 8.731040954589844f, 15.259727478027344f,
          28.453535079956055f, 16.3737735748291f}},
        {20.0f,
         {23.532625198364258f, 23.545223236083984f, 29.0443058013916f, 24.0800724029541f, 21.09438705444336f,
          18.9432315826416f, 23.56561279296875f, 23.83257293701172f, 14.684759140014648f, 22.882890701293945f,
          23.78299331665039f, 20.218503952026367f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        reset_random_number_state();
        for (const float e : c.expected) EXPECT_EQ(standard_gamma_deviate(c.shape), e);
    }
}

// A shape below 1 between two draws of shape 3 must leave the constants of
// shape 3 in use: with these seeds both draws of shape 3 end in the
// double-exponential rejection, the second with the cached constants.
// Values from reference_streams.py.
TEST_F(Deviates, GammaCacheSurvivesADrawOfAnotherShape) {
    random_int();
    SETSD(27, 27);
    EXPECT_EQ(standard_gamma_deviate(3.0f), 3.890895366668701f);
    EXPECT_EQ(standard_gamma_deviate(0.5f), 2.0460081100463867f);
    EXPECT_EQ(standard_gamma_deviate(3.0f), 6.922391891479492f);
}

TEST_F(Deviates, NormalThenGammaTakeUniformsInTheMethodsOrder) {
    EXPECT_EQ(normal_deviate(), 0.8703274726867676f);
    EXPECT_EQ(standard_gamma_deviate(2.5f), 3.424999713897705f);
}

TEST_F(Deviates, DeviatesTakeTheirNumbersFromTheCurrentGeneratorOnly) {
    SETCGN(9);
    const float first = normal_deviate();
    EXPECT_EQ(get_current_generator(), 9);
    reset_random_number_state();
    SETCGN(9);
    EXPECT_EQ(normal_deviate(), first);
    SETCGN(1);
    EXPECT_EQ(normal_deviate(), 0.8703274726867676f);
}

TEST_F(Deviates, ExponentialFromAUniformOfThreeQuartersTakesOneNumber) {
    seed_for_next_int(1610612736);  // 0.75 * 2^31
    float e = 0.0f;
    EXPECT_EQ(steps_taken([&] { e = standard_exponential_deviate(); }), 1);
    EXPECT_EQ(e, 0.5f);
}

// A first uniform of 0.5 leaves u = 1 after doubling, above every entry of
// the table: the search ends at its last entry, after eight more uniforms.
// The value from reference_streams.py.
TEST_F(Deviates, ExponentialFromAUniformOfOneHalfStopsAtTheEndOfItsTable) {
    seed_for_next_int(1073741824);  // 0.5 * 2^31
    float e = 0.0f;
    EXPECT_EQ(steps_taken([&] { e = standard_exponential_deviate(); }), 9);
    // q(1) + umin q(1), umin the least of the eight uniforms after the first.
    seed_for_next_int(1073741824);
    random_uniform01();
    float umin = 1.0f;
    for (int i = 0; i < 8; ++i) umin = std::fmin(umin, random_uniform01());
    EXPECT_EQ(e, 0.6931472f + umin * 0.6931472f);
    EXPECT_EQ(e, 0.6936958432197571f);
}

// The smallest uniform sends the normal method to the last interval of its
// tail table. The value from reference_streams.py.
TEST_F(Deviates, NormalFromTheSmallestUniformStaysInItsTailTable) {
    seed_for_next_int(1);
    EXPECT_EQ(normal_deviate(), 6.0093536376953125f);
}

TEST_F(Deviates, ScaledNormalAndRateGamma) {
    const float z = normal_deviate();
    reset_random_number_state();
    EXPECT_EQ(scaled_normal_deviate(10.0f, 2.0f), 2.0f * z + 10.0f);
    reset_random_number_state();
    EXPECT_EQ(gamma_deviate(4.0f, 2.5f), 3.420196294784546f / 4.0f);
}

TEST_F(Deviates, ChiSquareIsTwiceAGammaOfHalfTheDegrees) {
    EXPECT_EQ(GENCHI(5.0f), 2.0f * 3.420196294784546f);
    reset_random_number_state();
    EXPECT_EQ(GENCHI(1.0f), 2.0f * 0.14688342809677124f);  // shape 0.5: the method below 1
}

TEST_F(Deviates, ArgumentsOutOfRangeStop) {
    struct Case {
        std::function<void()> call;
        const char* output;
    };
    const Case cases[] = {
        {[] { GENCHI(0.0f); },
         " DF <= 0 in GENCHI - ABORT\n Value of DF:    0.00000000    \nDF <= 0 in GENCHI - ABORT\n"},
        {[] { GENUNF(2.0f, 1.0f); },
         " LOW > HIGH in GENUNF: LOW    2.00000000      HIGH:    1.00000000    \n Abort\nLOW > High in GENUNF - "
         "Abort\n"},
        {[] { IGNUIN(1, 0); },
         " LOW > HIGH in IGNUIN\n  LOW:            1  HIGH:            0\n  Abort on Fatal ERROR\nLOW > HIGH in "
         "IGNUIN\n"},
        {[] { IGNUIN(0, 2147483562); },
         "  ( HIGH - LOW ) > 2,147,483,561 in IGNUIN\n  LOW:            0  HIGH:   2147483562\n  Abort on Fatal "
         "ERROR\n ( HIGH - LOW ) > 2,147,483,561 in IGNUIN\n"},
        {[] { standard_gamma_deviate(0.0f); }, " standard_gamma_deviate: shape <= 0:    0.00000000    \n"},
        {[] { standard_gamma_deviate(-1.0f); }, " standard_gamma_deviate: shape <= 0:   -1.00000000    \n"},
        {[] { gamma_deviate(0.0f, 2.0f); }, " gamma_deviate: rate <= 0:    0.00000000    \n"},
    };
    for (const auto& c : cases) EXPECT_EQ(expect_stop(c.call), c.output);
}

TEST_F(Deviates, UniformOnAnInterval) {
    const float u = random_uniform01();
    reset_random_number_state();
    EXPECT_EQ(GENUNF(-1.0f, 3.0f), -1.0f + 4.0f * u);
    EXPECT_EQ(GENUNF(2.0f, 2.0f), 2.0f);
}

TEST_F(Deviates, UniformIntegers) {
    random_int();
    EXPECT_EQ(steps_taken([] { EXPECT_EQ(IGNUIN(5, 5), 5); }), 0);
    // One integer z gives low + (z - 1) mod (width + 1).
    seed_for_next_int(1000);
    EXPECT_EQ(IGNUIN(1, 6), 1 + 999 % 6);
    // The widest range accepts only z = 1: the rejection loop reads on.
    seed_for_next_int(1);
    EXPECT_EQ(IGNUIN(-5, 2147483556), -5);
    std::array<int, 7> seen{};
    for (int i = 0; i < 600; ++i) {
        const std::int32_t k = IGNUIN(1, 6);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 6);
        ++seen[static_cast<std::size_t>(k)];
    }
    for (int k = 1; k <= 6; ++k) EXPECT_GT(seen[static_cast<std::size_t>(k)], 60) << k;
}

TEST(CholeskyUpperR4, FactorAndFirstFailingMinor) {
    // A = R'R with R = [[2, 1], [0, 3]]; the strict lower triangle is not read.
    std::vector<float> a = {4.0f, -99.0f, 2.0f, 10.0f};
    std::int32_t info = -1;
    cholesky_upper_r4(a, 2, 2, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a, (std::vector<float>{2.0f, -99.0f, 1.0f, 3.0f}));
    // Leading dimension 3, order 2: the third row is left alone.
    std::vector<float> b = {4.0f, 0.0f, 7.0f, 2.0f, 1.0f, 7.0f};
    cholesky_upper_r4(b, 3, 2, info);
    EXPECT_EQ(info, 2);  // second leading minor 4*1 - 2*2 = 0
    EXPECT_EQ(b[2], 7.0f);
    EXPECT_EQ(b[5], 7.0f);
}

TEST_F(Deviates, MultivariateNormalSetUpStoresMeanAndFactorRowByRow) {
    std::vector<float> mean = {1.0f, 2.0f, 3.0f};
    // covm = R'R, R = [[2, 1, 0], [0, 3, 1], [0, 0, 1]].
    std::vector<float> covm = {4.0f, 77.0f, 77.0f, 2.0f, 10.0f, 77.0f, 0.0f, 3.0f, 2.0f};
    std::vector<float> parm(3 * 6 / 2 + 1);
    SETGMN(mean, covm, 3, parm);
    EXPECT_EQ(parm, (std::vector<float>{3.0f, 1.0f, 2.0f, 3.0f, 2.0f, 1.0f, 0.0f, 3.0f, 1.0f, 1.0f}));
    EXPECT_EQ(covm[1], 77.0f);  // strict lower triangle untouched
    EXPECT_EQ(covm[2], 77.0f);
    EXPECT_EQ(covm[5], 77.0f);
}

TEST_F(Deviates, MultivariateNormalSetUpFailures) {
    std::vector<float> mean = {0.0f, 0.0f};
    std::vector<float> singular = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<float> parm(6);
    EXPECT_EQ(expect_stop([&] { SETGMN(mean, singular, 2, parm); }),
              "  COVM not positive definite in SETGMN\n COVM not positive definite in SETGMN\n");
    EXPECT_EQ(expect_stop([&] { SETGMN(mean, singular, 0, parm); }),
              " P nonpositive in SETGMN\n Value of P:            0\nP nonpositive in SETGMN\n");
}

TEST_F(Deviates, MultivariateNormalIsMeanPlusFactorTransposeTimesNormals) {
    // p = 2, mean (1, 2), R = [[2, 1], [0, 3]]: x = (1 + 2 e1, 2 + e1 + 3 e2).
    const std::vector<float> parm = {2.0f, 1.0f, 2.0f, 2.0f, 1.0f, 3.0f};
    std::vector<float> x(2), work(2);
    multivariate_normal_deviate(parm, x, work);
    reset_random_number_state();
    const float e1 = normal_deviate();
    const float e2 = normal_deviate();
    EXPECT_EQ(work, (std::vector<float>{e1, e2}));
    EXPECT_EQ(x[0], 2.0f * e1 + 1.0f);
    EXPECT_EQ(x[1], (1.0f * e1 + 3.0f * e2) + 2.0f);

    reset_random_number_state();
    std::vector<float> mean = {1.0f, 2.0f};
    std::vector<float> covm = {4.0f, 0.0f, 2.0f, 10.0f};
    std::vector<float> y(2);
    draw_multivariate_normal(mean, covm, 2, y);
    EXPECT_EQ(y, x);
}

// Moments of 200,000 draws against the distribution's mean and variance,
// within 5 standard errors (from the sample's own second and fourth moments).
TEST_F(Deviates, MomentsOfLargeSamples) {
    struct Case {
        const char* name;
        std::function<double()> draw;
        double mean, variance;
    };
    const Case cases[] = {
        {"normal", [] { return static_cast<double>(normal_deviate()); }, 0.0, 1.0},
        {"exponential", [] { return static_cast<double>(standard_exponential_deviate()); }, 1.0, 1.0},
        {"gamma 0.3", [] { return static_cast<double>(standard_gamma_deviate(0.3f)); }, 0.3, 0.3},
        {"gamma 1", [] { return static_cast<double>(standard_gamma_deviate(1.0f)); }, 1.0, 1.0},
        {"gamma 3", [] { return static_cast<double>(standard_gamma_deviate(3.0f)); }, 3.0, 3.0},
        {"gamma 8", [] { return static_cast<double>(standard_gamma_deviate(8.0f)); }, 8.0, 8.0},
        {"gamma 50", [] { return static_cast<double>(standard_gamma_deviate(50.0f)); }, 50.0, 50.0},
        {"chi-square 3", [] { return static_cast<double>(GENCHI(3.0f)); }, 3.0, 6.0},
        {"uniform", [] { return static_cast<double>(GENUNF(-1.0f, 1.0f)); }, 0.0, 1.0 / 3.0},
        {"integer 0..9", [] { return static_cast<double>(IGNUIN(0, 9)); }, 4.5, 99.0 / 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(200000);
        for (double& v : x) v = c.draw();
        const auto m = testing::sample_moments(x);
        EXPECT_NEAR(m.mean, c.mean, 5.0 * m.mean_se);
        EXPECT_NEAR(m.variance, c.variance, 5.0 * m.variance_se);
    }
}

}  // namespace
}  // namespace tallix::random
