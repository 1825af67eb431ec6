// The clean-file step: which markers and animals the chosen codes remove,
// the clean marker file with the lists of removed markers and animals, and
// the clean XrefID and map files.
#include <algorithm>

#include "markers/exclusion_codes.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/input_files.h"
#include "qc_program/detail.h"
#include "qc_program/qc_output_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

using markers::animal_exclusion_names;
using markers::marker_exclusion_names;

namespace {

// The highest animal code a clean file removes ("diag(Gi)<diag(A22i)" stays).
constexpr std::int32_t highest_removed_animal_code = 4;

// Collects the per-marker and per-animal removal marks and then writes every clean file from them.
// Each mark is 0 for kept and -1 for removed. describe only prints the plan for a dry run and
// marks nothing.
class clean_pass {
public:
    // Clamping a negative count to zero keeps the cast from turning it into a huge size, so such a
    // count gives an empty vector. Every entry starts at 0, which means kept.
    explicit clean_pass(const qc_state& state)
        : s_(state), log_(detail::step_log(state)),
          marker_removed_(static_cast<std::size_t>(std::max(state.n_markers, 0)), 0),
          animal_removed_(static_cast<std::size_t>(std::max(state.n_animals, 0)), 0) {}

    void describe() const {
        using detail::dry_run_line;
        dry_run_line("  (Dry run) Check which markers and animals to be removed");
        describe_codes(marker_codes(), marker_exclusion_names, "Markers", "markers");
        describe_codes(animal_codes(), animal_exclusion_names, "Animals", "animals");
        dry_run_line("  (Dry run) Write a clean marker file: " + quoted(s_.clean_marker_file));
        dry_run_line("            Write a list of removed markers: " + quoted(s_.removed_markers_file));
        dry_run_line("            Write a list of removed animals: " + quoted(s_.removed_animals_file));
        // The XrefID and map lines appear only under the same conditions that make run write those
        // files.
        if (s_.xrefid_given) dry_run_line("  (Dry run) Write a clean XrefID file: " + quoted(s_.clean_xrefid_file));
        if (s_.map_given) dry_run_line("  (Dry run) Write a clean map file: " + quoted(s_.clean_map_file));
    }

    // Markers and animals are decided before any file is written, because the writers read both
    // mark vectors.
    void run() {
        message("   Marker flags");
        const std::int32_t markers_removed = decide(marker_codes(), s_.marker_flags, marker_removed_,
                                                    marker_exclusion_names, " markers to be removed by ");
        // marked counts entries whose lowest bit is set. The message needs a requested skip list
        // or skipped chromosomes, and also present skip entries.
        if ((s_.skip_marker_list || s_.n_skip_chromosomes > 0) && s_.skip_marker_entries)
            message("     Skipped markers will be saved as normal (" + i0(marked(*s_.skip_marker_entries)) + " markers)");
        if (markers_removed >= 1)
            message("     number of removed markers   = " + i0(markers_removed) + " / " + i0(s_.n_markers));
        message("   Animal flags");
        const std::int32_t animals_removed = decide(animal_codes(), s_.animal_flags, animal_removed_,
                                                    animal_exclusion_names, " animals to be removed by ");
        if (s_.skip_animal_list && s_.skip_animal_entries)
            message("     Skipped animals will be saved as normal (" + i0(marked(*s_.skip_animal_entries)) + " animals)");
        if (animals_removed >= 1)
            message("     number of removed animals   = " + i0(animals_removed) + " / " + i0(s_.n_animals));
        // The clean files are still written in this case, with the same content as the inputs.
        if (markers_removed == 0 && animals_removed == 0) {
            message("   All markers and animals are qualified.");
            message("   The clean files will be the same to the existing files.");
        }
        marker_files();
        if (s_.xrefid_given) xrefid_file();
        if (s_.map_given) map_file();
    }

private:
    void message(std::string_view text) const { qc::qc_message(text, s_.screen_level, log_); }
    // Code after fail keeps running in these methods, so later steps check their units again
    // instead of assuming success.
    void fail(clean_files_status status) const { qc_diagnosis(s_, status); }

    // Example: flags {1, 2, 3} give 2, since only 1 and 3 have bit 0 set.
    static std::int32_t marked(const std::vector<std::int32_t>& flags) {
        return detail::count_entries(flags.size(), [&](std::size_t k) { return (flags[k] & 1) != 0; });
    }

    // The codes selected for removal whose check ran (or came from a status
    // file).
    std::vector<std::int32_t> marker_codes() const {
        // cleanup_marker_flags is indexed from 0 and marker_flag_checked from 1. Code 3, for
        // example, needs cleanup_marker_flags[2] and marker_flag_checked[3]. The codes come out
        // ascending and without duplicates.
        std::vector<std::int32_t> codes;
        for (std::int32_t c = 1; c <= 10; ++c)
            if (s_.cleanup_marker_flags[static_cast<std::size_t>(c - 1)] && s_.marker_flag_checked[static_cast<std::size_t>(c)])
                codes.push_back(c);
        return codes;
    }
    std::vector<std::int32_t> animal_codes() const {
        std::vector<std::int32_t> codes;
        // Only codes 1 to highest_removed_animal_code are considered, so higher animal codes never
        // remove an animal here.
        for (std::int32_t c = 1; c <= highest_removed_animal_code; ++c)
            if (s_.cleanup_animal_flags[static_cast<std::size_t>(c - 1)] && s_.animal_flag_checked[static_cast<std::size_t>(c)])
                codes.push_back(c);
        return codes;
    }

    // names is indexed directly by code, so it needs an entry for every code passed in. The code
    // is printed three wide and the name fitted to 20 characters.
    template <std::size_t N>
    static void describe_codes(const std::vector<std::int32_t>& codes, const std::array<std::string_view, N>& names,
                               std::string_view title, std::string_view what) {
        if (codes.empty()) {
            detail::dry_run_line("            No " + std::string(what) + " will be removed.");
            return;
        }
        detail::dry_run_line("            " + std::string(title) + ":");
        for (std::int32_t c : codes)
            detail::dry_run_line(fmt("(A,I3,A,A)", "               flag =", c, ": ",
                                     fit(names[static_cast<std::size_t>(c)], 20)));
    }

    // Marks the entries of every selected code; the number marked.
    template <std::size_t N>
    std::int32_t decide(const std::vector<std::int32_t>& codes, const std::optional<std::vector<std::int32_t>>& flags,
                        std::vector<std::int32_t>& removed, const std::array<std::string_view, N>& names,
                        std::string_view what) const {
        // Each entry holds one code and the codes are distinct, so an entry is counted at most
        // once and total equals the number of entries marked. Example: flags {0, 3, 3, 5} with
        // codes {3, 5} report 2 and 1 and return 3, leaving removed as {0, -1, -1, -1}. Without
        // flags every code reports 0. -1 has bit 0 set, so the writers' bit tests see it as
        // removed.
        std::int32_t total = 0;
        for (std::int32_t c : codes) {
            std::int32_t count = 0;
            for (std::size_t k = 0; flags && k < removed.size(); ++k)
                if ((*flags)[k] == c) {
                    removed[k] = -1;
                    ++count;
                }
            message("     flag " + i0(c) + ": " + i0(count) + std::string(what) +
                    std::string(names[static_cast<std::size_t>(c)]));
            total += count;
        }
        return total;
    }

    void marker_files() const {
        // Only the "text" format is written; any other format goes to fail.
        if (s_.marker_file_format != "text") {
            fail(clean_files_status::format_not_supported);
        } else if (s_.marker_file_compression == "gzip") {
            // Example: gzip_level 6 gives '6', while -1 or 12 gives ' '. The gzip writer treats '
            // ' as no level, meaning the library default.
            const char level = s_.gzip_level >= 0 && s_.gzip_level <= 9 ? static_cast<char>('0' + s_.gzip_level) : ' ';
            qc_write_clean_marker_gzip(s_, marker_removed_, animal_removed_, s_.screen_level, log_, level);
        } else {
            qc_write_clean_marker_text(s_, marker_removed_, animal_removed_, s_.screen_level, log_);
        }
        // The list has one line per removed marker: its 1-based number and the name of its flag
        // code, fitted to 20 characters.
        const std::int32_t unit = detail::open_new_file(s_.removed_markers_file);
        if (unit < 0) fail(clean_files_status::removed_markers_not_opened);
        message("   A list of removed markers will be saved in the file " + quoted(s_.removed_markers_file) + ".");
        unit_closer guard(unit);
        std::int32_t kept = 0;
        // The loop runs even when the list did not open, so the qualified count is still reported.
        for (std::size_t k = 0; k < marker_removed_.size(); ++k) {
            if (marker_removed_[k] == 0) {
                ++kept;
            } else if (unit >= 0) {
                // A marker is marked only when marker_flags exist and match, so this dereference
                // has a value here.
                const std::int32_t code = (*s_.marker_flags)[k];
                write_formatted(unit, "(1X,I12,1X,A)",
                                {static_cast<std::int32_t>(k + 1), fit(marker_exclusion_names[static_cast<std::size_t>(code)], 20)});
            }
        }
        guard.close();
        message("   number of qualified markers = " + i0(kept));
    }

    // Line a of the XrefID file belongs to animal a+1. Copying stops when the animals or the file
    // run out, whichever comes first. Kept lines are copied with trailing blanks trimmed.
    void xrefid_file() const {
        message("   Clean XrefID file will be saved in the file " + quoted(s_.clean_xrefid_file) + ".");
        std::int32_t iostat = 0;
        const std::int32_t in = qc::open_old_file(s_.xrefid_file, iostat);
        if (in < 0) fail(clean_files_status::xrefid_not_opened);
        unit_closer in_guard(in);
        const std::int32_t out = detail::open_new_file(s_.clean_xrefid_file);
        if (out < 0) fail(clean_files_status::clean_xrefid_not_opened);
        unit_closer out_guard(out);
        std::int32_t written = 0;
        std::string line;
        for (std::size_t a = 0; a < animal_removed_.size() && read_line(in, line) == iostat_ok; ++a)
            if (animal_removed_[a] == 0) {
                write_line(out, trim_right(line));
                ++written;
            }
        in_guard.close();
        out_guard.close();
        message("   the number of lines written = " + i0(written));
    }

    // A map with a header is copied line by line. A map without a header has each kept line's
    // first word replaced by the marker's rank among the kept markers.
    void map_file() const {
        message("   Clean map file will be saved in the file " + quoted(s_.clean_map_file) + ".");
        std::int32_t iostat = 0;
        const std::int32_t in = qc::open_old_file(s_.map_file, iostat);
        if (in < 0) fail(clean_files_status::map_not_opened);
        unit_closer in_guard(in);
        const std::int32_t out = detail::open_new_file(s_.clean_map_file);
        if (out < 0) fail(clean_files_status::clean_map_not_opened);
        unit_closer out_guard(out);
        // The reported count comes from the marks, not from the writer, so it excludes the header
        // line. It can differ from the output if the map is short.
        const std::int32_t kept =
            detail::count_entries(marker_removed_.size(), [&](std::size_t k) { return marker_removed_[k] == 0; });
        std::int32_t status = 0;
        if (s_.map_has_header)
            qc_write_clean_map_info(in, out, true, marker_removed_, status);
        else
            qc_write_clean_map_chrinfo(in, out, false, marker_removed_, status);
        in_guard.close();
        out_guard.close();
        // The rank writer leaves status nonzero when a kept line's chromosome or position does not
        // parse. The check comes after both files are closed.
        if (status != 0) fail(clean_files_status::clean_map_refused);
        message("   the number of lines written = " + i0(kept));
    }

    // The state is held by reference and must outlive the pass.
    const qc_state& s_;
    std::int32_t log_;
    std::vector<std::int32_t> marker_removed_;
    std::vector<std::int32_t> animal_removed_;
};

}  // namespace

// Nothing happens unless save_clean is set. Without a marker file only the heading and the
// elapsed-time report appear. A dry run returns before that report, matching the timer that is
// started only outside dry runs.
void qc_write_clean_files(const qc_state& state) {
    if (!state.save_clean) return;
    const std::int32_t log = detail::step_log(state);
    if (!state.dry_run) qc::qc_timer("start");
    qc::qc_message("Write clean files that remove unqualified markers and animals", state.screen_level, log, 1);
    if (state.marker_file_given) {
        clean_pass pass(state);
        if (state.dry_run) {
            pass.describe();
            return;
        }
        pass.run();
    }
    qc::report_elapsed(state.screen_level, log);
}

}  // namespace tallix::qc_args
