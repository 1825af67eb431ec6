// The input steps of a quality-control run, in the order a run calls them:
// the quick checks (line counts, the ID table sized), the full checks of the
// marker, map, XrefID and MAF files, the genotypes loaded into one of three
// storages, the memory report, the pedigree step, the links between
// genotyped animals and their genotyped parents, and the exclusion and skip
// lists.
//
// Each step takes the run's record, returns at once when its inputs were not
// given, writes its messages to the screen (by `screen_level`) and to the log
// while it is open, describes itself instead of working in a dry run, and
// hands every failing status of a check to `qc_diagnosis`, which ends the run.
#pragma once

#include <cstdint>
#include <span>

#include "qc_program/qc_args.h"

namespace tallix::qc_args {

// The most ID characters the ID table takes (a pedigree's widest ID, a
// marker file's identifier column). Every key of the table is as wide as the
// widest identifier, so one identifier of 100,000 characters (a line without
// separators, say) in a pedigree of 15,000 lines would take 2.1 GB.
inline constexpr std::int32_t qc_widest_identifier = 256;

// Counts the lines of the pedigree, marker, XrefID, map and MAF files,
// measures the pedigree's widest ID and the marker file's first line,
// cross-checks the counts and creates the ID table sized for them; an
// identifier wider than `qc_widest_identifier` halts the run.
void qc_quick_checks(qc_state& state);

// Reads the map into `marker_chromosome` (checking the sex chromosomes),
// checks every line of the marker file (or counts them), reads `xrefid` and
// `maf`, and stores the first-line facts and the number of animals.
void qc_genomic_checks(qc_state& state);

// Loads every genotype into the store `marker_storage` names ("pack32",
// "int8" or "real64"), the genotyped animals' IDs into `id_table` (entries
// 1..n in file order), and builds `id_table_index`.
void qc_genomic_read(qc_state& state);
// The second marker file of the identity check through the three steps
// above on `secondary`; status 1 when its number of markers or its storage
// differs from the primary's, else 0 (untouched without a second file).
void qc_read_secondary_genomic_data(const qc_state& primary, qc_state& secondary, std::int32_t& status);
// The genotypes of the markers whose flag has bit 0 set, copied in marker
// order into the target's store of the source's kind.
void qc_subset_genotypes(const qc_state& source, qc_state& target, std::span<const std::int32_t> marker_flags);

// The megabytes the large arrays of the record take, in four groups and a
// total.
void qc_memory_report(const qc_state& state);

// Sets `unknown_parent_test` from `upg_definition`.
void qc_select_unknown_parent_test(qc_state& state);
// Loads the pedigree (integer table for a renumbered pedigree, else through
// the ID table after the genotyped animals) and checks it for missing
// parents, animals used as sire and as dam, and loops (the DOT file).
void qc_pedigree_step(qc_state& state);

// Fills `genotyped_parents` (the marker-file positions of each genotyped
// animal's genotyped sire and dam) and reports the genotyped animals
// without a pedigree record or with an unknown parent.
void qc_marker_pedigree_consistency(qc_state& state);
// Hides (negates) the links of and to unqualified animals in
// `genotyped_parents`; links already hidden stay hidden.
void qc_mask_removed_parents(qc_state& state);

// Reads the marker and animal lists to exclude or skip and the chromosomes
// to exclude or skip into the four list-entry arrays.
void qc_additional_file_checks(qc_state& state);

}  // namespace tallix::qc_args
