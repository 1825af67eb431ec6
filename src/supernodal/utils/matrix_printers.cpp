// Printers of matrices, vectors and the factor's structure, plain and
// through a symmetric permutation, and pattern marks.
#include <algorithm>
#include <string>
#include <vector>

#include "supernodal/output_detail.h"
#include "supernodal/utils/csr_utils.h"
#include "supernodal/utils/printers.h"

namespace tallix::kivrapak {
namespace {

// The value of element (r, c) of the symmetric matrix: the first entry of
// row min(r, c) in column max(r, c), 0.0 when there is none.
template <class IaInt>
std::int64_t csr_position(std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::int32_t r,
                          std::int32_t c) {
    // Folding to (min, max) always searches the upper triangle, so (3, 1) and (1, 3) both look in
    // row 1 for column 3. Callers read the returned 1-based position as absent unless it is above
    // 0.
    const std::int32_t lo = std::min(r, c), hi = std::max(r, c);
    // Only the branch for the row-start width is instantiated, so 64-bit row starts reach
    // find_csr_element8 and 32-bit ones find_csr_element.
    if constexpr (sizeof(IaInt) == 8) return find_csr_element8(lo, hi, ia, ja);
    else return find_csr_element(lo, hi, ia, ja);
}

// Rows i = 1..n of values cell(i, j), j = 1..n, one write per row.
template <class Cell>
void print_rows(std::int32_t n, optional_text title, optional_text descriptor, Cell&& cell) {
    const std::string f = detail::descriptor_format(descriptor, "(100F10.5)");
    detail::print_title(title);
    // The size is clamped at 0 so a negative n gives an empty buffer and no rows, rather than a
    // huge size_t. The buffer is reused for every row.
    std::vector<double> row(static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t i = 1; i <= n; ++i) {
        // cell takes 1-based (i, j), hence row[j - 1].
        for (std::int32_t j = 1; j <= n; ++j) row[j - 1] = cell(i, j);
        print_formatted(f, {std::span<const double>(row)});
    }
}

// The matrix's index shown at printed position i.
std::int32_t shown(std::span<const std::int32_t> p, std::int32_t i) { return p.empty() ? i : p[i - 1]; }

// Element values through the permutation; an empty p prints the matrix as stored.
template <class IaInt>
void print_csr_permuted(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                        std::span<const double> a, std::span<const std::int32_t> p, optional_text title,
                        optional_text descriptor) {
    print_rows(n, title, descriptor, [&](std::int32_t i, std::int32_t j) {
        // Example with p = {3, 1, 2}: printed (1, 2) shows matrix element (3, 1), found as the
        // entry of row 1 in column 3.
        const std::int64_t k = csr_position(ia, ja, shown(p, i), shown(p, j));
        // k is 1-based into a; an absent element prints as 0.0.
        return k > 0 ? a[k - 1] : 0.0;
    });
}

// Draws marks instead of values. An element_row per row keeps each row on one line whatever n is.
template <class IaInt>
void print_pattern(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                   std::span<const double> a, std::span<const std::int32_t> p, optional_text title,
                   std::optional<std::int32_t> width) {
    // Examples: width 12 or 0 gives 2, width 7 stays 7. The range keeps the field a single digit
    // in "(A" + w + ")".
    const std::int32_t w = width && *width >= 1 && *width <= 9 ? *width : 2;
    detail::print_title(title);
    for (std::int32_t i = 1; i <= n; ++i) {
        detail::element_row row("(A" + std::to_string(w) + ")");
        for (std::int32_t j = 1; j <= n; ++j) {
            const std::int64_t k = csr_position(ia, ja, shown(p, i), shown(p, j));
            // The a.empty() test comes first, so a is read only when values were given; without
            // them every stored entry shows "o".
            row.add(k == 0 ? "." : !a.empty() && a[k - 1] == 0.0 ? "z" : "o");
        }
        row.print();
    }
}

}  // namespace

// Indexes A from 0 here, unlike the 1-based printers, and prints rows 0..n-1 across all of A's
// columns.
void print_matrix_rows(std::int32_t n, dense::matrix_ref<const double> A, optional_text title,
                       optional_text descriptor) {
    const std::string f = detail::descriptor_format(descriptor, "(100F10.5)");
    detail::print_title(title);
    // The row buffer is as wide as A, not n.
    std::vector<double> row(static_cast<std::size_t>(A.cols()));
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < A.cols(); ++j) row[j] = A(i, j);
        print_formatted(f, {std::span<const double>(row)});
    }
}

void print_square_matrix(std::int32_t n, std::span<const double> A, optional_text title, optional_text descriptor) {
    // Column-major position (i - 1) + (j - 1) * n, widened to 64 bits before the multiply. Example
    // n = 3, (2, 3): 1 + 2 * 3 = 7.
    print_rows(n, title, descriptor, [&](std::int32_t i, std::int32_t j) { return A[(i - 1) + std::int64_t{j - 1} * n]; });
}

void print_lower_packed(std::int32_t n, std::span<const double> P, optional_text title, optional_text descriptor) {
    // Zero-filled, so everything above the diagonal prints as 0.0.
    std::vector<double> square(static_cast<std::size_t>(std::max(n, 0)) * std::max(n, 0), 0.0);
    std::int64_t next = 0;
    // Column j takes the n - j values from row j down. Example n = 3: P[0..2] fill column 0,
    // P[3..4] rows 1..2 of column 1, P[5] lands at (2, 2).
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = j; i < n; ++i) square[i + j * n] = P[next++];
    print_square_matrix(n, square, title, descriptor);
}

void print_panel_packed(std::int32_t n, std::span<const double> P, std::int32_t np, std::int32_t d,
                        optional_text title, optional_text descriptor) {
    const std::string f = detail::descriptor_format(descriptor, "(100F10.5)");
    detail::print_title(title);
    for (std::int32_t i = 1; i <= n; ++i) {
        detail::element_row row(f);
        // get_panel_packed_element gives 0.0 above the block diagonal and past the end of P, so
        // those cells print as zeros.
        for (std::int32_t j = 1; j <= n; ++j) row.add(get_panel_packed_element(P, np, d, i, j));
        row.print();
    }
}

void print_symmetric_csr(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const double> a, optional_text title, optional_text descriptor) {
    // The empty span makes shown return i itself, the identity.
    print_csr_permuted(n, ia, ja, a, {}, title, descriptor);
}
void print_symmetric_csr8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                          std::span<const double> a, optional_text title, optional_text descriptor) {
    print_csr_permuted(n, ia, ja, a, {}, title, descriptor);
}

void print_vector(std::int32_t n, std::span<const double> x, optional_text title, optional_text descriptor,
                  bool column) {
    // The column form is the permuted printer with the identity, one write per value.
    if (column) return print_vector_permuted(n, x, {}, title, descriptor);
    const std::string f = detail::descriptor_format(descriptor, "(100F10.5)");
    detail::print_title(title);
    detail::element_row row(f);
    for (std::int32_t i = 0; i < n; ++i) row.add(x[i]);
    // Printed even when n <= 0, giving one empty line.
    row.print();
}

void print_sx2_structure(std::int64_t n, const sx2_factor& L, optional_text title, optional_text descriptor) {
    // The default is "(A2)", a mark field rather than values.
    const std::string f = detail::descriptor_format(descriptor, "(A2)");
    detail::print_title(title);
    for (std::int64_t i = 1; i <= n; ++i) {
        detail::element_row row(f);
        // Only the lower half (j <= i) is looked up; the upper half is always ".", without calling
        // sx2_locate.
        for (std::int64_t j = 1; j <= n; ++j) row.add(j <= i && sx2_locate(L, i, j).pos > 0 ? "o" : ".");
        row.print();
    }
}

void print_symmetric_csr_permuted(std::int32_t n, std::span<const std::int32_t> ia,
                                  std::span<const std::int32_t> ja, std::span<const double> a,
                                  std::span<const std::int32_t> p, optional_text title, optional_text descriptor) {
    print_csr_permuted(n, ia, ja, a, p, title, descriptor);
}
void print_symmetric_csr8_permuted(std::int32_t n, std::span<const std::int64_t> ia,
                                   std::span<const std::int32_t> ja, std::span<const double> a,
                                   std::span<const std::int32_t> p, optional_text title, optional_text descriptor) {
    print_csr_permuted(n, ia, ja, a, p, title, descriptor);
}

void print_matrix_permuted(std::int32_t n, dense::matrix_ref<const double> A, std::span<const std::int32_t> p,
                           optional_text title, optional_text descriptor) {
    // shown gives 1-based indices, while A is indexed from 0, hence the - 1.
    print_rows(n, title, descriptor,
               [&](std::int32_t i, std::int32_t j) { return A(shown(p, i) - 1, shown(p, j) - 1); });
}

void print_vector_permuted(std::int32_t n, std::span<const double> x, std::span<const std::int32_t> p,
                           optional_text title, optional_text descriptor) {
    const std::string f = detail::descriptor_format(descriptor, "(100F10.5)");
    detail::print_title(title);
    // One write per value, x(p(i)); p holds 1-based indices.
    for (std::int32_t i = 1; i <= n; ++i) print_formatted(f, {x[shown(p, i) - 1]});
}

void print_csr_pattern_permuted(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                                std::span<const double> a, std::span<const std::int32_t> p, optional_text title,
                                std::optional<std::int32_t> width) {
    // All four pattern printers forward to the same template. They differ only in the header's
    // defaults for a and p.
    print_pattern(n, ia, ja, a, p, title, width);
}
void print_csr8_pattern_permuted(std::int32_t n, std::span<const std::int64_t> ia,
                                 std::span<const std::int32_t> ja, std::span<const double> a,
                                 std::span<const std::int32_t> p, optional_text title,
                                 std::optional<std::int32_t> width) {
    print_pattern(n, ia, ja, a, p, title, width);
}
void print_csr_pattern(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a, std::span<const std::int32_t> p, optional_text title,
                       std::optional<std::int32_t> width) {
    print_pattern(n, ia, ja, a, p, title, width);
}
void print_csr8_pattern(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                        std::span<const double> a, std::span<const std::int32_t> p, optional_text title,
                        std::optional<std::int32_t> width) {
    print_pattern(n, ia, ja, a, p, title, width);
}

}  // namespace tallix::kivrapak
