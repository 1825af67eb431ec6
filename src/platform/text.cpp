/*
 * Helpers for blank-padded texts, where trailing blanks do not count. Only the space character
 * counts as a blank; tabs do not. Most of them trim or pad with string_view, and several build on
 * trim_right. The case changes touch only the trimmed length, and i0 writes an integer in its
 * minimal decimal form.
 */
#include "platform/text.h"

#include <algorithm>
#include <charconv>

namespace tallix {

std::string_view trim_right(std::string_view s) {
    const std::size_t n = s.find_last_not_of(' ');
    // An all-blank or empty text gives an empty view.
    return n == std::string_view::npos ? std::string_view() : s.substr(0, n + 1);
}

std::size_t len_trim(std::string_view s) { return trim_right(s).size(); }

std::string_view trim_left(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view trim(std::string_view s) { return trim_left(trim_right(s)); }

std::string fit(std::string_view s, std::size_t n) {
    // fit("abc", 5) gives "abc  ", and fit("abcdef", 3) gives "abc".
    std::string out(s.substr(0, std::min(n, s.size())));
    out.resize(n, ' ');
    return out;
}

std::string adjustl(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    // An empty or all-blank text is returned unchanged.
    if (first == std::string_view::npos) return std::string(s);
    // The length is kept: "  ab" becomes "ab  ".
    return fit(s.substr(first), s.size());
}

bool equal_padded(std::string_view a, std::string_view b) { return trim_right(a) == trim_right(b); }

bool starts_with_padded(std::string_view s, std::string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // A shorter s counts as blank-padded, so starts_with_padded("ab", "ab ") is true.
        const char c = i < s.size() ? s[i] : ' ';
        if (c != prefix[i]) return false;
    }
    return true;
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

static char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_upper(std::string_view s) {
    std::string out(s);
    // Only the characters before the trailing blanks are converted, and blanks do not change case
    // anyway.
    std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len_trim(s)), out.begin(), upper_char);
    return out;
}

std::string to_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len_trim(s)), out.begin(), lower_char);
    return out;
}

std::string_view basename(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    out.append(trim_right(s));
    out.push_back('"');
    return out;
}

std::string i0(std::int64_t n) {
    // 24 bytes hold the longest int64, "-9223372036854775808", which is 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string(buffer, result.ptr);
}

}  // namespace tallix
