// Writers of the genomic matrix files for dense matrices and the T factor:
// the new forms with a header (A, B, C) and the element forms (D to L, Q).
// Each writer decides what to write before it opens its file, so a refused
// call leaves an existing file as it was.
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

// Each letter is one of the file forms listed in the header comment of matrix_files.h.
enum class dense_form { A, B, C, D, E, F, G, H, I, J, K, L, Q };

[[noreturn]] void unknown_mode(std::string_view routine, std::string_view mode) {
    stop(std::string(routine) + ": unknown mode word " + quoted(mode));
}

// This blank-name check serves all three dense writers, and each of them prints the same message.
void require_name(std::string_view file) {
    if (trim_right(file).empty()) stop("error in printGmA22_densem");
}

// A write that failed stops the run.
void written(int status, std::string_view routine, std::string_view file) {
    if (status != iostat_ok) stop("ERROR: " + std::string(routine) + ": cannot write " + quoted(file));
}

// The mode is resolved first, then the flags. In internal text, `orig_ids` wins over
// `renumbered_ids`: with mode "int", no binary and only `renumbered_ids`, the result is G. Binary
// full storage becomes a byte stream (B) only when `save_stream` is set, and is otherwise records
// (A).
dense_form newfmt_form(const matrix_file_form& f) {
    switch (layout_of(f.mode)) {
    case layout::internal:
        if (!f.binary) return f.orig_ids ? dense_form::H : f.renumbered_ids ? dense_form::G : dense_form::F;
        if (genomic_opts().save_stream) stop("interanal format and stream not valid!!");
        return f.orig_ids ? dense_form::I : dense_form::E;
    case layout::full:
        if (!f.binary) return dense_form::D;
        return genomic_opts().save_stream ? dense_form::B : dense_form::A;
    case layout::whole_text:
        if (f.binary) stop("wrong option lbin and matrix not allowed undefined mode");
        return dense_form::D;
    case layout::unknown:
        break;
    }
    // Only `layout::unknown` reaches this point, and then a mode word is always present, because
    // an absent mode is `whole_text`.
    unknown_mode("printGmA22_densem_newfmt", *f.mode);
}

// This writer has no full-storage forms, so a "full" mode is refused here as an unknown word.
dense_form old_form(const matrix_file_form& f) {
    switch (layout_of(f.mode)) {
    case layout::whole_text:
        if (f.binary) stop("wrong option lbin and matrix not allowed");
        return dense_form::D;
    case layout::internal:
        if (f.binary && f.orig_ids) stop("wrong option lbin and OrigID not allowed");
        return f.binary ? dense_form::J : f.orig_ids ? dense_form::L : dense_form::K;
    case layout::full:
    case layout::unknown:
        break;
    }
    unknown_mode("printGmA22_densem", *f.mode);
}

// For T, the "int" mode always gives Q, which is then text or records according to `binary`. Any
// other accepted mode gives the binary whole factor (C).
dense_form t_form(const matrix_file_form& f) {
    const layout mode = layout_of(f.mode);
    if (mode == layout::unknown) unknown_mode("printT_densem", *f.mode);
    if (mode == layout::whole_text && f.binary) stop("wrong option lbin and matrix not allowed undefined mode");
    if (mode == layout::internal) {
        if (f.orig_ids) stop("Orig ID in T matrix not implemented yet");
        if (!f.binary && f.renumbered_ids) stop("Renumbered ID in T matrix not implemented yet");
        return dense_form::Q;
    }
    // The whole factor is written in binary only.
    if (!f.binary) stop("printT_densem: a text T file needs the mode \"int\"");
    return dense_form::C;
}

// Element (i, j), 1-based, of a column-major view.
double at(dense::matrix_ref<const double> M, std::int64_t i, std::int64_t j) { return M(i - 1, j - 1); }

// The element forms of a square matrix: the upper triangle column by column
// (E, F, I), every element column by column (G filtered, H, J, K, L).
void write_elements(dense::matrix_ref<const double> M, dense_form form, bool skip_zeros, std::string_view routine,
                    std::string_view file) {
    const std::int64_t n = M.rows();
    const format ijv(ijv_text), ijlv(ijlv_text), orig_new(orig_text_new), orig_old(orig_text_old);
    // The upper forms stop each column at the diagonal. For n = 3 they write (1,1), (1,2), (2,2),
    // (1,3), (2,3) and (3,3), which is 6 of the 9 elements.
    const bool upper = form == dense_form::E || form == dense_form::F || form == dense_form::I;
    for (std::int64_t j = 1; j <= n; ++j) {
        for (std::int64_t i = 1; i <= (upper ? j : n); ++i) {
            const double v = at(M, i, j);
            const auto i4 = static_cast<std::int32_t>(i), j4 = static_cast<std::int32_t>(j);
            int status = iostat_ok;
            switch (form) {
            case dense_form::E:
                // The `continue` also skips the status check, which is harmless because nothing
                // was written.
                if (skip_zeros && v == 0.0) continue;
                status = write_record(matrix_file_unit, {as_bytes_of(i4), as_bytes_of(j4), as_bytes_of(v)});
                break;
            case dense_form::F: status = write_formatted(matrix_file_unit, ijv, {i4, j4, v}); break;
            case dense_form::G:
                // G filters on pedigree codes, not on positions. If animal 1 has code 7 and animal
                // 2 has code 3, element (1,2) is skipped and element (2,1) is written as "3 7
                // M(2,1)". Animals with equal codes (the diagonal) are always written.
                if (gen_code(i) > gen_code(j)) continue;
                status = write_formatted(matrix_file_unit, ijv, {gen_code(i), gen_code(j), v});
                break;
            case dense_form::H:
                status = write_formatted(matrix_file_unit, orig_new,
                                         {trim_right(gen_orig_id(i)), trim_right(gen_orig_id(j)), v});
                break;
            case dense_form::I: {
                const std::string_view a = gen_orig_id(i), b = gen_orig_id(j);
                status = write_record(matrix_file_unit, {std::as_bytes(std::span<const char>(a)),
                                                         std::as_bytes(std::span<const char>(b)), as_bytes_of(v)});
                break;
            }
            case dense_form::J: {
                const std::int32_t gi = gen_code(i), gj = gen_code(j);
                status = write_record(matrix_file_unit, {as_bytes_of(i4), as_bytes_of(j4), as_bytes_of(gi),
                                                         as_bytes_of(gj), as_bytes_of(v)});
                break;
            }
            case dense_form::K: status = write_formatted(matrix_file_unit, ijlv, {i4, j4, gen_code(i), gen_code(j), v}); break;
            case dense_form::L: status = write_formatted(matrix_file_unit, orig_old, {gen_orig_id(i), gen_orig_id(j), v}); break;
            default: break;
            }
            // The first failed write stops the run, so a partial file is left behind with no
            // further elements.
            written(status, routine, file);
        }
    }
}

// Checks what a form needs of the genotyped animals, before the file opens.
void require_identifiers(std::string_view routine, dense_form form, std::int64_t n) {
    // The original-identifier forms fall through, so they also check that the matrix order fits
    // the genotyped animals.
    switch (form) {
    case dense_form::H:
    case dense_form::I:
    case dense_form::L:
        require_orig_ids(routine);
        [[fallthrough]];
    case dense_form::G:
    case dense_form::J:
    case dense_form::K: require_genotyped(routine, n); break;
    default: break;
    }
}

void write_dense(dense::matrix_ref<const double> M, std::string_view file, dense_form form,
                 const matrix_file_form& f, const matrix_file_header* header, std::string_view routine) {
    // These checks run before the file is opened, so a refusal leaves an existing file untouched.
    require_identifiers(routine, form, M.rows());
    if (form == dense_form::I) write_line(stdout_unit, "Test option lbin and origID");
    const bool stream = form == dense_form::B;
    const bool text = form == dense_form::D || form == dense_form::F || form == dense_form::G ||
                      form == dense_form::H || form == dense_form::K || form == dense_form::L ||
                      (form == dense_form::Q && !f.binary);
    matrix_file out(routine, file, text ? file_kind::text : stream ? file_kind::stream : file_kind::records, true);
    switch (form) {
    case dense_form::A:
    case dense_form::B:
    case dense_form::C:
        // Only forms A, B and C dereference `header`. The caller that passes null,
        // `printGmA22_densem`, can produce only D, J, K or L, so the null pointer is never read.
        written(hinverse::write_matrix_file_header(matrix_file_unit, *header, form == dense_form::C, stream), routine,
                file);
        written(hinverse::write_matrix_file_values(matrix_file_unit, M, stream), routine, file);
        break;
    case dense_form::D: dense::print_matrix_r8(M, std::nullopt, "(10000f12.4)", matrix_file_unit); break;
    case dense_form::Q: {
        const format ijv(ijv_text);
        // Q goes row by row over the whole rows x columns factor. Text writes every element, zeros
        // included, while records leave out zeros when `skip_zeros` is set.
        for (std::int64_t i = 1; i <= M.rows(); ++i) {
            for (std::int64_t j = 1; j <= M.cols(); ++j) {
                const double v = at(M, i, j);
                const auto i4 = static_cast<std::int32_t>(i), j4 = static_cast<std::int32_t>(j);
                if (!f.binary) {
                    written(write_formatted(matrix_file_unit, ijv, {i4, j4, v}), routine, file);
                } else if (!(f.skip_zeros && v == 0.0)) {
                    written(write_record(matrix_file_unit, {as_bytes_of(i4), as_bytes_of(j4), as_bytes_of(v)}),
                            routine, file);
                }
            }
        }
        break;
    }
    default: write_elements(M, form, f.skip_zeros, routine, file); break;
    }
    // A failing close also stops the run. The explicit close keeps the destructor from closing the
    // unit again.
    written(out.close(), routine, file);
}

// The view assumes `A.a` holds n*n values column by column.
dense::matrix_ref<const double> view(const sparsem::densem& A) { return {A.a.data(), A.n, A.n}; }

}  // namespace

void printGmA22_densem_newfmt(const sparsem::densem& A, std::string_view file, const matrix_file_form& form) {
    start_elapsed();
    require_name(file);
    // The columns field is 0 because only form C writes columns.
    const matrix_file_header header = writer_header(form, A.n, 0);
    write_dense(view(A), file, newfmt_form(form), form, &header, "printGmA22_densem_newfmt");
    // A refused call stops before this point, so the elapsed time is printed only for a completed
    // write.
    print_elapsed();
}

void printGmA22_densem(const sparsem::densem& A, std::string_view file, const matrix_file_form& form) {
    start_elapsed();
    require_name(file);
    write_dense(view(A), file, old_form(form), form, nullptr, "printGmA22_densem");
    print_elapsed();
}

void printT_densem(dense::matrix_ref<const double> T, std::string_view file, const matrix_file_form& form) {
    start_elapsed();
    require_name(file);
    // The factor's rows and columns become the header's rows and columns, cast to 32 bits.
    const matrix_file_header header = writer_header(form, static_cast<std::int32_t>(T.rows()), static_cast<std::int32_t>(T.cols()));
    write_dense(T, file, t_form(form), form, &header, "printT_densem");
    print_elapsed();
}

}  // namespace tallix::genomic
