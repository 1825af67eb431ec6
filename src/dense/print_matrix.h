// Printing matrices row by row with a format given at run time.
//
// With a title: on a unit the title is written as it stands from column 1
// (format "(A)"); without a unit it is a free-format line on standard output.
// The format text (the member's default when none is given) is cut or
// blank-padded to 40 characters. Each row i of the n x n matrix (n = rows)
// is written with that format in one write, to the unit or to standard
// output, so a row starts a new line and reversion applies within it:
// "(10g12.4/)" writes ten values to a line followed by an empty line, and a
// row of 25 values as five lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"

namespace tallix::dense {

inline constexpr std::string_view default_integer_matrix_format = "(10I12/)";
inline constexpr std::string_view default_real_matrix_format = "(10g12.4/)";

void print_matrix_i4(matrix_ref<const std::int32_t> a, std::optional<std::string_view> title = std::nullopt,
                     std::string_view format = default_integer_matrix_format,
                     std::optional<int> unit = std::nullopt);
void print_matrix_i8(matrix_ref<const std::int64_t> a, std::optional<std::string_view> title = std::nullopt,
                     std::string_view format = default_integer_matrix_format,
                     std::optional<int> unit = std::nullopt);
void print_matrix_r4(matrix_ref<const float> a, std::optional<std::string_view> title = std::nullopt,
                     std::string_view format = default_real_matrix_format, std::optional<int> unit = std::nullopt);
void print_matrix_r8(matrix_ref<const double> a, std::optional<std::string_view> title = std::nullopt,
                     std::string_view format = default_real_matrix_format, std::optional<int> unit = std::nullopt);

// A symmetric matrix in upper-packed storage, printed in full through the
// printer of its precision (order from the length of P).
void print_matrix_packed_r4(std::span<const float> p, std::optional<std::string_view> title = std::nullopt,
                            std::string_view format = default_real_matrix_format,
                            std::optional<int> unit = std::nullopt);
void print_matrix_packed_r8(std::span<const double> p, std::optional<std::string_view> title = std::nullopt,
                            std::string_view format = default_real_matrix_format,
                            std::optional<int> unit = std::nullopt);

}  // namespace tallix::dense
