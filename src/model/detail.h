// What the files of the model module share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallix::model::detail {

// The next blank-separated word of text at or after pos; empty when none.
// pos moves past the word. Only the blank separates.
inline std::string_view next_word(std::string_view text, std::size_t& pos) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) {
        pos = text.size();
        return {};
    }
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    pos = end;
    return text.substr(start, end - start);
}

// Reads the next record of unit into line, cut to max_length characters;
// returns the iostat of the read.
int read_record_cut(int unit, std::string& line, std::size_t max_length);

// Reads the next line of unit into buffer (cut to the line length) and
// sets line to its left-adjusted text. Unless keep_comments, a line whose
// first non-blank character is '#' is passed over and the text is cut at
// its first '#'. False at the end of the file (or a failed read). Every
// line read, passed over or not, adds one to *lines_read when given.
bool next_line(int unit, bool keep_comments, std::string& buffer, std::string_view& line,
               std::int64_t* lines_read = nullptr);

// Prints the three free-format lines of a splitter whose arrays are too
// small, and stops.
[[noreturn]] void splitting_overflow(std::string_view splitter, std::string_view shown, std::int64_t m);

}  // namespace tallix::model::detail
