// The checking steps of a quality-control run, after the input steps: the
// marker step (call rates, allele frequencies, Hardy-Weinberg, the marker
// codes and their removal) and the files of marker statistics it writes.
//
// Like the input steps, each step returns at once when its inputs were not
// given, writes to the screen (by `screen_level`) and to the log while it is
// open, and only describes itself in a dry run.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "qc/program/qc_args.h"

namespace tallix::qc_args {

// Step 1: per-marker call rate, frequency of the counted allele,
// heterozygotes and Hardy-Weinberg statistics; marker codes 11 (skipped),
// 4, 1, 2, 3 and 6 in that order, the first rule that hits deciding;
// `marker_unqualified` for every coded marker; with `remove_markers` the
// genotypes of coded markers other than skipped ones set to missing.
// `maf` receives the frequencies. Arrays the step creates that are already
// present are released and recreated.
void qc_marker_step(qc_state& state);

// The allele-frequency file (default `freq_count_file`): one line per
// marker, (I10,F10.6), a frequency outside 0..1 written as 0; with flags the
// name of the marker's code after one blank ("Skipped" for code 11).
// Nothing is written when the file cannot be opened.
void qc_write_freq_count(const qc_state& state, std::span<const double> frequencies,
                         std::optional<std::string> file = std::nullopt, bool with_flags = false);
// The Hardy-Weinberg file `hwe_count_file`: a header, then (I10,2G14.4E4)
// per marker. Nothing is written when the file cannot be opened.
void qc_write_hwe_count(const qc_state& state, std::span<const double> p_values, std::span<const double> statistics);

}  // namespace tallix::qc_args
