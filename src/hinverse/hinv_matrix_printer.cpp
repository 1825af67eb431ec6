// The matrix printer of the module: one formatted line a row.
#include <algorithm>
#include <vector>

#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "hinverse/hinv_matrix_printer.h"

namespace tallix::hinverse {

namespace {

// Wraps the item in "(*( … ))" and parses it once. Each row is then written into a text line and
// printed with "(A)".
void print_rows(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M, std::string_view title,
                std::string_view format_item) {
    // A longer item than the default's makes a longer format, never a cut one.
    const std::string text = format_item.empty() ? "(*(G12.4))" : "(*(" + std::string(format_item) + "))";
    const format f(text);
    // A format that does not parse stops the run, reporting the text and the parser's error.
    if (!f.valid()) stop("ERROR: hinv_print_matrix: invalid format " + text + ": " + f.error());
    // The title is printed right-trimmed, on its own line before the rows.
    if (!title.empty()) print_formatted("(A)", {trim_right(title)});
    // A negative n gives an empty row buffer, so lines come out empty.
    std::vector<double> row(static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t i = 0; i < m; ++i) {
        // Row i is copied element by element into a contiguous buffer, so the format consumes one
        // row per line.
        for (std::int32_t j = 0; j < n; ++j) row[static_cast<std::size_t>(j)] = M(i, j);
        std::string line;
        f.write_text({std::span<const double>(row)}, line);
        print_formatted("(A)", {line});
    }
}

}  // namespace

// Each public entry point forwards to print_rows. An empty title prints no title line, and an
// empty item selects G12.4.
void hinv_print_matrix_title_fmt(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M,
                                 std::string_view title, std::string_view format_item) {
    print_rows(m, n, M, title, format_item);
}

void hinv_print_matrix_title(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M,
                             std::string_view title) {
    print_rows(m, n, M, title, {});
}

void hinv_print_matrix_fmt(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M,
                           std::string_view format_item) {
    print_rows(m, n, M, {}, format_item);
}

void hinv_print_matrix_plain(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M) {
    print_rows(m, n, M, {}, {});
}

// This one prints a square n x n matrix.
void hinv_print_matrix(std::int32_t n, dense::matrix_ref<const double> M, std::string_view title,
                       std::string_view format_item) {
    print_rows(n, n, M, title, format_item);
}

}  // namespace tallix::hinverse
