// Readers of whole plain-text marker files through formats built at run
// time, and the matrix printer.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "markers/byte_stream.h"
#include "markers/marker_files_detail.h"
#include "markers/text_data_files.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// Orientation letter: true for 'N' (line k in row k), false for 'T' (line k
// in column k), nothing for any other letter.
std::optional<bool> lines_in_rows(char orientation) {
    // Case is ignored, so 'n' and 't' are taken too.
    switch (upper_char(orientation)) {
        case 'N': return true;
        case 'T': return false;
        default: return std::nullopt;
    }
}

// "(" + c + "X," + body + ")", without the skip when c is 0.
std::string line_format_text(std::int32_t c, std::string_view body) {
    // Example: c 5 and body "10I1" give "(5X,10I1)"; c 0 or below gives "(10I1)".
    std::string text = "(";
    if (c > 0) text.append(i0(c)).append("X,");
    return text.append(body).append(")");
}

template <class T, class V>
void store_line(dense::matrix_ref<T> a, bool in_rows, std::int32_t k, std::span<const V> values) {
    for (std::size_t j = 0; j < values.size(); ++j) {
        const auto jj = static_cast<std::int64_t>(j);
        (in_rows ? a(k - 1, jj) : a(jj, k - 1)) = static_cast<T>(values[j]);
    }
}

// Reads line after line with `read_one` (which fills `values` and returns
// an iostat) into the matrix; status k for the first line that fails.
template <class T, class V, class ReadOne>
void read_lines(std::string_view file, const format& line_format, bool in_rows, std::int32_t n,
                dense::matrix_ref<T> a, std::vector<V>& values, std::int32_t& status, ReadOne&& read_one) {
    // Status -3 for a format that does not parse, -4 for a file that cannot be opened, 0 when all
    // n lines were read.
    status = -3;
    if (!line_format.valid()) return;
    status = -4;
    const std::int32_t unit = detail::open_text_on_free_unit(file);
    if (unit == 0) return;
    const unit_closer closer(unit);
    status = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        // Lines before the failing one stay stored in a; the rest of a is left as it was.
        if (read_one(unit) != iostat_ok) {
            status = k;
            return;
        }
        store_line(a, in_rows, k, std::span<const V>(values));
    }
}

template <class T>
void read_digit_lines(std::string_view file, char orientation, char code, std::int32_t c, std::int32_t m,
                      std::int32_t n, dense::matrix_ref<T> a, std::int32_t& status) {
    const std::optional<bool> in_rows = lines_in_rows(orientation);
    if (!in_rows) {
        status = -1;
        return;
    }
    const char letter = upper_char(code);
    if (letter != 'N' && letter != 'C') {
        status = -2;
        return;
    }
    // A negative m reads as no values.
    const auto count = static_cast<std::size_t>(std::max(m, 0));
    std::vector<std::int32_t> digits(count);
    if (letter == 'N') {
        // Example: c 3 and m 4 give "(3X,4I1)", four one-digit integers after three skipped
        // characters.
        const format line_format(line_format_text(c, i0(m) + "I1"));
        read_lines(file, line_format, *in_rows, n, a, digits, status,
                   [&](int unit) { return read_formatted(unit, line_format, {std::span(digits)}); });
        return;
    }
    // Code 'C': the m characters after the skip must all be digits.
    const format field_format(line_format_text(c, "A"));
    std::string field;
    read_lines(file, field_format, *in_rows, n, a, digits, status, [&](int unit) {
        // With values wanted, that many characters after the skip are read; with none, the whole
        // line is read and nothing stored.
        const int r = count > 0 ? read_formatted(unit, field_format, {text_ref{&field, count}}) : read_line(unit, field);
        if (r != iostat_ok) return r;
        // A non-digit among the first m characters fails the line like a read error, so status
        // becomes its number.
        if (count > 0 && !is_digit_string(field, m)) return iostat_bad_value;
        for (std::size_t j = 0; j < count; ++j) digits[j] = field[j] - '0';
        return iostat_ok;
    });
}

}  // namespace

void read_text_genotypes_int8(std::string_view file, char orientation, char code, std::int32_t c, std::int32_t m,
                              std::int32_t n, dense::matrix_ref<std::int8_t> genotypes, std::int32_t& status) {
    read_digit_lines(file, orientation, code, c, m, n, genotypes, status);
}

void read_text_genotypes_real64(std::string_view file, char orientation, char code, std::int32_t c,
                                std::int32_t m, std::int32_t n, dense::matrix_ref<double> genotypes,
                                std::int32_t& status) {
    read_digit_lines(file, orientation, code, c, m, n, genotypes, status);
}

void read_text_gene_content_real64(std::string_view file, char orientation, char code, std::int32_t c,
                                   std::int32_t w, std::int32_t d, std::int32_t m, std::int32_t n,
                                   dense::matrix_ref<double> values, std::int32_t& status) {
    const std::optional<bool> in_rows = lines_in_rows(orientation);
    if (!in_rows) {
        status = -1;
        return;
    }
    const char letter = upper_char(code);
    if (letter != 'N') {
        // Code 'C' gets status -5, any other letter -2.
        status = letter == 'C' ? -5 : -2;
        return;
    }
    // Each value is read in single precision, as written, and stored widened.
    std::vector<float> line(static_cast<std::size_t>(std::max(m, 0)));
    // Example: c 0, m 3, w 6 and d 3 give "(3F6.3)".
    const format line_format(line_format_text(c, i0(m) + "F" + i0(w) + "." + i0(d)));
    read_lines(file, line_format, *in_rows, n, values, line, status,
               [&](int unit) { return read_formatted(unit, line_format, {std::span(line)}); });
}

void print_matrix_fmt(dense::matrix_ref<const double> a, std::optional<std::string_view> title, int unit,
                      std::string_view item_format, char orientation) {
    // At most 32 characters of the trimmed item format are used.
    const std::string item(trim(item_format).substr(0, 32));
    if (title) write_formatted(unit, "(A)", {*title});
    // Any letter but 'N' or 'n' prints columns as lines; no orientation is rejected.
    const bool by_rows = upper_char(orientation) == 'N';
    const std::int64_t lines = by_rows ? a.rows() : a.cols();
    const std::int64_t per_line = by_rows ? a.cols() : a.rows();
    // Example: 3 values per line and item "F8.3" give "(3F8.3)".
    const format line_format(line_format_text(0, i0(std::max<std::int64_t>(per_line, 0)).append(item)));
    std::vector<double> values(static_cast<std::size_t>(std::max<std::int64_t>(per_line, 0)));
    for (std::int64_t i = 0; i < lines; ++i) {
        // Each line is gathered into one contiguous buffer, so a column is written the same way as
        // a row.
        for (std::int64_t j = 0; j < per_line; ++j) values[static_cast<std::size_t>(j)] = by_rows ? a(i, j) : a(j, i);
        write_formatted(unit, line_format, {std::span<const double>(values)});
    }
}

}  // namespace tallix::markers
