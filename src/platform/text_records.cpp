// Formatted sequential records: lines read and written on a unit, and
// non-advancing character reads.
#include <string>

#include "platform/console.h"
#include "platform/unit_detail.h"

namespace tallix {

using detail::unit_kind;
using detail::unit_state;

namespace detail {

// A unit opened for read refuses writes and one opened for write refuses reads, giving
// iostat_io_error; readwrite allows both directions.
int check_action(const unit_state& u, bool writing) {
    const file_action refused = writing ? file_action::read : file_action::write;
    return u.action == refused ? iostat_io_error : iostat_ok;
}

// Only file units are checked for a formatted form; console units go straight to the action check.
int check_formatted(const unit_state& u, bool writing) {
    if (u.kind == unit_kind::file && u.form != file_form::formatted) return iostat_io_error;
    return check_action(u, writing);
}

// The flag is cleared before the line end is written, so a failed write is not attempted again;
// console units write no line end here.
int end_pending_output(unit_state& u) {
    if (!u.output_pending) return iostat_ok;
    u.output_pending = false;
    if (u.kind != unit_kind::file) return iostat_ok;
    return iostat_of_errno(u.channel.write("\n", 1));
}

// Any write drops a record that read_char is inside, clears the end-of-file state and invalidates
// the cached record bounds that backspace relies on.
int begin_write(unit_state& u) {
    u.input_pending = false;
    u.at_eof = false;
    u.last_record_start = u.last_record_end = -1;
    if (u.channel.writing() || u.access != file_access::sequential) return iostat_ok;
    return iostat_of_errno(u.channel.truncate_here());
}

int next_input_record(unit_state& u, std::string_view& record) {
    // The rest of a record that read_char is inside is handed out first, from the cursor on, and
    // that partial read ends here.
    if (u.input_pending) {
        record = std::string_view(u.input_record).substr(u.input_cursor);
        u.input_pending = false;
        u.last_record_start = u.input_record_start;
        u.last_record_end = u.channel.tell();
        return iostat_ok;
    }
    if (const int r = end_pending_output(u)) return r;
    // Console output is flushed first, so text written before this read appears before input is
    // awaited.
    if (u.kind == unit_kind::console_input) console_flush();
    const std::int64_t start = u.channel.tell();
    bool ended = false;
    const int r = u.channel.read_line(record, ended);
    if (r != 0) {
        // A result of -1 from read_line means end of file; at_eof is set so backspace_unit and
        // at_end_of_file can see it.
        if (r == -1) u.at_eof = true;
        return iostat_of_errno(r);
    }
    // One trailing carriage return is removed, and only from a line that ended with a terminator,
    // so CRLF lines read as their text.
    if (ended && !record.empty() && record.back() == '\r') record.remove_suffix(1);
    u.last_record_start = start;
    u.last_record_end = u.channel.tell();
    return iostat_ok;
}

// The lock is held for the whole life of the object, so every next() runs locked; when lookup
// fails, find_unit sets status_ and no lock is taken.
input_records::input_records(int unit) {
    unit_ = find_unit(unit, true, status_);
    if (!unit_) return;
    lock_ = std::unique_lock(unit_->mutex);
    status_ = check_formatted(*unit_, false);
}

}  // namespace detail

int read_line(int unit, std::string& line) {
    detail::input_records records(unit);
    if (records.status()) return records.status();
    std::string_view record;
    const int r = records.next(record);
    if (r == iostat_ok) line.assign(record);
    return r;
}

int read_char(int unit, char& c) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, true, iostat);
    if (!u) return iostat;
    std::lock_guard lock(u->mutex);
    if (const int r = detail::check_formatted(*u, false)) return r;
    // A fresh record is loaded and read from its first character; its start is kept so
    // backspace_unit can return to it.
    if (!u->input_pending) {
        std::string_view record;
        if (const int r = detail::next_input_record(*u, record)) return r;
        u->input_record.assign(record);
        u->input_cursor = 0;
        u->input_record_start = u->last_record_start;
        u->input_pending = true;
    }
    if (u->input_cursor < u->input_record.size()) {
        c = u->input_record[u->input_cursor++];
        return iostat_ok;
    }
    // Past the last character, iostat_eor is returned once, and the next call reads a new record.
    u->input_pending = false;
    return iostat_eor;
}

int write_line(int unit, std::string_view text, bool advance) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, true, iostat);
    if (!u) return iostat;
    std::lock_guard lock(u->mutex);
    if (const int r = detail::check_formatted(*u, true)) return r;
    // Console output goes straight to console_write and never touches output_pending or the
    // channel.
    if (u->kind == unit_kind::console_output) {
        if (!advance) {
            console_write(text);
        } else {
            std::string record;
            record.reserve(text.size() + 1);
            record.append(text).push_back('\n');
            console_write(record);
        }
        return iostat_ok;
    }
    // Only the first write of a record prepares the unit; after a non-advancing write, the text is
    // appended to the open record.
    if (!u->output_pending) {
        if (const int r = detail::begin_write(*u)) return r;
    }
    int err = u->channel.write(text.data(), text.size());
    if (err == 0 && advance) err = u->channel.write("\n", 1);
    u->output_pending = !advance;
    return detail::iostat_of_errno(err);
}

}  // namespace tallix
