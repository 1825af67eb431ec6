// The genotype character rules of the marker readers: how one byte of a
// text genotype field ('0', '1', '2' copies of the counted allele, '3', '4',
// '5' other codes) becomes a value or a code. One 256-entry table per rule,
// indexed by the byte as an unsigned char, so that a reader's rule shows in
// its name: `genotype_rule::code_as_read[b]`, or `genotype_rule::of(table, c)`
// for a char.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tallix::markers::genotype_rule {

template <class T>
using char_table = std::array<T, 256>;

// `other` for every byte, values[k] for the character '0' + k.
template <class T, std::size_t N>
constexpr char_table<T> digits_else(const std::array<T, N>& values, T other) {
    char_table<T> t{};
    t.fill(other);
    for (std::size_t k = 0; k < N; ++k) t['0' + k] = values[k];
    return t;
}

// Counts checked (the buffered-stream readers): '0' '1' '2' as 0 1 2,
// '3' '4' '5' missing (5), any other byte -1 (refused).
inline constexpr char_table<std::int8_t> count_or_missing =
    digits_else<std::int8_t, 6>({0, 1, 2, 5, 5, 5}, -1);

// Codes as read, unchecked: '0' to '4' as 0 to 4, any other byte 5.
inline constexpr char_table<std::int8_t> code_as_read = digits_else<std::int8_t, 5>({0, 1, 2, 3, 4}, 5);

// Values as read, unchecked: '0' '1' '2' as 0.0 1.0 2.0, any other byte 5.0.
inline constexpr char_table<double> value_as_read = digits_else<double, 3>({0.0, 1.0, 2.0}, 5.0);

// Codes checked: '0' to '5' as 0 to 5, any other byte -1 (refused).
inline constexpr char_table<std::int8_t> code_checked = digits_else<std::int8_t, 6>({0, 1, 2, 3, 4, 5}, -1);

// Two-bit codes of the packed storage: '0' 2 (10), '1' 3 (11), '2' 1 (01),
// any other byte 0 (00, missing).
inline constexpr char_table<std::int8_t> pair_code = digits_else<std::int8_t, 3>({2, 3, 1}, 0);

// As pair_code, and '3' '4' also 3 (11).
inline constexpr char_table<std::int8_t> pair_code34 = digits_else<std::int8_t, 5>({2, 3, 1, 3, 3}, 0);

// Packing straight from a byte stream: the pair code of '0' to '5' ('3' '4'
// '5' missing, 0), -1 for a line end (LF or CR), -2 for any other byte
// (refused).
inline constexpr char_table<std::int8_t> packing_code = [] {
    char_table<std::int8_t> t = digits_else<std::int8_t, 6>({2, 3, 1, 0, 0, 0}, -2);
    t['\n'] = t['\r'] = -1;
    return t;
}();

template <class T>
constexpr T of(const char_table<T>& table, char c) {
    return table[static_cast<unsigned char>(c)];
}

// True when f(c) is the table's entry for every byte: a kernel that computes
// a rule (so that the compiler can vectorise it) checks itself against the
// rule's table at compile time.
template <class T, class F>
constexpr bool computes(const char_table<T>& table, F f) {
    for (int b = 0; b < 256; ++b)
        if (f(static_cast<char>(b)) != table[static_cast<std::size_t>(b)]) return false;
    return true;
}

}  // namespace tallix::markers::genotype_rule
