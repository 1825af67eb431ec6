// Text dumps of the matrix forms on standard output: full rows, or one line
// per stored element.
#include <cstdint>

#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Up to 20 values per record, each 12 wide with 4 decimals.
constexpr std::string_view default_row_format = "(20F12.4)";

bool element_lines(std::optional<std::string_view> option) {
    // Only an option starting with "int" selects one line per element; no option gives full rows.
    return option && starts_with_padded(*option, "int");
}

// Row i of the full matrix as one record, in the caller's format or 20F12.4.
void print_rows(const densem& A, std::optional<std::string_view> format) {
    const tallix::format f(format ? *format : default_row_format);
    // One row buffer is reused for every row; an order of 0 or less prints nothing.
    std::vector<double> row(static_cast<std::size_t>(std::max(A.n, 0)));
    for (std::int32_t i = 1; i <= A.n; ++i) {
        for (std::int32_t j = 1; j <= A.n; ++j) row[j - 1] = get_densem(i, j, A);
        write_formatted(stdout_unit, f, {std::span<const double>(row)});
    }
}

template <class Ptr>
void print_compressed(const basic_ija<Ptr>& A, std::optional<std::string_view> option,
                      std::optional<std::string_view> format) {
    // One line of row, column and value per stored element, in storage order; only the stored
    // triangle appears.
    if (element_lines(option)) {
        const tallix::format f("(2I8,F12.4)");
        for (std::int32_t i = 1; i <= A.n; ++i)
            for (Ptr p = A.ia[i - 1]; p < A.ia[i]; ++p) write_formatted(stdout_unit, f, {i, A.ja[p - 1], A.a[p - 1]});
        return;
    }
    densem full;
    init_densem(full, A.n);
    // The full matrix is rebuilt symmetrically from the upper rows; entries below the diagonal are
    // left out.
    detail::add_upper_rows(full, A);
    print_rows(full, format);
}

}  // namespace

// The option is ignored for the dense forms, which always print full rows.
void print_densem(const densem& A, std::optional<std::string_view>, std::optional<std::string_view> format) {
    print_rows(A, format);
}

void print_dense_symm(const dense_symm& A, std::optional<std::string_view>, std::optional<std::string_view> format) {
    densem full;
    convert_dense_symm_densem(full, A);
    print_rows(full, format);
}

void print_hashm(const sparse_hashm& A, std::optional<std::string_view> option,
                 std::optional<std::string_view> format) {
    if (element_lines(option)) {
        // The value field is much wider here than in the compressed element lines.
        const tallix::format f("(2I8,F30.18)");
        detail::for_each_slot(A, [&](std::int64_t i, std::int64_t j, double v) {
            write_formatted(stdout_unit, f, {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), v});
        });
        return;
    }
    densem full;
    init_densem(full, A.n);
    // Upper-stored slots are mirrored into both triangles; indices outside 1..n are left out.
    detail::add_hash_slots(full, A);
    print_rows(full, format);
}

void print_ija(const sparse_ija& A, std::optional<std::string_view> option, std::optional<std::string_view> format) {
    print_compressed(A, option, format);
}

void print_ija8(const sparse_ija8& A, std::optional<std::string_view> option,
                std::optional<std::string_view> format) {
    print_compressed(A, option, format);
}

// x holds k columns of m values each, one after another; each column prints as records of up to 20
// values.
void print_matrix_r4(std::span<const float> x, std::int32_t m, std::int32_t k) {
    const tallix::format f("(20F8.2)");
    for (std::int32_t c = 1; c <= k; ++c)
        write_formatted(stdout_unit, f, {x.subspan(static_cast<std::size_t>(c - 1) * m, static_cast<std::size_t>(m))});
}

}  // namespace tallix::sparsem
