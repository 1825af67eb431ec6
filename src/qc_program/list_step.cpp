// The exclusion and skip lists: markers by list (positions, or as the map
// names them) and by chromosome, animals by list (IDs, or in the XrefID
// form), each kind into its flag array of the record.
#include "platform/text.h"
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

using flag_array = std::optional<std::vector<std::int32_t>>;

// Whether some entry is flagged in both arrays.
bool overlap(const flag_array& a, const flag_array& b) {
    // An absent array on either side means no overlap. Only the low bit of each entry counts, and
    // only up to the shorter array's length: entries 3 and 1 at the same index give 3 & 1 & 1 = 1,
    // an overlap, while entries 2 and 1 give none.
    if (!a || !b) return false;
    for (std::size_t k = 0; k < a->size() && k < b->size(); ++k)
        if ((*a)[k] & (*b)[k] & 1) return true;
    return false;
}

// The dry-run description of a section: its first line, then the second
// line by its switch.
void describe(std::string_view first, bool given, std::string_view when_given, std::string_view otherwise) {
    // Used only in dry runs, where no file is read; given picks the second line, the map or XrefID
    // form or else the plain form.
    detail::dry_run_line(first);
    detail::dry_run_line(given ? when_given : otherwise);
}

constexpr std::string_view marker_list_as_map = "            The list should be the same format to the map file.";
constexpr std::string_view marker_list_of_positions =
    "            The list has at least 1 column with integer numbers corresponding to the positions of markers.";
constexpr std::string_view no_map_for_chromosomes =
    "            ERROR: The map file is not supplied so the program will fail.";
constexpr std::string_view animal_list_as_xrefid = "            The list should be the same format to the XrefID file.";
constexpr std::string_view animal_list_of_ids =
    "            The list has at least 1 column with animals ID similar in the marker file.";

// Reads one list section into a flag array of the record and logs the read and the qc_diagnosis
// verdict. The record is held by reference, so the arrays filled here stay in it after the pass.
class list_pass {
public:
    // log_ is the step's log unit, taken once for every message of the pass.
    explicit list_pass(qc_state& state) : s_(state), log_(detail::step_log(state)) {}

    // Sections A and B: a list of markers.
    void marker_list(const std::string& file, flag_array& flags, std::string_view title, std::string_view use,
                     std::string_view dry_first, bool test_overlap) {
        // A dry run describes the section and returns before any flag array is created or any file
        // is opened.
        if (s_.dry_run) return describe(dry_first, s_.map_given, marker_list_as_map, marker_list_of_positions);
        // Creates the array only when it is absent, so a list section and a chromosome section
        // that share one array add their flags to the same entries.
        flags_for(flags, s_.n_markers);
        message(std::string(title) + quoted(file));
        std::int32_t count = 0;
        std::int32_t status = 0;
        // With a map, the list is matched against it: by the name column when the map has a
        // header, by chromosome information otherwise. Without a map, the list holds marker
        // positions.
        if (s_.map_given) {
            message("   Check the map file");
            if (s_.map_has_header)
                qc_genomic::qc_read_marker_list_map_info(file, s_.map_file, s_.map_has_header, s_.map_name_column,
                                                         s_.n_markers, *flags, count, s_.screen_level, status, log_);
            else
                qc_genomic::qc_read_marker_list_chrinfo(file, s_.map_file, s_.map_has_header, s_.n_markers, *flags,
                                                        count, s_.screen_level, status, log_);
        } else {
            qc_genomic::qc_read_marker_list_position(file, s_.n_markers, *flags, count, s_.screen_level, status, log_);
        }
        // Only the skip sections pass test_overlap, and they run after the exclusion sections, so
        // the exclusion flags are already in place; status 11 replaces whatever the read returned.
        if (test_overlap && marker_overlap()) status = 11;
        qc_diagnosis(s_, "qc_additional_file_checks", status);
        message(use);
        message("   Read markers                = " + i0(count));
    }

    // Sections C and D: the markers on listed chromosomes.
    void chromosome_list(const std::vector<std::int32_t>& chromosomes, flag_array& flags, std::string_view title,
                         std::string_view use, std::string_view dry_first, std::string_view dry_given,
                         bool test_overlap) {
        if (s_.dry_run) return describe(dry_first, s_.map_given, dry_given, no_map_for_chromosomes);
        flags_for(flags, s_.n_markers);
        message(std::string(title) + "\"" + std::string(trim_right(qc::qc_int_array_to_str(chromosomes))) + "\"");
        std::int32_t count = 0;
        // Starts at 8; with no map this is the status qc_diagnosis receives, because the search
        // that takes status runs only when a map is given.
        std::int32_t status = 8;
        if (s_.map_given) {
            message("   Finding markers on the specified chromosomes");
            // The search reads the record's marker chromosomes, which exist only with a map.
            qc_genomic::qc_find_markers_on_chromosomes(chromosomes, *s_.marker_chromosome, s_.n_markers, *flags, count,
                                                       s_.screen_level, status, log_);
        }
        if (test_overlap && marker_overlap()) status = 11;
        qc_diagnosis(s_, "qc_additional_file_checks", status);
        message(use);
        message("   Read markers                = " + i0(count));
    }

    // Sections E and F: a list of animals.
    void animal_list(const std::string& file, flag_array& flags, std::string_view title, std::string_view dry_first,
                     bool test_overlap) {
        if (s_.dry_run) return describe(dry_first, s_.xrefid_given, animal_list_as_xrefid, animal_list_of_ids);
        // Unlike the marker sections, the animal array is made anew on each call, sized by
        // n_animals clamped at 0.
        flags.emplace(static_cast<std::size_t>(std::max(s_.n_animals, 0)), 0);
        message(std::string(title) + quoted(file));
        std::int32_t count = 0;
        std::int32_t status = 0;
        // Animals are matched against id_table in the XrefID form when an XrefID file is given,
        // otherwise by plain ID.
        if (s_.xrefid_given)
            qc_genomic::qc_read_animal_list_xrefid(file, s_.n_animals, s_.id_table, *flags, count, s_.screen_level,
                                                   status, log_);
        else
            qc_genomic::qc_read_animal_list_id(file, s_.n_animals, s_.id_table, *flags, count, s_.screen_level, status,
                                               log_);
        // Status 12 replaces the read's status when the animal exclusion list was requested and
        // some animal is flagged in both arrays.
        if (test_overlap && s_.exclude_animal_list && overlap(s_.exclude_animal_entries, s_.skip_animal_entries))
            status = 12;
        qc_diagnosis(s_, "qc_additional_file_checks", status);
        message("   Read animals                = " + i0(count));
    }

private:
    void message(std::string_view text) { qc::qc_message(text, s_.screen_level, log_); }
    static void flags_for(flag_array& flags, std::int32_t entries) {
        // A negative count gives an empty array; an existing array is kept untouched.
        if (!flags) flags.emplace(static_cast<std::size_t>(std::max(entries, 0)), 0);
    }
    // The overlap test looks only at a requested exclusion list.
    bool marker_overlap() const {
        // Chromosome exclusions share the exclusion array but do not enable this test by
        // themselves; exclude_marker_list must be set.
        return s_.exclude_marker_list && overlap(s_.exclude_marker_entries, s_.skip_marker_entries);
    }

    qc_state& s_;
    std::int32_t log_;
};

}  // namespace

void qc_additional_file_checks(qc_state& state) {
    const bool any = state.exclude_marker_list || state.skip_marker_list || state.n_exclude_chromosomes > 0 ||
                     state.n_skip_chromosomes > 0 || state.exclude_animal_list || state.skip_animal_list;
    // Nothing is read without a marker file, nor when no list or chromosome set is requested.
    if (!state.marker_file_given || !any) return;
    qc::qc_message("Additional file checks:", state.screen_level, detail::step_log(state), 1);
    list_pass pass(state);
    // Each exclusion section runs before its skip counterpart, whose overlap test reads the
    // exclusion flags already set.
    if (state.exclude_marker_list)
        pass.marker_list(state.exclude_marker_file, state.exclude_marker_entries, "   Marker list for exclusion   = ",
                         "   The markers will be excluded from the subsequent quality control.",
                         "  (Dry run) Read a file for markers to be excluded from the quality control.", false);
    if (state.skip_marker_list)
        pass.marker_list(state.skip_marker_file, state.skip_marker_entries, "   Marker list for skipping QC = ",
                         "   The markers will be skipped in the subsequent quality control.",
                         "  (Dry run) Read a file for markers to be skipped in the quality control.", true);
    // Writes into exclude_marker_entries, the same array as the marker exclusion list, so the
    // markers from both end up flagged together.
    if (state.n_exclude_chromosomes > 0)
        pass.chromosome_list(
            *state.exclude_chromosomes, state.exclude_marker_entries, "   Chromosomes to be excluded  = ",
            "   The markers will be excluded from the subsequent quality control.",
            "  (Dry run) Determine the markers on specific chromosomes to be excluded from the quality control.",
            "            The markers on the chromosomes will be excluded.", false);
    if (state.n_skip_chromosomes > 0)
        pass.chromosome_list(
            *state.skip_chromosomes, state.skip_marker_entries, "   Chromosomes for skipping QC = ",
            "   The markers will be skipped from the subsequent quality control.",
            "  (Dry run) Determine the markers on specific chromosomes to be skipped in the quality control.",
            "            The markers on the chromosomes will be skipped.", true);
    // Animal sections have no use line; only the read count follows the verdict.
    if (state.exclude_animal_list)
        pass.animal_list(state.exclude_animal_file, state.exclude_animal_entries, "   Animal list for exclusion   = ",
                         "  (Dry run) Read a file for animals to be excluded from the quality control.", false);
    if (state.skip_animal_list)
        pass.animal_list(state.skip_animal_file, state.skip_animal_entries, "   Animal list for skipping QC = ",
                         "  (Dry run) Read a file for animals to be skipped in the quality control.", true);
}

}  // namespace tallix::qc_args
