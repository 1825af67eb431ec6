// Matrix printers: each row gathered and written in one formatted write.
#include "dense/print_matrix.h"

#include <string>
#include <vector>

#include "dense/detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"

namespace tallix::dense {

namespace {

// Length of the format text the printers use.
constexpr std::size_t format_width = 40;

// One formatted write of the items, to the unit or to standard output. A
// write that fails stops, as a formatted write without a status does: a
// format at fault with the interpreter's message.
void write_row(std::optional<int> unit, std::string_view layout, out_list items) {
    if (unit) write_formatted_or_stop(*unit, layout, items);
    else print_formatted(layout, items);
}

template <class T>
void print_full(matrix_ref<const T> a, std::optional<std::string_view> title, std::string_view format,
                std::optional<int> unit) {
    if (title) {
        if (unit) write_formatted_or_stop(*unit, "(A)", {*title});
        else print(*title);
    }
    const std::string layout = fit(format, format_width);
    const std::int64_t n = a.rows();
    if (n < 1) return;
    detail::require_columns("print_matrix", a);
    std::vector<T> row(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < n; ++j) row[j] = a(i, j);
        write_row(unit, layout, {std::span<const T>(row)});
    }
}

template <class T>
void print_packed(std::span<const T> p, std::optional<std::string_view> title, std::string_view format,
                  std::optional<int> unit) {
    print_full<T>(detail::unpacked<T>(p), title, format, unit);
}

}  // namespace

void print_matrix_i4(matrix_ref<const std::int32_t> a, std::optional<std::string_view> title,
                     std::string_view format, std::optional<int> unit) {
    print_full(a, title, format, unit);
}
void print_matrix_i8(matrix_ref<const std::int64_t> a, std::optional<std::string_view> title,
                     std::string_view format, std::optional<int> unit) {
    print_full(a, title, format, unit);
}
void print_matrix_r4(matrix_ref<const float> a, std::optional<std::string_view> title, std::string_view format,
                     std::optional<int> unit) {
    print_full(a, title, format, unit);
}
void print_matrix_r8(matrix_ref<const double> a, std::optional<std::string_view> title, std::string_view format,
                     std::optional<int> unit) {
    print_full(a, title, format, unit);
}
void print_matrix_packed_r4(std::span<const float> p, std::optional<std::string_view> title,
                            std::string_view format, std::optional<int> unit) {
    print_packed(p, title, format, unit);
}
void print_matrix_packed_r8(std::span<const double> p, std::optional<std::string_view> title,
                            std::string_view format, std::optional<int> unit) {
    print_packed(p, title, format, unit);
}

}  // namespace tallix::dense
