// Every line of a marker file checked against the first line, plain and
// gzip-compressed.
#include <string>

#include "markers/marker_text_files.h"
#include "qc/detail.h"
#include "qc/qc_genomic.h"
#include "qc/qc_genomic_detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_genomic {

using namespace tallix::qc;

namespace {

// The status of a well-formed line measured against the first line; later
// findings replace earlier ones.
std::int32_t compare_with_first(const marker_line_format& line, const marker_line_format& first) {
    // The tests run in a fixed order and the first mismatch decides. A width difference gives 13
    // when the precision agrees and 14 when it does not, a precision-only difference gives 14,
    // then marker count gives 12 and leading words give 11. Example: the first line has width 7
    // and precision 4, this line width 8 and precision 4, giving 13.
    if (line.width != first.width) return line.precision == first.precision ? 13 : 14;
    if (line.precision != first.precision) return 14;
    if (line.markers != first.markers) return 12;
    if (line.leading != first.leading) return 11;
    return 0;
}

void report_whole_file(std::int32_t lines, std::int32_t errors, std::int32_t screen_level, std::int32_t log_unit) {
    // The elapsed time is measured from the caller's qc_timer("start").
    qc_message("   number of lines             = " + i0(lines), screen_level, log_unit);
    qc_message("   number of errors            = " + i0(errors), screen_level, log_unit);
    qc::report_elapsed(screen_level, log_unit);
}

}  // namespace

// Makes two passes over the file. The first measures the length of the first data line after the
// headers and analyses that line into `format`. The second rewinds, skips the headers again and
// analyses every data line, the first included, against it. On return, status is the status of the
// last bad line (0 if none), and lines counts the data lines read in the second pass.
void qc_genomic_parse_text_all(std::string_view file, marker_line_format& format, std::int32_t& lines,
                               std::int32_t screen_level, bool stop_at_first_error, std::int32_t& status,
                               std::optional<std::int32_t> log_unit, std::optional<std::int32_t> header_lines) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking the format of whole marker file", screen_level, log, 1);
    qc_timer("start");
    format = marker_line_format{};
    lines = 0;
    const std::int32_t headers = header_lines.value_or(0);
    // The line length is needed before any analysis, because every analyse call is given it.
    qc::detail::measure_first_line(file, headers, format.line_length, status, nullptr);
    if (status != 0) {
        qc_message("   [Error]   Something wrong in reading the first line", screen_level, log);
        return;
    }
    // The value -1 stands for an open failure; the code overwrites it as soon as the first line is
    // analysed.
    status = -1;
    const std::int32_t unit = qc::detail::open_old_reported(file, screen_level, log);
    if (unit < 0) return;
    unit_closer guard(unit);
    qc::detail::skip_header_lines(unit, headers, screen_level, log);
    // A first line that cannot be analysed ends the check with its status and without the summary
    // report.
    qc_read_analyse_genotype_line(unit, format.line_length, format, status);
    if (status != 0) return;

    rewind_unit(unit);
    status = 0;
    // Status is reset so that a file with no bad lines ends with 0.
    if (headers >= 1) qc_skip_lines_formatted(unit, headers, status);
    std::int32_t errors = 0;
    std::string record;
    // One working copy is reused for every line; each analysis overwrites it.
    marker_line_format line_format = format;
    while (read_line(unit, record) == iostat_ok) {
        ++lines;
        std::int32_t line_status = 0;
        qc::detail::analyse_marker_record(record, format.line_length, line_format, line_status);
        // Only lines that analysed cleanly are compared; an analysis error keeps its own status.
        if (line_status == 0) line_status = compare_with_first(line_format, format);
        if (line_status == 0) continue;
        status = line_status;
        ++errors;
        qc_check_line_format(lines, screen_level, log, line_status);
        if (stop_at_first_error) break;
    }
    // The unit is closed before the summary is written.
    guard.close();
    report_whole_file(lines, errors, screen_level, log);
}

// The gzip counterpart. The first data line is scanned into `format`, then the file is opened
// again from its start, the headers are skipped, and each line is checked with the first line's
// parameters. Status is 1 when the first line fails, -1 when the open fails, and otherwise that of
// the last bad line.
void qc_genomic_parse_gzip_text_all(std::string_view file, marker_line_format& format, std::int32_t& lines,
                                    std::int32_t screen_level, bool stop_at_first_error, std::int32_t& status,
                                    std::optional<std::int32_t> log_unit, std::optional<std::int32_t> header_lines) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking the format of whole marker file with zlib", screen_level, log, 1);
    qc_timer("start");
    format = marker_line_format{};
    lines = 0;
    status = 0;
    const std::int32_t headers = header_lines.value_or(0);
    if (!qc::detail::scan_gzip_first_line(file, headers, format)) {
        status = 1;
        qc_message("   [Error]   Something wrong in reading the first line", screen_level, log);
        return;
    }
    markers::gzip_handle handle = 0;
    std::int32_t open_status = 0;
    // A fresh handle reads from the start of the stream, so the first data line is checked as
    // well.
    markers::gzip_open_file(handle, qc::detail::name_of(file), open_status, markers::default_gzip_buffer_size());
    if (open_status != 0) {
        status = -1;
        return;
    }
    if (headers > 0) markers::gzip_skip_lines(handle, headers);
    std::int32_t errors = 0;
    for (;;) {
        std::int32_t id_words = 0, after = 0, line_status = 0;
        bool end_of_file = false;
        // Real-valued lines are checked against width and precision as well. Integer lines are
        // checked against only the leading words and the marker count.
        if (format.is_real) {
            markers::gzip_check_genotype_line_real(handle, format.leading, format.width, format.precision,
                                                   format.markers, id_words, after, end_of_file, line_status);
        } else {
            markers::gzip_check_genotype_line_int(handle, format.leading, format.markers, id_words, after,
                                                  end_of_file, line_status);
        }
        // End of file breaks out before counting, so `lines` holds only the data lines actually
        // read.
        if (end_of_file) break;
        ++lines;
        if (line_status == 0) continue;
        // The last bad line's status, as the plain check returns it.
        status = line_status;
        ++errors;
        qc_check_line_format(lines, screen_level, log, line_status);
        if (stop_at_first_error) break;
    }
    std::int32_t close_status = 0;
    // The close status is not used: status reflects only the line checks.
    markers::gzip_close_file(handle, close_status);
    report_whole_file(lines, errors, screen_level, log);
}

}  // namespace tallix::qc_genomic
