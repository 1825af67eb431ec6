// Pre-reading of pedigree text files, and the unknown-parent conventions.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/detail.h"
#include "qc/input_files.h"
#include "qc/qc_pedigree.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc {

namespace {

// The text of an identifier field without trailing blanks.
std::string_view id_text(std::string_view id, std::int32_t length) {
    // A negative length is treated as 0 and gives an empty text; a length past the end of `id`
    // takes all of it.
    return trim_right(id.substr(0, static_cast<std::size_t>(std::max(length, 0))));
}

// True for a minus sign followed by zero or more decimal digits, so "-" alone and "-17" pass,
// while "" and "-1a" do not.
bool minus_and_digits(std::string_view t) {
    return !t.empty() && t[0] == '-' &&
           std::all_of(t.begin() + 1, t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The widths of the listed columns over the lines of a pedigree file.
class listed_widths {
public:
    // widths_ gets one slot per column up to the largest listed one, so columns {1, 3} give 3
    // slots and a line of two words fails measure; an empty list gives no slots, and every line
    // then passes.
    explicit listed_widths(std::span<const std::int32_t> columns)
        : columns_(columns),
          widths_(static_cast<std::size_t>(columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end()))) {}

    // Measures line `line`: false, with its message and the status set to
    // its number, when it has fewer words than the largest listed column.
    bool measure(std::string_view text, std::int32_t line, std::int32_t screen_level, std::int32_t log,
                 std::int32_t& status) {
        std::int32_t fields = 0;
        qc_split_lengths(text, fields, widths_);
        if (fields < static_cast<std::int32_t>(widths_.size())) {
            qc_message(detail::line_report(line, ": too few number of fields = ") + i0(fields), screen_level, log);
            // The failing line's number becomes the status, so a positive status names the line
            // where reading stopped.
            status = line;
            return false;
        }
        // Columns count from 1, hence c - 1; widest_ is the maximum over all listed columns of
        // every line measured so far, e.g. widths 3 and 1 on one line and 5 on the next give 5.
        for (const std::int32_t c : columns_) widest_ = std::max(widest_, widths_[static_cast<std::size_t>(c - 1)]);
        return true;
    }

    std::int32_t widest() const { return widest_; }

private:
    std::span<const std::int32_t> columns_;
    std::vector<std::int32_t> widths_;
    std::int32_t widest_ = 0;
};

}  // namespace

// Unknown when the trimmed field is "0", "-", or a minus sign and digits such as "-3"; an empty
// field or "00" is not.
bool qc_unknown_parent_zero_negative(std::string_view id, std::int32_t length) {
    const std::string_view t = id_text(id, length);
    if (t.size() <= 1) return t == "0" || t == "-";
    return minus_and_digits(t);
}

// Unknown when the trimmed field is empty, "-", or "-" and digits; under this convention "0" is a
// known parent.
bool qc_unknown_parent_negative(std::string_view id, std::int32_t length) {
    const std::string_view t = id_text(id, length);
    return t.empty() || minus_and_digits(t);
}

// Only the exact text "0" counts; leading blanks are kept, so " 0" does not match.
bool qc_unknown_parent_zero(std::string_view id, std::int32_t length) { return id_text(id, length) == "0"; }

void qc_pedigree_parse_text_quick(std::string_view file, std::span<const std::int32_t> columns,
                                  std::int32_t& id_width, std::int32_t& lines, std::int32_t screen_level,
                                  std::int32_t& status, std::optional<std::int32_t> log_unit) {
    status = -2;
    // With no free unit or a column below 1, status stays -2, and id_width and lines keep their
    // incoming values.
    if (qc_free_unit() < 0 || !detail::columns_fit(columns, std::numeric_limits<std::int32_t>::max())) return;
    const std::int32_t log = effective_log_unit(log_unit);
    id_width = 0;
    lines = 0;
    std::int32_t iostat = 0;
    const std::int32_t unit = open_old_file(file, iostat);
    if (unit < 0) {
        status = -1;
        return;
    }
    unit_closer guard(unit);
    qc_message("   pedigree file = " + detail::name_of(file), screen_level, log);
    status = 0;
    listed_widths widths(columns);
    // lines counts every line read, the failing one included; reading stops at the first read that
    // is not iostat_ok or at the first line with too few words.
    for (std::string line; read_line(unit, line) == iostat_ok;)
        if (!widths.measure(line, ++lines, screen_level, log, status)) break;
    id_width = widths.widest();
    guard.close();
    qc_message("   maximum width of ID = " + i0(id_width), screen_level, log);
}

void qc_pedigree_parse_text_integer(std::string_view file, std::span<const std::int32_t> columns,
                                    std::int32_t& largest_id, std::int32_t& lines, std::int32_t screen_level,
                                    std::int32_t& status, std::optional<std::int32_t> log_unit) {
    status = -2;
    // Columns must lie within pedigree_words, the size of the words vector below, so words[c - 1]
    // stays in range.
    if (qc_free_unit() < 0 || !detail::columns_fit(columns, detail::pedigree_words)) return;
    const std::int32_t log = effective_log_unit(log_unit);
    largest_id = 0;
    lines = 0;
    // A file the caller holds open is read from its start and left open.
    const file_info held = inquire_file(detail::name_of(file));
    std::int32_t unit = held.opened ? held.unit : -1;
    std::int32_t iostat = 0;
    if (held.opened)
        rewind_unit(unit);
    else
        unit = open_old_file(file, iostat);
    if (unit < 0 && !held.opened) {
        status = -1;
        return;
    }
    unit_closer guard(held.opened ? 0 : unit);
    qc_message("   pedigree file = " + detail::name_of(file), screen_level, log);
    status = 0;
    listed_widths widths(columns);
    std::vector<std::string> words(detail::pedigree_words);
    for (std::string line; read_line(unit, line) == iostat_ok;) {
        if (!widths.measure(line, ++lines, screen_level, log, status)) break;
        split_whole_words(line, words);
        for (const std::int32_t c : columns) {
            const std::string_view field = trim_right(words[static_cast<std::size_t>(c - 1)]);
            std::int32_t id = 0;
            // Signed IDs are accepted; because largest_id starts at 0, negative IDs never lower
            // it.
            if (!read_decimal_id(field, id)) {
                qc_message(detail::line_report(lines, ": non integer ID = ") + std::string(field), screen_level, log);
                status = lines;
                // This break leaves only the column loop; reading goes on, so a later non-integer
                // line replaces status.
                break;
            }
            largest_id = std::max(largest_id, id);
        }
    }
    guard.close();
    // The message reports the widest ID field, not largest_id.
    qc_message("   maximum width of ID = " + i0(widths.widest()), screen_level, log);
}

}  // namespace tallix::qc
