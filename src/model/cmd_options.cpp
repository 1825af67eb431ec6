// The command-line option list and the lookups on the process's arguments.
#include "model/cmd_options.h"

#include <algorithm>

#include "platform/listread.h"
#include "platform/process.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::model {

namespace {

// The register add_option appends to; names and docs grow together, so entry i of one matches
// entry i of the other.
cmd_option_list g_table;

// Argument i (1-based) as a 250-character text.
std::string argument_text(int i) { return fit(command_argument(i), cmd_text_length); }

// First argument equal to name (trailing blanks ignored, leading blanks
// count); 0 when none.
std::int32_t find_exact(std::string_view name) {
    // Compares each argument, held as 250 characters, with name; the first match wins.
    for (int i = 1; i <= command_argument_count(); ++i)
        if (equal_padded(argument_text(i), name)) return i;
    return 0;
}

// A word that does not read as a number gives 0.0, the same as "0".
float numeric_reading(std::string_view word) {
    float value = 0.0F;
    if (read_list_text(word, {&value}) != iostat_ok) return 0.0F;
    return value;
}

}  // namespace

const cmd_option_list& cmd_option_table() { return g_table; }
void reset_cmd_option_table() { g_table = cmd_option_list{}; }

void add_option(std::string_view name, std::optional<std::string_view> doc) {
    g_table.names.push_back(fit(name, cmd_text_length));
    g_table.docs.push_back(fit(doc.value_or(std::string_view()), cmd_text_length));
}

void check_cmd_options() {
    for (int i = 1; i <= command_argument_count(); ++i) {
        // Left-adjusted, so an argument with leading blanks is still checked as an option.
        const std::string arg = adjustl(argument_text(i));
        // Arguments not starting with '-' are taken as values and not checked.
        if (arg.empty() || arg[0] != '-') continue;
        const bool known = std::any_of(g_table.names.begin(), g_table.names.end(),
                                       [&](const std::string& name) { return equal_padded(arg, name); });
        if (!known) stop(std::string("Command argument NOT valid: ").append(trim(arg)));
    }
}

void get_cmd_option(std::string_view name, std::int32_t& n, std::span<float> values, std::span<std::string> words) {
    for (std::string& word : words) word.assign(word.size(), ' ');
    std::fill(values.begin(), values.end(), 0.0F);
    n = -1;
    const std::string_view key = trim(name);
    int match = 0;
    // Unlike find_exact, blanks on both sides are trimmed before comparing.
    for (int i = 1; i <= command_argument_count() && match == 0; ++i)
        if (trim(argument_text(i)) == key) match = i;
    if (match == 0) return;

    n = 0;
    for (int i = match + 1; i <= command_argument_count(); ++i) {
        const std::string arg = adjustl(argument_text(i));
        // Only a double dash ends the values, so a single-dash word such as "-1" counts as a
        // value.
        if (arg.starts_with("--")) break;
        const std::size_t j = static_cast<std::size_t>(n);
        ++n;
        if (j < words.size()) words[j] = fit(arg, words[j].size());
        // With words given, value j is read from the stored word, so only for j below its size;
        // without words, from the argument itself. Example: two words and three values leave the
        // third value 0.0.
        if (j < values.size() && (words.empty() || j < words.size()))
            values[j] = numeric_reading(words.empty() ? std::string_view(arg) : std::string_view(words[j]));
    }
}

void get_cmd_option_value(std::string_view name, bool& found, std::string* value) {
    found = false;
    const std::int32_t match = find_exact(name);
    if (match == 0) return;
    found = true;
    if (value == nullptr) return;
    const std::size_t width = value->size();
    value->assign(width, ' ');
    // When name is the last argument, found is true and value stays blank.
    if (match < command_argument_count()) *value = fit(command_argument(match + 1), width);
}

std::int32_t cmd_option_pos(std::string_view name) { return find_exact(name); }

void print_option(std::string_view name, std::int32_t n, std::span<const std::string> words, int unit) {
    std::string line = "    ";
    line.append(trim(name));
    // A count from get_cmd_option may exceed the words it could store.
    const std::int64_t shown = std::min<std::int64_t>(n, std::ssize(words));
    for (std::int64_t j = 0; j < shown; ++j) {
        line.push_back(' ');
        line.append(trim(words[static_cast<std::size_t>(j)]));
    }
    write_line(unit, line);
}

doc_line format_doc_line(std::int32_t i, char level, std::int32_t w, bool both) {
    // i is 1-based and not checked against the register size.
    const std::string& d = g_table.docs[static_cast<std::size_t>(i - 1)];
    doc_line line;
    // The first doc character is the level, the second an alternate level used only with both.
    line.selected = d[0] == level || (both && d[1] == level);
    if (!line.selected) return line;
    const std::size_t colon = d.find(':');
    const std::size_t c = colon == std::string::npos ? 0 : colon + 1;  // 1-based, 0 when none
    const std::size_t e = len_trim(d);
    const std::string_view field = c > 3 ? trim_right(std::string_view(d).substr(2, c - 3)) : std::string_view();
    std::string first = std::string(trim_right(g_table.names[static_cast<std::size_t>(i - 1)]));
    first.push_back(' ');
    first.append(field);
    std::int64_t padding = w - static_cast<std::int64_t>(len_trim(first));
    if (c <= 3) --padding;
    // At least one blank must separate the first column from the description.
    line.fits = padding >= 1;
    if (!line.fits) return line;
    line.text = std::move(first);
    line.text.append(static_cast<std::size_t>(padding), ' ');
    // With no colon c is 0, so the whole doc line, level characters included, follows the padding.
    if (e > c) line.text.append(std::string_view(d).substr(c, e - c));
    return line;
}

void show_doc(std::int32_t i, char level, std::int32_t w, bool both) {
    const doc_line line = format_doc_line(i, level, w, both);
    if (!line.selected) return;
    if (!line.fits) stop("ERROR: show_doc() too small buffer; increase w.");
    write_line(stdout_unit, std::string(8, ' ') + line.text);
}

}  // namespace tallix::model
