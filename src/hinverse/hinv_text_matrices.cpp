// Text matrix files told apart by their lines, and the word splitter.
#include <algorithm>
#include <string>
#include <vector>

#include "markers/text_data_files.h"
#include "model/file_utils.h"
#include "platform/listread.h"
#include "platform/text.h"
#include "platform/units.h"
#include "hinverse/hinv_text_matrices.h"

namespace tallix::hinverse {

namespace {

// Reads every line that is not blank with `read`; true at the end of the
// file, false at the first line that does not read.
template <class Read>
bool read_lines(std::string_view file, Read&& read) {
    const std::int32_t unit = model::find_free_unit();
    if (open_unit(unit, {std::string(file), file_form::formatted, file_access::sequential, file_status::old,
                         file_action::read}) != 0)
        return false;
    std::string line;
    bool whole = true;
    while (whole && read_line(unit, line) == 0)
        if (!trim(line).empty()) whole = read(line);
    close_unit(unit);
    return whole;
}

// A word that reads as an integer whose value is its real reading.
bool integer_word(const std::string& word) {
    std::int32_t i = 0;
    double x = 0.0;
    return read_list_text(word, {&i}) == 0 && read_list_text(word, {&x}) == 0 && static_cast<double>(i) == x &&
           word.find_first_of(".eEdD") == std::string::npos;
}

}  // namespace

void hinv_split_words(std::string_view line, std::int32_t& count, std::span<std::string> words, std::size_t length,
                      std::optional<char> delimiter) {
    std::string copy(line);
    if (delimiter) std::ranges::replace(copy, *delimiter, ' ');
    count = 0;
    std::size_t at = 0;
    while (static_cast<std::size_t>(count) < words.size()) {
        at = copy.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        const std::size_t end = std::min(copy.find(' ', at), copy.size());
        words[static_cast<std::size_t>(count++)] = fit(std::string_view(copy).substr(at, end - at), length);
        at = end;
    }
}

void hinv_text_matrix_kind(std::string_view file, std::string& kind, std::int32_t& rows, std::int32_t& columns,
                           std::int32_t& status) {
    kind = std::string(12, ' ');
    rows = columns = 0;
    status = -1;
    const file_info f = inquire_file(file);
    if (!f.exists || f.opened) {
        kind = fit(f.exists ? "opened" : "nonexistent", 12);
        return;
    }
    kind = fit("unknown", 12);
    std::int32_t fields = 0;
    std::string first;
    const std::int32_t unit = model::find_free_unit();
    if (open_unit(unit, {std::string(file), file_form::formatted, file_access::sequential, file_status::old,
                         file_action::read}) != 0)
        return;
    markers::count_line_fields(unit, fields);
    rewind_unit(unit);
    read_line(unit, first);
    close_unit(unit);
    if (fields < 1) return;
    std::vector<std::string> words(3);
    std::int32_t count = 0;
    hinv_split_words(first.substr(0, 128), count, words, 12);
    double x = 0.0;
    // Three fields of two integer codes and a value are triplets; any other
    // line of reals, three included, is a row of a full matrix.
    if (fields == 3 && integer_word(words[0]) && integer_word(words[1]) && read_list_text(words[2], {&x}) == 0) {
        const bool whole = read_lines(file, [&](const std::string& line) {
            std::int32_t i = 0, j = 0;
            if (read_list_text(line, {&i, &j, &x}) != 0) return false;
            rows = std::max(rows, i);
            columns = std::max(columns, j);
            return true;
        });
        if (whole) kind = fit("texttriplet", 12);
        return;
    }
    std::vector<double> values(static_cast<std::size_t>(fields));
    const bool whole = read_lines(file, [&](const std::string& line) {
        if (read_list_text(line, {std::span<double>(values)}) != 0) return false;
        ++rows;
        return true;
    });
    if (!whole) return;
    columns = fields;
    kind = fit("textfull", 12);
}

}  // namespace tallix::hinverse
