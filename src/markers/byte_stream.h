// Small file routines of the marker files: the digit test, the free-unit
// search, and the buffered byte stream that hands out a whole file one byte
// at a time while reading it in large blocks, with line-aware skipping and a
// reader of one text line of digit genotypes.
//
// Calling order of a stream: buffered_stream_open; any number of get_byte,
// skip and read calls; buffered_stream_close. Nothing here prints or stops:
// every routine reports through its status.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tallix::markers {

// True when every character of `text`, trailing blanks included, is one of
// "0123456789" and the text has at least n characters.
bool is_digit_string(std::string_view text, std::int32_t n);

// The first unit number from 10 to 9999 that is not connected to a file;
// 0 when all are connected.
std::int32_t next_free_unit();

// A file read as raw bytes through a buffer. A new record is closed (unit 0,
// no buffer). While open: 0 <= position <= filled <= capacity and
// consumed <= file_size; the file is exhausted when consumed == file_size.
struct buffered_stream {
    std::int32_t unit = 0;          // the unit the file is open on, 0 when closed
    std::int64_t file_size = 0;     // bytes, taken at open
    std::int64_t position = 0;      // bytes of the buffer handed out (next at position + 1)
    std::int64_t consumed = 0;      // bytes of the file handed out
    std::int64_t capacity = 0;      // buffer size in bytes
    std::int64_t filled = 0;        // bytes the buffer holds
    std::unique_ptr<std::uint8_t[]> buffer;
};

// Opens an existing file for byte reading on the first free unit from 10 to
// 9999 with a buffer of `capacity` bytes (at least 1). A stream that is
// still open is closed first. Status: 0 open; -1 no such file (the record is
// left as it was); -2 the file holds no byte; -3 no free unit, or the open
// failed.
void buffered_stream_open(buffered_stream& stream, std::string_view file, std::int32_t capacity,
                          std::int32_t& status);

// Closes the unit if it is open and frees the buffer; harmless on a closed
// record.
void buffered_stream_close(buffered_stream& stream);

// Refills the buffer with the next min(capacity, bytes left) bytes of the
// file without handing any out. Status: 0; -1 nothing left; a positive
// iostat when the read failed.
void buffered_stream_refill(buffered_stream& stream, std::int32_t& status);

namespace detail {
std::uint8_t buffered_stream_first_of_block(buffered_stream& stream, std::int32_t& status);
}

// The next byte of the file. Status: 0; -1 with the byte 0 once every byte
// has been handed out; a positive iostat when a refill failed (the byte is
// then meaningless).
inline std::uint8_t buffered_stream_get_byte(buffered_stream& stream, std::int32_t& status) {
    if (stream.consumed >= stream.file_size) {
        status = -1;
        return 0;
    }
    if (stream.position < stream.filled) {
        ++stream.consumed;
        status = 0;
        return stream.buffer[static_cast<std::size_t>(stream.position++)];
    }
    return detail::buffered_stream_first_of_block(stream, status);
}

// Consumes n characters of the current line. Status: 0 after n characters
// (nothing is consumed when n < 1); 1 when an LF or CR comes first (it is
// consumed); -1 when the file ends first or a refill fails. With
// skip_empty_lines, LF and CR bytes met before the first character are
// passed over first.
void buffered_stream_skip_chars(buffered_stream& stream, std::int32_t n, std::int32_t& status,
                                bool skip_empty_lines = false);

// Consumes bytes through the next LF, or to the end of the file.
void buffered_stream_skip_line(buffered_stream& stream);

// Reads one line of digit genotypes: skips c characters, then converts n
// characters, '0' to 0, '1' to 1, '2' to 2, '3', '4' and '5' to 5
// (genotype_rule::count_or_missing), into genotypes[0..n-1], and consumes
// the rest of the line through its LF.
// Status: 0; the skip's 1 or -1; 1 when the line or the file ends among the
// genotypes; 2 for a character that is not a genotype. After a non-zero
// status the rest of the line is left unread.
void buffered_stream_read_genotypes(buffered_stream& stream, std::int32_t c, std::int32_t n,
                                    std::span<std::int8_t> genotypes, std::int32_t& status);
// The same with the values 0.0, 1.0, 2.0 and 5.0.
void buffered_stream_read_genotypes_real64(buffered_stream& stream, std::int32_t c, std::int32_t n,
                                           std::span<double> genotypes, std::int32_t& status);

}  // namespace tallix::markers
