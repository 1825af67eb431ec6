// The checking steps of a quality-control run, after the input steps: the
// marker step (call rates, allele frequencies, Hardy-Weinberg, the marker
// codes and their removal) with the files of marker statistics it writes,
// the animal step (lists and call rates) and the frequencies after the
// checks.
//
// Like the input steps, each step returns at once when its inputs were not
// given, writes to the screen (by `screen_level`) and to the log while it is
// open, and only describes itself in a dry run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qc_program/qc_args.h"
#include "qc/strided_vector.h"

namespace tallix::qc_args {

// Step 1: per-marker call rate, frequency of the counted allele,
// heterozygotes and Hardy-Weinberg statistics; marker codes 11 (skipped),
// 4, 1, 2, 3 and 6 in that order, the first rule that hits deciding;
// `marker_unqualified` for every coded marker; with `remove_markers` the
// genotypes of coded markers other than skipped ones set to missing.
// `maf` receives the frequencies. Arrays the step creates that are already
// present are released and recreated.
void qc_marker_step(qc_state& state);

// Step 2: animal codes 6 (skipped) and 4 from the lists, the call rate of
// every animal over the qualified markers, code 1 below `cra_threshold`, the
// call-rate file and the log of low-call-rate animals; with
// `remove_animals` and a pedigree the links of unqualified animals hidden;
// then the parent-progeny check.
void qc_animal_step(qc_state& state);
// The call-rate part of step 2.
void qc_animal_callrate(qc_state& state);
// The first word of line i (1-based) of the XrefID file cut or padded to
// `length` characters; blanks without an XrefID file, for a missing line or
// a line of one word.
std::string qc_xrefid_id_text(const qc_state& state, std::int32_t i, std::size_t length);

// The parent-progeny check of step 2 (with a pedigree and "par" among the
// checks), on the autosomal markers not yet unqualified. Marker pass: with
// at least `number_parent_progeny_evaluations` comparisons (duos, or trios
// with "--trio"), code 5 where the share of conflicting comparisons is
// above `exclusion_threshold_snp`; with `remove_markers` the coded markers
// leave the store and the comparison is made again. Animal pass: every pair
// of a qualified progeny and its genotyped parent whose conflicts over
// `n_markers` (single precision) lie above `exclusion_threshold` is a
// conflict pair, its progeny code 2 with `remove_animals`. Writes
// `gen_conflicts_file`, `gen_conflicts_all_file` (with
// `out_parent_progeny`) and `snp_mendelian_file` (with
// `out_snp_exclusion_error_rate`); a report that cannot be opened stops.
void qc_mendelian_conflicts(qc_state& state);

// Over the animals of code 0: their number, those whose sire, dam, or both
// are genotyped animals of code 0.
void qc_count_parent_pairs(const qc_state& state, std::int32_t& effective, std::int32_t& sires, std::int32_t& dams,
                           std::int32_t& trios);

// Per animal (0-based) as a sire, as a dam and as a progeny: the pairs
// judged and the conflict pairs among them; and all conflict pairs.
struct parent_pair_tallies {
    explicit parent_pair_tallies(std::size_t animals);
    std::vector<std::int32_t> sire_conflicts, sire_compared, dam_conflicts, dam_compared, progeny_conflicts,
        progeny_compared;
    std::int32_t n_conflict_pairs = 0;
};
// Where the pairs are written and what they are judged on.
struct parent_pair_report {
    std::int32_t conflicts_unit = -1;  // the conflict report
    std::int32_t all_unit = -1;        // every pair judged; -1: not written
    std::int32_t n_markers = 0;
    dense::matrix_ref<const std::int32_t> parent_conflicts;  // 2 x animals: with the sire, with the dam
};
// Judges progeny i with its sire (kind 1) or dam (kind 2) p, both 1-based
// positions: a conflict pair is counted, reported and, with
// `remove_animals`, codes the progeny 2.
void qc_check_parent_pair(qc_state& state, std::int32_t i, std::int32_t kind, std::int32_t p,
                          parent_pair_tallies& tallies, const parent_pair_report& report);

// The identifier of genotyped animal i (1-based) in 4 x the key length of
// `id_table` characters; blank without a key table, an index or an entry i.
std::string qc_animal_id_text(const qc_state& state, std::int32_t i);

// Step 3 (with a pedigree and "h2gc" among the checks): the gene content
// of every marker fitted by an animal model at the larger heritability
// bound and, with two bounds, at the smaller one too; the likelihood-ratio
// test on 1 degree of freedom gives code 10 where p < 0.01f. The estimates
// go to `h2gc_file`.
void qc_gene_content_h2_step(qc_state& state);

// The frequencies once more over the markers and animals still qualified,
// written with the names of the marker codes to
// `freq_count_after_clean_file`; the record is left as it was.
void qc_recalculate_frequencies(const qc_state& state);

// The allele-frequency file (default `freq_count_file`): one line per
// marker, (I10,F10.6), a frequency outside 0..1 written as 0; with flags the
// name of the marker's code after one blank ("Skipped" for code 11).
// Nothing is written when the file cannot be opened.
void qc_write_freq_count(const qc_state& state, std::span<const double> frequencies,
                         std::optional<std::string> file = std::nullopt, bool with_flags = false);
// The Hardy-Weinberg file `hwe_count_file`: a header, then (I10,2G14.4E4)
// per marker. Nothing is written when the file cannot be opened.
void qc_write_hwe_count(const qc_state& state, std::span<const double> p_values, std::span<const double> statistics);
// The same from two strided views (at least `n_markers` entries each).
void qc_write_hwe_count_strided(const qc_state& state, qc::strided_vector<double> p_values,
                                qc::strided_vector<double> statistics);

}  // namespace tallix::qc_args
