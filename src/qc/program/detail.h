// What the files of the quality-control program share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qc/program/qc_args.h"
#include "qc/qc_genomic.h"

namespace tallix::qc_args::detail {

// The log unit of a step: `log_unit` while a file is open on it, else -1.
std::int32_t step_log(const qc_state& state);

// One dry-run line, straight to standard output (never to the log).
void dry_run_line(std::string_view text);

// "            Skip the first <n> header lines." in a dry run of a marker
// file with header lines.
void dry_run_header_skip(const qc_state& state);

// The first-line facts of the marker file and its number of genotype lines
// into the record (`pack_words` from the number of markers).
void store_first_line(qc_state& state, const qc_genomic::marker_line_format& format, std::int32_t genotype_lines);

// A value with one decimal in the least width and its leading zero ("0.0",
// "11.9"), as the size and percentage lines write it.
std::string decimal_text(double value);
// Megabytes of `elements` elements of `bytes` bytes each.
double megabytes(std::int64_t elements, std::int64_t bytes);

// An option value read as a single-precision real (free format) or as an
// integer; nothing when the whole word is no such number (a value that is
// not finite included).
std::optional<float> real_reading(std::string_view word);
std::optional<std::int32_t> integer_reading(std::string_view word);

// Opens a file for writing from its start (created or replaced) on the
// unit; stops when it cannot be opened.
void open_new_text_file(std::int32_t unit, std::string_view file);

}  // namespace tallix::qc_args::detail
