// The existing text files that the checks and the program's steps read:
// opening one on a free unit, the words of its lines and identifiers read
// from a word.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallix::qc {

// Opens an existing file on the first free unit (qc_free_unit) for
// sequential reading, formatted or, with `bytes`, unformatted stream.
// Returns the unit, or -1 with `iostat` set when none is free or the open
// fails.
std::int32_t open_old_file(std::string_view file, std::int32_t& iostat, bool bytes = false);

// The words of a line, whole: every element is blanked to the line's
// length before the split, so no word is cut and a short line leaves no
// word of the line before it. The number of words.
std::int32_t split_whole_words(std::string_view line, std::span<std::string> words);
// Word k (1-based) without its padding; empty outside the elements.
std::string_view word_at(std::span<const std::string> words, std::int32_t k);

// An identifier field read as a decimal int32 ([sign]digits); false for
// anything else, an overflow included.
bool read_decimal_id(std::string_view word, std::int32_t& value);

}  // namespace tallix::qc
