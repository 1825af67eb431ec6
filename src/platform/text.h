// Rules for blank-padded texts, written once for the whole system.
// Texts of fixed length are std::string holding exactly their length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallix {

std::string_view trim_right(std::string_view s);  // without trailing blanks
std::size_t len_trim(std::string_view s);
std::string_view trim_left(std::string_view s);   // without leading blanks
std::string_view trim(std::string_view s);        // without leading and trailing blanks
std::string fit(std::string_view s, std::size_t n);  // cut or blank-padded to n
std::string adjustl(std::string_view s);          // leading blanks moved to the end
// Equal when they differ only by trailing blanks; case matters.
bool equal_padded(std::string_view a, std::string_view b);
// True when the first prefix.size() characters of s, s blank-padded if
// shorter, equal prefix.
bool starts_with_padded(std::string_view s, std::string_view prefix);
// ASCII letters only, up to the last non-blank; length unchanged.
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
char upper_char(char c);
std::string_view basename(std::string_view path);  // after the last '/'
std::string quoted(std::string_view s);            // '"' + trimmed text + '"'
std::string i0(std::int64_t n);                    // minimal-width integer
// A single-precision constant widened to double: sp(0.8) == 0.800000011920929.
constexpr double sp(double x) { return static_cast<double>(static_cast<float>(x)); }

}  // namespace tallix
