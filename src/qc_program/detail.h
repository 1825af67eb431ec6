// What the files of the quality-control program share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "qc_program/qc_args.h"
#include "qc/qc_genomic.h"

namespace tallix::qc_args::detail {

// The log unit of a step: `log_unit` while a file is open on it, else -1.
std::int32_t step_log(const qc_state& state);

// The date and time of the log's and the status file's date lines (the
// clock `set_qc_log_clock` gives, local time by default).
date_time clock_now();

// One dry-run line, straight to standard output (never to the log).
void dry_run_line(std::string_view text);

// "            Skip the first <n> header lines." in a dry run of a marker
// file with header lines.
void dry_run_header_skip(const qc_state& state);

// The first-line facts of the marker file and its number of genotype lines
// into the record (`pack_words` from the number of markers).
void store_first_line(qc_state& state, const qc_genomic::marker_line_format& format, std::int32_t genotype_lines);

// The XrefID number of every genotyped animal from `xrefid_file`, whose
// lines must be as many as the genotype lines; a mismatch or a line that
// holds no number halts through the diagnosis.
void read_xrefid_numbers(qc_state& state, std::int32_t genotype_lines);

// A value with one decimal in the least width and its leading zero ("0.0",
// "11.9"), as the size and percentage lines write it.
std::string decimal_text(double value);
// A value in one edit descriptor ("F7.4"), trailing blanks removed.
std::string edited(double value, std::string_view descriptor);

// "<label><count> (<percent> % of <what>)", the percentage of `total` with
// one decimal (0.0 when the total is 0).
std::string count_text(std::string_view label, std::int32_t count, std::int32_t total, std::string_view what);

// A report line counting the entries on one side of a fixed limit; the
// limits are single-precision values compared in double precision.
struct limit_line {
    std::string_view label;
    double limit;
};
// The call-rate lines (rates below each): the marker step's limits are the
// double values of 0.99, 0.95 and 0.90, the animal step's those values in
// single precision, widened.
constexpr std::array<limit_line, 3> call_rate_lines(bool single_precision) {
    const auto limit = [&](double v) { return single_precision ? sp(v) : v; };
    return {{{"   call rate < 0.99            = ", limit(0.99)},
             {"   call rate < 0.95            = ", limit(0.95)},
             {"   call rate < 0.90            = ", limit(0.90)}}};
}

// The number of entries 0..n-1 the rule hits.
template <class Hit>
std::int32_t count_entries(std::size_t n, Hit hit) {
    std::int32_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (hit(k)) ++count;
    return count;
}

// Every entry whose code is still 0 and which the rule hits gets the code
// and is marked unqualified; an earlier code is never overwritten.
template <class Hit>
void code_entries(std::vector<std::int32_t>& codes, std::vector<std::int32_t>& unqualified, std::int32_t code,
                  Hit hit) {
    for (std::size_t k = 0; k < codes.size(); ++k)
        if (codes[k] == 0 && hit(k)) {
            codes[k] = code;
            unqualified[k] = -1;
        }
}

// The in-memory marker code of a marker skipped by user request.
inline constexpr std::int32_t skipped_code = 11;
// The in-memory animal code of an animal skipped by user request.
inline constexpr std::int32_t skipped_animal_code = 6;

// Every genotype of a coded marker other than a skipped one set to missing
// in the store in use (pack32: through `marker_mask_pack32`, pair 11 for the
// markers kept).
void remove_coded_markers(qc_state& state);

// Megabytes of `elements` elements of `bytes` bytes each.
double megabytes(std::int64_t elements, std::int64_t bytes);

// Stops, before any option is applied, when an argument or a line of the
// script file names no option of the program (each named on a line of its
// own); see known_options.cpp.
void check_known_options();
// True when the name (its first word) is one of the documented options.
bool is_documented_option(std::string_view name);

// An option value read as a single-precision real (free format) or as an
// integer; nothing when the whole word is no such number (a value that is
// not finite included).
std::optional<float> real_reading(std::string_view word);
std::optional<std::int32_t> integer_reading(std::string_view word);

// Opens a file for writing from its start (created or replaced) on the
// unit; stops when it cannot be opened.
void open_new_text_file(std::int32_t unit, std::string_view file);
// The same on the first free unit, returned; -1 when no unit is free or the
// file cannot be opened.
std::int32_t open_new_file(std::string_view file);

}  // namespace tallix::qc_args::detail
