// The full checks of the marker file and its companions: the chromosome of
// every marker from the map (sex chromosomes checked), every line of the
// marker file against its first, the XrefID numbers and the allele
// frequencies.
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// Runs the full checks of a given marker file as one sequence of steps on a full_pass object:
// chromosomes from the map, the line layout from the first line, all genotype lines checked or
// only counted, the XrefID numbers and the allele frequencies. Each step reads its settings from
// the shared qc_state and writes its results back into it, and every library call hands its status
// to qc_diagnosis. The layout and the genotype line count are kept in the pass between steps, so
// first_line must run before genotype_lines, and genotype_lines before xrefid, which sizes its
// table by that count. In a dry run every step only prints what it would do.
class full_pass {
public:
    // The log unit is taken once here and passed to every library call of the pass.
    explicit full_pass(qc_state& state) : s_(state), log_(detail::step_log(state)) {}

    void chromosomes() {
        // A dry run leaves marker_chromosome unset and prints a line only when a map was given.
        if (s_.dry_run) {
            if (s_.map_given) detail::dry_run_line("  (Dry run) Read the map file.");
            return;
        }
        // Without a map every marker lies on chromosome 1.
        s_.marker_chromosome.emplace(static_cast<std::size_t>(std::max(s_.n_markers, 0)), 1);
        // Without a map the table of ones is the result; a negative n_markers gives an empty table
        // through the max with 0.
        if (!s_.map_given) return;
        std::int32_t status = 0;
        // The reader overwrites the table of ones in place, so it must hold n_markers entries
        // before this call.
        qc_genomic::qc_genomic_read_map(s_.map_file, s_.map_has_header, *s_.marker_chromosome, s_.map_has_names,
                                        s_.map_chromosome_column, s_.map_position_column, s_.screen_level, status,
                                        log_);
        qc_diagnosis(s_, "qc_genomic_read_map", status);
        // The sex chromosome check runs only when at least one sex chromosome is listed, and it
        // reuses the same status variable.
        if (s_.n_sex_chromosomes <= 0) return;
        qc_genomic::qc_genomic_check_sex_chromosome(*s_.marker_chromosome, *s_.sex_chromosomes, s_.screen_level,
                                                    status, log_);
        qc_diagnosis(s_, "qc_genomic_check_sex_chromosome", status, true);
    }

    void first_line() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Determine the marker format based on the first line.");
            detail::dry_run_header_skip(s_);
            return;
        }
        // A marker file format other than "text" is diagnosed with status 1 before any parsing.
        require_text();
        std::int32_t status = 0;
        // Only the exact keyword "gzip" selects the compressed reader; any other compression value
        // is read as plain text.
        if (gzip()) {
            // The header line count is passed so the parser skips those lines; format_ filled here
            // is reused by genotype_lines and store_facts.
            qc_genomic::qc_genomic_parse_gzip_text_quick(s_.marker_file, format_, s_.screen_level, status, log_,
                                                         s_.snpfile_header_lines);
            qc_diagnosis(s_, "qc_genomic_parse_gzip_text_quick", status);
        } else {
            qc_genomic::qc_genomic_parse_text_quick(s_.marker_file, format_, s_.screen_level, status, log_,
                                                    s_.snpfile_header_lines);
            qc_diagnosis(s_, "qc_genomic_parse_text_quick", status);
        }
    }

    // Every line checked against the first, or only counted.
    void genotype_lines() {
        if (s_.dry_run) {
            detail::dry_run_line(s_.check_format
                                     ? "  (Dry run) Read all genotypes and check the format. It may take long time."
                                     : "  (Dry run) Read genotypes and check the format quickly.");
            detail::dry_run_header_skip(s_);
            return;
        }
        require_text();
        std::int32_t status = 0;
        // check_format chooses a full parse of every line against format_ over a plain line count.
        if (s_.check_format) {
            if (gzip()) {
                qc_genomic::qc_genomic_parse_gzip_text_all(s_.marker_file, format_, lines_, s_.screen_level, false,
                                                           status, log_, s_.snpfile_header_lines);
                qc_diagnosis(s_, "qc_genomic_parse_gzip_text_all", status);
            } else {
                qc_genomic::qc_genomic_parse_text_all(s_.marker_file, format_, lines_, s_.screen_level, false, status,
                                                      log_, s_.snpfile_header_lines);
                qc_diagnosis(s_, "qc_genomic_parse_text_all", status);
            }
            // The full parse leaves lines_ as the parser reports it; only the counting path
            // subtracts the header lines.
            return;
        }
        if (gzip()) {
            qc_genomic::qc_count_gzip_lines(s_.marker_file, lines_, s_.screen_level, status, log_);
            qc_diagnosis(s_, "qc_count_gzip_lines", status);
        } else {
            qc_genomic::qc_count_lines(s_.marker_file, lines_, s_.screen_level, status, log_);
            qc_diagnosis(s_, "qc_count_lines", status);
        }
        // The raw count includes header lines: 1003 lines with 3 header lines give 1000 genotype
        // lines, and a negative header count subtracts nothing.
        lines_ -= std::max(s_.snpfile_header_lines, 0);
    }

    void xrefid() {
        if (s_.dry_run) {
            if (s_.xrefid_given) detail::dry_run_line("  (Dry run) Read XrefID file.");
            return;
        }
        // With an XrefID file its line count must match lines_; without one every genotype line
        // gets XrefID 0, and a negative lines_ gives an empty table.
        if (s_.xrefid_given)
            detail::read_xrefid_numbers(s_, lines_);
        else
            s_.xrefid.emplace(static_cast<std::size_t>(std::max(lines_, 0)), 0);
    }

    void allele_frequencies() {
        // Without a MAF file the step does nothing, not even in a dry run.
        if (!s_.maf_given) return;
        if (s_.dry_run) return detail::dry_run_line("  (Dry run) Read the MAF file.");
        // The frequencies start at 0.0, one per marker, and the reader fills them in place.
        s_.maf.emplace(static_cast<std::size_t>(std::max(s_.n_markers, 0)), 0.0);
        std::int32_t status = 0;
        qc_genomic::qc_genomic_read_maf(s_.maf_file, *s_.maf, s_.screen_level, status, log_);
        qc_diagnosis(s_, "qc_genomic_read_maf", status);
    }

    // Records format_ and lines_ in the state; the caller skips this in a dry run, where neither
    // was filled.
    void store_facts() { detail::store_first_line(s_, format_, lines_); }

private:
    // True only for the exact keyword "gzip".
    bool gzip() const { return s_.marker_file_compression == "gzip"; }
    void require_text() {
        if (s_.marker_file_format != "text") qc_diagnosis(s_, "qc_genomic_checks", 1);
    }

    qc_state& s_;
    std::int32_t log_;
    qc_genomic::marker_line_format format_;
    // Set by genotype_lines; stays 0 until then.
    std::int32_t lines_ = 0;  // genotype lines
};

}  // namespace

// Counts the XrefID file's lines, diagnoses a count that differs from the genotype lines, then
// reads one number per line into a zero-filled table sized by the file's own count.
void detail::read_xrefid_numbers(qc_state& state, std::int32_t genotype_lines) {
    const std::int32_t log = step_log(state);
    std::int32_t lines = 0;
    std::int32_t status = 0;
    qc_genomic::qc_count_lines(state.xrefid_file, lines, 0, status, -1);
    qc_diagnosis(state, "qc_count_lines", status);
    // A mismatch prints an error and is diagnosed with status 1 under its own name.
    if (lines != genotype_lines) {
        qc::qc_message("   [Error]   Invalid XrefID file; different number of lines", state.screen_level, log, 1);
        qc_diagnosis(state, "qc_mismatch_xrefid", 1);
    }
    state.xrefid.emplace(static_cast<std::size_t>(lines), 0);
    qc_genomic::qc_genomic_read_xrefid(state.xrefid_file, *state.xrefid, state.screen_level, status, log);
    qc_diagnosis(state, "qc_genomic_read_xrefid", status);
}

// Does nothing without a marker file; otherwise runs the steps in the order their data needs.
void qc_genomic_checks(qc_state& state) {
    if (!state.marker_file_given) return;
    qc::qc_message("Genotypes checks:", state.screen_level, detail::step_log(state), 1);
    full_pass pass(state);
    pass.chromosomes();
    pass.first_line();
    pass.genotype_lines();
    pass.xrefid();
    pass.allele_frequencies();
    if (!state.dry_run) pass.store_facts();
}

}  // namespace tallix::qc_args
