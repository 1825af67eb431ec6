// Rewind, backspace and the end-of-file state of a unit.
#include <algorithm>
#include <vector>

#include "platform/unit_detail.h"

namespace tallix {

using detail::unit_kind;
using detail::unit_state;

namespace {

// Start of the line that ends just before `pos` (after the '\n' before it).
int formatted_record_start(unit_state& u, std::int64_t pos, std::int64_t& start) {
    // The file is scanned backwards in chunks of 65536 bytes, so a long line costs several reads
    // rather than one buffer the size of the file.
    constexpr std::int64_t chunk = 1 << 16;
    std::vector<char> buf;
    std::int64_t end = pos;
    bool skipped_own_end = false;
    while (end > 0) {
        const std::int64_t from = std::max<std::int64_t>(0, end - chunk);
        buf.resize(static_cast<std::size_t>(end - from));
        std::size_t got = 0;
        if (const int r = u.channel.read_at(from, buf.data(), buf.size(), got)) return detail::iostat_of_errno(r);
        if (got != buf.size()) return iostat_io_error;
        std::size_t i = buf.size();
        // Only the byte just before pos can be the record's own line end, so it is skipped once.
        // For "ab\ncd\n" with pos 6: index 5 is skipped, the scan stops at the '\n' at index 2,
        // and start is 3.
        if (!skipped_own_end) {
            skipped_own_end = true;
            if (buf[i - 1] == '\n') --i;  // the line end of the record itself
        }
        while (i > 0 && buf[i - 1] != '\n') --i;
        if (i > 0) {
            start = from + static_cast<std::int64_t>(i);
            return iostat_ok;
        }
        end = from;
    }
    // With no newline found, the record is the first line and starts at 0.
    start = 0;
    return iostat_ok;
}

int backspace_formatted(unit_state& u) {
    const std::int64_t pos = u.channel.tell();
    std::int64_t start = 0;
    // Right after a read, the cached bounds give the start without reading the file.
    if (pos == u.last_record_end && u.last_record_start >= 0) {
        start = u.last_record_start;
    } else if (pos > 0) {
        if (const int r = formatted_record_start(u, pos, start)) return r;
    }
    // The cache is cleared because after the seek the position no longer equals the cached end.
    u.last_record_start = u.last_record_end = -1;
    return detail::iostat_of_errno(u.channel.seek(start));
}

}  // namespace

int rewind_unit(int unit) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, false, iostat);
    // An unconnected unit is not connected implicitly, and rewinding it succeeds with nothing
    // done.
    if (!u) return iostat_ok;
    std::lock_guard lock(u->mutex);
    if (u->kind != unit_kind::file || !u->channel.seekable()) return iostat_io_error;
    const int ended = detail::end_pending_output(*u);
    u->input_pending = false;
    u->at_eof = false;
    u->last_record_start = u->last_record_end = -1;
    const int r = detail::iostat_of_errno(u->channel.seek(0));
    // The seek always runs, but a failure to end pending output takes precedence over its result.
    return ended ? ended : r;
}

int backspace_unit(int unit) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, false, iostat);
    if (!u) return iostat_ok;
    std::lock_guard lock(u->mutex);
    if (u->kind != unit_kind::file || !u->channel.seekable() || u->access != file_access::sequential)
        return iostat_io_error;
    if (u->at_eof) {  // back before the end of file: the position stays after the last record
        u->at_eof = false;
        return iostat_ok;
    }
    // When read_char is inside a record, the unit goes back to that record's start.
    if (u->input_pending) {
        u->input_pending = false;
        u->last_record_start = u->last_record_end = -1;
        return detail::iostat_of_errno(u->channel.seek(u->input_record_start));
    }
    // Pending output is ended first, so the record left open by a non-advancing write is complete
    // before it is stepped over.
    if (const int r = detail::end_pending_output(*u)) return r;
    return u->form == file_form::formatted ? backspace_formatted(*u) : detail::backspace_unformatted(*u);
}

// Returns false for an unconnected unit; it never connects one implicitly.
bool at_end_of_file(int unit) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, false, iostat);
    if (!u) return false;
    std::lock_guard lock(u->mutex);
    return u->at_eof;
}

}  // namespace tallix
