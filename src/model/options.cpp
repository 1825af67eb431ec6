// OPTION lookup on the parameter file and the word splitter nums2.
#include "model/options.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "model/detail.h"
#include "model/line_readers.h"
#include "platform/fixedread.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::model {

namespace {

// Most words on a line that a lookup accepts: "OPTION", the keyword and
// 1001 values.
constexpr std::size_t lookup_word_capacity = 1003;
constexpr std::size_t key_check_capacity = 1000;
constexpr std::size_t key_check_width = 50;

float f12_reading(std::string_view word) {
    float value = 0.0F;
    if (read_fixed_real(word.substr(0, std::min<std::size_t>(word.size(), 12)), 0, value) != 0) return 0.0F;
    return value;
}

// One parameter-file line split for a lookup: a slot for each word of the
// line, as wide as the line (at most the capacity, so that nums2 still
// refuses a line of more words).
struct split_line {
    std::int32_t n = 0;
    std::vector<float> values;
    std::vector<std::string> words;

    explicit split_line(std::string_view line) {
        std::size_t count = 0;
        for (std::size_t pos = 0; !detail::next_word(line, pos).empty();) ++count;
        count = std::min(count, lookup_word_capacity);
        values.assign(count, 0.0F);
        words.assign(count, std::string(line.size(), ' '));
        nums2(line, n, values, words);
    }
};

// Reads lines of unit 40 until an OPTION line for key and splits it; false
// at the end. Only the matching line is split (and its arrays allocated).
bool find_option_line(std::string_view key, std::optional<split_line>& split) {
    const std::string_view wanted = trim_right(key);
    std::string line;
    while (detail::read_record_cut(parameter_file_unit, line, option_line_length) == 0) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos && hash >= 1) line.resize(hash);
        std::size_t pos = 0;
        if (detail::next_word(line, pos) != "OPTION") continue;
        const std::string_view keyword = detail::next_word(line, pos);
        if (keyword.empty() || keyword != wanted) continue;
        split.emplace(line);
        return true;
    }
    return false;
}

// Element j of the caller's arrays receives value word j + 1 of the matched
// line (blank and 0.0 beyond the line's words).
template <class Real>
void hand_back(const split_line& split, std::span<Real> values, std::span<std::string> words) {
    const auto word_at = [&](std::size_t j) {
        return j + 2 < split.words.size() ? trim_right(split.words[j + 2]) : std::string_view();
    };
    for (std::size_t j = 0; j < words.size(); ++j) {
        // In place: the caller's slot keeps its width and its storage.
        const std::string_view word = word_at(j).substr(0, words[j].size());
        words[j].replace(0, word.size(), word);
        std::fill(words[j].begin() + static_cast<std::ptrdiff_t>(word.size()), words[j].end(), ' ');
    }
    for (std::size_t j = 0; j < values.size(); ++j)
        values[j] = j + 2 < split.values.size() ? static_cast<Real>(split.values[j + 2]) : Real{0};
}

}  // namespace

void nums2(std::string_view text, std::int32_t& n, std::span<float> values, std::span<std::string> words) {
    n = 0;
    for (std::string& word : words) word.assign(word.size(), ' ');
    std::fill(values.begin(), values.end(), 0.0F);
    std::size_t pos = 0;
    for (std::string_view word = detail::next_word(text, pos); !word.empty(); word = detail::next_word(text, pos)) {
        const std::size_t j = static_cast<std::size_t>(n);
        ++n;
        if (!words.empty()) {
            if (words.size() < static_cast<std::size_t>(n)) detail::splitting_overflow("nums2", text.substr(0, 80), std::ssize(words));
            // The slot is blank already: copy the word over its start, cut to the width.
            std::string& slot = words[j];
            const std::size_t kept = std::min(slot.size(), word.size());
            slot.replace(0, kept, word.substr(0, kept));
        }
        if (!values.empty()) {
            if (values.size() < static_cast<std::size_t>(n)) detail::splitting_overflow("nums2", text.substr(0, 80), std::ssize(values));
            values[j] = f12_reading(word);
        }
    }
}

void get_option(std::string_view key, std::int32_t& n, std::span<float> values, std::span<std::string> words,
                bool no_rewind) {
    if (!no_rewind) rewind_unit(parameter_file_unit);
    n = -1;
    std::optional<split_line> split;
    if (!find_option_line(key, split)) return;
    n = split->n - 2;
    hand_back(*split, values, words);
}

void get_option_r8(std::string_view key, std::int32_t& n, std::span<double> values, std::span<std::string> words) {
    rewind_unit(parameter_file_unit);
    n = -1;
    std::optional<split_line> split;
    if (!find_option_line(key, split)) return;
    n = split->n - 2;
    hand_back(*split, values, words);
}

void check_option_keys(std::span<const std::string_view> valid_keys) {
    rewind_unit(parameter_file_unit);
    std::vector<std::string> words(key_check_capacity, std::string(key_check_width, ' '));
    std::string line;
    std::int32_t n = 0;
    while (detail::read_record_cut(parameter_file_unit, line, option_line_length) == 0) {
        nums2(line, n, {}, words);
        if (n < 2 || trim_right(words[0]) != "OPTION") continue;
        const std::string_view keyword = trim_right(words[1]);
        const bool valid = std::any_of(valid_keys.begin(), valid_keys.end(),
                                       [&](std::string_view k) { return trim_right(k) == keyword; });
        if (valid) continue;
        write_line(stdout_unit, "");
        write_line(stdout_unit, " ***** OPTION NOT valid for this program !!!! ");
        stop({"       \"" + std::string(keyword) + "\"",
              "       Check for typing errors (e.g. upper/lower cases) in the key"});
    }
}

void read_line_nums2(int unit, std::span<float> values, std::span<std::string> words, std::int32_t& n) {
    std::string line;
    if (detail::read_record_cut(unit, line, line_length) != 0) {
        n = -1;
        return;
    }
    nums2(trim_left(line), n, values, words);
}

}  // namespace tallix::model
