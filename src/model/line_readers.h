// Line readers of the family's text files: the next line of an open unit,
// left-adjusted, optionally without comments, split into blank-separated
// words with their integer values. Also the splitter numsx and two checks
// of the parameter file.
//
// ivals receives the integer value of each word (its size is the capacity
// m of the split), words the words (each element keeps its length, the
// caller's width), n the number of words or -1 at the end of the file (the
// arrays are then left as they were).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallix::model {

// Length of the line buffer of every reader; a longer line is cut.
inline constexpr std::size_t line_length = 8000;

// Comments (from the first '#') removed unless keep_comments; a line whose
// first non-blank character is '#' is passed over. Splits with nums.
void read_line_words(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
                     bool keep_comments = false);
// Comments always removed; splits with nums.
void read_parameter_line(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n);
// No comment handling; splits with nums.
void read_line_words_raw(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n);

struct numsx_options {
    bool stop_on_overflow = true;   // false: surplus words are ignored
    bool tabs_to_blanks = false;
    std::span<bool> is_number = {};  // when not empty: whether each word reads as a real
};
// Comments removed unless keep_comments; splits with numsx.
void read_line_numsx(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
                     bool keep_comments = false, const numsx_options& options = {});
void read_line_numsx_raw(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
                         const numsx_options& options = {});

// Splits string at blanks (TABs too with tabs_to_blanks) into at most
// m = ivals.size() words, clearing words and ivals first; every word gets
// its integer value. words (and is_number, when given) need m entries.
void numsx(std::string_view string, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
           const numsx_options& options = {});

// Stops when the first line of the file on unit holds a carriage return or
// a TAB; otherwise rewinds the unit.
void check_text_file(int unit);

// Number of RANDOM_GROUP lines before the first OPTION line; rewinds the
// unit before and after.
void count_random_groups(int unit, std::int32_t& count);

}  // namespace tallix::model
