// Number splitting of text lines: blank-separated words and their integer
// readings, and integers written back as one line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallix::utilities {

// Splits `string` at blanks (the only separator; a tab is a word character)
// into n words. words[k - 1] receives word k cut or blank-padded to its
// fixed length W (the length each entry has on entry); the entries m + 1 ...
// are not touched and entries n + 1 .. m become blank. ivals[k - 1] receives
// the integer reading (string_to_int) of word k when the word has at most 10
// characters and keeps its value otherwise. A word that runs to the end of
// `string` counts. More than m words print "Error in nums splitting string
// starting: " ... and stop. `ivals` and `words` hold at least m entries.
void nums(std::string_view string, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t m,
          std::int32_t& n);

// The signed decimal integer at the start of `string`, read from at most
// `length` characters: an optional leading '-', then digits up to the first
// other character; no blanks skipped, no '+' recognised, 32-bit wrap-around.
std::int32_t string_to_int(std::string_view string, std::int32_t length);

// Writes values[0 .. nvalues - 1] as decimal numbers separated by one blank
// from the start of the fixed-length `text`; nchar receives the number of
// characters written. Characters after them keep their content; a text too
// short takes what fits.
void ints_to_string(std::string& text, std::int32_t& nchar, std::span<const std::int32_t> values,
                    std::int32_t nvalues);

}  // namespace tallix::utilities
