// The diagnosis report: the explanation of a failing status of a check
// routine, chosen by the routine's name and the code, and the halt.
#include <functional>

#include "platform/stop.h"
#include "platform/text.h"
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc_program/qc_output_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// The messages of an explanation; a message of several lines is one text
// with line feeds between them.
using explanation = std::vector<std::string>;

// Shared messages used by several explanations; `report_text` is also the fallback for any status
// that a routine's explanation does not name.
const std::string open_text = "  The file cannot be opened. Wrong file name or broken.";
const std::string memory_text = "  Memory allocation error - no memory available.";
const std::string report_text = "  Something wrong. Please report the issue to the developers.";
const std::string internal_text = "  Internal error. Please inform the author this problem.";

// Joins the lines into one text with a line feed between each pair, with none before the first
// line or after the last. For example, {"a", "b"} gives "a\nb", and an empty list gives an empty
// text.
std::string block(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        if (!text.empty()) text.push_back('\n');
        text.append(line);
    }
    return text;
}

// A line of 71 blanks, placed between groups of the map-header explanation so that a blank-looking
// line separates them.
const std::string blank71(71, ' ');

// Explains status -2 of qc_genomic_check_map: the map file with a header does not have the
// expected keyword columns.
const std::string map_header_block = block({
    "  Wrong file format. The TALLIX programs accept the following format for a map with header.",
    "    * Each line should contain at least 3 columns (no specific order):",
    "      marker name, chromosome number, and physical location", blank71,
    "    * Columns positions are identified by keywords:    ",
    "      SNP_ID -> identification of the SNP (alphanumeric)  ", "      CHR    -> chromosome (numeric)   ",
    "      POS    -> position (numeric)  ", blank71, "    * Extra columns are accepted ",
    "    * The number of lines should be same to the number of markers."});

// Explains every status other than -1 of qc_genomic_read_map, through `open_or`.
const std::string map_plain_block = block({
    "  Wrong file format. The TALLIX programs accept the following format for a map.",
    "    * Each line should contain at least 3 columns:", "      marker ID, chromosome number, and physical location",
    "    * All 3 columns should be integer numbers.", "    * The 4th column is optional and can contain comments.",
    "    * The number of lines should be same to the number of markers."});

// Explains every status of qc_pedigree_parse_text_quick other than -1 (open failure) and -2
// (internal error).
const std::string ped_fields_block =
    block({"  All the animal, sire, and dam IDs are not in this line.", "  It is a wrong file format."});

// Explains every status of qc_pedigree_load other than -1 and -2.
const std::string ped_repeat_block = block({"  The program connt find the target field (colum). Or, the animal",
                                            "  is found repeatedly in this pedigree file."});

// Explains any status of qc_pedigree_check_siredam, whatever its value.
const std::string ped_siredam_block =
    block({"  Some parents appear in the both sire and dam field.",
           "  A simple correction will be to force such animals apper", "  in a particular filed (sire or dam)."});

// Explains any status of qc_pedigree_check_loops, whatever its value.
const std::string ped_loop_block =
    block({"  An animal is recongized as its ancestor. It means there is an loop",
           "  in pedigree list. The option --save-dot produces a \"DOT\" file to draw",
           "  pedigree image with GraphViz (https://graphviz.org)."});

// Explains the marker-file parse routines' codes 1 to 15. All fifteen codes get this same block,
// through `marker_format`.
const std::string marker_format_block = block({
    "  Wrong file format. The TALLIX programs accept the following text format",
    "  for markers.",
    "    * Each line should contain at least 2 fields: animal ID and genotypes.",
    "      The animal ID should be the 1st field and the genotypes should be in",
    "      the last field. Any other fields will be accepted.",
    "    * The fields should be separated with at least 1 white space.",
    "    * The animal ID should be right-aligned.",
    "    * The width of genotypes must be fixed.",
    "    * The last field (genotypes) should start with the same position i.e. fixed format.",
    "    * Any characters will be allowed for IDs.",
    "    * For integer genotypes, only 0, 1, 2, 3, 4, and 5 will be allowed.",
    "    * For real genotypes, a floating-pint format (e.g. 2.00) will be allowed.",
    "    * You must not insert any spaces between genotypes.",
    "    * Empty line is not allowed.",
    "  Correct example 1)",
    "     AN001XX  02101251021100",
    "      AN002Y  12201215020115",
    "    AN003ZZZ  12201215020115",
    "  Correct example 2)",
    "     AN001XX   64 02101251021100",
    "      AN002Y  124 12201215020115",
    "    AN003ZZZ    7 12201215020115",
    "  Correct example 3)",
    "     AN001XX 1.000.002.001.00",
    "      AN002Y 0.001.002.001.00",
    "    AN003ZZZ 1.012.001.990.05",
    "  Wrong example 1) non-fixed format",
    "    AN001XX 02101251021100",
    "    AN002Y 12201215020115",
    "    AN003ZZZ 12201215020115",
    "  Wrong example 2) different length",
    "     AN001XX  021012510",
    "      AN002Y  12201215020115",
    "    AN003ZZZ  122012150201",
    "  Wrong example 3) unnecessary spaces",
    "     AN001XX 0 2 1 0 1 2 5 1 0 2 1 1 0 0",
    "      AN002Y 1 2 2 0 1 2 1 5 0 2 0 1 1 5",
    "    AN003ZZZ 1 2 2 0 1 2 1 5 0 2 0 1 1 5"});

// Explains any status of qc_mismatch_xrefid.
const std::string xref_mismatch_block = block({"The XrefID file is not generated from the marker file.",
                                               "You might specify an incorrect file. Or, either file may be broken."});

// Explains every status of qc_genomic_read_xrefid other than -1.
const std::string xref_values_block =
    block({"The XrefID file contains non-integer values in the first column.",
           "It doesn't happen unless you edit the file. The file may be broken.", "Or, you just specified wrong files."});

// Explains any status of qc_mismatch_map.
const std::string map_mismatch_block = block({
    "The map file is invalid for the marker file.", "The TALLIX programs accept the following format.",
    "  * Each line must have 3 or 4 fields (columns).", "     1) marker ID", "     2) chromosome number",
    "     3) physical position", "     4) marker name (optional)",
    "  * The first 3 fields must be positive integer numbers.",
    "  * The number of lines must be the same to the number of markers."});

// Explains any status of qc_mismatch_maf.
const std::string maf_mismatch_block =
    block({"The MAF file must have 2 columns: marker number (integer) and allele frequency (real number).",
           "The number of lines must be the same to the number of markers."});

// Used only by `list_check` for code -4.
const std::string list_either_block =
    block({"The list must have either", "    1) the same format to the map file", "    2) one column with SNP names."});

// Explains codes -2 and -3 of qc_genomic_read_text_markers.
const std::string animal_count_block = block({
    "The number of genotyped animals is not correcly determined.",
    "This is mainly due to duplicated genotype ID; the duplications",
    "have already displayed. Or, there is a format problem and try", "--check-format if you didn't use it.",
    "If none of above diagnoses helps, it could be a bug and please", "report this issue to the developers."});

// Explains every code of qc_genomic_read_text_markers that `marker_reader` does not list, positive
// codes included.
const std::string illegal_line_block =
    block({"An illegal format was found. Try --check-format to find what is",
           "the problem in this line. If you have already used it and got this",
           "message, please report it to the developers - it may be a bug."});

// Explains the statuses of qc_additional_file_checks. Codes -2, -1 and 13 all give the
// open-failure text, and any code not listed gives `report_text`.
explanation list_check(std::int32_t code) {
    // Built on each call; it is shared by codes 1 and 2, which both concern the first column when
    // no map file is used.
    const std::string marker_position_hint =
        block({"The list must have an integer number corresponding to the position of marker",
               "because you do not use a map file."});
    switch (code) {
        case -4: return {"Illegal format in a list file.", list_either_block};
        case -2: case -1: case 13: return {open_text};
        case 1: return {"The marker list has an illegal format in the 1st column.", marker_position_hint};
        case 2: return {"The marker list has an illegal (non-positive) integer in the 1st column.", marker_position_hint};
        case 3: return {"Illegal format in a map file."};
        case 4: return {"Illegal format in a list file.", "The list must have the same format to the map file."};
        case 5:
            return {"The animal list has an illegal format in the 1st column.",
                    "The list must have animal IDs used in marker and pedigree files."};
        case 6: return {"Illegal format in a list file.", "The list must have the same format to the XrefID file."};
        case 7:
            return {"Illegal (zero or negative) number in a list file.",
                    "The list must have the same format to the XrefID file."};
        case 8:
            return {"Map file not supplied.", "The map file is required to exclude markers on specific chromosomes."};
        case 11:
            return {"Some markers are defined both in \"exclude\" and \"skip\" lists.",
                    "Such a marker should be in either one of them."};
        case 12:
            return {"Some animals are defined both in \"exclude\" and \"skip\" lists.",
                    "Such an animal should be in either one of them."};
        default: return {report_text};
    }
}

// The routine name under which the clean-file step's statuses are explained.
constexpr std::string_view clean_files_routine = "qc_write_clean_files";

// Explains the clean-file step's statuses, cast to `clean_files_status`. Each file case quotes the
// file's name from the state, so the message names the file that failed.
explanation clean_files(const qc_state& s, std::int32_t code) {
    const std::string check = "Check the permission or disk space.";
    // Builds the message as the text, then the quoted name, then the ending, e.g. "The map file "
    // + quoted(name) + " cannot be opened.".
    const auto file = [](std::string_view what, const std::string& name, std::string_view how) {
        return std::string(what) + quoted(name) + std::string(how);
    };
    using enum clean_files_status;
    // A code that matches no enumerator reaches no case and falls through to the `report_text`
    // return after the switch.
    switch (static_cast<clean_files_status>(code)) {
        case clean_map_refused:
            return {file("The map clean file ", s.clean_map_file, " cannot be created."),
                    "Illegal chromosome code or physical position were detected."};
        case clean_map_not_opened: return {file("The map clean file ", s.clean_map_file, " cannot be opened."), check};
        case map_not_opened: return {file("The map file ", s.map_file, " cannot be opened.")};
        case clean_xrefid_not_opened:
            return {file("The XrefID clean file ", s.clean_xrefid_file, " cannot be opened."), check};
        case xrefid_not_opened: return {file("The XrefID file ", s.xrefid_file, " cannot be opened.")};
        case removed_markers_not_opened:
            return {file("The removed-marker report file ", s.removed_markers_file, " cannot be opened."), check};
        case removed_animals_not_opened:
            return {file("The removed-animal report file ", s.removed_animals_file, " cannot be opened."), check};
        case clean_markers_not_opened:
            return {file("The SNP clean file ", s.clean_marker_file, " cannot be opened."), check};
        case format_not_supported: return {"The SNP file format is not supported for clean file."};
        case marker_file_short: return {report_text};
    }
    return {report_text};
}

// Explains the statuses of qc_check_genomic_identity. Codes 252 to 254 concern the user-supplied
// subset file, and any other unlisted code gives `report_text`.
explanation identity_check(std::int32_t code) {
    switch (code) {
        case -1: return {"  ErrorCode = -1: Invalid argments."};
        case -2: return {"  ErrorCode = -2: Invalid argments."};
        case 252: return {"  All or zero markers in the user-supplied subset file.", "  Please check the subset-marker file."};
        case 253:
            return {"  The number of subset markers is incorrect.",
                    "  If using the use-supplied subset in file, please check ducplicated lines in the file.",
                    "  Otheriwse, please contact the developer about this message."};
        case 254:
            return {"  The user-supplied subset file seems to be incorrect.",
                    "  If you use a map file, the subset file must have the same format as the map file.",
                    "  Otherwise, the file should contain the position of marker per line."};
        default: return {report_text};
    }
}

// Explains the statuses of qc_genomic_read_text_markers. Only the negative codes listed here have
// their own text; every other code gets the illegal-line block.
explanation marker_reader(std::int32_t code) {
    switch (code) {
        case -1: return {open_text};
        case -3: case -2: return {animal_count_block};
        case -4: return {"Programming error - no output is specified."};
        case -5: return {"Fast-read is effective only for packed storage."};
        case -6: return {"Error in stream reading."};
        case -255: return {memory_text};
        default: return {illegal_line_block};
    }
}

// Explains the codes of the four text-parse routines of the marker file. Codes 1 to 15 give the
// format block, and codes below -3 or above 15 give `report_text`.
explanation marker_format(std::int32_t code) {
    if (code == -1) return {open_text};
    if (code == -2) return {"  Wrong file format. The file may not be a text file."};
    if (code == -3) return {"  File is empty or it does not have genotypes."};
    if (code >= 1 && code <= 15) return {marker_format_block};
    return {report_text};
}

// An explanation with only the open failure named.
std::function<explanation(const qc_state&, std::int32_t)> open_or(explanation other) {
    return [other = std::move(other)](const qc_state&, std::int32_t code) {
        return code == -1 ? explanation{open_text} : other;
    };
}
// Ignores both the state and the code, so every status of that routine gets the same explanation.
std::function<explanation(const qc_state&, std::int32_t)> always(explanation e) {
    return [e = std::move(e)](const qc_state&, std::int32_t) { return e; };
}

// One row of the explanation table. `names` is a list so that one explanation can serve several
// routines, such as the four marker-file parse routines.
struct diagnosis_row {
    std::vector<std::string_view> names;
    std::function<explanation(const qc_state&, std::int32_t)> explain;
};

// The explanation table in the order of its rows; a name that matches no
// row takes the last explanation (`any_routine`).
const std::vector<diagnosis_row>& diagnosis_table() {
    // Built once on the first call and searched from top to bottom. The qc_pedigree_check_missing
    // row gives an empty explanation, so only the ">>> Diagnosis" header is printed for it.
    static const std::vector<diagnosis_row> rows = {
        {{"qc_count_lines"}, open_or({report_text})},
        {{"qc_count_gzip_lines"},
         [](const qc_state&, std::int32_t code) {
             // Code 1 means an empty or missing gzip file; any other code besides -1 is reported
             // as unexpected.
             if (code == -1) return explanation{open_text};
             if (code == 1) return explanation{"  Invalid file: empty or non-existent."};
             return explanation{report_text};
         }},
        {{"qc_genomic_check_map"},
         [](const qc_state&, std::int32_t code) {
             // Code -2 is a header-format problem, -1 an open failure, and 1 a map with no usable
             // lines.
             if (code == -2) return explanation{map_header_block};
             if (code == -1) return explanation{open_text};
             if (code == 1) return explanation{"  No effective information in map file."};
             return explanation{report_text};
         }},
        {{"qc_pedigree_parse_text_quick"},
         [](const qc_state&, std::int32_t code) {
             if (code == -1) return explanation{open_text};
             if (code == -2) return explanation{internal_text};
             return explanation{ped_fields_block};
         }},
        {{"qc_genomic_genotype_file_format"},
         [](const qc_state&, std::int32_t code) {
             // Only code 1 (gzip not supported here) has its own text.
             return code == 1 ? explanation{"  Gzipped genotype file is not supported in this system."}
                              : explanation{report_text};
         }},
        {{"qc_quick_checks", "qc_genomic_checks", "qc_genomic_read"},
         [](const qc_state&, std::int32_t code) {
             // Serves three routines; code 1 names an unsupported container or format.
             return code == 1 ? explanation{"  This file container/format is not supported yet."}
                              : explanation{report_text};
         }},
        {{"qc_check_genomic_identity"}, [](const qc_state&, std::int32_t code) { return identity_check(code); }},
        {{"qc_pedigree_load"},
         [](const qc_state&, std::int32_t code) {
             if (code == -1) return explanation{open_text};
             if (code == -2) return explanation{internal_text};
             return explanation{ped_repeat_block};
         }},
        {{"qc_pedigree_load_integer"},
         open_or({"  Invalid animal, sire, or dam ID. The ID should be positive integer."})},
        {{"qc_pedigree_check_missing"}, always({})},
        {{"qc_pedigree_check_siredam"}, always({ped_siredam_block})},
        {{"qc_pedigree_check_loops"}, always({ped_loop_block})},
        {{"qc_genomic_read_map"}, open_or({map_plain_block})},
        {{"qc_genomic_parse_text_quick", "qc_genomic_parse_text_all", "qc_genomic_parse_gzip_text_quick",
          "qc_genomic_parse_gzip_text_all"},
         [](const qc_state&, std::int32_t code) { return marker_format(code); }},
        {{"qc_long_identifier"},
         always({"  More than " + i0(qc_widest_identifier) + " ID characters are not accepted.",
                 "  Check that the fields of every line are separated by blanks."})},
        {{"qc_mismatch_xrefid"}, always({xref_mismatch_block})},
        {{"qc_mismatch_map"}, always({map_mismatch_block})},
        {{"qc_mismatch_maf"}, always({maf_mismatch_block})},
        {{"qc_genomic_check_sex_chromosome"},
         always({"Specified sex-chromosome numbers are not included in the map file."})},
        {{"qc_genomic_read_xrefid"}, open_or({xref_values_block})},
        {{"qc_additional_file_checks"}, [](const qc_state&, std::int32_t code) { return list_check(code); }},
        {{"qc_genomic_read_text_markers"}, [](const qc_state&, std::int32_t code) { return marker_reader(code); }},
        {{"qc_read_quality_status"},
         [](const qc_state&, std::int32_t code) {
             if (code == -1) return explanation{open_text};
             if (code == 1) return explanation{"The QC file is not applicable to the current marker file.",
                                               "Recreate a QC file."};
             // A status other than -1 and 1 is appended to the message with `i0`, e.g. "...Invalid
             // format. Status=3".
             return explanation{"The QC file is broken. Invalid format. Status=" + i0(code)};
         }},
        {{clean_files_routine}, clean_files},
        {{"qc_read_secondary_genomic_data"},
         [](const qc_state& s, std::int32_t code) {
             // Only code 1 is explained, and the message names the secondary marker file taken
             // from the state.
             if (code != 1) return explanation{report_text};
             return explanation{"The secondary marker file " + quoted(s.identity_marker_file) +
                                    " has a different format from the primary marker file.",
                                "Two files must have the same number of markers."};
         }},
    };
    return rows;
}

// The fallback for a routine name that matches no row: it explains only the open failure (-1) and
// a memory failure (-255).
explanation any_routine(std::int32_t code) {
    if (code == -1) return {open_text};
    if (code == -255) return {memory_text};
    return {report_text};
}

}  // namespace

// Sends a clean-file status under the clean-file routine name, so that it reaches the
// `clean_files` row of the table.
void qc_diagnosis(const qc_state& state, clean_files_status status) {
    qc_diagnosis(state, clean_files_routine, static_cast<std::int32_t>(status));
}

// Prints the explanation of a failing status and then halts, unless the status is a warning that
// may pass or comes from the missing-parent check.
void qc_diagnosis(const qc_state& state, std::string_view routine, std::int32_t status, bool warning) {
    // Status 0 means success. When diagnosis is disabled, nothing is printed and the run never
    // halts here, whatever the status.
    if (status == 0 || !state.diagnosis_enabled) return;
    const std::int32_t log = detail::step_log(state);
    // The header is printed with one leading blank line, through the same fourth argument the
    // steps pass as `before`.
    qc::qc_message(">>> Diagnosis", state.screen_level, log, 1);
    // Set before the search, so that a routine name matching no row keeps this fallback
    // explanation.
    explanation messages = any_routine(status);
    for (const diagnosis_row& row : diagnosis_table()) {
        // The routine name is compared with every name of the row through `equal_padded`; a row
        // that names it is the only one used.
        if (std::none_of(row.names.begin(), row.names.end(),
                         [&](std::string_view name) { return equal_padded(routine, name); }))
            continue;
        // The first matching row wins, and `break` stops the search.
        messages = row.explain(state, status);
        break;
    }
    // Each message is printed as one call; a block message carries its own line feeds.
    for (const std::string& m : messages) qc::qc_message(m, state.screen_level, log);
    // The missing-parent check only reports its findings and never halts, even when it is not a
    // warning.
    if (equal_padded(routine, "qc_pedigree_check_missing")) return;
    // A warning halts the run only when `halt_on_warning` is set.
    if (warning && !state.halt_on_warning) return;
    qc::qc_message("Program halted.", state.screen_level, log, 1, 1);
    // Halts the program after the final message.
    stop();
}

}  // namespace tallix::qc_args
