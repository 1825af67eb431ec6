// What the files of the unit registry share: the state of one connected unit
// and the lookup that connects a unit implicitly on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_channel.h"
#include "platform/units.h"

namespace tallix::detail {

enum class unit_kind { file, console_input, console_output };

struct unit_state {
    std::mutex mutex;  // held for every transfer on the unit
    int number = 0;
    unit_kind kind = unit_kind::file;
    std::string name;  // as opened
    std::string path;  // absolute, for deletion at close
    file_form form = file_form::formatted;
    file_access access = file_access::sequential;
    file_action action = file_action::readwrite;
    bool scratch = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    file_channel channel;

    bool at_eof = false;          // the last read hit end of file
    bool output_pending = false;  // a non-advancing write left the record open
    // The record a non-advancing character read is inside, and the cursor.
    bool input_pending = false;
    std::string input_record;
    std::size_t input_cursor = 0;
    std::int64_t input_record_start = 0;
    // The record last read, for a cheap backspace right after it.
    std::int64_t last_record_start = -1;
    std::int64_t last_record_end = -1;
};

// The unit's state, connected implicitly to "fort.<n>" for sequential
// transfers of `form` when it is not yet (implicit = true); nullptr with
// `iostat` set when that fails or when the unit is not connected and
// implicit is false.
std::shared_ptr<unit_state> find_unit(int unit, bool implicit, int& iostat,
                                      file_form form = file_form::formatted);

// Converts an errno value from the byte layer into an iostat.
int iostat_of_errno(int err);

// Ends a record left open by a non-advancing write (the unit is locked).
int end_pending_output(unit_state& u);
// Checks that formatted transfers of this direction are allowed.
int check_formatted(const unit_state& u, bool writing);
// Checks the unit's action allows the direction.
int check_action(const unit_state& u, bool writing);
// Prepares a write: a sequential file ends after the records written from
// here on, so the tail beyond the position is cut when writing begins.
int begin_write(unit_state& u);

// Backspaces over one record of a locked unformatted sequential unit.
int backspace_unformatted(unit_state& u);

// The next formatted input record of a locked unit (the rest of a record a
// character read is inside first). The view lasts until the next transfer.
int next_input_record(unit_state& u, std::string_view& record);

// Formatted input records of one unit, read under its lock: the list-directed
// reader takes its records from here.
class input_records {
public:
    explicit input_records(int unit);
    int status() const { return status_; }
    int next(std::string_view& record) { return next_input_record(*unit_, record); }

private:
    std::shared_ptr<unit_state> unit_;
    std::unique_lock<std::mutex> lock_;
    int status_ = 0;
};

}  // namespace tallix::detail
