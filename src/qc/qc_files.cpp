// File helpers shared by the quality-control checks, and with the program's
// steps: opening an existing file, the words of its lines, identifiers read
// from a word, the identifier of an ID-table slot.
#include <algorithm>
#include <limits>

#include "platform/format.h"
#include "qc/detail.h"
#include "qc/id_table_slots.h"
#include "qc/input_files.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc {

// Returns the unit, or -1 with iostat set to iostat_not_open when no unit is free, or to the
// open's code when the open fails; `bytes` opens the file as an unformatted stream.
std::int32_t open_old_file(std::string_view file, std::int32_t& iostat, bool bytes) {
    const std::int32_t unit = qc_free_unit();
    if (unit < 0) {
        iostat = iostat_not_open;
        return -1;
    }
    open_spec spec;
    spec.file = detail::name_of(file);
    spec.status = file_status::old;
    spec.action = file_action::read;
    if (bytes) {
        spec.form = file_form::unformatted;
        spec.access = file_access::stream;
    }
    iostat = open_unit(unit, spec);
    return iostat == iostat_ok ? unit : -1;
}

std::int32_t split_whole_words(std::string_view line, std::span<std::string> words) {
    // Each word is pre-filled with blanks to the line's length, at least 1, so any word of the
    // line fits; the result is qc_split's word count.
    for (std::string& w : words) w.assign(std::max<std::size_t>(line.size(), 1), ' ');
    std::int32_t count = 0;
    qc_split(line, count, words);
    return count;
}

std::string_view word_at(std::span<const std::string> words, std::int32_t k) {
    // k counts from 1; a k outside the words gives an empty view, and any other result points into
    // `words`.
    return k >= 1 && k <= static_cast<std::int32_t>(words.size()) ? trim_right(words[static_cast<std::size_t>(k - 1)])
                                                                  : std::string_view();
}

bool read_decimal_id(std::string_view word, std::int32_t& value) {
    std::string_view digits = word;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        // The running magnitude is capped at 2^31, so a long digit string cannot overflow. 2^31
        // itself passes only so it can be negated: "-2147483648" is read, while "2147483648" fails
        // at the check below. value is left untouched on failure.
        if (magnitude > std::int64_t{1} << 31) return false;
    }
    const std::int64_t v = word[0] == '-' ? -magnitude : magnitude;
    if (v > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

std::string slot_identifier(const utilities::Hashtable& t, std::int64_t slot) {
    // The key is keylen 4-byte words, so the text has 4 characters per word before trailing blanks
    // are cut.
    std::string id(4 * static_cast<std::size_t>(t.keylen), ' ');
    utilities::words4_to_str(static_cast<std::int32_t>(id.size()), key_words(t, slot), id);
    return std::string(trim_right(id));
}

namespace detail {

void report_not_opened(std::string_view file, std::int32_t screen_level, std::int32_t log_unit) {
    qc_message("   [Error]   File not opened; file = " + name_of(file), screen_level, log_unit);
}

std::int32_t open_old_reported(std::string_view file, std::int32_t screen_level, std::int32_t log_unit) {
    std::int32_t iostat = 0;
    const std::int32_t unit = open_old_file(file, iostat);
    if (unit < 0) report_not_opened(file, screen_level, log_unit);
    return unit;
}

std::string line_report(std::int32_t line, std::string_view what) {
    // The line number is right-aligned in 10 characters after "Line".
    return "   [Error]   Line" + fmt("(I10)", line) + std::string(what);
}

bool columns_fit(std::span<const std::int32_t> columns, std::int32_t highest) {
    // Every column must lie in 1..highest; an empty list passes.
    return std::all_of(columns.begin(), columns.end(), [&](std::int32_t c) { return c >= 1 && c <= highest; });
}

}  // namespace detail

}  // namespace tallix::qc
