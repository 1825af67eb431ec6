// The header-and-matrix file: a header of 74 bytes (tag character(10), the
// order as int32, five real64, five int32), or of 78 bytes with the number
// of columns as int32 after the order, then every value of the matrix
// column by column. As framed records the header is one record and the
// values another; as a byte stream the same bytes follow each other without
// framing, the values from byte 75 (79).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "dense/matrix.h"

namespace tallix::hinverse {

// Bytes of the header without the number of columns.
inline constexpr std::int64_t matrix_file_header_bytes = 74;

struct matrix_file_header {
    std::string tag = std::string(10, ' ');  // written cut or blank-padded to 10 characters
    std::int32_t rows = 0;
    std::int32_t cols = 0;  // written in the 78-byte header only
    std::array<double, 5> reals{1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<std::int32_t, 5> integers{};
};

// On a unit open for unformatted writing (sequential: one record; stream:
// the bytes at the current position). The I/O status of the write.
int write_matrix_file_header(int unit, const matrix_file_header& h, bool with_columns, bool stream);
int write_matrix_file_values(int unit, dense::matrix_ref<const double> M, bool stream);

// The 74-byte header from a unit open for unformatted reading; false when it
// does not read whole. The parts are filled in order, so the tag holds what
// was read of it even when the rest does not read.
bool read_matrix_file_header(int unit, matrix_file_header& h, bool stream);
// The values after the header: one record, or the stream bytes at the
// current position. The I/O status of the read.
int read_matrix_file_values(int unit, std::span<double> values, bool stream);

}  // namespace tallix::hinverse
