// Records read in free format from a text unit with the number of the line
// each record begins on, so that readers can name the line of a bad value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/items.h"

namespace tallix::model {

// Each record starts on a new line, continues over further lines while it
// lacks values, and ignores the rest of its last line; empty lines and
// lines of blanks are passed over.
class list_records {
public:
    // lines_before: lines of the unit already read before its current position.
    explicit list_records(int unit, std::int64_t lines_before = 0) : unit_(unit), lines_read_(lines_before) {}
    // Reads the next record into items; false at the end of the file or at
    // a record that does not read as its items (they are then not to be
    // used, and unreadable() tells the two apart).
    bool next(in_list items);
    // Number of the line on which the record last read begins (1-based).
    std::int64_t line() const { return record_line_; }
    // After next() gave false: it stopped at a record that could not be read
    // (a value not of its kind, or the file ending inside the record).
    bool unreadable() const { return failed_line_ != 0; }
    // The line on which that record's reading failed, and its text.
    std::int64_t failed_line() const { return failed_line_; }
    std::string_view failed_text() const { return failed_text_; }
    // Reads on to the end of the file: true when no line but blank ones is left.
    bool only_blank_lines_left();

private:
    int unit_;
    std::int64_t lines_read_;
    std::int64_t record_line_ = 0;
    std::int64_t failed_line_ = 0;
    std::string text_;
    std::string pending_;
    std::string failed_text_;
};

// Ends a reading whose next() gave false. When it stopped at a record that
// could not be read and further lines hold anything but blanks, the data go
// on after that record: the run stops with
//   ERROR: <file> line <n>: "<text>" does not read as <fields>
// Otherwise the record is trailing text after the data: the same line
// begins "WARNING:" and ends "; the reading ends there", and the reading
// ends as if the file ended (no warning when the record stands on the line
// already_warned). Returns the line of the record that could not be read, 0
// when the reading ended at the end of the file.
std::int64_t end_of_records(list_records& records, std::string_view file, std::string_view fields,
                            std::int64_t already_warned = 0);

}  // namespace tallix::model
