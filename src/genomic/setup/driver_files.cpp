// The messages, matrix files and diagonal files that the stages of the
// set-up driver share.
#include <cstddef>
#include <string>

#include "dense/diagonals.h"
#include "dense/print_matrix.h"
#include "genomic/grm/matrix_statistics.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

// Both strings go out under "(2a)", which puts no separator between them, so each message carries
// its own trailing blank before the quoted name.
void print_file_line(std::string_view message, std::string_view name) {
    print_formatted("(2a)", {message, quoted(name)});
}

void print_matrix_header(std::string_view title, bool blank_after, std::size_t dash_count) {
    // A zero dash_count is derived from the title. For a 24-character title, dash_count becomes
    // 23, giving a 24-character string: one blank and 23 dashes, as long as the title. An empty
    // title gives a single blank.
    if (dash_count == 0) dash_count = title.size() > 0 ? title.size() - 1 : 0;
    // The string is one longer than dash_count because its first character is overwritten by a
    // blank. A dash_count of 30 prints a blank and 30 dashes.
    std::string dashes(dash_count + 1, '-');
    dashes.front() = ' ';
    print_formatted("(/,a)", {dashes});
    print_formatted("(a)", {title});
    print_formatted(blank_after ? "(a,/)" : "(a)", {dashes});
}

// In the new format the mode, binary flag and tag come from the options. The older writer always
// gets the "internal" mode, and the tag is not passed to it.
void write_matrix_file(const sparsem::densem& M, std::string_view file, std::optional<std::string_view> tag) {
    const genomic_options& o = genomic_opts();
    if (o.new_format)
        printGmA22_densem_newfmt(M, file, {.mode = o.matrix_format, .binary = o.binaries_files, .tag = tag});
    else
        printGmA22_densem(M, file, {.mode = "internal", .binary = o.binaries_files});
}

void write_matrix_file_orig(const sparsem::densem& M, std::string_view file) {
    // Both writers get the same form: internal mode, always text, and original identifiers.
    const matrix_file_form form{.mode = "internal", .binary = false, .orig_ids = true};
    if (genomic_opts().new_format)
        printGmA22_densem_newfmt(M, file, form);
    else
        printGmA22_densem(M, file, form);
}

void save_matrix(const sparsem::densem& M, const matrix_spec& spec, std::string_view message) {
    print_file_line(message, spec.name);
    write_matrix_file(M, spec.name, spec.tag);
}

void save_matrix_orig(const sparsem::densem& M, const matrix_spec& spec, std::string_view message) {
    print_file_line(message, spec.orig_name);
    write_matrix_file_orig(M, spec.orig_name);
}

void print_statistics_if_verbose(sparsem::densem& M, const matrix_spec& spec) {
    // matrix_statistics takes M as non-const, so this wrapper cannot take a const matrix.
    if (genomic_opts().msg >= 1) matrix_statistics(M, spec);
}

void print_matrix_if_detailed(const sparsem::densem& M, std::string_view title, std::string_view format) {
    if (genomic_opts().msg > 100) dense::print_matrix_r8(densem_view(M), title, format);
}

dense::matrix_ref<const double> densem_view(const sparsem::densem& M) {
    // The view reads M.a as an n by n matrix, so M.a must hold at least n*n elements.
    return dense::matrix_ref<const double>(M.a.data(), M.n, M.n);
}

std::vector<double> diagonal_of(const sparsem::densem& M) { return dense::diag_r8(densem_view(M)); }

namespace {

// Genotyped animal k (1-based) of the genotype list.
std::int32_t genotyped_code(std::size_t k) { return genomic_geno().genId[k - 1]; }

}  // namespace

// The values are in genotype order. Position k is mapped to its pedigree code through genId, then
// to the OrigID, whose trailing blanks are trimmed.
void write_diagonal_orig(std::string_view file, std::span<const double> values) {
    const genomic_pedigree& ped = genomic_ped();
    // out is never named in the loop, because the writes go through matrix_file_unit. It must stay
    // alive until the loop ends.
    matrix_file out("write_diagonal_orig", file, file_kind::text, true);
    for (std::size_t k = 1; k <= values.size(); ++k)
        write_formatted(matrix_file_unit, "(a,1x,g0.10)", {trim_right(ped.OrigID(genotyped_code(k))), values[k - 1]});
}

void write_diagonal_ren(std::string_view file, std::span<const double> values) {
    matrix_file out("write_diagonal_ren", file, file_kind::text, true);
    for (std::size_t k = 1; k <= values.size(); ++k)
        write_formatted(matrix_file_unit, "(i0,1x,f0.12)", {genotyped_code(k), values[k - 1]});
}

void write_diagonal_binary(std::string_view file, std::span<const double> values) {
    matrix_file out("write_diagonal_binary", file, file_kind::records, true);
    for (std::size_t k = 1; k <= values.size(); ++k) {
        // The position written is 1-based: the first record holds 1 and values[0].
        const auto position = static_cast<std::int32_t>(k);
        write_record(matrix_file_unit, {as_bytes_of(position), as_bytes_of(values[k - 1])});
    }
}

}  // namespace tallix::genomic
