// Arithmetic expressions over named variables: text preparation, translation
// into postfix byte code for a stack machine, and evaluation for vectors of
// variable values.
//
// Byte codes: 1 push the next constant; 2 negate; 3 + ; 4 - ; 5 * ; 6 / ;
// 7 power; 8-28 the functions sin cos tan asin acos atan sinh cosh tanh sind
// cosd tand log log10 nint anint aint exp sqrt abs floor; 28 + k push
// variable k.
//
// The translator holds one current translation until expr_release; an
// expr_program record keeps a copy that stays valid after the release.
// Errors of the text are reported through a 36-character status: "ok",
// "error1" (unbalanced parentheses, no byte code), "error2" (")" missing),
// "error3" ("(" right after ")"), "error4" (an operator where an operand is
// expected) or "Variable not found: " + the token.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace tallix::utilities {

inline constexpr std::size_t expr_text_length = 500;
inline constexpr std::size_t expr_name_length = 20;
inline constexpr std::size_t expr_status_length = 36;
// The result of a guarded evaluation that failed a test: -7.093987e-35 in
// single precision, widened.
inline constexpr double expr_error_value = sp(-7.093987e-35);

struct expr_program {
    std::string expression;            // the prepared text, 500 characters; empty while the record is unfilled
    std::vector<std::string> names;    // 20 characters each
    std::vector<std::int32_t> code;    // one entry per token
    std::int32_t code_length = 0;
    std::vector<double> stack;         // evaluation scratch, one entry per token
    std::vector<double> constants;     // the number constants in text order
    std::string status;                // 36 characters
};

// ---------------------------------------------------------------------------
// Text preparation, in place on fixed-length texts (characters that a
// lengthening replacement pushes past the end are lost).
// ---------------------------------------------------------------------------

// Lower-cases the text and replaces it by "erro" when it breaks a rule: a
// last character among - + / *, a first character * or /, two signs in a row
// (other than **), ")" before a letter or digit, a letter or digit before
// "(" other than the last letters of function names, a function name not
// followed by "(".
void expr_check_syntax(std::string& text);
// [ { -> (, ] } -> ), ^ -> ** (but a last ^), ln -> log, pi -> 3.14159,
// "," -> ".", repeated until nothing changes.
void expr_normalise(std::string& text);
// Moves the text to the left and removes every blank inside it.
void expr_remove_blanks(std::string& text);

// ---------------------------------------------------------------------------
// Translation
// ---------------------------------------------------------------------------

// Prepares `text` (rewritten with the prepared form), translates it against
// `names` into the current translation, sets `status` (36 characters) and,
// when given, copies the translation into `program`, which must be unfilled.
// A translation still held stops the process.
void expr_parse(std::string& text, std::span<const std::string> names, std::string& status,
                expr_program* program = nullptr);
// expr_parse into `program`, then expr_release; the outcome is program.status.
void expr_parse_program(std::string& text, std::span<const std::string> names, expr_program& program);
// Translates prepared text (lower case, no blanks, ^ for the power) against
// `names`; expr_recompile against the names held (none after a release).
void expr_compile(std::string_view text, std::span<const std::string> names);
void expr_recompile(std::string_view text);
// Discards the current translation and its names; the status becomes "ok".
void expr_release();
// Copies the current translation and the prepared text into `program`.
void expr_store_program(expr_program& program, std::string_view text);
// The status of the current translation, 36 characters.
std::string expr_status();

// ---------------------------------------------------------------------------
// Evaluation. A translation that is not "ok", a program that cannot run or
// too few values give NaN (expr_error_value when guarded).
// ---------------------------------------------------------------------------

double expr_evaluate(std::span<const double> values, expr_program& program);
double expr_evaluate_current(std::span<const double> values);
// Returns expr_error_value as soon as a domain or size test fails: a divisor
// below 1e-30, a negative base with a fractional exponent, ln|base| x
// exponent above 65, tan near pi/2 or 3pi/2, asin/acos beyond 1, atan beyond
// 1e10, sinh/cosh above 60, log/log10 at or below 1e-15, exp above 55, sqrt
// below 0, any entry above 1e60.
double expr_evaluate_guarded(std::span<const double> values);

}  // namespace tallix::utilities
