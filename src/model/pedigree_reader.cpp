// The renumbered pedigree reader GET_PED: a pass counting the lines, a
// pass reading animal, sire and dam, and on request a pass reading the
// original identifiers.
#include "model/pedigree_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

#include "genomic_state/genomic.h"
#include "model/line_readers.h"
#include "model/list_records.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/db_hash.h"

namespace tallix::model {

namespace {

// Capacity of the identifier pass's line buffers: up to 100 words per line, each word held in 100
// characters.
constexpr std::size_t id_pass_words = 100;
constexpr std::size_t id_pass_word_length = 100;
// One-based column of the original identifier; lines with fewer words stop the run, and the word
// is read from words[orig_id_column - 1].
constexpr std::int32_t orig_id_column = 10;

// Messages show the unit's file name with trailing blanks trimmed and the directory part stripped.
std::string pedigree_name(int unit) { return std::string(basename(trim_right(inquire_unit(unit).name))); }
// How messages name the file: pedigree "<name>".
std::string pedigree_label(int unit) { return "pedigree \"" + pedigree_name(unit) + "\""; }

// Stops the run naming the line and the allowed range 1..nanim, where nanim is the number of
// records.
[[noreturn]] void animal_out_of_range(int unit, std::int64_t line, std::int32_t a, std::int32_t nanim) {
    stop("ERROR: " + pedigree_label(unit) + " line " + i0(line) + ": animal " + i0(a) + " outside 1.." + i0(nanim));
}

// Magnitude of a birth key; -2^31, whose magnitude has no 32-bit value,
// gives the largest one.
std::int32_t birth_key_of(std::int32_t value) {
    // std::abs of -2^31 has no int32 result, so that one value is mapped to 2^31 - 1; any other
    // value keeps its magnitude, so -5 gives 5.
    return value == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                             : std::abs(value);
}

// First pass: the number of records and the largest animal number. Returns
// the line of trailing text that could not be read, 0 when none.
std::int64_t count_animals(int unit, std::int32_t& nanim, std::int32_t& maxid) {
    // Rewinding makes the count start at the first line wherever the unit was left.
    rewind_unit(unit);
    list_records records(unit);
    std::int32_t id = 0;
    nanim = 0;
    maxid = 0;
    // Only the first number of each record, the animal, is read; nanim counts records and maxid
    // keeps the largest animal number.
    while (records.next({&id})) {
        // The limit is checked before the increment, so the count itself never overflows.
        if (nanim == std::numeric_limits<std::int32_t>::max())
            stop("ERROR: " + pedigree_label(unit) + " holds more than " + i0(nanim) + " animals");
        ++nanim;
        maxid = std::max(maxid, id);
    }
    // The returned line is handed to the second pass's end_of_records as warned_line.
    return end_of_records(records, pedigree_label(unit), "animal");
}

// Stops the run at a line whose numbers cannot be meant.
[[noreturn]] void refuse_line(int unit, std::int64_t line, std::int32_t a, std::int32_t s, std::int32_t d,
                              const std::string& why) {
    stop("ERROR: " + pedigree_label(unit) + " line " + i0(line) + ": animal " + i0(a) + " sire " + i0(s) + " dam " +
         i0(d) + ": " + why);
}

// Second pass: sire and dam of every animal, and the distinct codes of the
// groups among them. Negative parents stop the run; so do animals above
// max_animal, when given (numbers above nanim are groups, whatever their value).
void read_parents(int unit, genomic::genomic_pedigree& pedigree, std::optional<std::int32_t> max_animal,
                  std::int64_t warned_line) {
    // Not const: an unordered pedigree sets A22.which.
    genomic::genomic_options& options = genomic::genomic_opts();
    const std::int32_t nanim = pedigree.nanim;
    rewind_unit(unit);
    list_records records(unit);
    std::int32_t a = 0;
    std::int32_t s = 0;
    std::int32_t d = 0;
    // Group codes are collected straight into the pedigree's own vector.
    std::vector<std::int32_t>& groups = pedigree.group_codes;
    groups.clear();
    while (records.next({&a, &s, &d})) {
        // Animals are checked against the record count; GET_PED has already stopped when any
        // animal number exceeds it.
        if (a < 1 || a > nanim) animal_out_of_range(unit, records.line(), a, nanim);
        for (const std::int32_t parent : {s, d})
            if (parent < 0) refuse_line(unit, records.line(), a, s, d, "parent " + i0(parent) + " is negative");
        // Only numbers in max_animal+1..nanim are refused, because numbers above nanim are groups.
        // With nanim 100 and max_animal 90, sire 95 stops the run and sire 120 passes.
        if (max_animal)
            for (const std::int32_t number : {a, s, d})
                if (number > *max_animal && number <= nanim)
                    refuse_line(unit, records.line(), a, s, d,
                                "animal " + i0(number) + " is beyond the " + i0(*max_animal) +
                                    " levels of the model's animal effect");
        // Either parent equal to the animal clears both parents; the message still prints the
        // numbers as read.
        if (a == s || a == d) {
            write_line(stdout_unit, fmt("(a,3i12)", " Animal Id equal to Sire/Dam Id - relationships removed !!", a, s, d));
            s = 0;
            d = 0;
        }
        // Rows are indexed by animal number, so a repeated animal overwrites its earlier row;
        // column 4 is not written here and stays 0.
        pedigree.ped(a, 1) = a;
        pedigree.ped(a, 2) = s;
        pedigree.ped(a, 3) = d;
        // Consecutive lines often share a group: keep one entry for a run.
        for (const std::int32_t parent : {s, d})
            if (parent > nanim && (groups.empty() || groups.back() != parent)) groups.push_back(parent);
        // A parent that is an animal numbered at or after its progeny marks the file as unordered;
        // a = 5 with sire 7 and nanim 10 sets it, while groups and unknown parents never do.
        const bool parent_after = (a <= s && s <= nanim) || (a <= d && d <= nanim);
        // The flag, the message and A22.which are set only at the first such line.
        if (parent_after && !pedigree.ped_unordered) {
            pedigree.ped_unordered = true;
            if (options.msg > 0)
                write_line(stdout_unit,
                           " Pedigree was in not chronological order (parent first), reodering will be performed!!!");
            options.A22.which = 4;
        }
    }
    // Sorting then unique leaves each group code once, ascending, whatever the order of the runs.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    groups.shrink_to_fit();
    // The returned line is not used here.
    end_of_records(records, pedigree_label(unit), "animal sire dam", warned_line);
}

// Third pass: original identifiers, birth keys and parent roles.
void read_original_ids(int unit, genomic::genomic_pedigree& pedigree) {
    const genomic::genomic_options& options = genomic::genomic_opts();
    const std::int32_t nanim = pedigree.nanim;
    write_line(stdout_unit, "");
    write_line(stdout_unit, " Reading Original IDs from pedigree file ");
    // Every pedigree row needs an identifier, also the rows above the largest
    // number of a file with more lines than animals; so does every group code.
    const std::size_t rows = static_cast<std::size_t>(nanim) + 1 + pedigree.group_codes.size();
    // One blank-filled slot of orig_id_length characters per row.
    pedigree.orig_ids.assign(rows * genomic::orig_id_length, ' ');
    if (options.read_orig_inverse) {
        genomic::init_origid_db();
        // The table is aligned to 1.7 times the animal count, so 1000 animals give 1700.
        utilities::align_db(pedigree.origid_table, static_cast<std::int32_t>(1.7F * static_cast<float>(nanim)));
    }
    // Row 0, the unknown parent, is named "0".
    pedigree.set_OrigID(0, "0");
    // Every animal row first gets "UPG@" followed by g - nanim, so rows no line names keep a
    // placeholder; with nanim 100, row 98 gets "UPG@-2". A group with code 103 gets "UPG@3".
    for (std::int64_t g = 1; g <= nanim; ++g) pedigree.set_OrigID(g, "UPG@" + i0(g - nanim));
    for (const std::int32_t g : pedigree.group_codes) pedigree.set_OrigID(g, "UPG@" + i0(std::int64_t{g} - nanim));

    rewind_unit(unit);
    std::vector<std::int32_t> ivals(id_pass_words);
    std::vector<std::string> words(id_pass_words, std::string(id_pass_word_length, ' '));
    std::int32_t count = 0;
    std::int64_t line = 0;
    for (;;) {
        std::int32_t n = 0;
        // n is -1 at end of file and 0 on a blank line; blank lines are skipped but still counted
        // in line.
        read_line_words_raw(unit, ivals, words, n);
        if (n == -1) break;
        ++line;
        if (n == 0) continue;
        if (n < orig_id_column) {
            write_line(stdout_unit, "");
            stop(" Wrong pedigree file, should be from KESTRUM with original IDs in the 10th column");
        }
        const std::int32_t a = ivals[0];
        if (a < 1 || a > nanim) animal_out_of_range(unit, line, a, nanim);
        const std::string_view id = trim_right(words[orig_id_column - 1]);
        pedigree.set_OrigID(a, id);
        ++count;
        if (options.read_orig_inverse) {
            // With read_orig_inverse each identifier is stored with its renumbered animal,
            // alongside the per-row identifier.
            utilities::insert_el_char(pedigree.origid_table, "OrigID", id);
            utilities::insert_el_int(pedigree.origid_table, "ren", a);
        }
        // The birth key is column 5; the parent role adds 1 when column 8 is positive and 2 when
        // column 9 is, giving 0..3, so both positive give 3. GET_PED sizes both arrays to nanim+1
        // before this pass.
        pedigree.birth_key[static_cast<std::size_t>(a)] = birth_key_of(ivals[4]);
        pedigree.parent_role[static_cast<std::size_t>(a)] = (ivals[7] > 0 ? 1 : 0) + (ivals[8] > 0 ? 2 : 0);
    }
    if (options.msg > 100) print("Original IDs read: ", count);

    if (options.msg > 100) {
        const format listing("(6i10,1x,a)");
        // Lists at most min(count, maxcode) rows, all four pedigree columns included.
        for (std::int32_t r = 1; r <= std::min(count, pedigree.maxcode); ++r)
            write_formatted(stdout_unit, listing,
                            {pedigree.ped(r, 1), pedigree.ped(r, 2), pedigree.ped(r, 3), pedigree.ped(r, 4),
                             pedigree.birth_key[static_cast<std::size_t>(r)],
                             pedigree.parent_role[static_cast<std::size_t>(r)], pedigree.OrigID(r)});
    }
}

}  // namespace

void GET_PED(std::optional<std::string_view> file_name, std::optional<int> unit_arg, bool keep_upg,
             std::optional<std::int32_t> max_animal) {
    if (!file_name && !unit_arg) {
        print("GET_PED: either filename or unit has to be present");
        stop();
    }
    // Without a unit argument the file is read on unit 1.
    const int unit = unit_arg.value_or(1);
    if (file_name) {
        const std::string file(trim_right(*file_name));
        // The file must already exist and is opened for reading; any failure to open stops the
        // run.
        if (open_unit(unit, {.file = file, .status = file_status::old, .action = file_action::read}) != iostat_ok)
            stop("ERROR: cannot open pedigree file \"" + file + "\"");
    }

    std::int32_t nanim = 0;
    std::int32_t maxid = 0;
    const std::int64_t warned_line = count_animals(unit, nanim, maxid);
    write_line(stdout_unit, " Read " + i0(nanim) + " animals from pedigree file: \"" + pedigree_name(unit) + "\"");
    // An animal number above the record count stops the run; fewer distinct numbers than records
    // only earns a remark, so 10 lines with largest number 8 passes.
    if (nanim < maxid) {
        write_line(stdout_unit, " Inconsistent pedigree: The pedigree file is edited by user or it is broken.");
        stop(" If you would like to run GBLUP, please create dummy pedigree.");
    }
    if (maxid != nanim)
        write_line(stdout_unit,
                   " Remark: The pedigree file is created by user. nrows=" + i0(nanim) + " maxid=" + i0(maxid));
    // An empty file passes the checks above, since both counts are 0, and is stopped here.
    if (nanim == 0) {
        print("GET_PED: no animals in pedigree file");
        stop();
    }

    genomic::genomic_pedigree& pedigree = genomic::genomic_ped();
    pedigree.nanim = nanim;
    // Four zeroed columns of nanim+1 rows, so rows no line names and column 4 stay 0.
    pedigree.ped_cols.assign(4 * (static_cast<std::size_t>(nanim) + 1), 0);
    read_parents(unit, pedigree, max_animal, warned_line);

    // maxcode is the largest code in all columns, taken before groups are zeroed, so it still
    // reflects any groups.
    pedigree.maxcode = *std::max_element(pedigree.ped_cols.begin(), pedigree.ped_cols.end());
    // Without keep_upg group parents become unknown, but group_codes keeps their codes.
    if (!keep_upg && pedigree.maxcode > nanim) {
        write_line(stdout_unit, "");
        write_line(stdout_unit, " Pedigree with UPG - setting to zero to create A22");
        for (std::int32_t& v : pedigree.ped_cols)
            if (v > nanim) v = 0;
    }
    // These arrays are sized and zeroed before read_original_ids, which indexes them by animal;
    // orig_ids stays empty unless identifiers are read.
    pedigree.F.assign(static_cast<std::size_t>(nanim) + 1, 0.0);
    pedigree.birth_key.assign(static_cast<std::size_t>(nanim) + 1, 0);
    pedigree.parent_role.assign(static_cast<std::size_t>(nanim) + 1, 0);
    pedigree.orig_ids.clear();
    if (genomic::genomic_opts().readOrigId) read_original_ids(unit, pedigree);
}

}  // namespace tallix::model
