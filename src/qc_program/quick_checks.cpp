// The quick checks: line counts of the input files, the pedigree's widest
// ID and the marker file's first line, the cross-checks of the counts and
// the ID table sized for the animals to come.
#include <array>

#include "platform/text.h"
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_genomic.h"
#include "qc/qc_pedigree.h"
#include "qc/qc_toolbox.h"
#include "utilities/hashtable.h"

namespace tallix::qc_args {

namespace {

// ID characters of a renumbered pedigree.
constexpr std::int32_t renumbered_id_width = 12;

// The counts gathered by the quick pass. Each stays zero while its file is not given or its step
// is skipped, and the later checks treat zero as nothing to compare.
struct quick_counts {
    std::int32_t pedigree_lines = 0;
    std::int32_t pedigree_id_width = 0;
    std::int32_t genotype_lines = 0;
    std::int32_t xrefid_lines = 0;
    std::int32_t map_lines = 0;
    std::int32_t maf_lines = 0;
    // Layout taken from the marker file's first data line: line length, ID width, leading columns,
    // marker count, genotype width and precision, and whether the values are real.
    qc_genomic::marker_line_format first_line;
};

// Runs the quick steps over one state. The counts that pedigree, marker_file and side_files
// collect in c_ feed cross_checks, identifier_widths and create_id_table, so the collecting steps
// must run first, as qc_quick_checks calls them.
class quick_pass {
public:
    // The log unit is fetched once here and reused by every step.
    explicit quick_pass(qc_state& state) : s_(state), log_(detail::step_log(state)) {}

    void pedigree() {
        if (!s_.pedigree_given) return;
        // A renumbered pedigree is only line-counted; its ID width is set to the fixed renumbered
        // width instead of being scanned.
        if (s_.pedigree_renumbered) {
            if (s_.dry_run) return detail::dry_run_line("  (Dry run) Count the number of lines in the pedigree file.");
            count_lines(s_.pedigree_file, c_.pedigree_lines);
            c_.pedigree_id_width = renumbered_id_width;
            return;
        }
        if (s_.dry_run)
            return detail::dry_run_line(
                "  (Dry run) Count the number of lines and the maximum ID width in the pedigree file.");
        // Column positions of animal, sire and dam handed to the parser, which fills in the ID
        // width and the line count.
        const std::array<std::int32_t, 3> columns = {s_.ped_position_animal, s_.ped_position_sire,
                                                     s_.ped_position_dam};
        std::int32_t status = 0;
        qc::qc_pedigree_parse_text_quick(s_.pedigree_file, columns, c_.pedigree_id_width, c_.pedigree_lines,
                                         s_.screen_level, status, log_);
        qc_diagnosis(s_, "qc_pedigree_parse_text_quick", status);
    }

    void marker_file() {
        if (!s_.marker_file_given) return;
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Determine the marker file format.");
            detail::dry_run_line("  (Dry run) Determine the marker format based on the first line.");
            detail::dry_run_header_skip(s_);
            return;
        }
        std::int32_t status = 0;
        std::string container, format;
        // Container and format come back padded, hence the trims below; the container decides
        // which parser and which line counter follow.
        qc_genomic::qc_genomic_genotype_file_format(s_.marker_file, container, format, s_.screen_level, status, log_);
        qc_diagnosis(s_, "qc_genomic_genotype_file_format", status);
        s_.marker_file_compression = trim(container);
        s_.marker_file_format = trim(format);
        // Only text content is accepted; any other format is diagnosed with code 1.
        if (s_.marker_file_format != "text") qc_diagnosis(s_, "qc_quick_checks", 1);
        std::int32_t lines = 0;
        if (s_.marker_file_compression == "gzip") {
            qc_genomic::qc_genomic_parse_gzip_text_quick(s_.marker_file, c_.first_line, s_.screen_level, status, log_,
                                                         s_.snpfile_header_lines);
            qc_diagnosis(s_, "qc_genomic_parse_gzip_text_quick", status);
            qc_genomic::qc_count_gzip_lines(s_.marker_file, lines, s_.screen_level, status, log_);
            qc_diagnosis(s_, "qc_count_gzip_lines", status);
        } else {
            qc_genomic::qc_genomic_parse_text_quick(s_.marker_file, c_.first_line, s_.screen_level, status, log_,
                                                    s_.snpfile_header_lines);
            qc_diagnosis(s_, "qc_genomic_parse_text_quick", status);
            count_lines(s_.marker_file, lines);
        }
        // Header lines are not animals, and a negative header count is treated as zero: 1005 lines
        // with 5 header lines give 1000 genotype lines.
        c_.genotype_lines = lines - std::max(s_.snpfile_header_lines, 0);
    }

    void side_files() {
        if (s_.xrefid_given) {
            if (s_.dry_run)
                detail::dry_run_line("  (Dry run) Check the number of lines in a XrefID file.");
            else
                count_lines(s_.xrefid_file, c_.xrefid_lines);
        }
        if (s_.map_given) {
            if (s_.dry_run) {
                detail::dry_run_line("  (Dry run) Check the number of lines in a map file.");
            } else {
                std::int32_t status = 0;
                // The map check counts its own lines, honouring the header and column options,
                // instead of using count_lines.
                qc_genomic::qc_genomic_check_map(s_.map_file, c_.map_lines, s_.map_has_header,
                                                 s_.map_chromosome_column, s_.map_position_column,
                                                 s_.map_name_column, s_.screen_level, status, log_);
                qc_diagnosis(s_, "qc_genomic_check_map", status);
            }
        }
        if (s_.maf_given) {
            if (s_.dry_run)
                detail::dry_run_line("  (Dry run) Check the number of lines in a MAF file.");
            else
                count_lines(s_.maf_file, c_.maf_lines);
        }
    }

    void cross_checks() {
        // Logs a line-count mismatch for the named file and diagnoses it with code 1 under the
        // given key.
        const auto mismatch = [&](std::string_view what, std::string_view key) {
            qc::qc_message("   [Error]   Invalid " + std::string(what) + " file; different number of lines",
                           s_.screen_level, log_, 1);
            qc_diagnosis(s_, key, 1);
        };
        const std::int32_t markers = c_.first_line.markers;
        // XrefID lines pair with genotype lines, one per animal, while map and MAF lines pair with
        // the marker count of the first line; a zero on either side skips the comparison.
        if (c_.xrefid_lines > 0 && c_.genotype_lines > 0 && c_.xrefid_lines != c_.genotype_lines)
            mismatch("XrefID", "qc_mismatch_xrefid");
        if (c_.map_lines > 0 && markers > 0 && c_.genotype_lines > 0 && c_.map_lines != markers)
            mismatch("map", "qc_mismatch_map");
        if (c_.maf_lines > 0 && markers > 0 && c_.genotype_lines > 0 && c_.maf_lines != markers)
            mismatch("MAF", "qc_mismatch_maf");
    }

    // Identifiers no wider than the table takes.
    void identifier_widths() {
        const auto check = [&](std::int32_t width, std::string_view what, const std::string& file) {
            // Widths up to qc_widest_identifier pass; a wider ID is logged with its width and file
            // name and diagnosed.
            if (width <= qc_widest_identifier) return;
            qc::qc_message("   [Error]   " + i0(width) + " ID characters in the " + std::string(what) + " file " +
                               quoted(file),
                           s_.screen_level, log_, 1);
            qc_diagnosis(s_, "qc_long_identifier", 1);
        };
        check(c_.pedigree_id_width, "pedigree", s_.pedigree_file);
        check(c_.first_line.id_width, "marker", s_.marker_file);
    }

    // The ID table sized for the pedigree and genotyped animals, keys wide
    // enough for the wider IDs of the two files.
    void create_id_table() {
        qc::qc_message("* Preparations", s_.screen_level, log_, 1);
        // The entry count is the line total divided by 0.7 and truncated: 300 pedigree lines plus
        // 400 genotype lines give 700 / 0.7 = 1000 entries.
        const double slots = (static_cast<double>(c_.pedigree_lines) + static_cast<double>(c_.genotype_lines)) /
                             static_cast<double>(0.7F);
        const auto entries = static_cast<std::int32_t>(slots);
        const std::int32_t widest = std::max(c_.pedigree_id_width, c_.first_line.id_width);
        // Rounds the widest ID up to a multiple of 4 characters, at least 4: width 10 gives
        // (9/4)*4+4 = 12, width 12 also gives 12, width 13 gives 16.
        const std::int32_t key_chars = ((widest - 1) / 4) * 4 + 4;
        // Keys are stored as 4-character words, so a 12-character key takes 3 words.
        const std::int32_t key_words = key_chars / 4;
        utilities::hashtable_init(s_.id_table, key_words, entries, 4, s_.id_table_storage);
        // The product is formed in 64 bits because key plus data length times the entry count can
        // exceed 32 bits for large tables.
        const std::int64_t words = static_cast<std::int64_t>(s_.id_table.keylen + s_.id_table.datalen) *
                                   s_.id_table.nentry;
        qc::qc_message("   hash initialized", s_.screen_level, log_);
        qc::qc_message("      key character length     = " + i0(key_chars), s_.screen_level, log_);
        qc::qc_message("      internal key length      = " + i0(key_words), s_.screen_level, log_);
        qc::qc_message("      number of entries        = " + i0(s_.id_table.nentry), s_.screen_level, log_);
        qc::qc_message("      initial mamory usage     = " + detail::decimal_text(detail::megabytes(words, 4)) + " MB",
                       s_.screen_level, log_);
        // id_width follows the key width only when a pedigree is given.
        if (s_.pedigree_given) s_.id_width = key_chars;
    }

    void store_marker_facts() {
        if (!s_.marker_file_given) return;
        // The first-line layout is copied into the state first, because the real_genotypes test
        // below reads the value set there.
        detail::store_first_line(s_, c_.first_line, c_.genotype_lines);
        // Real-valued genotypes force real64 storage whatever storage was chosen before.
        if (s_.real_genotypes && s_.marker_storage != "real64") {
            s_.marker_storage = "real64";
            qc::qc_message("   real genotypes detected", s_.screen_level, log_);
            qc::qc_message("      storage beging changed to real64", s_.screen_level, log_);
        }
        // A gzip marker file always switches the run to fast reading.
        if (s_.marker_file_compression == "gzip") {
            s_.fast_read = true;
            qc::qc_message("   gzip file detected", s_.screen_level, log_);
            qc::qc_message("      reading mode beging changed to \"fastread\"", s_.screen_level, log_);
        }
    }

private:
    // Shared line counter for plain files; its status is diagnosed under the key qc_count_lines.
    void count_lines(const std::string& file, std::int32_t& lines) {
        std::int32_t status = 0;
        qc_genomic::qc_count_lines(file, lines, s_.screen_level, status, log_);
        qc_diagnosis(s_, "qc_count_lines", status);
    }

    qc_state& s_;
    std::int32_t log_;
    quick_counts c_;
};

}  // namespace

void detail::store_first_line(qc_state& state, const qc_genomic::marker_line_format& format,
                              std::int32_t genotype_lines) {
    state.marker_line_chars = format.line_length;
    state.id_chars = format.id_width;
    state.leading_columns = format.leading;
    state.n_markers = format.markers;
    state.genotype_width = format.width;
    state.genotype_precision = format.precision;
    state.real_genotypes = format.is_real;
    // Packed words at 16 markers per word, rounded up: 100 markers give 99/16+1 = 7 words, and 0
    // markers still give 1.
    state.pack_words = (format.markers - 1) / 16 + 1;
    // Every genotype line counts as one animal.
    state.n_animals = genotype_lines;
}

void qc_quick_checks(qc_state& state) {
    // Without a pedigree or marker file there is nothing to check, and no heading is printed.
    if (!state.pedigree_given && !state.marker_file_given) return;
    qc::qc_message("Quick checks for pedigree and/or genotypes:", state.screen_level, detail::step_log(state), 1);
    quick_pass pass(state);
    pass.pedigree();
    pass.marker_file();
    pass.side_files();
    // A dry run only prints what the first three steps would do; with no counts gathered, the
    // checks, the ID table and the marker facts are skipped.
    if (state.dry_run) return;
    pass.cross_checks();
    pass.identifier_widths();
    pass.create_id_table();
    pass.store_marker_facts();
}

}  // namespace tallix::qc_args
