// Writers of the genomic matrix files for packed symmetric and hash-stored
// matrices (forms M, N, O, P), and the conversion of a hash-stored matrix
// keyed by pedigree codes into a dense matrix of genotyped positions.
#include <limits>
#include <string>

#include "dense/print_matrix.h"
#include "genomic/hinv_blocks/matrix_files_detail.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::genomic {

namespace {

using namespace matrix_files_detail;

// The elements of forms M and O: i, j, genId(i), genId(j) (or, for O, the
// positions and the codes), value.
void write_ijlv(bool binary, std::int32_t i, std::int32_t j, std::int32_t li, std::int32_t lj, double v,
                const format& text, std::string_view routine, std::string_view file) {
    const int status =
        binary ? write_record(matrix_file_unit,
                              {as_bytes_of(i), as_bytes_of(j), as_bytes_of(li), as_bytes_of(lj), as_bytes_of(v)})
               : write_formatted(matrix_file_unit, text, {i, j, li, lj, v});
    if (status != iostat_ok) stop("ERROR: " + std::string(routine) + ": cannot write " + quoted(file));
}

// What the packed writers write: the whole matrix as text, or its elements.
bool packed_elements(std::string_view routine, const matrix_file_form& f, std::string_view file) {
    if (trim_right(file).empty()) stop("error in printGmA22_densem");
    switch (layout_of(f.mode)) {
    case layout::whole_text:
        if (f.binary) stop("wrong option lbin and matrix not allowed");
        return false;
    case layout::internal: return true;
    case layout::full:
    case layout::unknown: break;
    }
    stop(std::string(routine) + ": unknown mode word " + quoted(*f.mode));
}

// A stored code of a hash slot (a double), or 0 when it is no pedigree code.
std::int64_t slot_code(double value) {
    return value >= 1.0 && value <= static_cast<double>(std::numeric_limits<std::int32_t>::max())
               ? static_cast<std::int64_t>(value)
               : 0;
}

// Visits the stored entries of the table in slot order: fn(row, column, value).
template <class Fn>
void for_each_entry(const sparsem::sparse_hashm& A, Fn&& fn) {
    for (std::int64_t s = 0; s < A.hash_size && static_cast<std::size_t>(3 * s + 2) < A.table.size(); ++s) {
        const double row = A.table[static_cast<std::size_t>(3 * s)];
        if (row == 0.0) continue;
        fn(row, A.table[static_cast<std::size_t>(3 * s + 1)], A.table[static_cast<std::size_t>(3 * s + 2)]);
    }
}

// Every stored entry must belong to two genotyped animals of an n x n
// matrix; checked before anything is opened or written.
void require_genotyped_entries(const sparsem::sparse_hashm& A, std::string_view routine) {
    for_each_entry(A, [&](double row, double col, double) {
        const std::int32_t pr = position_of_code(slot_code(row)), pc = position_of_code(slot_code(col));
        if (pr == 0 || pc == 0)
            stop(free_line_of(std::string(routine).append(": entry of an animal without genotype:"),
                              static_cast<std::int32_t>(slot_code(row)), static_cast<std::int32_t>(slot_code(col))));
        require_in_range(routine, pr, pc, A.n);
    });
}

void fill_from_hash(const sparsem::sparse_hashm& A, sparsem::densem& result) {
    sparsem::init_densem(result, A.n);
    for_each_entry(A, [&](double row, double col, double v) {
        const std::int32_t pr = position_of_code(slot_code(row)), pc = position_of_code(slot_code(col));
        sparsem::add_densem(v, pr, pc, result);
        if (row != col && A.storage == 'u') sparsem::add_densem(v, pc, pr, result);
    });
}

}  // namespace

int printGmA22_dense_symm(const sparsem::dense_symm& A, std::string_view file, const matrix_file_form& form) {
    constexpr std::string_view routine = "printGmA22_dense_symm";
    const bool elements = packed_elements(routine, form, file);
    if (elements) require_genotyped(routine, A.n);
    matrix_file out(routine, file, form.binary && elements ? file_kind::records : file_kind::text, true);
    if (!elements) {
        dense::print_matrix_packed_r8(A.a, std::nullopt, "(10000(f12.4,' '))", matrix_file_unit);
    } else {
        const format text(ijlv_text);
        std::size_t pos = 0;  // the upper triangle row by row
        for (std::int32_t i = 1; i <= A.n; ++i)
            for (std::int32_t j = i; j <= A.n; ++j)
                write_ijlv(form.binary, i, j, gen_code(i), gen_code(j), A.a[pos++], text, routine, file);
    }
    return out.close();
}

int printGmA22_hashm(const sparsem::sparse_hashm& A, std::string_view file, const matrix_file_form& form) {
    constexpr std::string_view routine = "printGmA22_hashm";
    const bool elements = packed_elements(routine, form, file);
    require_genotyped_entries(A, routine);
    matrix_file out(routine, file, form.binary && elements ? file_kind::records : file_kind::text, true);
    if (!elements) {
        sparsem::densem dense;
        fill_from_hash(A, dense);
        if (dense.n > 0)
            dense::print_matrix_r8({dense.a.data(), dense.n, dense.n}, std::nullopt, std::string("(").append(i0(A.n)).append("(f12.4,' '))"),
                               matrix_file_unit);
    } else {
        const format text(ijlv_text);
        for_each_entry(A, [&](double row, double col, double v) {
            const auto r = static_cast<std::int32_t>(slot_code(row)), c = static_cast<std::int32_t>(slot_code(col));
            write_ijlv(form.binary, position_of_code(r), position_of_code(c), r, c, v, text, routine, file);
        });
    }
    return out.close();
}

void convert_hashm_gen_densem(const sparsem::sparse_hashm& A, sparsem::densem& result) {
    require_genotyped_entries(A, "convert_hashm_gen_densem");
    fill_from_hash(A, result);
}

}  // namespace tallix::genomic
