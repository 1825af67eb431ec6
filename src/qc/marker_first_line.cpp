// The container of a marker file, the analysis of one marker line into the
// facts of `marker_line_format`, the first line of plain and gzip-compressed
// files, and the messages of the line statuses.
#include <algorithm>
#include <string>

#include "markers/byte_stream.h"
#include "markers/compressed_files.h"
#include "markers/marker_text_files.h"
#include "markers/text_data_files.h"
#include "qc/detail.h"
#include "qc/qc_genomic.h"
#include "qc/qc_genomic_detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc::detail {

using qc_genomic::marker_line_format;

namespace {

// A byte of the first line: CR and LF end it; a control byte, DEL or a byte
// above 127 makes the file no text file.
constexpr bool non_printable(unsigned char b) { return b < 31 || b >= 127; }

}  // namespace

// Status 6 when the record runs past line_length with a non-blank there, that is, a line longer
// than the measured first line. Blanks beyond it are allowed, and the analysis looks only at the
// first line_length characters.
void analyse_marker_record(std::string& record, std::int32_t line_length, marker_line_format& format,
                           std::int32_t& status) {
    const auto length = static_cast<std::size_t>(std::max(line_length, 0));
    if (record.size() > length && record[length] != ' ') {
        status = 6;
        return;
    }
    // The record as the line buffer holds it: blank-padded to line_length.
    if (record.size() < length) record.resize(length, ' ');
    qc_genomic::qc_analyse_genotype_line(line_length, record, format, status);
}

// Reads raw bytes through a 64 KiB buffered stream. Status is -1 when the open reports -1 or -3,
// and 0 with length 0 for an empty file (-2). Header lines are passed by counting LF bytes, then
// the next line's bytes are counted up to CR, LF or the end.
void measure_first_line(std::string_view file, std::int32_t header_lines, std::int32_t& length,
                        std::int32_t& status, std::int32_t* end_kind) {
    length = 0;
    status = -1;
    markers::buffered_stream stream;
    std::int32_t open_status = 0;
    markers::buffered_stream_open(stream, name_of(file), 1 << 16, open_status);
    if (open_status == -1 || open_status == -3) return;
    status = 0;
    if (open_status == -2) return;  // an empty file: a line of no characters
    std::int32_t byte_status = 0;
    for (std::int32_t passed = 0; passed < header_lines;) {
        const std::uint8_t b = markers::buffered_stream_get_byte(stream, byte_status);
        if (byte_status != 0) break;
        if (b == '\n') ++passed;
    }
    for (;;) {
        const std::uint8_t b = markers::buffered_stream_get_byte(stream, byte_status);
        if (byte_status != 0) break;
        if (b == '\n' || b == '\r') {
            // end_kind is 0 for an LF end and -1 for a CR end, so a CRLF file gives -1. A line
            // ending at the end of the file leaves it as it was.
            if (end_kind) *end_kind = b == '\n' ? 0 : -1;
            break;
        }
        // A tab (9) counts as non-printable, so a tab-separated file gives status -2 with length
        // holding the bytes before the tab. For 'A1 0 1 2' followed by LF, length is 8.
        if (non_printable(b)) {
            status = -2;
            break;
        }
        ++length;
    }
    markers::buffered_stream_close(stream);
}

// Takes the widths from the gzip scan and rejects a line with no leading columns or no markers.
// Genotypes are real when a width or a precision was found. For example, 12 leading characters and
// 5 markers of real width 6 give 12 + 5 x 6 = 42, or 12 + 5 = 17 for one-character genotypes.
bool scan_gzip_first_line(std::string_view file, std::int32_t header_lines, marker_line_format& format) {
    markers::scan_gzip_genotype_file(name_of(file), format.id_width, format.leading, format.width, format.precision,
                                     format.markers, nullptr, header_lines);
    if (format.leading < 1 || format.markers < 1) return false;
    format.is_real = format.width != 0 || format.precision != 0;
    format.line_length = format.leading + format.markers * (format.is_real ? format.width : 1);
    return true;
}

// Prints the count and skips the header lines on a formatted unit. The skip's status is dropped,
// so a short file shows up only in the next read.
void skip_header_lines(int unit, std::int32_t header_lines, std::int32_t screen_level, std::int32_t log_unit) {
    if (header_lines < 1) return;
    qc_message("      number of header lines   = " + i0(header_lines), screen_level, log_unit);
    std::int32_t status = 0;
    qc_genomic::qc_skip_lines_formatted(unit, header_lines, status);
}

}  // namespace tallix::qc::detail

namespace tallix::qc_genomic {

using namespace tallix::qc;

namespace {

// The position (1-based) of the first non-blank after `from`, 0 when none.
std::size_t first_non_blank_after(std::string_view line, std::size_t from) {
    const std::size_t at = line.find_first_not_of(' ', from);
    return at == std::string_view::npos ? 0 : at + 1;
}

// The labels differ only for the ID width, which the plain and gzip paths word differently.
void print_facts(const marker_line_format& f, std::string_view id_label, std::int32_t screen_level,
                 std::int32_t log_unit) {
    qc_message("   number of characters        = " + i0(f.line_length), screen_level, log_unit);
    qc_message(std::string(id_label) + i0(f.id_width), screen_level, log_unit);
    qc_message("   number of leading header    = " + i0(f.leading), screen_level, log_unit);
    qc_message("   number of markers           = " + i0(f.markers), screen_level, log_unit);
    qc_message(std::string("   real genotypes (T=yes)      = ") + (f.is_real ? "T" : "F"), screen_level, log_unit);
    qc_message("   width of genotype           = " + i0(f.width), screen_level, log_unit);
    qc_message("   precision of genotype       = " + i0(f.precision), screen_level, log_unit);
}

}  // namespace

void qc_genomic_genotype_file_format(std::string_view file, std::string& container, std::string& format,
                                     std::int32_t screen_level, std::int32_t& status,
                                     std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking the snp-file format", screen_level, log, 1);
    status = 0;
    // The container comes from is_gzip_file and the format is always 'text', both blank-padded to
    // 8 characters. Status is always 0.
    container = fit(markers::is_gzip_file(qc::detail::name_of(file)) ? "gzip" : "plain", 8);
    format = fit("text", 8);
    qc_message("   file container              = " + container, screen_level, log);
    qc_message("   file format                 = " + format, screen_level, log);
}

// Only the first line_length characters are scanned. Status is the scan's code. On a non-zero
// code, leading, width and precision are zeroed and is_real is cleared, while id_width and markers
// keep what they held.
void qc_analyse_genotype_line(std::int32_t line_length, std::string_view line, marker_line_format& format,
                              std::int32_t& status) {
    const std::string_view text = line.substr(0, static_cast<std::size_t>(std::max(line_length, 0)));
    const markers::genotype_line_scan scan = markers::scan_genotype_line(text);
    format.leading = format.width = format.precision = 0;
    format.is_real = false;
    status = scan.code;
    if (scan.code != 0) return;
    format.id_width = scan.id_width;
    format.leading = scan.before_values;
    format.markers = scan.values;
    format.is_real = scan.real_flag != 0;
    format.width = scan.width;
    format.precision = scan.decimals;
}

void qc_read_analyse_genotype_line(int unit, std::int32_t line_length, marker_line_format& format,
                                   std::int32_t& status) {
    // Status -1 when no line can be read.
    status = -1;
    std::string record;
    if (read_line(unit, record) != iostat_ok) return;
    qc::detail::analyse_marker_record(record, line_length, format, status);
}

void qc_analyse_genotype_line_simple(std::int32_t line_length, std::string_view line, marker_line_format& format,
                                     std::int32_t& status) {
    const std::string_view text = line.substr(0, static_cast<std::size_t>(std::max(line_length, 0)));
    // The full analysis overwrites leading, so the caller's value is put back at the end.
    const std::int32_t leading = format.leading;
    // Without columns between the identifier and the genotypes, the
    // genotypes run from the first non-blank after the identifier to the
    // last non-blank: a blank among them is a bad character.
    const std::size_t id_start = text.find_first_not_of(' ');
    const std::size_t id_end = id_start == std::string_view::npos ? id_start : text.find(' ', id_start);
    const std::size_t m = id_end == std::string_view::npos ? 0 : first_non_blank_after(text, id_end);
    const std::size_t t = len_trim(text);
    // m is the 1-based start of the genotypes and len_trim gives their end. For example, 'A1  012
    // 10' gives m = 5 and a blank inside '012 10'.
    const bool blank_inside = m > 0 && text.substr(m - 1, t - (m - 1)).find(' ') != std::string_view::npos;
    qc_analyse_genotype_line(line_length, line, format, status);
    // Status 4 replaces any status but 3, a zero included, when a blank lies among the genotypes.
    if (m > 0 && status != 3 && blank_inside) status = 4;
    format.leading = leading;
}

void qc_read_analyse_genotype_line_simple(int unit, std::int32_t line_length, marker_line_format& format,
                                          std::int32_t& status) {
    // Same as the full read and analysis, with the caller's leading kept.
    const std::int32_t leading = format.leading;
    qc_read_analyse_genotype_line(unit, line_length, format, status);
    format.leading = leading;
}

void qc_first_line_length(std::string_view file, std::int32_t& length, std::int32_t& status, std::int32_t* end_kind,
                          std::optional<std::int32_t> header_lines) {
    qc::detail::measure_first_line(file, header_lines.value_or(0), length, status, end_kind);
}

// Codes 1 to 6 come from the line analysis, and 11 to 14 from comparing a later line with the
// first. Any other code, including -1 from a failed read, prints the unknown-error text.
void qc_check_line_format(std::int32_t line, std::int32_t screen_level, std::int32_t log_unit, std::int32_t status) {
    std::string_view text;
    switch (status) {
        case 1: text = "No ID column (or empty line); line = "; break;
        case 2: text = "No separator spaces; line = "; break;
        case 3: text = "No marker genotypes; line = "; break;
        case 4: text = "White spaces or non-numeric characters; line = "; break;
        case 5: text = "Illegal format for real genotypes; line = "; break;
        case 6: text = "Different length of genotypes; line = "; break;
        case 11: text = "Different leading columns compered with the first line; line = "; break;
        case 12: text = "Different number of markers compared with the first line; line = "; break;
        case 13: text = "Different marker width compared with the first line; line = "; break;
        case 14: text = "Different precision compared with the first line; line = "; break;
        default: text = "Unknown error; line = "; break;
    }
    qc_message("   [Error]   " + std::string(text) + i0(line), screen_level, log_unit);
}

std::string qc_to_upper(std::string_view text) { return to_upper(text); }

void qc_genomic_parse_text_quick(std::string_view file, marker_line_format& format, std::int32_t screen_level,
                                 std::int32_t& status, std::optional<std::int32_t> log_unit,
                                 std::optional<std::int32_t> header_lines) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking the first line of marker file", screen_level, log, 1);
    format = marker_line_format{};
    const std::int32_t headers = header_lines.value_or(0);
    qc::detail::measure_first_line(file, headers, format.line_length, status, nullptr);
    if (status == -1) {
        qc_message("   [Error]   No existing file = " + qc::detail::name_of(file), screen_level, log);
        return;
    }
    if (status == -2) {
        qc_message("   [Error]   Non-printable characters found; perhaps non-text file", screen_level, log);
        return;
    }
    // Reset so that a failed reopen leaves status -1.
    status = -1;
    const std::int32_t unit = qc::detail::open_old_reported(file, screen_level, log);
    if (unit < 0) return;
    {
        const unit_closer guard(unit);
        qc::detail::skip_header_lines(unit, headers, screen_level, log);
        qc_read_analyse_genotype_line(unit, format.line_length, format, status);
    }
    if (status != 0) {
        qc_check_line_format(1, screen_level, log, status);
        return;
    }
    print_facts(format, "   number of ID characters     = ", screen_level, log);
}

void qc_genomic_parse_gzip_text_quick(std::string_view file, marker_line_format& format, std::int32_t screen_level,
                                      std::int32_t& status, std::optional<std::int32_t> log_unit,
                                      std::optional<std::int32_t> header_lines) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking the first line of marker file with zlib", screen_level, log, 1);
    format = marker_line_format{};
    status = 0;
    // Status 1 when the scan finds no leading columns or no markers; the fields the scan wrote
    // stay in format.
    if (!qc::detail::scan_gzip_first_line(file, header_lines.value_or(0), format)) {
        status = 1;
        qc_message("   [Error]   Invalid format", screen_level, log);
        return;
    }
    print_facts(format, "   number of characters of ID  = ", screen_level, log);
}

}  // namespace tallix::qc_genomic
