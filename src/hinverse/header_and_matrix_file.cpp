// The header-and-matrix file: its header and its values, as framed records
// or as a byte stream.
#include "hinverse/header_and_matrix_file.h"

#include <vector>

#include "platform/text.h"
#include "platform/units.h"

namespace tallix::hinverse {

// The tag is cut or padded to 10 characters, and each part is viewed as raw bytes. In record mode
// all parts go out as one framed record. In stream mode the parts are written one after another,
// and the first part whose write gives a nonzero status ends the call with that status.
int write_matrix_file_header(int unit, const matrix_file_header& h, bool with_columns, bool stream) {
    const std::string tag_text = fit(h.tag, 10);
    const const_bytes tag = std::as_bytes(std::span<const char>(tag_text.data(), tag_text.size()));
    // An empty span adds no bytes. The header is therefore 10 + 4 + 5·8 + 5·4 = 74 bytes without
    // the column count and 78 bytes with it.
    const const_bytes cols = with_columns ? as_bytes_of(h.cols) : const_bytes();
    const auto reals = std::as_bytes(std::span<const double>(h.reals));
    const auto integers = std::as_bytes(std::span<const std::int32_t>(h.integers));
    if (!stream) return write_record(unit, {tag, as_bytes_of(h.rows), cols, reals, integers});
    for (const const_bytes part : {tag, as_bytes_of(h.rows), cols, reals, integers})
        if (const int r = stream_write(unit, part)) return r;
    return iostat_ok;
}

int write_matrix_file_values(int unit, dense::matrix_ref<const double> M, bool stream) {
    std::vector<double> copy;
    std::span<const double> values(M.data(), static_cast<std::size_t>(M.rows() * M.cols()));
    // A leading dimension other than the row count means the columns are not adjacent in memory.
    // In that case the columns are gathered one by one into a dense copy, and only that copy is
    // written.
    if (M.ld() != M.rows() && !M.empty()) {
        copy.reserve(static_cast<std::size_t>(M.rows() * M.cols()));
        for (std::int64_t j = 0; j < M.cols(); ++j) copy.insert(copy.end(), M.column(j).begin(), M.column(j).end());
        values = copy;
    }
    if (stream) return stream_write(unit, std::as_bytes(values));
    return write_record(unit, {std::as_bytes(values)});
}

bool read_matrix_file_header(int unit, matrix_file_header& h, bool stream) {
    // The tag is reset to 10 blanks first, so the byte view below always covers exactly 10
    // characters.
    h.tag.assign(10, ' ');
    const mut_bytes tag = std::as_writable_bytes(std::span<char>(h.tag.data(), 10));
    const auto reals = std::as_writable_bytes(std::span<double>(h.reals));
    const auto integers = std::as_writable_bytes(std::span<std::int32_t>(h.integers));
    // The column count is never read here, so only the 74-byte header layout fits.
    if (!stream) return read_record(unit, {tag, as_writable_bytes_of(h.rows), reals, integers}) == iostat_ok;
    // The parts are filled in order. A failing part leaves the earlier parts holding what was
    // read.
    for (const mut_bytes part : {tag, as_writable_bytes_of(h.rows), reals, integers})
        if (stream_read(unit, part) != iostat_ok) return false;
    return true;
}

// The size of the caller's span alone decides how many bytes are requested.
int read_matrix_file_values(int unit, std::span<double> values, bool stream) {
    const mut_bytes bytes = std::as_writable_bytes(values);
    return stream ? stream_read(unit, bytes) : read_record(unit, {bytes});
}

}  // namespace tallix::hinverse
