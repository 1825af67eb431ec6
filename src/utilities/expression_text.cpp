// Expression text check, normalisation and blank removal.
#include <algorithm>
#include <array>

#include "platform/text.h"
#include "utilities/expression.h"
#include "utilities/expression_detail.h"

namespace tallix::utilities {

namespace detail {

namespace {

bool alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// Two signs in a row that are rejected; "**" is absent because it is the power.
constexpr std::array<std::string_view, 15> sign_pairs = {"--", "-+", "-/", "-*", "+-", "++", "+/", "+*",
                                                         "*-", "*+", "*/", "/-", "/+", "//", "/*"};
constexpr std::array<std::string_view, 3> five_letter_names = {"log10", "anint", "floor"};
constexpr std::array<std::string_view, 12> four_letter_names = {"asin", "acos", "atan", "sinh", "cosh", "tanh",
                                                                "sind", "cosd", "tand", "nint", "aint", "sqrt"};

// Whether every occurrence of the names of one length (at 1-based positions
// 1 to n - length + 1) has a follower, the first non-blank character after
// it, that stands before position n and that `accepts`.
template <class Names, class Accepts>
bool followers_accepted(const std::string& t, const Names& names, std::size_t length, Accepts accepts) {
    // The follower must not be the last character: "sin(" fails because nothing follows the "(",
    // while "sin(x)" passes.
    const std::size_t n = t.size();
    for (std::size_t p = 0; p + length <= n; ++p)
        for (std::string_view name : names) {
            // Longer names contain shorter ones, so "sinh(" is also seen as "sin" followed by "h",
            // and a variable such as "cost" fails as "cos" followed by "t".
            if (t.compare(p, length, name) != 0) continue;
            std::size_t q = p + length;  // 0-based
            while (q < n && t[q] == ' ') ++q;
            if (q + 1 >= n || !accepts(name, q)) return false;
        }
    return true;
}

}  // namespace

void check_syntax(std::string& t) {
    t.resize(len_trim(t));
    const std::size_t n = t.size();
    std::transform(t.begin(), t.end(), t.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    // The text "erro" is then translated like any other text, so its final status depends on the
    // translator and the names.
    auto fail = [&t] { t = "erro"; };
    // A blank text stays empty and passes.
    if (n == 0) return;
    if (std::string_view("-+/*").find(t[n - 1]) != std::string_view::npos) return fail();
    // A leading "-" or "+" passes as a sign; a leading "*" or "/" does not.
    if (t[0] == '*' || t[0] == '/') return fail();

    bool broken = false;
    for (std::size_t j = 0; j + 1 < n; ++j)
        broken = broken || std::find(sign_pairs.begin(), sign_pairs.end(), t.substr(j, 2)) != sign_pairs.end();
    if (broken) return fail();
    // A closing parenthesis directly followed by a letter or digit, as in "(a)b" or "(a)2", fails.
    for (std::size_t j = 0; j + 1 < n; ++j) broken = broken || (t[j] == ')' && alphanumeric(t[j + 1]));
    if (broken) return fail();
    // A letter or digit right before "(" is allowed only when it can end a function name: 0 of
    // log10, d of sind, g of log, h of sinh, n of sin, p of exp, r of floor, s of abs, t of sqrt;
    // so "2(x)" fails while "ab(" passes this test.
    for (std::size_t j = 0; j + 1 < n; ++j)
        broken = broken || (alphanumeric(t[j]) && t[j + 1] == '(' && std::string_view("0dghnprst").find(t[j]) ==
                                                                          std::string_view::npos);
    if (broken) return fail();

    // Function names must be followed by "(", wherever they stand.
    auto opening = [&t](std::string_view, std::size_t q) { return t[q] == '('; };
    // sin, cos and tan may go on with "d" or "h" to form sind, sinh and the like; log may go on
    // with "10", which then needs a character after it.
    auto three_letter = [&t, n](std::string_view name, std::size_t q) {
        if (name == "sin" || name == "cos" || name == "tan") return t[q] == '(' || t[q] == 'd' || t[q] == 'h';
        if (name == "log") return t[q] == '(' || (q + 2 < n && t[q] == '1' && t[q + 1] == '0');
        return t[q] == '(';
    };
    static constexpr std::array<std::string_view, 6> three_letter_names = {"sin", "cos", "tan", "log", "exp", "abs"};
    if (!followers_accepted(t, five_letter_names, 5, opening) || !followers_accepted(t, four_letter_names, 4, opening) ||
        !followers_accepted(t, three_letter_names, 3, three_letter))
        return fail();
}

// Works on the text as given, case included; brackets become parentheses once, before the loop.
void normalise(std::string& t) {
    for (char& c : t) {
        if (c == '[' || c == '{') c = '(';
        if (c == ']' || c == '}') c = ')';
    }
    // Matches a two-character pair at position c in either case.
    auto pair_is = [&t](std::size_t c, char a, char b) {
        return c + 1 < t.size() && (t[c] == a || t[c] == char(a - 'a' + 'A')) && (t[c + 1] == b || t[c + 1] == char(b - 'a' + 'A'));
    };
    bool changed = true;
    // Replacements lengthen the text and shift later characters beyond the scan, so the scan
    // repeats until a pass changes nothing; no replacement creates a new match, so the loop ends.
    // Any "pi" pair is replaced, even inside a longer name: "spin" becomes "s3.14159n".
    while (changed) {
        changed = false;
        t.resize(len_trim(t));
        const std::size_t m = t.size();
        // r follows the length as replacements grow it: +1 for "^" and for "ln", +5 for "pi".
        std::size_t r = m;  // running length
        // The scan never reaches the last character, so a last "^" stays and a last "," is handled
        // after the scan.
        for (std::size_t c = 0; c + 1 < m; ++c) {  // positions 1 .. m - 1
            if (t[c] == '^') {
                t.replace(c, 1, "**");
                ++r;
                changed = true;
            }
            if (pair_is(c, 'l', 'n')) {
                t.replace(c, 2, "log");
                ++r;
                changed = true;
            }
            if (pair_is(c, 'p', 'i')) {
                t.replace(c, 2, "3.14159");
                r += 5;
                changed = true;
            }
            if (t[c] == ',') {
                t[c] = '.';
                changed = true;
            }
        }
        // Handles the second-to-last character, which the shifted scan may have skipped.
        if (r > 2 && t[r - 2] == '^') {
            t.replace(r - 2, 1, "**");
            ++r;
            changed = true;
        }
        if (r > 2 && t[r - 2] == ',') {
            t[r - 2] = '.';
            changed = true;
        }
        // A last "," becomes "." only when the text has at least two characters.
        if (r >= 2 && t[r - 1] == ',') {
            t[r - 1] = '.';
            changed = true;
        }
    }
}

void remove_blanks(std::string& t) { std::erase(t, ' '); }

}  // namespace detail

namespace {

// Runs a preparation step on the content of a fixed-length text.
template <class Step>
void on_field(std::string& text, Step step) {
    // The step sees the text without trailing blanks; fit brings the result back to the field's
    // length, so growth past it is cut.
    std::string content(trim_right(text));
    step(content);
    text = fit(content, text.size());
}

}  // namespace

void expr_check_syntax(std::string& text) { on_field(text, detail::check_syntax); }
void expr_normalise(std::string& text) { on_field(text, detail::normalise); }
void expr_remove_blanks(std::string& text) { on_field(text, detail::remove_blanks); }

}  // namespace tallix::utilities
