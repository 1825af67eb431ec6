// What the files of the marker-file access routines share.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "markers/compressed_files.h"
#include "platform/units.h"

namespace tallix::markers::detail {

#ifdef TALLIX_HAVE_ZLIB
inline constexpr bool zlib_built_in = true;
#else
inline constexpr bool zlib_built_in = false;
#endif

// The next byte of a compressed stream, through zlib's buffer; false at the
// end of the data. A zlib error stops as gzip_read does.
bool gzip_read_byte(gzip_handle handle, char& c);

// Up to n bytes of the current line, stopping after an LF: a view of the
// line's bytes (an LF, and a CR just before it, are not among them) valid
// until the next read on the handle, into the stream's own buffer or into
// `scratch` when they lie across two of its blocks. line_ended: the line's
// LF was consumed. Fewer than n bytes with line_ended false means the data
// ended. A zlib error stops as gzip_read does.
struct line_view {
    std::span<const char> bytes;
    bool line_ended = false;
};
line_view gzip_view_line_part(gzip_handle handle, std::size_t n, std::vector<char>& scratch);

// The same copied into `part` (n = part.size()); got: the bytes delivered.
struct line_part {
    std::int32_t got = 0;
    bool line_ended = false;
};
line_part gzip_read_line_part(gzip_handle handle, std::span<char> part);

// Reads the leading characters of a line (gzip_skip_chars): false with
// status -1 (the data ends at the first byte) or -2 (the line or the data
// ends within them).
bool gzip_skip_leading(gzip_handle handle, std::int32_t leading, std::int32_t& status);
// The genotype part of a line, n bytes (a view as gzip_view_line_part
// gives): nothing, with status -3, when the line or the data ends first.
// Then the caller converts it and reads the rest of the line.
std::optional<std::span<const char>> gzip_view_genotype_part(gzip_handle handle, std::int64_t n,
                                                              std::vector<char>& scratch, std::int32_t& status);

// Fixed-width reals of `width` characters with `decimals` decimals
// converted by convert_fixed_reals, its weights made once: for the
// width - decimals - 1 integer positions int_weights[i] = 10^(i-1), and
// decimal_weights[k] = 10^-k (index 0 unused in both).
class fixed_real_converter {
public:
    fixed_real_converter(std::int32_t width, std::int32_t decimals);
    // `values` values of `chars` into out[0 .. values-1].
    void convert(std::span<const char> chars, std::int32_t values, std::span<double> out) const;

private:
    std::int32_t int_positions_;
    std::int32_t decimals_;
    std::vector<double> int_weights_;
    std::vector<double> decimal_weights_;
};

// Packs genotype characters into words of W (std::uint32_t or
// std::uint64_t): '0' to 10, '1' to 11, '2' to 01, any other byte to 00,
// the first character in the lowest bits; writes (n - 1) / per_word + 1
// words, nothing for n = 0, the pairs after the last character 00.
template <class W>
void pack_genotype_chars(std::span<const char> chars, std::span<W> row);

// Forgets the line-reader cursors bound to a handle that is being closed.
void forget_gzip_cursors(gzip_handle handle);

// An open compressed stream closed when it goes out of scope, also when a
// read stops on a zlib error.
class gzip_stream_guard {
public:
    explicit gzip_stream_guard(gzip_handle handle) : handle_(handle) {}
    ~gzip_stream_guard() {
        if (handle_ != 0) gzip_close(handle_);
    }
    gzip_stream_guard(const gzip_stream_guard&) = delete;
    gzip_stream_guard& operator=(const gzip_stream_guard&) = delete;
    gzip_handle get() const { return handle_; }
    // Closes now; the status of gzip_close.
    std::int32_t close() { return gzip_close(handle_); }

private:
    gzip_handle handle_;
};

// Memory from malloc, for the buffers whose failed allocation is a status of
// the routine rather than the process's out-of-memory stop; empty when the
// system refuses.
template <class T>
std::unique_ptr<T[], malloc_deleter> try_allocate(std::size_t n) {
    return std::unique_ptr<T[], malloc_deleter>(static_cast<T*>(std::malloc(n > 0 ? n * sizeof(T) : 1)));
}

// How a file read as raw bytes is opened: an existing file, unformatted
// stream access, read only.
open_spec byte_stream_spec(std::string_view file);

// Opens an existing file for formatted sequential reading on the first free
// unit from 10 to 9999; the unit, or 0 when none is free or the open fails.
std::int32_t open_text_on_free_unit(std::string_view file);

}  // namespace tallix::markers::detail
