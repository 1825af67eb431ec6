// The steps at the end of a quality-control run and its side checks: the
// clean files (marker file, the lists of removed markers and animals, the
// XrefID and map files), the status file written and read back, the
// identity check of duplicate samples, and the histogram of a variable.
//
// Like the other steps, each returns at once when its inputs were not
// given, writes to the screen (by `screen_level`) and to the log while it is
// open, and only describes itself in a dry run. Failures go to
// `qc_diagnosis` under the routine names given here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qc_program/qc_args.h"
#include "utilities/frequency_histogram.h"

namespace tallix::qc_args {

// ---------------------------------------------------------------------------
// Clean files ("qc_write_clean_files")
// ---------------------------------------------------------------------------

// The failing statuses of the clean-file step; `qc_diagnosis` explains each
// under the routine name "qc_write_clean_files".
enum class clean_files_status : std::int32_t {
    clean_map_refused = -8,  // a kept marker's chromosome or position is no integer
    clean_map_not_opened = -7,
    map_not_opened = -6,
    clean_xrefid_not_opened = -5,
    xrefid_not_opened = -4,
    removed_markers_not_opened = -3,
    removed_animals_not_opened = -2,
    clean_markers_not_opened = -1,  // not opened, or not closed whole
    format_not_supported = 1,       // the marker file is no text file
    marker_file_short = 2,          // the marker file read again ended early
};
// The diagnosis of a failing status of the clean-file step.
void qc_diagnosis(const qc_state& state, clean_files_status status);

// With `save_clean`: a marker is removed when its code c is 1..10 and both
// `cleanup_marker_flags` and `marker_flag_checked` hold for c, an animal
// when its code is 1..4 under the animal arrays; skipped entries stay. Writes
// the clean marker file with the list of removed animals, the list of
// removed markers and, when given, the clean XrefID and map files.
void qc_write_clean_files(const qc_state& state);

// The clean marker file of the kept animals and markers and the list of
// removed animals, in plain text or gzip (`level`: a digit or a blank for
// the library's default). The genotypes come from the store while the
// index of the ID table exists and no kept marker was set missing in it,
// else from the marker file read again.
void qc_write_clean_marker_text(const qc_state& state, std::span<const std::int32_t> marker_removed,
                                std::span<const std::int32_t> animal_removed, std::int32_t screen_level,
                                std::int32_t log_unit);
void qc_write_clean_marker_gzip(const qc_state& state, std::span<const std::int32_t> marker_removed,
                                std::span<const std::int32_t> animal_removed, std::int32_t screen_level,
                                std::int32_t log_unit, char level);
// One line of the list of removed animals: "Animal removed", i (I10), its
// XrefID (I10, 0 without an XrefID file), the identifier and the name of
// its code.
void qc_write_removed_animal(const qc_state& state, std::int32_t unit, std::int32_t i, std::string_view id);

// The map lines of the kept markers (the header line first when there is
// one), copied whole. Status 0.
void qc_write_clean_map_info(std::int32_t in, std::int32_t out, bool header,
                             std::span<const std::int32_t> marker_removed, std::int32_t& status);
// The map lines of the kept markers with their first word replaced by the
// marker's rank by chromosome and position among the kept markers; the
// words joined by one blank after one leading blank. Status 0, or -1 when a
// kept marker's chromosome or position is no integer (nothing written).
void qc_write_clean_map_chrinfo(std::int32_t in, std::int32_t out, bool header,
                                std::span<const std::int32_t> marker_removed, std::int32_t& status);

// ---------------------------------------------------------------------------
// Status file ("qc_read_quality_status")
// ---------------------------------------------------------------------------

// The status of every marker and animal in `status_file` (skipped entries
// as status 0 "Skipped"), with the options of a later run that cleans from
// it; only in a run that computed the codes and with `save_status`.
void qc_write_quality_status(const qc_state& state);
// With `read_status_file`: the codes of `status_file` into the record, the
// unqualified marks of every coded entry and the checked marks of the codes
// selected for clean-up.
void qc_read_quality_status(qc_state& state);
// " (checked)    " or " (not checked)".
std::string qc_checked_mark(bool checked);

// ---------------------------------------------------------------------------
// Identity check ("qc_check_genomic_identity")
// ---------------------------------------------------------------------------

// With "--check-identity": every pair of genotyped animals (or every animal
// against every animal of `identity_marker_file`), on all markers or a
// listed or fixed-seed random subset, whose matching share of the markers
// called in both lies above `identity_threshold`, into
// `identical_genotypes_file` in the order of the pairs.
void qc_check_genomic_identity(qc_state& state);

// ---------------------------------------------------------------------------
// Histogram
// ---------------------------------------------------------------------------

using utilities::histogram_table;

// The statistics and the frequency table of the values on standard output;
// with `plot` the table in "histout", a gnuplot script "f1" and gnuplot
// started on it in the background (a warning when it cannot be started).
// Without a number of classes (or with one below 1) the number of the last
// call is used, 20 at first; without bounds the least and largest values.
histogram_table qc_histogram(std::span<const double> values, std::string_view title, bool plot,
                             std::optional<std::int32_t> classes = std::nullopt,
                             std::optional<std::int32_t> lower = std::nullopt,
                             std::optional<std::int32_t> upper = std::nullopt,
                             std::optional<std::int32_t> width = std::nullopt);
// The remembered number of classes back to 20 (tests).
void reset_qc_histogram();
// True when a value of the first list occurs in the second.
bool qc_lists_share_value(std::span<const std::int32_t> first, std::span<const std::int32_t> second);

}  // namespace tallix::qc_args
