// Packed genotype matrix files: one row of (n-1)/4+1 bytes per column.
//
// A column's words are little-endian, so a row is simply the column's first
// bytes, whatever the word width.
#include <string>

#include "markers/bitwise_markers_core.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// Bytes of a row of n genotypes; none for n below -2, whose rows the
// routines refuse.
constexpr std::int64_t packed_row_bytes(std::int32_t n) { return (static_cast<std::int64_t>(n) - 1) / 4 + 1; }

// Every packed file is opened unformatted with stream access; only the name, status and action
// vary.
open_spec packed_file_spec(const std::string& name, file_status status, file_action action) {
    return {.file = name,
            .form = file_form::unformatted,
            .access = file_access::stream,
            .status = status,
            .action = action};
}

// Status is -2 for a row size below one byte or a matrix with too few word rows, 2 when the open
// fails, 3 when a write or the close fails, and 0 otherwise. The file is replaced, not appended
// to.
template <packed_word W>
void write_packed_file(std::string_view file, std::int32_t n, packed_matrix_view<W> m, std::int32_t& status) {
    const std::string name(trim_right(file));
    const std::int64_t row_bytes = packed_row_bytes(n);
    status = -2;
    // For example, n = 10 gives (9)/4+1 = 3 bytes a row. n = -3 gives 0 bytes and is refused here.
    if (row_bytes < 1 || m.rows() < words_for<W>(n)) return;
    status = 2;
    const int unit = open_new_unit(packed_file_spec(name, file_status::replace, file_action::write));
    if (unit == 0) return;
    bool written = true;
    // Writing stops at the first failed column, but the close below still runs.
    for (std::int64_t c = 0; c < m.cols() && written; ++c) {
        // A column starts c*ld words into the data. Only its first row_bytes bytes are written,
        // which the little-endian layout makes the genotypes in order.
        const auto* bytes = reinterpret_cast<const std::byte*>(m.data() + c * m.ld());
        written = stream_write(unit, std::span(bytes, static_cast<std::size_t>(row_bytes))) == iostat_ok;
    }
    const bool closed = close_unit(unit) == iostat_ok;
    // A failed close turns an otherwise complete write into status 3.
    status = written && closed ? 0 : 3;
}

// Status is -2 for a bad row size or a matrix too small for the file, -1 when the file is missing
// or its size is not a whole number of rows, 2 when the open fails, 3 on a failed read, and 0
// otherwise.
template <packed_word W>
void read_packed_file(std::string_view file, std::int32_t n, dense::matrix_ref<W> m, std::int32_t& status) {
    const std::string name(trim_right(file));
    const std::int64_t row_bytes = packed_row_bytes(n);
    status = -2;
    if (row_bytes < 1) return;
    status = -1;
    const file_info info = inquire_file(name);
    // A missing file takes size -1. With row_bytes above 1 that is not a multiple, so the call
    // returns with status -1.
    const std::int64_t size = info.exists ? info.size : -1;
    if (size % row_bytes != 0) return;
    // The file size fixes the column count. For example, 12 bytes with n = 10 (3 bytes a row)
    // gives 4 columns.
    const std::int64_t rows = size / row_bytes;
    status = -2;
    if (m.rows() < words_for<W>(n) || m.cols() < rows) return;
    status = 2;
    const int unit = open_new_unit(packed_file_spec(name, file_status::old, file_action::read));
    if (unit == 0) return;
    status = 0;
    // A row may end partway into the last word. Zeroing that word first leaves the bytes past the
    // row at 0 instead of at stale data.
    const std::int64_t last = words_for<W>(n) - 1;
    for (std::int64_t c = 0; c < rows; ++c) {
        W* column = m.data() + c * m.ld();
        column[last] = 0;
        if (stream_read(unit, std::as_writable_bytes(std::span(reinterpret_cast<std::uint8_t*>(column),
                                                               static_cast<std::size_t>(row_bytes)))) != iostat_ok) {
            status = 3;
            // Columns read before the failed one keep their data.
            break;
        }
    }
    // The close result is not used; status reflects only the reads.
    close_unit(unit);
}

}  // namespace

void write_packed_matrix_file_32(std::string_view file, std::int32_t n, packed_matrix_view<std::uint32_t> matrix,
                                 std::int32_t& status) {
    write_packed_file(file, n, matrix, status);
}
void write_packed_matrix_file_64(std::string_view file, std::int32_t n, packed_matrix_view<std::uint64_t> matrix,
                                 std::int32_t& status) {
    write_packed_file(file, n, matrix, status);
}
void read_packed_matrix_file_32(std::string_view file, std::int32_t n, dense::matrix_ref<std::uint32_t> matrix,
                                std::int32_t& status) {
    read_packed_file(file, n, matrix, status);
}
void read_packed_matrix_file_64(std::string_view file, std::int32_t n, dense::matrix_ref<std::uint64_t> matrix,
                                std::int32_t& status) {
    read_packed_file(file, n, matrix, status);
}

}  // namespace tallix::markers
