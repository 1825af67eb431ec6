// The command-line option list: the register of the options a program
// accepts, with one documentation line each, and the lookups that read the
// process's command line.
//
// Arguments that are compared or stored are held as 250-character texts.
// Texts handed back through `words` keep the length of each caller element
// (the caller's width).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/units.h"

namespace tallix::model {

inline constexpr std::size_t cmd_text_length = 250;

// The register, in registration order; names and docs always have the
// same number of entries, each 250 characters.
struct cmd_option_list {
    std::vector<std::string> names;
    std::vector<std::string> docs;
};
const cmd_option_list& cmd_option_table();
void reset_cmd_option_table();  // tests

// Appends one entry; an absent documentation line is blank.
void add_option(std::string_view name, std::optional<std::string_view> doc = std::nullopt);

// Stops with "Command argument NOT valid: " when an argument that begins
// with "-" is not a registered name.
void check_cmd_options();

// The values that follow the first argument equal to `name` (leading and
// trailing blanks ignored on both sides) up to the next argument beginning
// with "--". n = -1 when absent, else the number of values (also beyond the
// arrays' sizes). values(j) is the free-format real reading of value j, 0.0
// when it does not read as a number.
void get_cmd_option(std::string_view name, std::int32_t& n, std::span<float> values = {},
                    std::span<std::string> words = {});

// The argument after the first one equal to `name` (trailing blanks
// ignored, leading blanks count). `value`, when given, keeps its length.
void get_cmd_option_value(std::string_view name, bool& found, std::string* value = nullptr);

// 1-based position of the first argument equal to `name`, 0 when none.
std::int32_t cmd_option_pos(std::string_view name);

// One line: four blanks, the name, then " " and each of words(1..n), all
// trimmed; n beyond the size of words prints the words there are.
void print_option(std::string_view name, std::int32_t n, std::span<const std::string> words,
                  int unit = stdout_unit);

// Prints documentation line i (1-based) in a first column of width w when
// its level character (or, with `both`, its second character) equals level.
void show_doc(std::int32_t i, char level, std::int32_t w, bool both = false);

// The line show_doc prints, without its indentation: the name and the
// argument field of the documentation line padded to w columns (one fewer
// when the field is empty), then the text after the colon. `selected` is
// false when the entry is not of the level, `fits` false when the first
// column is wider than w (no text then).
struct doc_line {
    bool selected = false;
    bool fits = true;
    std::string text;
};
doc_line format_doc_line(std::int32_t i, char level, std::int32_t w, bool both = false);

}  // namespace tallix::model
