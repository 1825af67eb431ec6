// Line reading of compressed files: the gzip_file record, its opener and
// closer, and the line readers over a record's buffer or a caller's buffer.
#include <algorithm>

#include "markers/compressed_files.h"
#include "markers/marker_files_detail.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// Where a line reader stands in its buffer.
struct line_cursor {
    gzip_handle handle = 0;     // the stream the buffered bytes came from
    std::int32_t position = 0;  // 1-based index of the next unread byte; 0 = nothing buffered
    std::int32_t count = 0;     // valid bytes in the buffer
};

// The cursors of the readers over callers' buffers; gzip_read_line keeps its
// cursor in the gzip_file record.
struct gzip_line_state {
    line_cursor buffer;
    line_cursor slot1;
    line_cursor slot2;
};
gzip_line_state g_gzip_lines;

// A cursor serves one stream: bytes buffered from another are dropped.
line_cursor& cursor_for(line_cursor& cursor, gzip_handle handle) {
    if (cursor.handle != handle) cursor = line_cursor{handle, 0, 0};
    return cursor;
}

enum class full_text { skip_rest_of_line, stop_inside_line };

// The line reader of every variant (see gzip_read_line). Returns the end
// flag; `count` receives the characters stored.
std::int32_t read_gzip_line(gzip_handle handle, std::span<char> buffer, std::int32_t& position,
                            std::int32_t& bytes, std::string& line, std::int32_t& count, full_text when_full) {
    count = 0;
    const std::size_t n = line.size();
    std::size_t out = 0;
    bool took_byte = false;
    // The next byte, refilling the buffer when it is used up; false when a
    // refill brings nothing.
    const auto next_byte = [&](char& c) {
        if (position == 0 || position > bytes) {
            bytes = std::max(gzip_read(handle, buffer), 0);
            if (bytes == 0) return false;
            position = 1;
        }
        c = buffer[static_cast<std::size_t>(position - 1)];
        ++position;
        took_byte = true;
        return true;
    };

    if (n == 0 && when_full == full_text::stop_inside_line) return 0;
    bool ended = false;
    for (char c = 0; out < n;) {
        if (!next_byte(c)) {
            std::fill(line.begin() + static_cast<std::ptrdiff_t>(out), line.end(), ' ');
            if (out > 0) return 0;  // a last line without LF
            position = 0;
            return 1;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        if (c == '\r') continue;
        line[out++] = c;
        ++count;
    }
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(out), line.end(), ' ');
    if (ended || when_full == full_text::stop_inside_line) return 0;
    // The text is full: the rest of the input line is discarded. A text of
    // no characters still meets the end of the file.
    for (char c = 0;;) {
        if (!next_byte(c)) {
            bytes = 0;
            if (took_byte) return 0;
            position = 0;
            return 1;
        }
        if (c == '\n') return 0;
    }
}

void read_line_with_cursor(line_cursor& state, gzip_handle handle, std::span<char> buffer, std::string& line,
                           std::int32_t& count, std::int32_t& end_flag, full_text when_full) {
    line_cursor& cursor = cursor_for(state, handle);
    end_flag = read_gzip_line(handle, buffer, cursor.position, cursor.count, line, count, when_full);
}

}  // namespace

namespace detail {

void forget_gzip_cursors(gzip_handle handle) {
    for (line_cursor* c : {&g_gzip_lines.buffer, &g_gzip_lines.slot1, &g_gzip_lines.slot2}) {
        if (c->handle == handle) *c = line_cursor{};
    }
}

}  // namespace detail

void reset_gzip_line_cursors() { g_gzip_lines = gzip_line_state{}; }

void gzip_open_for_reading(gzip_file& file, std::string_view name, std::int32_t* status, std::int32_t buffer_size) {
    if (!inquire_file(name).exists) {
        if (!status) stop("ERROR: gzip_open_for_reading: file not found: " + std::string(trim(name)));
        *status = 1;
        return;
    }
    gzip_file_close(file);
    file.buffer_size = buffer_size;
    file.mode = "r ";
    file.handle = gzip_open(name, trim_right(file.mode));
    if (file.handle == 0) {
        if (!status) stop("ERROR: gzip_open_for_reading: failed in file opening.");
        *status = 3;
        return;
    }
    // zlib reads the file in blocks of at least the default size, however
    // small the record's own buffer is.
    gzip_set_buffer(file.handle, std::max(buffer_size, default_gzip_buffer_size()));
    file.buffer = detail::try_allocate<char>(static_cast<std::size_t>(std::max(buffer_size, 0)));
    if (!file.buffer) {
        if (!status) stop("ERROR: gzip_open_for_reading: failed in buffer allocation.");
        *status = -1;
        return;
    }
    if (status) *status = 0;
}

void gzip_file_close(gzip_file& file, std::int32_t* status) {
    if (file.handle != 0) {
        gzip_close(file.handle);
        file.buffer.reset();
    }
    file.read_position = 0;
    file.byte_count = 0;
    if (status) *status = 0;
}

void gzip_read_line(gzip_file& file, std::string& line, std::int32_t* count, std::int32_t* end_flag) {
    std::int32_t stored = 0;
    const std::span<char> buffer(file.buffer.get(), file.buffer ? static_cast<std::size_t>(std::max(file.buffer_size, 0)) : 0);
    const std::int32_t ended = read_gzip_line(file.handle, buffer, file.read_position, file.byte_count, line, stored,
                                              full_text::skip_rest_of_line);
    if (count) *count = stored;
    if (end_flag) *end_flag = ended;
    else if (ended == 1) stop("ERROR: gzip_read_line: end-of-file or other error found.");
}

void gzip_read_line_buffer(gzip_handle handle, std::span<char> buffer, std::string& line, std::int32_t& count,
                           std::int32_t& end_flag) {
    read_line_with_cursor(g_gzip_lines.buffer, handle, buffer, line, count, end_flag, full_text::skip_rest_of_line);
}

void gzip_read_line_slot1(gzip_handle handle, std::span<char> buffer, std::string& line, std::int32_t& count,
                          std::int32_t& end_flag) {
    read_line_with_cursor(g_gzip_lines.slot1, handle, buffer, line, count, end_flag, full_text::stop_inside_line);
}

void gzip_read_line_slot2(gzip_handle handle, std::span<char> buffer, std::string& line, std::int32_t& count,
                          std::int32_t& end_flag) {
    read_line_with_cursor(g_gzip_lines.slot2, handle, buffer, line, count, end_flag, full_text::stop_inside_line);
}

}  // namespace tallix::markers
