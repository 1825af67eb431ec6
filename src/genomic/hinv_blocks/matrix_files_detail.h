// What the writers and readers of the genomic matrix files share: the mode
// word, the header of the full-storage forms, the identifiers of the
// genotyped animals and the common lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "genomic/hinv_blocks/matrix_files.h"
#include "hinverse/header_and_matrix_file.h"
#include "platform/units.h"

namespace tallix::genomic::matrix_files_detail {

// Text layouts of the element forms.
inline constexpr std::string_view ijv_text = "(2(i0,x),f0.12)";     // F, G, Q
inline constexpr std::string_view ijlv_text = "(4i10,f20.12)";      // K, M, O
inline constexpr std::string_view orig_text_new = "(a,1x,a,1x,f0.8)";  // H
inline constexpr std::string_view orig_text_old = "(a,1x,a,1x,g0.10)"; // L

// The mode word: "int..." or "full..." on its first letters, case included.
enum class layout { whole_text, internal, full, unknown };
layout layout_of(const std::optional<std::string_view>& mode);

// The header of forms A and B (74 bytes) and C (78 bytes, with columns);
// forms A and C are written as records, B as stream bytes.
using hinverse::matrix_file_header;
// The writer's header: the tag (or "DUMMY"), and the caller's extra
// information over the defaults; more than five values stop the run
// before anything is opened.
matrix_file_header writer_header(const matrix_file_form& form, std::int32_t rows, std::int32_t cols);

// The stopwatch of the genomic library restarted, and its reading printed
// as "       elapsed time=" in (f8.1).
void start_elapsed();
void print_elapsed();

// Pedigree code of genotyped animal k (1-based); the matrix order must not
// exceed the genotyped animals, and original identifiers must have been
// read when they are written (checked once per call).
void require_genotyped(std::string_view routine, std::int64_t order);
void require_orig_ids(std::string_view routine);
std::int32_t gen_code(std::int64_t k);
// OrigID of genotyped animal k: the 25-character field.
std::string_view gen_orig_id(std::int64_t k);

// The genotyped position of pedigree code c (0 for an animal without
// genotype or a code outside the pedigree).
std::int32_t position_of_code(std::int64_t c);

// "<count> elements read from: <file>".
void print_count_line(std::int64_t count, std::string_view file);
// " No elements read from matrix !!!!" and the line that tells the form
// expected, then the stop.
[[noreturn]] void stop_no_elements(std::string_view check_line);
inline constexpr std::string_view check_ijv_binary = " Check file to be in BINARY format with columns: i j val";
inline constexpr std::string_view check_ijv_text =
    " Check file to be in ASCII format delimited with blank with columns: i j val";
inline constexpr std::string_view check_ijlv_binary = " Check file to be in BINARY format with columns: i j li lj  val";
inline constexpr std::string_view check_ijlv_text =
    " Check file to be in ASCII format delimited with blank with columns: i j li lj val";

// Stops with "<routine>: element out of range:" i j unless i lies in
// 1..rows and j in 1..cols (both in 1..n).
void require_in_range(std::string_view routine, std::int32_t i, std::int32_t j, std::int64_t rows, std::int64_t cols);
inline void require_in_range(std::string_view routine, std::int32_t i, std::int32_t j, std::int64_t n) {
    require_in_range(routine, i, j, n, n);
}

}  // namespace tallix::genomic::matrix_files_detail
