// Records read in free format from a text unit with the number of the line
// each record begins on, so that readers can name the line of a bad value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/items.h"

namespace tallix::model {

// Each record starts on a new line, continues over further lines while it
// lacks values, and ignores the rest of its last line; empty lines are
// passed over.
class list_records {
public:
    // lines_before: lines of the unit already read before its current position.
    explicit list_records(int unit, std::int64_t lines_before = 0) : unit_(unit), lines_read_(lines_before) {}
    // Reads the next record into items; false at the end of the file or at
    // a record that does not read as its items (they are then not to be used).
    bool next(in_list items);
    // Number of the line on which the record last read begins (1-based).
    std::int64_t line() const { return record_line_; }

private:
    int unit_;
    std::int64_t lines_read_;
    std::int64_t record_line_ = 0;
    std::string text_;
    std::string pending_;
};

}  // namespace tallix::model
