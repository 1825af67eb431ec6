// OPTION lines of the parameter file and the word splitter `nums2`.
//
// The parameter file stays open on unit 40 (parameter_file_unit); every
// lookup reads it from there. Texts handed back through `words` keep the
// length of each caller element (the caller's width).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallix::model {

inline constexpr int parameter_file_unit = 40;
// Characters of a parameter-file line that an OPTION lookup reads.
inline constexpr std::size_t option_line_length = 400;

// Splits text at blanks into words and their F12.0 readings (0.0 for a word
// that is not a number). n = number of words. Stops when an array given is
// too small for the words.
void nums2(std::string_view text, std::int32_t& n, std::span<float> values = {}, std::span<std::string> words = {});

// Looks key up on the OPTION lines of the parameter file, from its start
// (or, with no_rewind, from the current position). n = -1 when absent (the
// arrays are left alone), else the number of words after the keyword;
// elements beyond n are blank and 0.0.
void get_option(std::string_view key, std::int32_t& n, std::span<float> values = {},
                std::span<std::string> words = {}, bool no_rewind = false);
// The same, always from the start, with the readings widened to double.
void get_option_r8(std::string_view key, std::int32_t& n, std::span<double> values,
                   std::span<std::string> words = {});

// Stops unless every OPTION keyword of the parameter file is in valid_keys.
void check_option_keys(std::span<const std::string_view> valid_keys);

// Reads the next line of a unit (left-adjusted, no comment handling) and
// splits it with nums2; n = -1 at the end of the file, arrays untouched.
void read_line_nums2(int unit, std::span<float> values, std::span<std::string> words, std::int32_t& n);

}  // namespace tallix::model
