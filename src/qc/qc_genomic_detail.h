// What the files of QC_GENOMIC share: the analysis of one marker record,
// the first-line measures of plain and compressed marker files and the
// skipping of header lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qc/qc_genomic.h"

namespace tallix::qc::detail {

// The record as the line buffer of line_length + 1 characters holds it:
// status 6 when it has a non-blank character past line_length, else the
// analysis of its first line_length characters (a shorter record padded
// with blanks, in place).
void analyse_marker_record(std::string& record, std::int32_t line_length, qc_genomic::marker_line_format& format,
                           std::int32_t& status);

// The characters of the first line after `header_lines` LF bytes: CR or LF
// ends it, a control byte, DEL or a byte above 127 gives status -2; -1 when
// the file cannot be opened, 0 otherwise. end_kind: 0 LF, -1 CR.
void measure_first_line(std::string_view file, std::int32_t header_lines, std::int32_t& length,
                        std::int32_t& status, std::int32_t* end_kind);

// The facts of a compressed file's first data line (the other fields of
// `format`, line_length from them); false when it has no leading columns
// or no markers.
bool scan_gzip_first_line(std::string_view file, std::int32_t header_lines, qc_genomic::marker_line_format& format);

// The count of header lines written and the lines skipped; nothing when
// there are none.
void skip_header_lines(int unit, std::int32_t header_lines, std::int32_t screen_level, std::int32_t log_unit);

}  // namespace tallix::qc::detail
