// Text matrix files: the kind and size of a file by its lines, and the
// word splitter of their lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallix::hinverse {

// The kind of a text matrix file, 12 characters: "nonexistent", "opened"
// (held on a unit, not touched), "texttriplet" (lines of row, column and
// value: rows and columns the largest found), "textfull" (lines of the same
// number of reals: rows the lines, columns that number) or "unknown" (no
// field on the first line, or a line that does not read). Blank lines are
// passed over. The status is always -1.
void hinv_text_matrix_kind(std::string_view file, std::string& kind, std::int32_t& rows, std::int32_t& columns,
                           std::int32_t& status);
// The blank-separated words of the line (the delimiter, when given, counts
// as a blank), at most words.size() of them, each cut or padded to length.
void hinv_split_words(std::string_view line, std::int32_t& count, std::span<std::string> words, std::size_t length,
                      std::optional<char> delimiter = std::nullopt);

}  // namespace tallix::hinverse
