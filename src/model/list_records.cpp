// Free-format records with their line numbers.
#include "model/list_records.h"

#include <algorithm>

#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::model {

namespace {

bool holds_blanks_only(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// Characters of a line that a message shows.
constexpr std::size_t shown_length = 80;

}  // namespace

bool list_records::next(in_list items) {
    pending_.clear();
    failed_line_ = 0;
    std::int64_t last_line = 0;
    for (;;) {
        if (read_line(unit_, text_) != iostat_ok) {
            if (!pending_.empty()) {
                // The file ends inside the record: its last line is the one that fails.
                failed_line_ = last_line;
                failed_text_ = pending_.substr(pending_.rfind('\n') + 1);
            }
            return false;
        }
        ++lines_read_;
        // A line of blanks adds nothing to a record: passing over it keeps
        // each line read once, however many of them there are.
        if (holds_blanks_only(text_)) continue;
        last_line = lines_read_;
        if (pending_.empty()) {
            record_line_ = lines_read_;
            pending_.swap(text_);
        } else {
            pending_.push_back('\n');
            pending_.append(text_);
        }
        const int status = read_list_text(pending_, items);
        if (status == iostat_ok) return true;
        if (status != iostat_end) {
            failed_line_ = lines_read_;
            failed_text_ = pending_.substr(pending_.rfind('\n') + 1);
            return false;
        }
    }
}

bool list_records::only_blank_lines_left() {
    while (read_line(unit_, text_) == iostat_ok) {
        ++lines_read_;
        if (!holds_blanks_only(text_)) return false;
    }
    return true;
}

std::int64_t end_of_records(list_records& records, std::string_view file, std::string_view fields,
                            std::int64_t already_warned) {
    if (!records.unreadable()) return 0;
    const std::string_view text = trim(records.failed_text());
    const std::string what = std::string(file) + " line " + i0(records.failed_line()) + ": \"" +
                             std::string(text.substr(0, std::min(text.size(), shown_length))) +
                             "\" does not read as " + std::string(fields);
    if (!records.only_blank_lines_left()) stop("ERROR: " + what);
    if (records.failed_line() != already_warned) write_line(stdout_unit, "WARNING: " + what + "; the reading ends there");
    return records.failed_line();
}

}  // namespace tallix::model
