// Special functions, region by region, against values computed once with
// mpmath 1.2.1 at 50 significant digits (log1p, expm1, loggamma, digamma,
// beta, erf, erfc, betainc, gammainc), and their exact cases and limits.
#include "random/special_functions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "random_test_support.h"
#include "support/testing.h"

namespace tallix::random {
namespace {

using tallix::testing::expect_stop;

using testing::expect_relative;

// One function's table: the name shows in the failure trace, and the relative tolerance applies to
// every (argument, value) pair.
struct Unary {
    const char* name;
    std::function<double(double)> fn;
    std::vector<std::pair<double, double>> cases;  // (argument, value)
    double tol;
};

// Each argument sits in a region that the table name lists, so each named branch of each function
// is reached; tolerances run from 4e-16 to 1e-13. The scaled erfc grows fast for negative x: at -5
// it is near 2 e^25, about 1.44e11, since erfc(-5) is close to 2.
TEST(SpecialFunctions, UnaryFunctionsByRegion) {
    // Shared values cross-check the functions. log_gamma_one_plus(-0.2) equals log_gamma(0.8), and
    // log_gamma_one_plus(1.25) equals log_gamma(2.25). x_minus_log_one_plus(a) matches
    // x_minus_one_minus_log(1 + a), so -0.3 and 0.7 give the same value. digamma(-2.5) equals
    // digamma(3.5) because the reflection term pi cot(pi x) vanishes at x = -2.5.
    const std::vector<Unary> table = {
        {"log_one_plus (rational form for |a| <= 0.375)",
         log_one_plus,
         {{-0.5, -0.69314718055994531},
          {-0.3, -0.35667494393873236},
          {1.0e-10, 9.9999999995000004e-11},
          {0.2, 0.18232155679395464},
          {0.375, 0.31845373111853462},
          {0.9, 0.64185388617239479}},
         4e-16},
        {"exp_minus_one (rational form for |x| <= 0.15)",
         exp_minus_one,
         {{-0.5, -0.39346934028736658},
          {-0.15, -0.13929202357494219},
          {1.0e-9, 1.0000000005000001e-9},
          {0.1, 0.10517091807564763},
          {0.15, 0.16183424272828312},
          {0.5, 0.64872127070012815},
          {3.0, 19.085536923187668}},
         4e-16},
        {"x_minus_log_one_plus (three reductions)",
         x_minus_log_one_plus,
         {{-0.5, 0.19314718055994531},
          {-0.3, 0.056674943938732374},
          {-0.1, 0.0053605156578263018},
          {0.05, 0.0012098358305679971},
          {0.3, 0.037635735532508945},
          {0.57, 0.11892438063978329},
          {1.0, 0.30685281944005469}},
         2e-15},
        {"x_minus_one_minus_log (three reductions)",
         x_minus_one_minus_log,
         {{0.3, 0.50397280432593602},
          {0.7, 0.056674943938732398},
          {0.9, 0.0053605156578262988},
          {1.1, 0.004689820195675148},
          {1.3, 0.037635735532508958},
          {2.0, 0.30685281944005469}},
         2e-15},
        {"log_gamma_one_plus (a < 0.6 and a >= 0.6)",
         log_gamma_one_plus,
         {{-0.2, 0.1520596783998376},
          {0.3, -0.10817480950786047},
          {0.6, -0.11259176569675579},
          {1.25, 0.12487171489239659}},
         4e-15},
        {"recip_gamma_one_plus_minus_one (t < 0, t > 0, with and without the shift)",
         recip_gamma_one_plus_minus_one,
         {{-0.5, -0.43581041645224371},
          {-0.2, -0.14106298077533255},
          {0.3, 0.11424250854730184},
          {0.5, 0.12837916709551257},
          {0.7, 0.10054740552366572},
          {1.5, -0.24774722193632495}},
         4e-15},
        {"log_gamma (four regions; Stirling from 10)",
         log_gamma,
         {{0.001, 6.9071788853838537},
          {0.8, 0.15205967839983755},
          {2.25, 0.12487171489239659},
          {5.5, 3.9578139676187163},
          {9.999, 12.799575780077414},
          {10.0, 12.80182748008147},
          {1.0e6, 12815504.569147612}},
         2e-15},
        {"digamma (reflection below 0.5, rational functions to 3 and above)",
         digamma,
         {{-2.5, 1.1031566406452432},
          {-1.0e-10, 9999999999.422784},
          {0.3, -3.5025242222001331},
          {1.0, -0.57721566490153286},
          {2.9, 0.88249995063774389},
          {3.5, 1.1031566406452432},
          {100.0, 4.6001618527380874}},
         5e-15},
        {"DSTREM (through log_gamma up to 6, Stirling's series above)",
         DSTREM,
         {{0.5, 0.15342640972002735},
          {6.0, 0.013876128823070748},
          {6.5, 0.012810465242920227},
          {50.0, 0.0016666444469833655}},
         1e-13},
        {"error_function (three regions)",
         error_function,
         {{-4.5, -0.99999999980338396},
          {-2.0, -0.99532226501895273},
          {0.3, 0.32862675945912742},
          {0.5, 0.52049987781304654},
          {1.0, 0.84270079294971487},
          {4.0, 0.9999999845827421},
          {5.7, 0.99999999999999924}},
         1e-15},
        {"complementary_error_function, ind 0",
         [](double x) { return complementary_error_function(0, x); },
         {{-2.0, 1.9953222650189527},
          {0.3, 0.67137324054087258},
          {1.0, 0.15729920705028513},
          {4.2, 2.8554941795921842e-9},
          {26.0, 5.6631924088561428e-296}},
         4e-15},
        {"complementary_error_function, ind 1 (scaled by e^(x^2))",
         [](double x) { return complementary_error_function(1, x); },
         {{-5.0, 144009798674.66104},
          {-2.0, 108.94090438997797},
          {-0.2, 1.2726020284831957},
          {0.3, 0.73459933456765515},
          {3.0, 0.17900115118138995},
          {30.0, 0.018795888861416751},
          {200.0, 0.0028209126572120464}},
         4e-15},
    };
    // Two nested traces, so a failure reports both the function and the argument.
    for (const auto& f : table) {
        SCOPED_TRACE(f.name);
        for (const auto& [x, want] : f.cases) {
            SCOPED_TRACE(x);
            // Passes when |got - want| <= tol * |want|; a zero want would demand an exact match,
            // and no table entry holds one.
            expect_relative(f.fn(x), want, f.tol);
        }
    }
}

// Like Unary, for two arguments; each case is {a, b, value}.
struct Binary {
    const char* name;
    std::function<double(double, double)> fn;
    std::vector<std::array<double, 3>> cases;  // (a, b, value)
    double tol;
};

TEST(SpecialFunctions, BinaryFunctionsByRegion) {
    // Worked values: log_gamma_of_sum gives ln 2 at (1.5, 1.5) and ln 6 at (2, 2), that is ln
    // Gamma(a + b). log_gamma_quotient(3, 100) is -ln(100 * 101 * 102), about -13.845, that is
    // ln(Gamma(b) / Gamma(a + b)). exp_of_sum(-1, 2) is e, as the rows give e^(mu + x).
    const std::vector<Binary> table = {
        {"log_beta (every region and both reductions)",
         log_beta,
         {{8.5, 20.0, -17.330025389048538},
          {0.5, 5.0, -0.20739519434607059},
          {0.5, 10.0, -0.56643279639759393},
          {1.5, 1.8, -1.178964688444352},
          {1.5, 5.0, -2.6052904671444411},
          {1.5, 20.0, -4.6328239111109118},
          {3.5, 500.0, -20.558887292996185},
          {3.5, 5.0, -5.1702398246059779},
          {5.5, 2000.0, -37.853331909984169},
          {20.0, 3.5, -9.4926363154725839}},
         2e-15},
        {"log_gamma_of_sum",
         log_gamma_of_sum,
         {{1.0, 1.1, 0.045437738544485179}, {1.5, 1.5, 0.69314718055994531}, {2.0, 2.0, 1.791759469228055}},
         2e-15},
        {"log_gamma_quotient (a <= b and a > b)",
         log_gamma_quotient,
         {{0.5, 8.0, -1.0241058962355834}, {20.0, 10.0, -58.455211487086539}, {3.0, 100.0, -13.845263516113622}},
         2e-15},
        {"stirling_correction",
         stirling_correction,
         {{8.0, 8.0, 0.015614874604334553}, {10.0, 50.0, 0.0086083318505192235}, {100.0, 20.0, 0.0043052074106657874}},
         2e-15},
        {"log_beta_stirling_remainder",
         log_beta_stirling_remainder,
         {{2.0, 3.0, 0.052373930450586441}, {7.0, 9.0, 0.015944516208994863}},
         1e-13},
        {"exp_of_sum (single exponential and split product)",
         [](double mu, double x) { return exp_of_sum(static_cast<std::int32_t>(mu), x); },
         {{3.0, 0.5, 33.115451958692314},
          {-3.0, 0.5, 0.082084998623898795},
          {-1.0, 2.0, 2.7182818284590452},
          {-3.0, -0.5, 0.030197383422318501},
          {3.0, -0.5, 12.182493960703473},
          {0.0, -0.5, 0.60653065971263342}},
         4e-16},
    };
    for (const auto& f : table) {
        SCOPED_TRACE(f.name);
        for (const auto& [a, b, want] : f.cases) {
            // to_string prints six decimals, enough to tell these cases apart.
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            // For exp_of_sum, a is mu; the lambda casts it back to int32, and every mu listed is a
            // whole number, so nothing is lost.
            expect_relative(f.fn(a, b), want, f.tol);
        }
    }
}

TEST(SpecialFunctions, MachineConstantsAndExponentLimits) {
    const std::int32_t table[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
    // int_machine_constant is indexed from 1, hence table[i - 1].
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(int_machine_constant(i), table[i - 1]);
    EXPECT_EQ(real_machine_constant(0), 2.220446049250313e-16);
    EXPECT_EQ(real_machine_constant(1), 2.220446049250313e-16);
    EXPECT_EQ(real_machine_constant(2), 2.2250738585072014e-308);
    EXPECT_EQ(real_machine_constant(3), 1.7976931348623157e308);
    EXPECT_NEAR(exp_arg_limit(0), 709.7756, 1e-4);
    EXPECT_NEAR(exp_arg_limit(1), -708.3893, 1e-4);
    // The limits are checked by what they guarantee: exp of the first stays finite, and exp of the
    // second stays above 0.
    EXPECT_TRUE(std::isfinite(std::exp(exp_arg_limit(0))));
    EXPECT_GT(std::exp(exp_arg_limit(1)), 0.0);
}

TEST(SpecialFunctions, PolynomialByHornersRule) {
    const double one[1] = {7.0};
    // Coefficients run from the constant term up; a one-element array gives the constant whatever
    // x is, and three give 1 - 2*2 + 3*2^2 = 9.
    EXPECT_EQ(eval_polynomial(one, 123.0), 7.0);
    const double three[3] = {1.0, -2.0, 3.0};
    EXPECT_EQ(eval_polynomial(three, 2.0), 1.0 - 4.0 + 12.0);
}

TEST(SpecialFunctions, ExactValuesAndLimits) {
    // log_one_minus(x) must match log_one_plus(-x) bit for bit, not just closely.
    EXPECT_EQ(log_one_minus(0.25), log_one_plus(-0.25));
    // Gamma(1) = Gamma(2) = 1, so these logs and 1/Gamma(1 + t) - 1 at t = 0 and t = 1 must come
    // out exactly 0.
    EXPECT_EQ(log_gamma(1.0), 0.0);
    EXPECT_EQ(log_gamma(2.0), 0.0);
    EXPECT_EQ(recip_gamma_one_plus_minus_one(0.0), 0.0);
    EXPECT_EQ(recip_gamma_one_plus_minus_one(1.0), 0.0);
    // Poles of the digamma function, and arguments too negative to reduce.
    for (const double pole : {0.0, -1.0, -2.0, -2147483647.0}) EXPECT_EQ(digamma(pole), 0.0) << pole;
    // Far enough out, erf is exactly plus or minus 1 and erfc(-6) exactly 2.
    EXPECT_EQ(error_function(5.8), 1.0);
    EXPECT_EQ(error_function(-6.0), -1.0);
    EXPECT_EQ(error_function(0.0), 0.0);
    EXPECT_EQ(complementary_error_function(0, -6.0), 2.0);
    // Scaled by e^36, erfc(-6) is about 2 e^36, near 8.6e15; it is still finite and is checked to
    // 4e-16 relative.
    EXPECT_NEAR(complementary_error_function(1, -6.0), 8622463094230390.5, 8622463094230390.5 * 4e-16);
    // e^(-x^2) underflows: the limit 0, while the scaled form stays finite.
    EXPECT_EQ(complementary_error_function(0, 27.0), 0.0);
    // 26 still gives 5.66e-296 in the table above; from 27 the unscaled result is exactly 0.
    EXPECT_EQ(complementary_error_function(0, 101.0), 0.0);
}

TEST(SpecialFunctions, StirlingRemainderRefusesArgumentsThatAreNotPositive) {
    // Zero and negative arguments both stop the program; log_beta_stirling_remainder stops with
    // the message naming DSTREM when b is negative.
    EXPECT_EQ(expect_stop([] { DSTREM(0.0); }), "Zero or negative argument in DSTREM\n");
    EXPECT_EQ(expect_stop([] { DSTREM(-1.0); }), "Zero or negative argument in DSTREM\n");
    EXPECT_EQ(expect_stop([] { log_beta_stirling_remainder(2.0, -3.0); }), "Zero or negative argument in DSTREM\n");
}

TEST(SpecialFunctions, IncompleteBetaForTinyB) {
    const double eps = 2.220446049250313e-16;
    // eps is supplied by the caller. The second value is 1e-20 times 0.0053605, the
    // x_minus_log_one_plus(-0.1) entry above, so here the result scales with b.
    expect_relative(beta_ratio_small_b(0.5, 1.0e-17, 0.3, eps), 1.230244009312153e-17, 1e-14);
    expect_relative(beta_ratio_small_b(2.0, 1.0e-20, 0.1, eps), 5.3605156578263016e-23, 1e-14);
    // x^a underflows: 0.
    EXPECT_EQ(beta_ratio_small_b(1000.0, 1.0e-20, 1.0e-300, eps), 0.0);
}

// p and q start at -1, so a call that left either unwritten would fail; in every case p + q = 1.
// For a = 0.5, p is erf(sqrt x): x = 0.2 gives erf(0.4472), about 0.4729.
TEST(SpecialFunctions, IncompleteGammaForSmallShape) {
    struct Case {
        const char* region;
        double a, x, r, p, q;
    };
    // r = e^-x x^a / Gamma(a).
    const Case cases[] = {
        {"a = 0.5, erf", 0.5, 0.2, 0.20657661898691133, 0.47291074313446193, 0.52708925686553807},
        {"a = 0.5, erfc", 0.5, 0.3, 0.22892717363045578, 0.56142197391900014, 0.43857802608099986},
        {"series, direct form below x = 0.25", 0.3, 0.1, 0.1515903408192586, 0.5459128495917965, 0.4540871504082035},
        {"series, direct form from x = 0.25", 0.9, 0.5, 0.30415777903279987, 0.44440649596102709, 0.55559350403897291},
        {"series, complement form", 0.1, 0.5, 0.059485221835649803, 0.94140244589013352, 0.058597554109866481},
        {"series, complement form below x = 0.25", 0.01, 0.2, 0.0081025677840338808, 0.98778440945675419,
         0.012215590543245809},
        {"continued fraction", 0.3, 2.0, 0.055695616103440982, 0.97797401917285299, 0.022025980827147014},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        double p = -1.0, q = -1.0;
        // r is taken from the table rather than computed in the test.
        gamma_ratio_small_a(c.a, c.x, c.r, p, q, 2.220446049250313e-16);
        expect_relative(p, c.p, 4e-15);
        expect_relative(q, c.q, 4e-15);
    }
    double p = -1.0, q = -1.0;
    // x = 0 with r = 0 leaves no mass below 0, so p is exactly 0 and q exactly 1.
    gamma_ratio_small_a(0.5, 0.0, 0.0, p, q, 2.220446049250313e-16);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(q, 1.0);
}

}  // namespace
}  // namespace tallix::random
