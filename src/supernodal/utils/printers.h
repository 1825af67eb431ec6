// Printers for inspecting small problems on standard output: dense, packed
// and panel-packed matrices, symmetric matrices in compressed rows (upper
// triangle, row starts of 32 or 64 bits), vectors, the structure of the
// supernodal factor, and the same through a symmetric permutation, or as a
// table of pattern marks.
//
// Formats: "(100F10.5)" for values, or "(100" + descriptor + ")" with the
// descriptor trimmed (the format held in 32 characters); an optional title
// is written first as one line without its trailing blanks. Rows are one
// write each (more than 100 values continue on a new line) unless they are
// said to be written element by element (the row stays on one line). An
// element (i, j) of a matrix in compressed rows is the first entry of row
// min(i, j) in column max(i, j), 0.0 when there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

using optional_text = std::optional<std::string_view>;

// Rows 1..n of A, each A(i, 1..cols of A).
void print_matrix_rows(std::int32_t n, dense::matrix_ref<const double> A, optional_text title = {},
                       optional_text descriptor = {});
// Rows 1..n of the n x n column-major A.
void print_square_matrix(std::int32_t n, std::span<const double> A, optional_text title = {},
                         optional_text descriptor = {});
// A lower triangle packed column by column (n(n+1)/2 values), printed as
// the square matrix with zeros above the diagonal.
void print_lower_packed(std::int32_t n, std::span<const double> P, optional_text title = {},
                        optional_text descriptor = {});
// A panel-packed triangle of order n (np panels of d), rows element by
// element as get_panel_packed_element gives them.
void print_panel_packed(std::int32_t n, std::span<const double> P, std::int32_t np, std::int32_t d,
                        optional_text title = {}, optional_text descriptor = {});
// The full symmetric n x n matrix.
void print_symmetric_csr(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const double> a, optional_text title = {}, optional_text descriptor = {});
void print_symmetric_csr8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                          std::span<const double> a, optional_text title = {}, optional_text descriptor = {});
// x(1..n) one value a line (column), or element by element on one line
// (which still ends one empty line when n <= 0).
void print_vector(std::int32_t n, std::span<const double> x, optional_text title = {},
                  optional_text descriptor = {}, bool column = false);
// An n x n picture of L element by element: "o" for a stored element, "."
// otherwise, under "(A2)" or the descriptor's format.
void print_sx2_structure(std::int64_t n, const sx2_factor& L, optional_text title = {},
                         optional_text descriptor = {});

// ---- Through a symmetric permutation p (absent: the identity) -------------------
// Printed position i shows the matrix's index p(i).

void print_symmetric_csr_permuted(std::int32_t n, std::span<const std::int32_t> ia,
                                  std::span<const std::int32_t> ja, std::span<const double> a,
                                  std::span<const std::int32_t> p = {}, optional_text title = {},
                                  optional_text descriptor = {});
void print_symmetric_csr8_permuted(std::int32_t n, std::span<const std::int64_t> ia,
                                   std::span<const std::int32_t> ja, std::span<const double> a,
                                   std::span<const std::int32_t> p = {}, optional_text title = {},
                                   optional_text descriptor = {});
// Rows A(p(i), p(1..n)).
void print_matrix_permuted(std::int32_t n, dense::matrix_ref<const double> A, std::span<const std::int32_t> p = {},
                           optional_text title = {}, optional_text descriptor = {});
// x(p(i)), one value a line.
void print_vector_permuted(std::int32_t n, std::span<const double> x, std::span<const std::int32_t> p = {},
                           optional_text title = {}, optional_text descriptor = {});

// Pattern marks, element by element, in fields of `width` (1..9, else 2):
// "." absent, "o" stored and not 0.0 (a NaN included) or stored when no
// values are given (an empty a), "z" stored and exactly 0.0.
void print_csr_pattern_permuted(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                                std::span<const double> a, std::span<const std::int32_t> p,
                                optional_text title = {}, std::optional<std::int32_t> width = {});
void print_csr8_pattern_permuted(std::int32_t n, std::span<const std::int64_t> ia,
                                 std::span<const std::int32_t> ja, std::span<const double> a,
                                 std::span<const std::int32_t> p, optional_text title = {},
                                 std::optional<std::int32_t> width = {});
void print_csr_pattern(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a = {}, std::span<const std::int32_t> p = {},
                       optional_text title = {}, std::optional<std::int32_t> width = {});
void print_csr8_pattern(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                        std::span<const double> a = {}, std::span<const std::int32_t> p = {},
                        optional_text title = {}, std::optional<std::int32_t> width = {});

}  // namespace tallix::kivrapak
