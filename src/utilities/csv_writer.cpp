// CSV writer.
#include "utilities/csv.h"

#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::utilities {

namespace {

// Each number is formatted in its fixed-width edit descriptor and trim then drops the blanks of
// the field.
std::string field_text(std::int32_t v) { return std::string(trim(fmt("(i10)", v))); }
std::string field_text(float v) { return std::string(trim(fmt("(g14.6)", v))); }
std::string field_text(double v) { return std::string(trim(fmt("(g20.12)", v))); }
// Inner quotes are doubled, so a"b becomes "a""b". len_trim then cuts trailing blanks of the text
// before the closing quote is added, so an all-blank text becomes "".
std::string field_text(std::string_view text) {
    std::string doubled;
    // The worst case is every character being a quote, plus the two enclosing quotes.
    doubled.reserve(2 * text.size() + 2);
    doubled.push_back('"');
    for (char c : text) {
        doubled.push_back(c);
        if (c == '"') doubled.push_back('"');
    }
    doubled.resize(len_trim(doubled));
    doubled.push_back('"');
    return doubled;
}

// A non-last field gets its comma here, and last tells write_line whether to end the line or keep
// it open for the next field.
void put_field(int unit, std::string field, bool last) {
    if (!last) field.push_back(',');
    write_line(unit, field, last);
}

template <class T>
void write_vector(int unit, std::span<const T> values, bool last) {
    if (values.empty()) {
        if (last) write_line(unit, "");
        return;
    }
    // Every element but the final one is written with a comma and the line kept open. Only the
    // final element takes the caller's last.
    for (std::size_t i = 0; i + 1 < values.size(); ++i) put_field(unit, field_text(values[i]), false);
    put_field(unit, field_text(values.back()), last);
}

template <class T>
void write_matrix(int unit, std::span<const T> values, std::int32_t m, std::int32_t n) {
    // n <= 0 writes nothing at all. A negative m counts as zero rows, which yields n empty lines.
    if (n <= 0) return;
    const auto rows = static_cast<std::size_t>(std::max(m, 0));
    // All m x n elements must be present, for example m = 2 and n = 3 need at least 6 values.
    if (values.size() < rows * static_cast<std::size_t>(n)) stop("csv_write: matrix smaller than m x n");
    for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) {
        // Column j is the run values[j*rows, j*rows + rows), written as one complete line.
        if (rows == 0)
            write_line(unit, "");
        else
            write_vector(unit, values.subspan(j * rows, rows), true);
    }
}

}  // namespace

void csv_next_record(int unit) { write_line(unit, ""); }

void csv_write(int unit, std::int32_t value, bool last) { put_field(unit, field_text(value), last); }
void csv_write(int unit, float value, bool last) { put_field(unit, field_text(value), last); }
void csv_write(int unit, double value, bool last) { put_field(unit, field_text(value), last); }
void csv_write(int unit, std::string_view value, bool last) { put_field(unit, field_text(value), last); }

void csv_write(int unit, std::span<const std::int32_t> values, bool last) { write_vector(unit, values, last); }
void csv_write(int unit, std::span<const float> values, bool last) { write_vector(unit, values, last); }
void csv_write(int unit, std::span<const double> values, bool last) { write_vector(unit, values, last); }
void csv_write(int unit, std::span<const std::string> values, bool last) { write_vector(unit, values, last); }

void csv_write(int unit, std::span<const std::int32_t> values, std::int32_t m, std::int32_t n) {
    write_matrix(unit, values, m, n);
}
void csv_write(int unit, std::span<const float> values, std::int32_t m, std::int32_t n) {
    write_matrix(unit, values, m, n);
}
void csv_write(int unit, std::span<const double> values, std::int32_t m, std::int32_t n) {
    write_matrix(unit, values, m, n);
}
void csv_write(int unit, std::span<const std::string> values, std::int32_t m, std::int32_t n) {
    write_matrix(unit, values, m, n);
}

}  // namespace tallix::utilities
