// The matrix printer of the H-inverse services: a dense matrix row by row
// on standard output.
#pragma once

#include <cstdint>
#include <string_view>

#include "dense/matrix.h"

namespace tallix::hinverse {

// Rows 1..m of the m x n matrix, one formatted write a row, after the title
// when given; the format is "(*(G12.4))", or "(*(" item "))" for a format
// item. A malformed item stops with the format's error.
void hinv_print_matrix(std::int32_t n, dense::matrix_ref<const double> M, std::string_view title = {},
                       std::string_view format_item = {});
void hinv_print_matrix_title_fmt(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M,
                                 std::string_view title, std::string_view format_item);
void hinv_print_matrix_title(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M, std::string_view title);
void hinv_print_matrix_fmt(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M,
                           std::string_view format_item);
void hinv_print_matrix_plain(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M);

}  // namespace tallix::hinverse
