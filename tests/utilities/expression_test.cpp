/*
 * Tests the process-wide expression translator. They cover syntax checking and normalising of the
 * text, translation into code words, constants and a status, and evaluation with and without
 * guards. Most calls hold one translation, which must be released before the next parse or
 * compile, or the call stops. Some parses also fill an expr_program record, which expr_evaluate
 * runs apart from any held translation. A record can be filled only once.
 */
#include "utilities/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/testing.h"

namespace tallix::utilities {
namespace {

using names_t = std::vector<std::string>;
using values_t = std::vector<double>;
// Expected result of an unguarded division by zero in FunctionsAndRounding.
const double inf = std::numeric_limits<double>::infinity();

// The translator is process-wide: every test leaves it released.
class ExpressionTest : public ::testing::Test {
protected:
    // A test that stops partway still leaves nothing held, so the next test's first parse does not
    // meet the "previous translation not released" stop.
    void TearDown() override { expr_release(); }
};

// expr_check_syntax rewrites its argument in place: lowercased when accepted, overwritten with
// "erro" when not. Trimming drops the padding again, so an all-blank input comes back as the empty
// string.
std::string checked(std::string text) {
    text += "      ";  // room for "erro"
    expr_check_syntax(text);
    return std::string(trim_right(text));
}

TEST_F(ExpressionTest, SyntaxCheck) {
    struct check_case {
        std::string text, result;
    };
    // Traced from the cases: a trailing "^" passes but a trailing "+" or "-" fails. A sign
    // straight after "^" or after a blank is accepted, while "+-" and "*-" are refused. Names that
    // only begin with a function name, such as "cost", are refused.
    const std::vector<check_case> cases = {
        {"Sin(X)+2", "sin(x)+2"}, {"a+", "erro"},         {"a-", "erro"},        {"*a", "erro"},
        {"/a", "erro"},           {"a^", "a^"},           {"a+-b", "erro"},      {"2//3", "erro"},
        {"a*-b", "erro"},         {"a**2", "a**2"},       {"a^-b", "a^-b"},      {"a+ -b", "a+ -b"},
        {"(a)b", "erro"},         {"(a)2", "erro"},       {"x(a)", "erro"},      {"t(a)", "t(a)"},
        {"10(a)", "10(a)"},       {"cost", "erro"},       {"expo", "erro"},      {"abscissa", "erro"},
        {"distance", "erro"},     {"sinh(x)", "sinh(x)"}, {"cosd(x)", "cosd(x)"}, {"tand(x)", "tand(x)"},
        {"log10(x)", "log10(x)"}, {"x+log10", "erro"},    {"sin (x)", "sin (x)"}, {"sin[x]", "erro"},
        {"asin(x)*floor(y)", "asin(x)*floor(y)"},         {"   ", ""},
    };
    // The streamed input names the failing case.
    for (const auto& c : cases) EXPECT_EQ(checked(c.text), c.result) << c.text;
}

TEST_F(ExpressionTest, NormaliseAndBlankRemoval) {
    struct normalise_case {
        std::string text, result;
    };
    // "pi" becomes 3.14159 and "ln" becomes "log" wherever those letters occur, even inside a word
    // ("spin", "kiln"). A "^" is turned into "**" only when something follows it.
    const std::vector<normalise_case> cases = {
        {"ln(x)", "log(x)"},       {"2 * pi", "2 * 3.14159"}, {"2pi", "23.14159"}, {"1,5", "1.5"},
        {"[a+b]", "(a+b)"},        {"{c}", "(c)"},            {"a ^ 2", "a ** 2"}, {"a^b^", "a**b^"},
        {"spin", "s3.14159n"},     {"kiln", "kilog"},         {"x,", "x."},
    };
    for (const auto& c : cases) {
        // The replacements lengthen the text while its length stays fixed, so twenty blanks give
        // them room and the trim removes what is left over.
        std::string text = c.text + std::string(20, ' ');
        expr_normalise(text);
        EXPECT_EQ(std::string(trim_right(text)), c.result) << c.text;
    }
    std::string tight = "2pi ";  // no room: the end of the replacement is lost
    expr_normalise(tight);
    // The four characters hold the "2" and only the first three characters of "3.14159".
    EXPECT_EQ(tight, "23.1");
    std::string blanks = "  a + b ";
    // Blanks are squeezed out and the freed length is refilled with blanks at the end, so the
    // string stays eight characters long.
    expr_remove_blanks(blanks);
    EXPECT_EQ(blanks, "a+b     ");
}

struct translation_case {
    std::string text;
    names_t names;
    std::vector<std::int32_t> code;
    // Expected status before fit pads it to the 36-character status field.
    std::string status;
};

TEST_F(ExpressionTest, TranslationsAndStatuses) {
    const names_t abc = {"a", "b", "c"};
    // An error status can leave a partial code, as "(a)(b)" does. Unbalanced parentheses leave
    // none. Names are case sensitive, an unknown name is reported cut to sixteen characters, and a
    // repeated name in the list is accepted.
    const std::vector<translation_case> cases = {
        {"2 * sqrt(a) + b ^ 2", abc, {1, 29, 26, 5, 30, 1, 7, 3}, "ok"},
        {"a - b - c", abc, {29, 30, 4, 31, 4}, "ok"},
        {"a / b / c", abc, {29, 30, 6, 31, 6}, "ok"},
        {"- a ^ 2", abc, {29, 1, 7, 2}, "ok"},
        {"2 ^ 3 * 4", abc, {1, 1, 7, 1, 5}, "ok"},
        {"a ^ b ^ c", abc, {29, 30, 7}, "ok"},
        {"a + (b + (c + a))", abc, {29, 30, 31, 29, 3, 3, 3}, "ok"},
        {"a * (b * (c * (a * b)))", abc, {29, 30, 31, 29, 30, 5, 5, 5, 5}, "ok"},
        {"+a", abc, {29}, "ok"},
        {"sind(a) + log(b)", abc, {29, 17, 30, 20, 3}, "ok"},
        {"(a", abc, {}, "error1"},
        {"a)", abc, {}, "error1"},
        {"(a)(b)", abc, {29}, "error3"},
        {"((a)(b))", abc, {29}, "error2"},
        {"a ^ -b", abc, {29, 7, 30, 4}, "error4"},  // the "-" is then read as a subtraction
        {"q", abc, {}, "Variable not found: q"},
        {"abcdefghijklmnopqrstuvwxyz", abc, {}, "Variable not found: abcdefghijklmnop"},
        {"x", {"X"}, {}, "Variable not found: x"},
        {"a + a", {"a", "a"}, {29, 29, 3}, "ok"},
        {"1.5e-3 + 2d+4 * .5", abc, {1, 1, 1, 5, 3}, "ok"},
        {"2x", abc, {}, "Variable not found: 2x"},
        {"a +", {"erro"}, {29}, "ok"},
    };
    for (const auto& c : cases) {
        std::string text = c.text, status;
        expr_program program;
        expr_parse(text, c.names, status, &program);
        EXPECT_EQ(status, fit(c.status, 36)) << c.text;
        // The record carries the same status text that the out-parameter received.
        EXPECT_EQ(program.status, status);
        EXPECT_EQ(program.code_length, static_cast<std::int32_t>(c.code.size())) << c.text;
        // Only the first code_length words count, so the record's code array is compared up to
        // that length.
        EXPECT_EQ(std::vector<std::int32_t>(program.code.begin(), program.code.begin() + program.code_length), c.code)
            << c.text;
        if (c.status == "error1") {
            // With unbalanced parentheses, no code array is allocated in the record.
            EXPECT_TRUE(program.code.empty());
        }
        // The record's expression buffer is 500 characters whatever the input length.
        EXPECT_EQ(program.expression.size(), 500u);
        // expr_parse also holds the translation, so it is released before the next case's parse,
        // which would otherwise stop.
        expr_release();
    }
}

TEST_F(ExpressionTest, ConstantsAndThePreparedText) {
    std::string text = "2 * Sqrt(A) + b ^ 2        ";
    std::string status;
    expr_program program;
    expr_parse(text, names_t{"a", "b"}, status, &program);
    // The caller's text is rewritten in place: lowercased, blanks removed, and padded back to its
    // original length.
    EXPECT_EQ(text, fit("2*sqrt(a)+b^2", text.size()));
    EXPECT_EQ(std::string(trim_right(program.expression)), "2*sqrt(a)+b^2");
    // Stored names are padded to twenty characters.
    EXPECT_EQ(program.names, (names_t{fit("a", 20), fit("b", 20)}));
    // Constants are kept in order of appearance: the leading 2 and the exponent 2.
    EXPECT_EQ(program.constants[0], 2.0);
    EXPECT_EQ(program.constants[1], 2.0);

    std::string numbers = "1.5e-3+2d+4*.5+1.";
    expr_release();
    // Without a record this only holds the translation. expr_store_program then copies it into a
    // fresh record.
    expr_parse(numbers, names_t{}, status);
    expr_program copy;
    expr_store_program(copy, numbers);
    EXPECT_EQ(std::vector<double>(copy.constants.begin(), copy.constants.begin() + 4),
              (values_t{1.5e-3, 2e4, 0.5, 1.0}));
}

TEST_F(ExpressionTest, TranslationLifecycle) {
    std::string text = "a * 2";
    expr_program program;
    // expr_parse_program fills the record without holding anything, so the plain evaluator has
    // nothing to run and gives NaN, while the record evaluates to 3 * 2.
    expr_parse_program(text, names_t{"a"}, program);
    EXPECT_EQ(expr_status(), fit("ok", 36));
    EXPECT_TRUE(std::isnan(expr_evaluate_current(values_t{3})));  // nothing is held
    EXPECT_EQ(expr_evaluate(values_t{3}, program), 6.0);
    EXPECT_EQ(expr_evaluate(values_t{-1}, program), -2.0);

    expr_recompile("x+1");
    EXPECT_EQ(expr_status(), fit("Variable not found: x", 36));
    EXPECT_EQ(testing::expect_stop([] { expr_compile("2+3", names_t{}); }),
              "expr_compile: previous translation not released\n");
    expr_release();
    expr_recompile("2+3");
    EXPECT_EQ(expr_evaluate_current(values_t{}), 5.0);
    expr_release();

    expr_compile("a^2-b", names_t{"a", "b"});
    // a = 3 and b = 1 give 9 - 1 = 8.
    EXPECT_EQ(expr_evaluate_current(values_t{3, 1}), 8.0);
    std::string status;
    std::string more = "a";
    EXPECT_EQ(testing::expect_stop([&] { expr_parse(more, names_t{"a"}, status); }),
              "expr_parse: previous translation not released\n");
    expr_release();
    // After the release only the record is in the way: it was already filled by expr_parse_program
    // and cannot be filled again.
    EXPECT_EQ(testing::expect_stop([&] { expr_parse(more, names_t{"a"}, status, &program); }),
              "expr_parse: program record already filled\n");
}

// Binds values[k] to the single letter 'a' + k, parses and evaluates with the chosen evaluator. It
// releases before returning so the next call may parse again.
double evaluate(const std::string& expression, const values_t& values, bool guarded) {
    std::string text = expression, status;
    names_t names;
    for (std::size_t k = 0; k < values.size(); ++k) names.push_back(std::string(1, static_cast<char>('a' + k)));
    expr_parse(text, names, status);
    EXPECT_EQ(status, fit("ok", 36)) << expression;
    const double result = guarded ? expr_evaluate_guarded(values) : expr_evaluate_current(values);
    expr_release();
    return result;
}

TEST_F(ExpressionTest, FunctionsAndRounding) {
    struct value_case {
        std::string text;
        double value;
    };
    // nint and anint round halves away from zero. Out-of-range arguments to nint and floor give
    // the lowest 32-bit integer, so those results are 32-bit integers.
    const std::vector<value_case> cases = {
        {"2 * sqrt(a) + b ^ 2", 13},  // a = 4, b = 3
        {"sind(90)", 1},
        {"cosd(180)", -1},
        {"nint(2.5)", 3},
        {"nint(0-2.5)", -3},
        {"nint(0.49999999999999994)", 1},
        {"nint(3e9)", -2147483648.0},
        {"floor(3e9)", -2147483648.0},
        {"anint(2.5)", 3},
        {"anint(0-0.5)", -1},
        {"aint(0-2.7)", -2},
        {"floor(0-2.5)", -3},
        {"abs(0-2)+exp(0)+log10(100)+log(1)", 5},
        {"1/0", inf},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(evaluate(c.text, {4, 3}, false), c.value) << c.text;
    EXPECT_NEAR(evaluate("tand(45)", {}, false), 1.0, 1e-15);
    const double negative_zero = evaluate("anint(0-0.3)", {}, false);
    EXPECT_EQ(negative_zero, 0.0);
    // anint(-0.3) yields negative zero: it compares equal to 0.0 and only signbit tells it apart.
    EXPECT_TRUE(std::signbit(negative_zero));
    // The unguarded evaluator returns NaN for a logarithm of a negative number instead of
    // stopping.
    EXPECT_TRUE(std::isnan(evaluate("log(0-1)", {}, false)));
}

TEST_F(ExpressionTest, GuardedEvaluation) {
    EXPECT_EQ(expr_error_value, -7.093986725180096e-35);
    struct guard_case {
        std::string text;
        double value;  // expr_error_value when a test fails
    };
    const double err = expr_error_value;
    // The cases place each limit between two neighbouring inputs: a quotient of 1e29 passes and
    // 1e31 fails, 10^28 passes and 10^30 fails, exp(55) passes and exp(55.5) fails. cosh(61) fails
    // while cosh(-61) passes. With a = 2e60 even 0*a fails, although its product is zero.
    const std::vector<guard_case> cases = {
        {"1/0", err},          {"log(0-1)", err},       {"1/1e-31", err},      {"1/1e-29", 1e29},
        {"(-2)^3", -8},        {"(-8)^(1/3)", err},     {"10^28", 1e28},       {"10^30", err},
        {"0.5^(-100)", err},   {"tan(1.5707)", err},    {"tan(-1.5707)", err}, {"tan(4.7124)", err},
        {"cosh(60)", std::cosh(60.0)}, {"cosh(61)", err}, {"cosh(-61)", std::cosh(-61.0)},
        {"exp(55)", std::exp(55.0)},   {"exp(55.5)", err}, {"sqrt(0-1)", err},   {"asin(1.5)", err},
        {"atan(2e10)", err},   {"log10(1e-16)", err},   {"0*a", err},
    };
    // Each case is given a = 2e60, and only "0*a" reads it.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(evaluate(c.text, {2e60}, true), c.value) << c.text;
    // tan(1.57) is accepted, while tan(1.5707) and its neighbours above fail.
    EXPECT_DOUBLE_EQ(evaluate("tan(1.57)", {}, true), std::tan(1.57));
}

TEST_F(ExpressionTest, ProgramsThatCannotRunGiveNaNOrTheErrorValue) {
    std::string text = "(a", status;
    expr_program broken;
    expr_parse(text, names_t{"a"}, status, &broken);
    // A record left by a failed parse gives NaN. The held failed translation gives NaN plainly and
    // expr_error_value when guarded.
    EXPECT_TRUE(std::isnan(expr_evaluate(values_t{1}, broken)));
    EXPECT_TRUE(std::isnan(expr_evaluate_current(values_t{1})));
    EXPECT_EQ(expr_evaluate_guarded(values_t{1}), expr_error_value);
    expr_release();

    std::string sum = "a + b";
    expr_program program;
    expr_parse(sum, names_t{"a", "b"}, status, &program);
    // With fewer values than names, the plain evaluator gives NaN and the guarded one the error
    // value. The same record works once both values are given.
    EXPECT_TRUE(std::isnan(expr_evaluate(values_t{1}, program)));  // too few values
    EXPECT_EQ(expr_evaluate_guarded(values_t{1}), expr_error_value);
    EXPECT_EQ(expr_evaluate(values_t{1, 2}, program), 3.0);

    expr_program empty;
    // A default-constructed record evaluates to NaN.
    EXPECT_TRUE(std::isnan(expr_evaluate(values_t{}, empty)));
    program.code_length = 99;  // a damaged record
    // A code_length beyond the code makes expr_evaluate return NaN.
    EXPECT_TRUE(std::isnan(expr_evaluate(values_t{1, 2}, program)));
}

}  // namespace
}  // namespace tallix::utilities
