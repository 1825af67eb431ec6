// The zlib bindings of the compressed-file layer. A handle is the address of
// a record holding zlib's stream, the file name (so that a read error can
// name its file) and the bytes read ahead: every read through the layer is
// served from that buffer, which zlib fills in blocks of four times its
// own buffer size: what zlib holds already is copied, and the rest, at least
// twice its buffer size, it decompresses (or reads, for a plain file)
// straight into our buffer. Built without zlib, every binding but the
// version stops.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "markers/compressed_files.h"
#include "markers/marker_files_detail.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

#ifdef TALLIX_HAVE_ZLIB
#include <zlib.h>
#undef zlib_version  // zlib.h spells zlibVersion() so; our binding takes the name
#endif

namespace tallix::markers {

#ifdef TALLIX_HAVE_ZLIB

namespace {

constexpr unsigned zlib_default_buffer = 8192;  // gzbuffer's size when none is set

struct zlib_stream {
    gzFile file = nullptr;
    std::string name;
    std::size_t block = 4 * zlib_default_buffer;  // bytes asked of gzread at a time
    std::vector<char> ahead;                       // read ahead of the caller
    std::size_t next = 0;                          // the unread bytes are ahead[next, end)
    std::size_t end = 0;
    bool drained = false;                          // gzread has delivered everything

    std::size_t unread() const { return end - next; }
    const char* unread_bytes() const { return ahead.data() + next; }
};

zlib_stream& zlib_stream_of(gzip_handle handle) { return *reinterpret_cast<zlib_stream*>(handle); }

// After a read that delivered nothing: the clean end of the data, or a stop
// with zlib's message (Z_BUF_ERROR for a truncated member, Z_DATA_ERROR for
// corrupt data, Z_ERRNO for a failed read of the file).
void check_zlib_read(const zlib_stream& s) {
    int err = Z_OK;
    const char* message = gzerror(s.file, &err);
    if (err == Z_OK) return;
    std::string_view text = message ? message : "";
    const std::string prefix = s.name + ": ";  // zlib names the file itself
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    stop("ERROR: gzip_read: " + s.name + ": " + std::string(text));
}

// gzread of up to n bytes into dst; 0 at the end of the data.
std::size_t zlib_read(zlib_stream& s, char* dst, std::size_t n) {
    if (s.drained || n == 0) return 0;
    const int got = gzread(s.file, dst, static_cast<unsigned>(n));
    if (got <= 0) {
        check_zlib_read(s);
        s.drained = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
}

// Drops the bytes handed out and reads the next block; false at the end.
bool refill_ahead(zlib_stream& s) {
    if (s.ahead.size() < s.block) s.ahead.resize(s.block);
    s.next = 0;
    s.end = zlib_read(s, s.ahead.data(), s.block);
    return s.end > 0;
}

}  // namespace

gzip_handle gzip_open(std::string_view file, std::string_view mode) {
    auto s = std::make_unique<zlib_stream>();
    s->name = std::string(trim_right(file));
    const std::string mode_text(trim_right(mode));
    s->file = gzopen(s->name.c_str(), mode_text.c_str());
    if (s->file == nullptr) return 0;
    return reinterpret_cast<gzip_handle>(s.release());
}

std::int32_t gzip_set_buffer(gzip_handle handle, std::int32_t size) {
    if (handle == 0) return -1;
    zlib_stream& s = zlib_stream_of(handle);
    // zlib takes the size unsigned, so it refuses a negative one as too large.
    const int status = gzbuffer(s.file, static_cast<unsigned>(size));
    if (status == 0) s.block = 4 * static_cast<std::size_t>(std::max(size, 2));
    return status;
}

std::int32_t gzip_read(gzip_handle handle, std::span<char> buffer) {
    if (handle == 0) return -1;
    zlib_stream& s = zlib_stream_of(handle);
    std::size_t got = 0;
    while (got < buffer.size()) {
        if (s.unread() == 0) {
            // A request of a block or more goes to the caller's buffer directly.
            if (buffer.size() - got >= s.block) {
                const std::size_t direct = zlib_read(s, buffer.data() + got, buffer.size() - got);
                if (direct == 0) break;
                got += direct;
                continue;
            }
            if (!refill_ahead(s)) break;
        }
        const std::size_t n = std::min(s.unread(), buffer.size() - got);
        std::memcpy(buffer.data() + got, s.unread_bytes(), n);
        s.next += n;
        got += n;
    }
    return static_cast<std::int32_t>(got);
}

std::int32_t gzip_write(gzip_handle handle, std::span<const char> buffer) {
    if (handle == 0) return 0;
    return gzwrite(zlib_stream_of(handle).file, buffer.data(), static_cast<unsigned>(buffer.size()));
}

std::int32_t gzip_rewind(gzip_handle handle) {
    if (handle == 0) return -1;
    zlib_stream& s = zlib_stream_of(handle);
    s.next = s.end = 0;
    s.drained = false;
    return gzrewind(s.file);
}

std::int32_t gzip_close(gzip_handle& handle) {
    if (handle == 0) return Z_STREAM_ERROR;
    detail::forget_gzip_cursors(handle);
    std::unique_ptr<zlib_stream> s(&zlib_stream_of(handle));
    handle = 0;
    return gzclose(s->file);
}

std::string zlib_version() { return fit(zlibVersion(), 10); }

void zlib_version_numbers(std::int32_t& major, std::int32_t& minor, std::int32_t& revision) {
    major = ZLIB_VER_MAJOR;
    minor = ZLIB_VER_MINOR;
    revision = ZLIB_VER_REVISION;
}

namespace detail {

bool gzip_read_byte(gzip_handle handle, char& c) {
    zlib_stream& s = zlib_stream_of(handle);
    if (s.unread() == 0 && !refill_ahead(s)) return false;
    c = s.ahead[s.next++];
    return true;
}

line_view gzip_view_line_part(gzip_handle handle, std::size_t n, std::vector<char>& scratch) {
    zlib_stream& s = zlib_stream_of(handle);
    if (s.unread() == 0 && n > 0) refill_ahead(s);
    // Within the buffer: a view of its bytes, unless a CR ends them (the LF
    // that may follow it is not known yet).
    const std::size_t look = std::min(s.unread(), n);
    const char* start = s.unread_bytes();
    if (const void* lf = look > 0 ? std::memchr(start, '\n', look) : nullptr) {
        std::size_t got = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        s.next += got + 1;
        if (got > 0 && start[got - 1] == '\r') --got;
        return {std::span(start, got), true};
    }
    if (look == n && (n == 0 || start[n - 1] != '\r')) {
        s.next += n;
        return {std::span(start, n), false};
    }
    // Across blocks: the bytes gathered in scratch.
    scratch.clear();
    bool ended = false;
    while (scratch.size() < n && (s.unread() > 0 || refill_ahead(s))) {
        const std::size_t take = std::min(s.unread(), n - scratch.size());
        const char* from = s.unread_bytes();
        const void* lf = std::memchr(from, '\n', take);
        const std::size_t upto = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : take;
        scratch.insert(scratch.end(), from, from + upto);
        s.next += upto;
        if (lf) {
            ++s.next;
            ended = true;
            break;
        }
    }
    // A CR at the end of the bytes belongs to the line end when an LF follows.
    if (!ended && scratch.size() == n && n > 0 && scratch.back() == '\r' && (s.unread() > 0 || refill_ahead(s)) &&
        s.ahead[s.next] == '\n') {
        ++s.next;
        ended = true;
    }
    if (ended && !scratch.empty() && scratch.back() == '\r') scratch.pop_back();
    return {std::span<const char>(scratch), ended};
}

}  // namespace detail

#else  // built without zlib

namespace {

[[noreturn]] void zlib_not_supported() {
    print("ZLIB is not supported in this system. Stop.");
    stop();
}

}  // namespace

gzip_handle gzip_open(std::string_view, std::string_view) { zlib_not_supported(); }
std::int32_t gzip_set_buffer(gzip_handle, std::int32_t) { zlib_not_supported(); }
std::int32_t gzip_read(gzip_handle, std::span<char>) { zlib_not_supported(); }
std::int32_t gzip_write(gzip_handle, std::span<const char>) { zlib_not_supported(); }
std::int32_t gzip_rewind(gzip_handle) { zlib_not_supported(); }
std::int32_t gzip_close(gzip_handle&) { zlib_not_supported(); }
std::string zlib_version() { return fit("0.0.0", 10); }

void zlib_version_numbers(std::int32_t& major, std::int32_t& minor, std::int32_t& revision) {
    major = minor = revision = 0;
}

namespace detail {
bool gzip_read_byte(gzip_handle, char&) { zlib_not_supported(); }
line_view gzip_view_line_part(gzip_handle, std::size_t, std::vector<char>&) { zlib_not_supported(); }
}  // namespace detail

#endif

}  // namespace tallix::markers
