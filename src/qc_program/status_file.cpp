// The status file of a run: the code of every marker and genotyped animal
// with a summary and the options of a later run that cleans from it, and
// its reader.
#include <algorithm>
#include <array>

#include "markers/exclusion_codes.h"
#include "platform/format.h"
#include "platform/listread.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/input_files.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_output_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

using markers::animal_exclusion_names;
using markers::marker_exclusion_names;

namespace {

// Characters of a status-file line the reader looks at.
constexpr std::size_t status_line_length = 128;

// Code of entry k, or 0 when there are no codes or k is past the end.
std::int32_t code_at(const std::optional<std::vector<std::int32_t>>& codes, std::size_t k) {
    return codes && k < codes->size() ? (*codes)[k] : 0;
}

// Counts entries with the lowest bit set, so unqualified marks of -1 count, and so do odd codes.
std::int32_t marked(const std::optional<std::vector<std::int32_t>>& flags) {
    if (!flags) return 0;
    return static_cast<std::int32_t>(std::count_if(flags->begin(), flags->end(), [](std::int32_t f) { return f & 1; }));
}

// Number of entries exactly equal to code, or 0 without codes.
std::int32_t with_code(const std::optional<std::vector<std::int32_t>>& codes, std::int32_t code) {
    return codes ? static_cast<std::int32_t>(std::count(codes->begin(), codes->end(), code)) : 0;
}

// Writes the status file: a commented header naming the inputs, one summary line per exclusion
// code, hints for a cleaning run, the two count lines, then the MARKER_STATUS and ANIMAL_STATUS
// blocks that status_reader parses back.
class status_writer {
public:
    status_writer(const qc_state& state, std::int32_t unit) : s_(state), unit_(unit) {}

    void write() const {
        line("# Quality-control status");
        line("# " + qc_date_text(detail::clock_now(), true));
        line("#");
        line("# marker file   = " + s_.marker_file);
        if (s_.pedigree_given) line("# pedigree file = " + s_.pedigree_file);
        if (s_.xrefid_given) line("# XrefID file   = " + s_.xrefid_file);
        if (s_.map_given) line("# map file      = " + s_.map_file);
        line("#");
        line("# marker quality:");
        // Marker codes 0 to 10 index both marker_exclusion_names and marker_flag_checked, so each
        // must hold at least 11 entries.
        for (std::int32_t c = 0; c <= 10; ++c)
            flag_line(c, marker_exclusion_names[static_cast<std::size_t>(c)], with_code(s_.marker_flags, c), " markers",
                      s_.marker_flag_checked[static_cast<std::size_t>(c)]);
        // The skipped summary appears only when markers were skipped by list or by chromosome.
        if (s_.skip_marker_list || s_.n_skip_chromosomes > 0) skipped_lines(marked(s_.skip_marker_entries), "markers");
        line("#");
        line("# animal quality:");
        // Animal codes 0 to 4 index the animal names and checked marks in the same way.
        for (std::int32_t c = 0; c <= 4; ++c)
            flag_line(c, animal_exclusion_names[static_cast<std::size_t>(c)], with_code(s_.animal_flags, c), " animals",
                      s_.animal_flag_checked[static_cast<std::size_t>(c)]);
        if (s_.skip_animal_list) skipped_lines(marked(s_.skip_animal_entries), "animals");
        hints();
        // The count lines come before the blocks because the reader sizes its arrays from them.
        line("NUMBER_OF_MARKERS   " + i0(s_.n_markers));
        line("NUMBER_OF_GENOTYPES " + i0(s_.n_animals));
        line("# marker flag description");
        line("MARKER_STATUS");
        for (std::int32_t i = 1; i <= s_.n_markers; ++i) {
            const std::int32_t code = code_at(s_.marker_flags, static_cast<std::size_t>(i - 1));
            // Skipped markers are written with code 0 and the remark "Skipped", so a reread file
            // sees them as qualified.
            const bool skipped = code == detail::skipped_code;
            // Each line holds a 7-wide index, a 3-wide code and the 20-character name.
            write_formatted(unit_, "(I7,I3,1X,A)",
                            {i, skipped ? 0 : code, name(skipped ? "Skipped" : flag_name(marker_exclusion_names, code))});
        }
        line("# animal flag ID description");
        line("ANIMAL_STATUS");
        for (std::int32_t i = 1; i <= s_.n_animals; ++i) {
            const std::int32_t code = code_at(s_.animal_flags, static_cast<std::size_t>(i - 1));
            const bool skipped = code == detail::skipped_animal_code;
            // Animal lines also carry the animal's ID between the code and the name.
            write_formatted(unit_, "(I7,I3,1X,A,1X,A)",
                            {i, skipped ? 0 : code, trim_right(qc_animal_id_text(s_, i)),
                             name(skipped ? "Skipped" : flag_name(animal_exclusion_names, code))});
        }
    }

private:
    void line(std::string_view text) const { write_line(unit_, trim_right(text)); }

    // Names are fitted to 20 characters so the columns line up.
    static std::string name(std::string_view text) { return fit(text, 20); }

    template <std::size_t N>
    static std::string_view flag_name(const std::array<std::string_view, N>& names, std::int32_t code) {
        // A code outside the name table gets an empty name.
        return code >= 0 && code < static_cast<std::int32_t>(N) ? names[static_cast<std::size_t>(code)] : "";
    }

    void flag_line(std::int32_t code, std::string_view flag, std::int32_t count, std::string_view what,
                   bool checked) const {
        write_formatted(unit_, "(A,I2,A,A,A,I10,A,A)",
                        {"#    flag", code, " = ", name(flag), " : ", count, what, qc_checked_mark(checked)});
    }

    void skipped_lines(std::int32_t count, std::string_view what) const {
        write_formatted(unit_, "(A,I2,A,I10,A)",
                        {"#    flag", 0, " = Skipped              : ", count, " " + std::string(what) + " (skipped)"});
        line("# There are " + i0(count) + " " + std::string(what) + " skipped in QC by user request.");
        line("# Those " + std::string(what) + " have status 0 with a \"Skipped\" remark.");
    }

    void hints() const {
        // Rebuilds the options that point a later run at this status file and the same inputs.
        std::string options = "#   --statfile " + s_.status_file + " --snpfile " + s_.marker_file + " --save-clean";
        if (s_.pedigree_given) options += " --pedfile " + s_.pedigree_file;
        if (s_.xrefid_given) options += " --xrefid " + s_.xrefid_file;
        if (s_.map_given) options += " --mapfile " + s_.map_file;
        line("#");
        line("#");
        line("# If you want to create clean files by removing all unqualified markers and animals,");
        line("# run crevol with the following options.");
        line("#");
        line(options);
        line("#");
        line("# If you want to create clean files by removing markers and animals with secific flags,");
        line("# run crevol with the above options plus 2 more options. For example, the following options");
        line("# will remove the markers with flags 1, 2, and 5 as well as the animals with flag 2.");
        line("#");
        line(options + " --cleanup-marker-flags 1,2,5 --cleanup-animal-flags 2");
        line("#");
    }

    const qc_state& s_;
    std::int32_t unit_;
};

// The reader's view of one status block.
struct status_block {
    std::int32_t count;                              // entries the block must hold
    // The state's code array, filled by index from the block.
    std::optional<std::vector<std::int32_t>>& codes;
    // Set to -1 wherever the code read is nonzero.
    std::optional<std::vector<std::int32_t>>& unqualified;
    std::int32_t highest;                            // the largest code a file holds
    std::int32_t unknown, unreadable, out_of_range, bad_code;  // diagnosis codes
};

// Reads a status file line by line, dispatching on its first 12 characters; a count line must come
// before its block, which is the order status_writer uses.
class status_reader {
public:
    status_reader(qc_state& state, std::int32_t unit) : s_(state), unit_(unit) {}

    void read() {
        std::string line;
        while (read_line(unit_, line) == iostat_ok) {
            // Only the first status_line_length characters matter for the keys and counts.
            line.resize(std::min(line.size(), status_line_length));
            const std::string_view key = std::string_view(line).substr(0, 12);
            // The prefix NUMBER_OF_MA matches NUMBER_OF_MARKERS; the last argument is the
            // diagnosis code for an unreadable count.
            if (key == "NUMBER_OF_MA")
                count_line(line, s_.n_markers, s_.marker_flags, s_.marker_unqualified, 2);
            else if (key == "NUMBER_OF_GE")
                count_line(line, s_.n_animals, s_.animal_flags, s_.animal_unqualified, 3);
            else if (key == "MARKER_STATU")
                block({s_.n_markers, s_.marker_flags, s_.marker_unqualified, 10, 4, 5, 6, 10});
            else if (key == "ANIMAL_STATU")
                block({s_.n_animals, s_.animal_flags, s_.animal_unqualified, 5, 7, 8, 9, 11});
        }
        // A file without a count line leaves that array unset, which is diagnosed with 2 for
        // markers and 3 for animals.
        if (!s_.marker_flags) fail(2);
        if (!s_.animal_flags) fail(3);
    }

private:
    void fail(std::int32_t code) const { qc_diagnosis(s_, "qc_read_quality_status", code); }

    // The count must be a positive decimal equal to the count already in the state from the quick
    // checks; any other number is diagnosed with code 1. The arrays are then reset to n zeros.
    void count_line(const std::string& line, std::int32_t current, std::optional<std::vector<std::int32_t>>& codes,
                    std::optional<std::vector<std::int32_t>>& unqualified, std::int32_t invalid) const {
        std::array<std::string, 10> words;
        const std::int32_t count = qc::split_whole_words(line, words);
        std::int32_t n = 0;
        if (count < 2 || !qc::read_decimal_id(qc::word_at(words, 2), n) || n < 1) fail(invalid);
        if (n != current) fail(1);
        codes.emplace(static_cast<std::size_t>(n), 0);
        unqualified.emplace(static_cast<std::size_t>(n), 0);
    }

    void block(const status_block& b) const {
        // A block that comes before its count line, or has a count of zero, is diagnosed with its
        // unknown code.
        if (b.count <= 0 || !b.codes || !b.unqualified) fail(b.unknown);
        for (std::int32_t k = 0; k < b.count; ++k) {
            std::int32_t i = 0;
            std::int32_t code = 0;
            // Reads count index-code pairs after the key line; indices outside 1..count and codes
            // outside 0..highest are diagnosed. A repeated index overwrites the earlier code, and
            // an index never read keeps code 0.
            if (read_list(unit_, {&i, &code}) != iostat_ok) fail(b.unreadable);
            if (i < 1 || i > b.count) fail(b.out_of_range);
            if (code < 0 || code > b.highest) fail(b.bad_code);
            (*b.codes)[static_cast<std::size_t>(i - 1)] = code;
        }
        // Any nonzero code marks the entry unqualified with -1, which marked() counts.
        for (std::size_t k = 0; k < b.codes->size(); ++k)
            if ((*b.codes)[k] != 0) (*b.unqualified)[k] = -1;
    }

    qc_state& s_;
    std::int32_t unit_;
};

}  // namespace

// Both marks have the same width, so the summary columns stay aligned.
std::string qc_checked_mark(bool checked) { return checked ? " (checked)    " : " (not checked)"; }

void qc_write_quality_status(const qc_state& state) {
    // No status is written when one was read, when there is no marker file, or when saving is off.
    if (state.read_status_file || !state.marker_file_given || !state.save_status) return;
    if (state.dry_run) {
        detail::dry_run_line("");
        detail::dry_run_line("Write a status file.");
        detail::dry_run_line("  (Dry run) Write a QC status file: " + quoted(state.status_file));
        return;
    }
    const std::int32_t log = detail::step_log(state);
    qc::qc_timer("start");
    qc::qc_message("Write a status file", state.screen_level, log, 1);
    qc::qc_message("   quality status file         = " + quoted(state.status_file), state.screen_level, log);
    const std::int32_t unit = detail::open_new_file(state.status_file);
    // A file that does not open is reported, but the run goes on.
    if (unit < 0) {
        qc::qc_message("  ERROR: The file " + quoted(state.status_file) + " is not opened", state.screen_level, log);
        qc::qc_message("         Status is not saved.", state.screen_level, log);
        return;
    }
    // The guard closes the unit on every return.
    unit_closer guard(unit);
    status_writer(state, unit).write();
}

void qc_read_quality_status(qc_state& state) {
    if (!state.read_status_file) return;
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) Read a QC status file: " + quoted(state.status_file));
        return;
    }
    const std::int32_t log = detail::step_log(state);
    const auto message = [&](std::string_view text, std::int32_t before = 0) {
        qc::qc_message(text, state.screen_level, log, before);
    };
    qc::qc_timer("start");
    message("Read a status file", 1);
    message("   quality status file         = " + quoted(state.status_file));
    std::int32_t iostat = 0;
    const std::int32_t unit = qc::open_old_file(state.status_file, iostat);
    // A status file that does not open is diagnosed with -1.
    if (unit < 0) qc_diagnosis(state, "qc_read_quality_status", -1);
    unit_closer guard(unit);
    status_reader(state, unit).read();
    // Checked marks 1..10 take the cleanup choices at 0..9, and the animal marks 1..4 take those
    // at 0..3; entry 0 is left as it is.
    for (std::size_t c = 1; c <= 10; ++c) state.marker_flag_checked[c] = state.cleanup_marker_flags[c - 1];
    for (std::size_t c = 1; c <= 4; ++c) state.animal_flag_checked[c] = state.cleanup_animal_flags[c - 1];
    message("   Total number of markers     = " + i0(state.n_markers));
    message("      With unqualified marks   = " + i0(marked(state.marker_unqualified)));
    message("   Total number of animals     = " + i0(state.n_animals));
    message("      With unqualified marks   = " + i0(marked(state.animal_unqualified)));
    // The unit is closed before the XrefID numbers are read.
    guard.close();
    // The list of removed animals gives each its XrefID number.
    if (state.xrefid_given && !state.xrefid) detail::read_xrefid_numbers(state, state.n_animals);
}

}  // namespace tallix::qc_args
