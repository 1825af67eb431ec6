/*
 * Checks number texts and turns them into values. parse_integer_text drops one leading '+', which
 * std::from_chars does not accept, and lets from_chars read the rest. parse_real_text reads the
 * sign, a special word, the mantissa and the exponent by hand. A text that from_chars can take as
 * it stands goes straight to convert. Any other text is rebuilt as [-]mantissa e exponent in a
 * stack buffer, or in a heap string when it is long, and then converted. convert relies on strtod
 * or strtof for values out of range, so an overflow gives an infinity and an underflow gives a
 * zero or a subnormal.
 */
#include "platform/number_parse.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace tallix::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds ASCII capitals to small letters, so one range test covers both cases.
bool is_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
char lower(char c) { return is_letter(c) ? static_cast<char>(c | 0x20) : c; }

bool equal_lower(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (lower(s[i]) != word[i]) return false;
    }
    return true;
}

template <class T>
bool parse_special(std::string_view word, bool negative, T& value) {
    if (equal_lower(word, "inf") || equal_lower(word, "infinity")) {
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
    }
    // Any payload inside the parentheses is accepted and ignored, and the result is always a plain
    // quiet NaN.
    const bool nan_with_payload = word.size() > 4 && equal_lower(word.substr(0, 4), "nan(") && word.back() == ')';
    if (equal_lower(word, "nan") || nan_with_payload) {
        value = std::numeric_limits<T>::quiet_NaN();
        return true;
    }
    return false;
}

// Converts a validated text in from_chars' own form; out-of-range values
// become infinities or zeros as strtod gives them.
template <class T>
bool convert(const char* first, const char* last, T& value) {
    T v{};
    const auto [ptr, ec] = std::from_chars(first, last, v);
    // Trailing characters that from_chars did not consume make the whole text fail.
    if (ptr != last) return false;
    // from_chars leaves v unset on a range error, so strtod or strtof reads the text again to give
    // the infinity or the zero.
    if (ec == std::errc::result_out_of_range) {
        const std::string text(first, last);
        if constexpr (std::is_same_v<T, float>) v = std::strtof(text.c_str(), nullptr);
        else v = std::strtod(text.c_str(), nullptr);
    } else if (ec != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

template <class T>
bool parse_integer_text(std::string_view text, T& value) {
    const char* first = text.data();
    const char* const last = first + text.size();
    // A lone "+" or "+-5" is rejected here; without this check, from_chars would go on to accept
    // the '-'.
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first == '-') return false;
    }
    T v{};
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

template <class T>
bool parse_real_text(std::string_view s, int implied_decimals, T& value) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t mantissa_begin = i;
    // A letter right after the optional sign can only begin a special word, so "-inf" gives
    // negative infinity, while "-nan" gives an unsigned NaN.
    if (i < n && is_letter(s[i])) return parse_special(s.substr(i), negative, value);

    int digits = 0;
    bool point = false;
    // A second point ends the scan, and the exponent test below then rejects it: "1.5.2" fails.
    for (; i < n; ++i) {
        if (is_digit(s[i])) ++digits;
        else if (s[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    const std::size_t mantissa_end = i;

    // Exponent: a letter d, e or q with an optional sign, or a sign alone.
    long exponent = 0;
    // A d or q exponent, an exponent given by its sign alone ("1.0-3") or implied decimals all
    // force the rewrite.
    bool as_it_stands = true;  // the text is already in from_chars' form
    if (i < n) {
        const char c = lower(s[i]);
        if (c == 'e' || c == 'd' || c == 'q') {
            as_it_stands = c == 'e';
            ++i;
        } else if (c == '+' || c == '-') {
            as_it_stands = false;
        } else {
            return false;
        }
        bool exponent_negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
        const std::size_t exponent_begin = i;
        for (; i < n && is_digit(s[i]); ++i) {
            // Growth stops once the exponent reaches 1000000. The value is then already far past
            // the range of any double, and the long cannot overflow.
            if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
        }
        // An exponent with no digits ("1e", "1e+") or with text after it fails.
        if (i == exponent_begin || i != n) return false;
        if (exponent_negative) exponent = -exponent;
    }
    // With implied_decimals 2, "123" becomes 123e-2 = 1.23 and "123e1" becomes 123e-1. A mantissa
    // with a point is never scaled.
    if (!point && implied_decimals != 0) {
        exponent -= implied_decimals;
        as_it_stands = false;
    }
    // s[0] exists here because at least one digit was read.
    if (as_it_stands) return convert(s.data() + (s[0] == '+' ? 1 : 0), s.data() + n, value);

    // Rewrite as [-]mantissa e exponent.
    char small[96];
    std::string large;
    const std::size_t mantissa_size = mantissa_end - mantissa_begin;
    // The 24 spare bytes hold the sign, the 'e' and up to 20 characters of a long exponent.
    const std::size_t needed = mantissa_size + 24;
    char* out = small;
    if (needed > sizeof small) {
        large.resize(needed);
        out = large.data();
    }
    char* p = out;
    if (negative) *p++ = '-';
    // The mantissa is copied with its point, so "-1.5d3" becomes "-1.5e3".
    s.copy(p, mantissa_size, mantissa_begin);
    p += mantissa_size;
    *p++ = 'e';
    p = std::to_chars(p, out + needed, exponent).ptr;
    return convert(out, p, value);
}

// Explicit instantiations for the four types that the headers declare.
template bool parse_integer_text(std::string_view, std::int32_t&);
template bool parse_integer_text(std::string_view, std::int64_t&);
template bool parse_real_text(std::string_view, int, float&);
template bool parse_real_text(std::string_view, int, double&);

}  // namespace tallix::detail
