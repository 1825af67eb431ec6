// The compressed-file layer: the system's only access to gzip files.
//
// Thin bindings of zlib's compressed-file calls (gzopen, gzbuffer, gzread,
// gzwrite, gzrewind, gzclose, zlibVersion), a line reader over them, the
// gzip member-header check of RFC 1952 and a line counter. zlib reads a file
// that is not gzip-compressed as it stands, so plain text files pass through
// the same layer.
//
// In a build configured without zlib (TALLIX_HAVE_ZLIB undefined) every
// binding but zlib_version prints "ZLIB is not supported in this system.
// Stop." and stops, and zlib_version answers "0.0.0"; code that must not
// stop tests the first character of zlib_version first. The header check
// and the line counter need no zlib.
//
// A read that meets a zlib error (a truncated or corrupt member) stops with
// "ERROR: gzip_read: <file>: <zlib's message>": a damaged file is never
// taken for a shorter one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// zlib.h spells zlibVersion() as the macro zlib_version; the binding of
// that name below takes its place wherever this header follows zlib.h.
#undef zlib_version

namespace tallix::markers {

// An open compressed stream; 0 when none.
using gzip_handle = std::int64_t;

// ---- Bindings (texts are passed to zlib without trailing blanks) ----

// gzopen: the handle, 0 when the open fails.
gzip_handle gzip_open(std::string_view file, std::string_view mode);
// gzbuffer: 0 on success; -1 for a negative size (zlib takes it unsigned).
std::int32_t gzip_set_buffer(gzip_handle handle, std::int32_t size);
// gzread of up to buffer.size() bytes: the bytes delivered; 0 at end of file.
std::int32_t gzip_read(gzip_handle handle, std::span<char> buffer);
// gzwrite: the bytes written.
std::int32_t gzip_write(gzip_handle handle, std::span<const char> buffer);
// gzrewind: 0 on success.
std::int32_t gzip_rewind(gzip_handle handle);
// gzclose: 0 on success; the handle becomes 0.
std::int32_t gzip_close(gzip_handle& handle);
// zlibVersion blank-padded to 10 characters ("1.2.13    "); "0.0.0     "
// without zlib.
std::string zlib_version();
// The version's three numbers; all 0 without zlib.
void zlib_version_numbers(std::int32_t& major, std::int32_t& minor, std::int32_t& revision);

// The buffer size the openers of marker files use when none is given.
constexpr std::int32_t default_gzip_buffer_size() { return 131072; }

// ---- Line reading of a compressed file ----

// Releases memory taken with malloc.
struct malloc_deleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

// One compressed file read line by line. Closed: handle 0 and no buffer.
// The read cursor belongs to the record, so a file opened on it never sees
// the bytes of the file read before.
struct gzip_file {
    std::string mode = "  ";              // two characters, "r " once opened
    gzip_handle handle = 0;
    std::int32_t buffer_size = 16;         // bytes
    std::unique_ptr<char[], malloc_deleter> buffer;  // from malloc: a failed allocation is a status
    std::int32_t read_position = 0;        // 1-based index of the next unread byte; 0 = nothing buffered
    std::int32_t byte_count = 0;           // valid bytes in the buffer
};

// Opens the named file for line reading with a buffer of buffer_size bytes
// (default 16); a record still open is closed first. Status: 0; 1 no such
// file; 3 the open failed; -1 the buffer could not be allocated. Without a
// status argument each failure stops with its message.
void gzip_open_for_reading(gzip_file& file, std::string_view name, std::int32_t* status = nullptr,
                           std::int32_t buffer_size = 16);
// Closes the stream and releases the buffer; status 0.
void gzip_file_close(gzip_file& file, std::int32_t* status = nullptr);

// The next line into `line`, blank-padded to its length: CR bytes are
// dropped, a line longer than the text is cut and its rest skipped. count:
// the characters stored; end_flag 1 when the file ended before any
// character of a line. Without an end_flag argument the end of the file
// stops with "ERROR: gzip_read_line: end-of-file or other error found.".
void gzip_read_line(gzip_file& file, std::string& line, std::int32_t* count = nullptr,
                    std::int32_t* end_flag = nullptr);
// The same over a buffer the caller owns (refills ask for buffer.size()
// bytes); the end of the file only raises the flag. Its cursor is shared by
// every call on the same handle and starts afresh for another handle.
void gzip_read_line_buffer(gzip_handle handle, std::span<char> buffer, std::string& line, std::int32_t& count,
                           std::int32_t& end_flag);
// Two readers with cursors of their own: an empty line text returns at once,
// and a full line text returns without skipping the rest of the input line,
// so that the next call continues inside it.
void gzip_read_line_slot1(gzip_handle handle, std::span<char> buffer, std::string& line, std::int32_t& count,
                          std::int32_t& end_flag);
void gzip_read_line_slot2(gzip_handle handle, std::span<char> buffer, std::string& line, std::int32_t& count,
                          std::int32_t& end_flag);
// Forgets the cursors of the buffer and slot readers (tests).
void reset_gzip_line_cursors();

// ---- Inspection without zlib ----

// The start of a gzip member (RFC 1952). Status: 0 well formed; 1 not a gzip
// member or not deflate; 2 an extra field (FEXTRA) is present; -1 the file
// cannot be opened; -2 the file ends inside the header.
void check_gzip_header(std::string_view file, std::int32_t& status);
// True exactly when check_gzip_header gives 0.
bool is_gzip_file(std::string_view file);

// The number of lines of the file: its LF bytes, plus 1 when bytes follow
// the last LF; 0 when it cannot be opened. With zlib a compressed file
// counts the lines of its decompressed text.
std::int32_t count_stream_lines(std::string_view file);

}  // namespace tallix::markers
