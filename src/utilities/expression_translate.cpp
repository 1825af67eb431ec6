// Expression translator: tokens, recursive-descent grammar and postfix byte
// code, held as the current translation or copied into expr_program records.
#include <algorithm>
#include <array>
#include <charconv>

#include "platform/stop.h"
#include "platform/text.h"
#include "utilities/expression.h"
#include "utilities/expression_detail.h"

namespace tallix::utilities {

namespace {

// Each of these characters is a token of its own; "^" is the power, since expr_parse rewrites "**"
// before translating.
constexpr std::string_view operators = "+-*/^()";
// The position gives the byte code: index f is code 8 + f, so log10 at index 13 is 21 and floor at
// index 20 is 28.
constexpr std::array<std::string_view, 21> function_names = {
    "sin",  "cos",  "tan",  "asin", "acos",  "atan", "sinh",  "cosh", "tanh", "sind", "cosd",
    "tand", "log",  "log10", "nint", "anint", "aint", "exp",  "sqrt", "abs",  "floor"};
constexpr std::int32_t first_function_code = 8;
// Splits primary's two branches; both accept a parenthesised expression or a bare variable or
// number as argument.
constexpr std::int32_t last_parenthesised_function = 19;  // sin .. tand
// Variable k of the 0-based names list gets code 29 + k.
constexpr std::int32_t first_variable_code = 29;

// The single current translation, shared by the parser functions below, current_translation and
// expr_store_program.
struct translator_state {
    bool held = false;                    // a translation exists until expr_release
    std::vector<std::string> names;       // 20 characters each
    std::vector<std::string> tokens;
    std::size_t index = 1;                // current token, 1-based; past the end reads as a blank token
    std::vector<std::int32_t> code;
    // next_code and next_constant are the next 1-based slots, so next_code - 1 is the code length.
    std::int32_t next_code = 1;
    std::vector<double> constants;
    std::int32_t next_constant = 1;
    std::vector<double> stack;
    // Each loop pushes its operator before parsing the right operand and pops it after, so
    // operators of nested parentheses stack above it and the pop returns its own.
    std::vector<char> additive, multiplicative;  // pending operators, one entry per token
    std::size_t additive_top = 0, multiplicative_top = 0;
    std::string status = fit("ok", expr_status_length);
};
translator_state g_state;

bool is_operator(char c) { return operators.find(c) != std::string_view::npos; }

// Tokens of the text from its first to its last non-blank character.
std::vector<std::string> tokenise(std::string_view text) {
    std::vector<std::string> tokens;
    const std::string_view t = trim(text);
    for (std::size_t i = 0; i < t.size();) {
        std::size_t j = i;
        const char c = t[i];
        if (c >= 'a' && c <= 'z') {
            while (j + 1 < t.size() && !is_operator(t[j + 1]) && t[j + 1] != ' ') ++j;
        } else if ((c >= '0' && c <= '9') || c == '.') {
            // The character after an exponent letter always belongs to the number.
            while (j + 1 < t.size() && ((!is_operator(t[j + 1]) && t[j + 1] != ' ') || t[j] == 'e' || t[j] == 'd')) ++j;
        }
        // Tokens longer than 500 characters are cut.
        tokens.emplace_back(t.substr(i, std::min<std::size_t>(j - i + 1, expr_text_length)));
        i = j + 1;
    }
    return tokens;
}

// digits[.digits] or .digits, then optionally e/E/d/D, a sign and digits;
// the whole token.
bool read_number(std::string_view token, double& value) {
    // Works on a copy so that a "d" or upper-case exponent letter can be rewritten to "e" for
    // from_chars.
    std::string text(token);
    std::size_t i = 0, digits = 0;
    auto skip_digits = [&] {
        std::size_t count = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++count;
        return count;
    };
    // "5." and ".5" pass, since digits counts both sides of the point; "." alone fails.
    digits += skip_digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skip_digits();
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        text[i] = 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs at least one digit, so "1e" and "1e+" fail.
        if (skip_digits() == 0) return false;
    }
    // Any trailing character, as in "2x", rejects the token.
    if (i != text.size()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // For example "1.5d2" becomes "1.5e2" and reads as 150.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// ---------------------------------------------------------------------------
// Parser over the current translation
// ---------------------------------------------------------------------------

std::string_view current_token() {
    const translator_state& s = g_state;
    return s.index >= 1 && s.index <= s.tokens.size() ? std::string_view(s.tokens[s.index - 1]) : std::string_view();
}
bool current_is(std::string_view t) { return current_token() == t; }
void advance() { ++g_state.index; }
// Stays on the last token instead of moving past it, so after the final operand the current token
// is that operand, which no loop takes for an operator.
void advance_guarded() {
    if (g_state.index < g_state.tokens.size()) ++g_state.index;
}
// Parsing goes on after an error, so a later status overwrites an earlier one and the last one set
// is reported.
void set_status(std::string_view status) { g_state.status = fit(status, expr_status_length); }
void emit(std::int32_t c) {
    translator_state& s = g_state;
    // Grows the code when a slot lies past its size; translate sizes it to the token count, which
    // bounds the code because each token emits at most one code.
    if (static_cast<std::size_t>(s.next_code) > s.code.size()) s.code.resize(static_cast<std::size_t>(s.next_code));
    s.code[static_cast<std::size_t>(s.next_code - 1)] = c;
    ++s.next_code;
}

void expression();

// A variable or a number; an operator or parenthesis here is "error4".
void bare_argument() {
    translator_state& s = g_state;
    const std::string_view token = current_token();
    // find looks the whole token up as a substring of the operator list, so every one-character
    // operator and the empty token past the end match.
    if (operators.find(token) != std::string_view::npos) {  // a blank token (past the end) too
        set_status("error4");
        return;
    }
    // Names are tried before numbers, so a name that also reads as a number gives the variable.
    for (std::size_t k = 0; k < s.names.size(); ++k)
        if (equal_padded(token, s.names[k])) {
            emit(first_variable_code + static_cast<std::int32_t>(k));
            advance_guarded();
            return;
        }
    double value = 0;
    if (read_number(token, value)) {
        // Constants are stored in text order; the postfix code pushes them in the same order,
        // which the evaluator's cursor relies on.
        if (static_cast<std::size_t>(s.next_constant) > s.constants.size())
            s.constants.resize(static_cast<std::size_t>(s.next_constant));
        s.constants[static_cast<std::size_t>(s.next_constant - 1)] = value;
        emit(1);
        advance_guarded();
        ++s.next_constant;
        return;
    }
    // The token is not consumed, so callers see it again.
    set_status("Variable not found: " + std::string(token));
}

// After a parenthesised expression: ")" expected, "(" must not follow it.
void close_parenthesis() {
    if (!current_is(")")) {
        set_status("error2");
        return;
    }
    advance_guarded();
    // A "(" right after ")", as in "(a)(b)", gives error3.
    if (current_is("(")) set_status("error3");
}

void operand() {
    if (current_is("(")) {
        advance();
        expression();
        close_parenthesis();
        return;
    }
    bare_argument();
}

// Function codes are emitted after their argument: "sin(x)" with names {x} gives 29 8.
void primary() {
    const std::string_view token = current_token();
    std::int32_t code = 0;
    for (std::size_t f = 0; f < function_names.size(); ++f)
        if (token == function_names[f]) code = first_function_code + static_cast<std::int32_t>(f);
    if (code == 0) {
        operand();
        return;
    }
    advance();
    if (code <= last_parenthesised_function) {
        if (current_is("(")) {
            advance();
            expression();
            close_parenthesis();
        } else {
            bare_argument();
        }
    } else {
        operand();
    }
    emit(code);
}

// One "^" at most: the exponent is a primary.
void power() {
    primary();
    // Only one "^" is taken, and its exponent is a primary, which takes no sign: "a^-2" ends in
    // error4.
    if (current_is("^")) {
        advance();
        primary();
        emit(7);
    }
}

void signed_power() {
    // Negation applies to the whole power: "-a^2" gives 29 1 7 2, so a = 3 yields -9.
    if (current_is("-")) {
        advance();
        power();
        emit(2);
        return;
    }
    if (current_is("+")) advance();
    power();
}

void term() {
    translator_state& s = g_state;
    signed_power();
    // Left-associative: "a/b*c" gives a b 6 c 5.
    while (current_is("*") || current_is("/")) {
        s.multiplicative[s.multiplicative_top++] = current_token()[0];
        advance();
        signed_power();
        emit(s.multiplicative[--s.multiplicative_top] == '*' ? 5 : 6);
    }
}

void expression() {
    translator_state& s = g_state;
    term();
    // Likewise "a-b+c" gives a b 4 c 3, so 5-3+1 is 3.
    while (current_is("+") || current_is("-")) {
        s.additive[s.additive_top++] = current_token()[0];
        advance();
        term();
        emit(s.additive[--s.additive_top] == '+' ? 3 : 4);
    }
}

void require_released(std::string_view routine) {
    // A second translation before expr_release stops the process.
    if (g_state.held) stop(std::string(routine) + ": previous translation not released");
}

void store_names(std::span<const std::string> names) {
    g_state.names.clear();
    // Each name is fitted to 20 characters, the form tokens are compared with.
    for (const std::string& name : names) g_state.names.push_back(fit(name, expr_name_length));
}

// Tokenises and translates the prepared text into the current translation.
void translate(std::string_view text) {
    translator_state& s = g_state;
    // Set before any check, so even a failed translation must be released.
    s.held = true;
    s.tokens = tokenise(text);
    // Only the counts are compared, not their order: ")a(" passes here and is left to the parser.
    std::size_t opening = 1, closing = 1;
    for (const std::string& token : s.tokens) {
        opening += token == "(";
        closing += token == ")";
    }
    // error1 returns before any code is produced, and the status keeps current_translation from
    // reporting it runnable.
    if (opening != closing) {
        set_status("error1");
        return;
    }
    // Every buffer gets one entry per token: each token emits at most one code and one constant
    // and pushes at most one stack entry.
    const std::size_t count = s.tokens.size();
    s.code.assign(count, 0);
    s.constants.assign(count, 0.0);
    s.stack.assign(count, 0.0);
    s.additive.assign(count, ' ');
    s.multiplicative.assign(count, ' ');
    s.index = 1;
    s.next_code = 1;
    s.next_constant = 1;
    s.additive_top = s.multiplicative_top = 0;
    expression();
}

}  // namespace

namespace detail {
// The spans point into g_state's buffers; runnable needs a held translation whose status is "ok".
translation_view current_translation() {
    translator_state& s = g_state;
    const auto length = static_cast<std::size_t>(std::max(s.next_code - 1, 0));
    return {std::span<const std::int32_t>(s.code.data(), std::min(length, s.code.size())), s.constants, s.stack,
            s.held && equal_padded(s.status, "ok")};
}
}  // namespace detail

// Resetting the whole state also clears the names, sets held to false and puts the status back to
// "ok".
void expr_release() { g_state = translator_state{}; }

std::string expr_status() { return g_state.status; }

void expr_store_program(expr_program& program, std::string_view text) {
    const translator_state& s = g_state;
    program.expression = fit(text, expr_text_length);
    program.names = s.names;
    program.code = s.code;
    // The copied stack gives the record its own evaluation scratch.
    program.code_length = std::max(s.next_code - 1, 0);
    program.stack = s.stack;
    program.constants = s.constants;
    program.status = s.status;
}

void expr_parse(std::string& text, std::span<const std::string> names, std::string& status, expr_program* program) {
    require_released("expr_parse");
    // A record counts as filled once its expression is not empty.
    if (program && !program->expression.empty()) stop("expr_parse: program record already filled");

    std::string prepared(trim_right(text));
    // The check runs before normalisation, so it sees brackets, "^" and "ln" as written.
    detail::check_syntax(prepared);
    detail::normalise(prepared);
    for (char& c : prepared)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Turns each "**" back into "^", the form the tokeniser expects: "a**2" becomes "a^2".
    for (std::size_t at = prepared.find("**"); at != std::string::npos; at = prepared.find("**")) {
        prepared.erase(at, 1);
        prepared[at] = '^';
    }
    // Blanks go last, so the tokeniser sees none.
    detail::remove_blanks(prepared);

    store_names(names);
    translate(prepared);
    status = g_state.status;
    if (program) expr_store_program(*program, prepared);
    // The caller's text receives the prepared form, padded or cut to its own length.
    text = fit(prepared, text.size());
}

void expr_parse_program(std::string& text, std::span<const std::string> names, expr_program& program) {
    std::string status;
    expr_parse(text, names, status, &program);
    // Releasing leaves the translator free for the next parse, while the record keeps its copy.
    expr_release();
}

void expr_compile(std::string_view text, std::span<const std::string> names) {
    // The text is translated as given, with no preparation.
    require_released("expr_compile");
    store_names(names);
    translate(text);
}

void expr_recompile(std::string_view text) {
    require_released("expr_recompile");
    // Translates against the names held in the state.
    translate(text);
}

}  // namespace tallix::utilities
