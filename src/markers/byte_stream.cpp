// The digit test, the free-unit search and the buffered byte stream.
#include "markers/byte_stream.h"

#include <algorithm>
#include <string>

#include "markers/genotype_chars.h"
#include "markers/marker_files_detail.h"
#include "platform/items.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

constexpr std::uint8_t byte_lf = 10;
constexpr std::uint8_t byte_cr = 13;

// Both LF and CR count as line ends, so in a CRLF file the CR already ends a line for the genotype
// reader and for skip_chars.
bool is_line_end(std::uint8_t b) { return b == byte_lf || b == byte_cr; }

// Shared by the int8 and real64 readers. It stops at the first problem with that status, so the
// rest of the line stays unread and genotypes past the failing index keep their old values.
template <class Value>
void read_genotype_line(buffered_stream& stream, std::int32_t c, std::int32_t n, std::span<Value> genotypes,
                        std::int32_t& status) {
    buffered_stream_skip_chars(stream, c, status);
    if (status != 0) return;
    for (std::int32_t i = 0; i < n; ++i) {
        // Testing the end before the read makes a file that ends among the genotypes give status
        // 1, the same as a line that ends early.
        if (stream.consumed >= stream.file_size) {
            status = 1;
            return;
        }
        std::int32_t got = 0;
        const std::uint8_t b = buffered_stream_get_byte(stream, got);
        if (got != 0 || is_line_end(b)) {
            status = 1;
            return;
        }
        // Example: '2' stores 2, '4' stores 5 (missing), and 'x' finds -1, which gives status 2.
        const int value = genotype_rule::count_or_missing[b];
        if (value < 0) {
            status = 2;
            return;
        }
        genotypes[static_cast<std::size_t>(i)] = static_cast<Value>(value);
    }
    // Status is set to 0 only after the tail of the line, through its LF, has been consumed.
    buffered_stream_skip_line(stream);
    status = 0;
}

}  // namespace

bool is_digit_string(std::string_view text, std::int32_t n) {
    // Length comes first, then every character must be a digit, so "0123 " is refused for its
    // blank. An empty text passes whenever n is 0 or less.
    if (static_cast<std::int64_t>(text.size()) < n) return false;
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Callers take 0 to mean that no unit is free.
std::int32_t next_free_unit() { return first_free_unit(10, 9999).value_or(0); }

namespace detail {

open_spec byte_stream_spec(std::string_view file) {
    open_spec spec;
    spec.file = std::string(file);
    spec.form = file_form::unformatted;
    spec.access = file_access::stream;
    spec.status = file_status::old;
    spec.action = file_action::read;
    return spec;
}

// On success the unit is left open for the caller to close. A missing free unit and a failed open
// both give 0.
std::int32_t open_text_on_free_unit(std::string_view file) {
    const std::int32_t unit = next_free_unit();
    if (unit == 0) return 0;
    open_spec spec;
    spec.file = std::string(file);
    spec.status = file_status::old;
    spec.action = file_action::read;
    return open_unit(unit, spec) == iostat_ok ? unit : 0;
}

}  // namespace detail

void buffered_stream_open(buffered_stream& stream, std::string_view file, std::int32_t capacity,
                          std::int32_t& status) {
    // The status is set before each step, so an early return reports the step that failed.
    status = -1;
    const file_info info = inquire_file(file);
    // A missing file returns before the close, so a stream that is still open stays usable.
    if (!info.exists) return;
    // An existing but empty file therefore leaves the record closed with status -2.
    buffered_stream_close(stream);
    // Close does not clear filled, so it is cleared here.
    stream.filled = 0;

    status = -2;
    if (info.size < 1) return;

    status = -3;
    const std::int32_t unit = next_free_unit();
    if (unit == 0) return;
    if (open_unit(unit, detail::byte_stream_spec(file)) != iostat_ok) return;

    status = 0;
    stream.unit = unit;
    stream.file_size = info.size;
    stream.position = stream.consumed = stream.filled = 0;
    // With a capacity of at least 1, refill asks for at least one byte while any are left.
    stream.capacity = std::max<std::int32_t>(capacity, 1);
    // The buffer starts uninitialised; only the bytes in [0, filled) are ever read.
    stream.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(stream.capacity));
}

void buffered_stream_close(buffered_stream& stream) {
    if (stream.unit > 0) {
        close_unit(stream.unit);
        stream.unit = 0;
    }
    stream.buffer.reset();
    stream.file_size = stream.position = stream.consumed = 0;
}

void buffered_stream_refill(buffered_stream& stream, std::int32_t& status) {
    // Example: capacity 4, file_size 10 and consumed 8 give filled = 2, the last block.
    stream.filled = std::min(stream.capacity, stream.file_size - stream.consumed);
    if (stream.filled <= 0) {
        stream.filled = 0;
        status = -1;
        return;
    }
    const int iostat = stream_read(
        stream.unit, std::as_writable_bytes(std::span(stream.buffer.get(), static_cast<std::size_t>(stream.filled))));
    // A read that comes back short means the file shrank since it was opened.
    status = iostat == iostat_ok ? 0 : iostat > 0 ? iostat : iostat_io_error;
}

namespace detail {

// get_byte comes here when the buffer is used up. Position becomes 1 because byte 0 of the new
// block is handed out at once.
std::uint8_t buffered_stream_first_of_block(buffered_stream& stream, std::int32_t& status) {
    buffered_stream_refill(stream, status);
    stream.position = 1;
    ++stream.consumed;
    return stream.filled > 0 ? stream.buffer[0] : 0;
}

}  // namespace detail

void buffered_stream_skip_chars(buffered_stream& stream, std::int32_t n, std::int32_t& status,
                                bool skip_empty_lines) {
    status = 0;
    if (n < 1) return;
    std::int32_t got = 0;
    std::int32_t left = n;
    if (skip_empty_lines) {
        std::uint8_t b = 0;
        do {
            b = buffered_stream_get_byte(stream, got);
            if (got != 0) {
                status = -1;
                return;
            }
        } while (is_line_end(b));
        // The first byte that is not a line end is one of the n characters.
        --left;
    }
    for (; left > 0; --left) {
        const std::uint8_t b = buffered_stream_get_byte(stream, got);
        if (got != 0) {
            status = -1;
            return;
        }
        // The line end has already been consumed when status 1 is returned.
        if (is_line_end(b)) {
            status = 1;
            return;
        }
    }
}

void buffered_stream_skip_line(buffered_stream& stream) {
    std::int32_t got = 0;
    while (stream.consumed < stream.file_size) {
        const std::uint8_t b = buffered_stream_get_byte(stream, got);
        // Only LF stops the loop; a CR before it is consumed as an ordinary byte.
        if (got != 0 || b == byte_lf) return;
    }
}

void buffered_stream_read_genotypes(buffered_stream& stream, std::int32_t c, std::int32_t n,
                                    std::span<std::int8_t> genotypes, std::int32_t& status) {
    read_genotype_line(stream, c, n, genotypes, status);
}

void buffered_stream_read_genotypes_real64(buffered_stream& stream, std::int32_t c, std::int32_t n,
                                           std::span<double> genotypes, std::int32_t& status) {
    read_genotype_line(stream, c, n, genotypes, status);
}

}  // namespace tallix::markers
