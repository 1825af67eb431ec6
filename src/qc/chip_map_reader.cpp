// The chip-aware map reader: header columns, duplicated SNPs, SNP and
// chromosome lists and the usable SNPs; the chip tables are built by
// chip_tables.cpp inside the same call.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "model/line_readers.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/chip_map.h"
#include "qc/chip_map_detail.h"
#include "relationship/a22matrix.h"
#include "utilities/db_hash.h"

namespace tallix::chip_map {

namespace {

// This is the number of entries in the word and integer-reading buffers handed to read_line_words
// for each line.
constexpr std::size_t most_words = 150;
// The tables are sized with this value before the SNP count is known; both are realigned once the
// lines have been counted.
constexpr std::int32_t first_table_size = 10000;

void say(std::string_view line) { write_line(stdout_unit, line); }

// A text file of the map reader on a handle of its own, closed when it goes
// out of scope.
class map_text_file {
public:
    // Names arrive blank-padded (the list-file names default to 100 blanks), so they are trimmed
    // before the check and the open. The file must already exist and is opened read-only; a 0 unit
    // stops.
    explicit map_text_file(std::string_view name) {
        a22matrix::check_file_exist(trim_right(name));
        open_spec spec;
        spec.file = std::string(trim_right(name));
        spec.status = file_status::old;
        spec.action = file_action::read;
        std::int32_t iostat = 0;
        unit_ = open_new_unit(spec, &iostat);
        if (unit_ == 0) stop("Error in open \"" + spec.file + "\"");
    }
    // Closing on scope exit lets read_chip_map and read_snp_list return without an explicit close.
    ~map_text_file() { close_unit(unit_); }
    map_text_file(const map_text_file&) = delete;
    map_text_file& operator=(const map_text_file&) = delete;
    int unit() const { return unit_; }

    // The next line's words (50 characters each) and integer readings; the
    // words and readings are cleared first, so a blank line has a blank
    // identifier and a word that gives no reading reads 0. The
    // number of words, -1 at the end of the file.
    std::int32_t next() {
        // Both buffers are cleared before each read, so nothing from a longer earlier line leaks
        // into a shorter one.
        std::fill(ivals_.begin(), ivals_.end(), 0);
        for (std::string& w : words_) w.assign(chip_name_length, ' ');
        std::int32_t n = 0;
        model::read_line_words(unit_, ivals_, words_, n);
        return n;
    }
    // The word is returned by reference so read_chip_map can upper-case a header word in place
    // before storing it as a chip name.
    std::string& word(std::int32_t k) { return words_[static_cast<std::size_t>(k - 1)]; }
    std::int32_t reading(std::int32_t k) const { return ivals_[static_cast<std::size_t>(k - 1)]; }

private:
    int unit_ = 0;
    std::array<std::int32_t, most_words> ivals_{};
    std::vector<std::string> words_ = std::vector<std::string>(most_words, std::string(chip_name_length, ' '));
};

// A keyed table of 50-character SNP keys with a counting field.
void init_snp_table(utilities::db_hash_fixed& table, std::string_view key, bool counted, bool show) {
    // The calls run in this order: start the table, add a 50-character key field and an optional
    // integer "flag", index it on the key, then size it.
    utilities::init_db(table);
    utilities::add_fields(table, key, "char", static_cast<std::int32_t>(chip_name_length));
    if (counted) utilities::add_fields(table, "flag", "int");
    utilities::set_index(table, key);
    utilities::align_db(table, first_table_size);
    if (show) utilities::print_db(table);
}

// Counts a key in a table; true when it had been seen exactly once before.
bool count_key(utilities::db_hash_fixed& table, std::string_view key_field, std::string_view key) {
    // The flag is read and written right after the key is inserted. For a key's third occurrence
    // it reads 2, stores 3 and returns false, so a duplicated key counts once toward the repeated
    // totals however often it appears.
    utilities::insert_el_char(table, key_field, key);
    std::int32_t seen = 0;
    utilities::get_el_int(table, "flag", seen);
    utilities::insert_el_int(table, "flag", seen + 1);
    return seen == 1;
}

// Writes every key counted more than once: prefix, the key (whole or
// trimmed), a blank and the count.
void write_repeated_keys(utilities::db_hash_fixed& table, std::string_view key_field, std::string_view file,
                         std::string_view prefix, bool trim_key) {
    open_spec spec;
    spec.file = std::string(file);
    // With replace status, a file left by an earlier run is overwritten.
    spec.status = file_status::replace;
    spec.action = file_action::write;
    std::int32_t iostat = 0;
    const int unit = open_new_unit(spec, &iostat);
    if (unit == 0) stop("Error in open \"" + spec.file + "\"");
    std::string key(chip_name_length, ' ');
    // Walks every record, from the first ("f") through each next ("n"), and writes only keys whose
    // count is above 1.
    for (bool more = utilities::move_rec(table, "f"); more; more = utilities::move_rec(table, "n")) {
        std::int32_t seen = 0;
        utilities::get_el_int(table, "flag", seen);
        if (seen <= 1) continue;
        utilities::get_el_char(table, key_field, key);
        // chr_pos keys are trimmed before writing; SNP identifiers keep their 50-character
        // padding.
        write_line(unit, std::string(prefix) + (trim_key ? std::string(trim_right(key)) : key) + " " + i0(seen));
    }
    close_unit(unit);
}

std::int64_t flags_set(const std::vector<std::int32_t>& flags) { return std::count(flags.begin(), flags.end(), 1); }

// One SNP list: its keyed table of first words, the SNP flags it sets.
struct snp_list {
    bool given = false;
    std::string file;
    std::string report;  // the text after the line count
    // Selects which file kind is named in the read report.
    bool exclude = false;
    utilities::db_hash_fixed table;
    // One flag per SNP. It stays empty when the list is not given, because only read_snp_list
    // sizes it.
    std::vector<std::int32_t> flags;
};

void read_snp_list(snp_list& list, std::int32_t nsnp) {
    // The flags are zeroed before the file is read, so a list that matches no map line leaves
    // every SNP unflagged.
    list.flags.assign(static_cast<std::size_t>(nsnp), 0);
    map_text_file text(list.file);
    init_snp_table(list.table, "snpid", false, false);
    std::int64_t lines = 0;
    for (std::int32_t n; (n = text.next()) >= 0;) {
        ++lines;
        // Only a line's first word is stored. Blank lines add to the reported line count but put
        // nothing in the table.
        if (n >= 1) utilities::insert_el_char(list.table, "snpid", text.word(1));
    }
    say("");
    say(std::string(list.exclude ? " Read exclude_snp file \"" : " Read include_snp file \"") +
        std::string(trim_right(list.file)) + "\" - " + i0(lines) + list.report);
}

// Sets the flags of the SNPs on the listed chromosomes, with a line each.
void flag_chromosomes(const chip_map_info& map, const std::vector<std::int32_t>& chromosomes,
                      std::vector<std::int32_t>& flags, std::string_view heading) {
    say("");
    say(heading);
    for (const std::int32_t c : chromosomes) {
        std::int64_t on_c = 0;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (map.snp_chr[i] != c) continue;
            flags[i] = 1;
            ++on_c;
        }
        say("   Chr:" + fmt("(I4,I6)", c, on_c));
    }
}

}  // namespace

void read_chip_map(chip_map_info& map, std::string_view file) {
    // The header and its columns.
    map_text_file text(file);
    model::check_text_file(text.unit());
    // An empty file returns -1, and max makes it 0 header words, so the column checks below stop.
    const std::int32_t header_words = std::max(text.next(), 0);
    std::int32_t id_column = 0, chr_column = 0, pos_column = 0;
    std::vector<std::int32_t> chip_columns;
    for (std::int32_t k = 1; k <= header_words; ++k) {
        std::string& word = text.word(k);
        word = to_upper(word);
        const std::string_view w = trim_right(word);
        // When a synonym appears twice, the later column wins. Any word starting with CHIP becomes
        // a chip column, in header order.
        if (w == "SNP_ID" || w == "NAME" || w == "SNPNAME") id_column = k;
        if (w == "CHR" || w == "CHROMOSOME" || w == "CHROME") chr_column = k;
        if (w == "POS" || w == "POSITION" || w == "LOCATION") pos_column = k;
        if (w.substr(0, 4) == "CHIP") {
            chip_columns.push_back(k);
            map.chip_name.push_back(word);
        }
    }
    map.nchips = static_cast<std::int32_t>(chip_columns.size());
    // Chip columns and no_chip_mode exclude each other, and a map with neither stops, so exactly
    // one of the two holds after these checks.
    if (map.nchips > 0 && map.no_chip_mode) {
        say("");
        say(" Chip Information present in mapfile. No valid with option --mapfile");
        stop("    Use the option --chips ");
    }
    if (map.nchips == 0 && !map.no_chip_mode) stop(free_line_of("CHIP column not found"));
    if (id_column == 0 || chr_column == 0 || pos_column == 0) stop(free_line_of("SNP_ID, CHR or POS  column not found"));
    if (map.verbose > 0) {
        say("  Columns");
        say("    SNP_ID " + i0(id_column));
        say("    CHR    " + i0(chr_column));
        say("    POS    " + i0(pos_column));
        for (std::int32_t j = 1; j <= map.nchips; ++j)
            say("    Chip " + fmt("(I6,1X,I6,1X)", j, chip_columns[static_cast<std::size_t>(j - 1)]));
    }

    // The keyed tables of identifiers and chromosome-position pairs.
    utilities::db_hash_fixed ids, places;
    init_snp_table(ids, "snpid", true, map.verbose > 0);
    init_snp_table(places, "chr_pos", true, map.verbose > 0);

    // The SNP count.
    std::int32_t nsnp = 0;
    while (text.next() >= 0) ++nsnp;
    map.nsnp = nsnp;
    // Sizes the tables to 1.7 times the SNP count, with a minimum of 1; for example, 1000 SNPs
    // give 1700.
    const auto table_size = std::max(1, static_cast<std::int32_t>(static_cast<float>(nsnp) * 1.7f));
    utilities::align_db(ids, table_size);
    utilities::align_db(places, table_size);
    say("");
    say(" Number of SNP from snp_info file: " + i0(nsnp));
    const std::int32_t maxsnp = genomic::genomic_opts().maxsnp;
    if (maxsnp < nsnp) stop("Number of SNPs greater than \"maxsnp\": " + i0(maxsnp));

    const auto snps = static_cast<std::size_t>(nsnp);
    const auto chips = static_cast<std::int64_t>(map.nchips);
    map.chip_overlap = dense::matrix<std::int32_t>(chips, chips);
    map.pair_count = dense::matrix<std::int32_t>(chips, chips);
    map.trio_count.assign(static_cast<std::size_t>(chips * chips * chips), 0);
    map.chip_pos = dense::matrix<std::int32_t>(nsnp, chips);
    map.in_all_chips.assign(snps, 0);
    map.use_snp.assign(snps, 0);
    map.snp_chr.assign(snps, 0);
    map.use_chr_x.assign(snps, 0);
    map.use_chr_y.assign(snps, 0);
    map.snp_name.assign(snps, std::string(chip_name_length, ' '));
    map.nsnp_read = nsnp;

    // The SNP lists.
    std::array<snp_list, 4> lists;
    // Positional initialisation in the field order of snp_list. The indices matter: 1 and 2 feed
    // the X and Y lists to build_chip_positions, and 0 and 3 are include and exclude.
    lists[0] = {map.use_include, map.include_file, "  SNP to use in calculations", false, {}, {}};
    lists[1] = {map.use_include_x, map.include_x_file, "  SNP to use in calculations for CHR X", false, {}, {}};
    lists[2] = {map.use_include_y, map.include_y_file, "  SNP to use in calculations for CHR Y", false, {}, {}};
    lists[3] = {map.use_exclude, map.exclude_file, "  SNP to use in calculations", true, {}, {}};
    for (snp_list& list : lists) {
        if (list.given) read_snp_list(list, nsnp);
    }
    snp_list& include = lists[0];
    snp_list& exclude = lists[3];

    // The SNP lines.
    rewind_unit(text.unit());
    text.next();
    std::int64_t repeated_ids = 0, repeated_places = 0;
    for (std::int32_t i = 1; i <= nsnp; ++i) {
        const std::int32_t words = std::max(text.next(), 0);
        if (i <= 10 && map.verbose > 0) {
            free_record echo;
            for (std::int32_t k = 1; k <= std::min(words, 20); ++k) echo.add(text.word(k));
            say(echo.text());
        }
        const std::string& id = text.word(id_column);
        const auto row = static_cast<std::size_t>(i - 1);
        // Every given list that holds this identifier flags the row; matches of the Y list are
        // also printed.
        for (std::size_t l = 0; l < lists.size(); ++l) {
            if (!lists[l].given || !utilities::find_el_char(lists[l].table, id)) continue;
            lists[l].flags[row] = 1;
            if (l == 2) print(std::string_view(id));
        }
        if (count_key(ids, "snpid", id)) ++repeated_ids;
        const std::int32_t chromosome = text.reading(chr_column), position = text.reading(pos_column);
        // Only positive positions form a chromosome-position key; for example, chromosome 1 at
        // 12345 gives "1_12345".
        if (position > 0 && count_key(places, "chr_pos", i0(chromosome) + "_" + i0(position))) ++repeated_places;
        map.snp_chr[row] = chromosome;
        map.snp_name[row] = id;
        for (std::int32_t j = 1; j <= map.nchips; ++j)
            map.chip_pos(i - 1, j - 1) = text.reading(chip_columns[static_cast<std::size_t>(j - 1)]);
        if (i <= 10 && map.verbose > 0) {
            free_record echo;
            for (std::int32_t j = 0; j < map.nchips; ++j) echo.add(map.chip_pos(i - 1, j));
            say(echo.text());
        }
    }

    // Duplicates: identifiers stop the read, chromosome-position pairs warn.
    if (repeated_ids > 0) {
        say("");
        say(" Number of duplicate SNP: " + i0(repeated_ids));
        write_repeated_keys(ids, "snpid", "duplicate_snp", "Duplicate SNP: ", false);
        stop("List of duplicate SNP: \"duplicate_snp\"");
    }
    if (repeated_places > 0) {
        say("");
        say(" ***** WARNING *****  Number of duplicate SNP by chr_pos: " + i0(repeated_places));
        write_repeated_keys(places, "chr_pos", "duplicate_snp_chr_pos", "Duplicate SNP chr_pos: ", true);
        say(" ***** List of duplicate SNP: \"duplicate_snp_chr_pos\"");
    }

    // Chromosome selections.
    if (map.select_chr) {
        // With no include file the flags start from zero. With an include file the chromosome
        // flags are added on top of it, and in both cases the include flags then take effect.
        if (!map.use_include) include.flags.assign(snps, 0);
        flag_chromosomes(map, map.include_chr, include.flags, " Include Chr(s)");
        map.use_include = true;
    }
    if (map.drop_chr) {
        if (!map.use_exclude) exclude.flags.assign(snps, 0);
        flag_chromosomes(map, map.exclude_chr, exclude.flags, " Exclude Chr(s)");
        map.use_exclude = true;
    }
    // Exclude wins over include on shared SNPs; the second report then shows 0 in common and the
    // counts after removal.
    if (map.use_include && map.use_exclude) {
        std::int64_t common = 0;
        for (std::size_t i = 0; i < snps; ++i) common += include.flags[i] == 1 && exclude.flags[i] == 1;
        const auto report_overlap = [&] {
            say(" Include and Exclude files have SNP in common: " + i0(common));
            say("    Include : " + i0(flags_set(include.flags)));
            say("    Exclude : " + i0(flags_set(exclude.flags)));
        };
        if (common > 0) {
            say("");
            report_overlap();
            say("    Exclude list will overrides Include list !!!");
            for (std::size_t i = 0; i < snps; ++i) {
                if (exclude.flags[i] == 1) include.flags[i] = 0;
            }
            common = 0;
            report_overlap();
        }
    }

    // The usable SNPs.
    for (std::size_t i = 0; i < snps; ++i) {
        // Each SNP starts usable unless an include list is in effect. common_only, exclude and
        // chr_x can then only clear it, never set it back.
        std::int32_t use = map.use_include ? include.flags[i] : 1;
        if (map.common_only) {
            map.in_all_chips[i] = 1;
            for (std::int64_t j = 0; j < chips; ++j) {
                if (map.chip_pos(static_cast<std::int64_t>(i), j) == 0) map.in_all_chips[i] = 0;
            }
            if (map.in_all_chips[i] == 0) use = 0;
        }
        if (map.use_exclude && exclude.flags[i] == 1) use = 0;
        // Every chromosome code from chr_x upward is dropped; for example, with chr_x 30, SNPs on
        // 30 and 31 become unusable.
        if (map.handle_chr_x && map.snp_chr[i] >= map.chr_x) use = 0;
        map.use_snp[i] = use;
    }

    say("");
    say(" Chip identification");
    for (std::int32_t j = 1; j <= map.nchips; ++j)
        say("   Chip " + fmt("(I3)", j) + ": " + std::string(trim_right(map.chip_name[static_cast<std::size_t>(j - 1)])));
    say("");
    // Needs chip_pos filled; use_snp is already final before build_chip_positions runs.
    detail::build_chip_counts(map);

    // Counts the SNPs whose chromosome code satisfies the given test.
    const auto count_of = [&](auto keep) {
        return i0(std::count_if(map.snp_chr.begin(), map.snp_chr.end(), keep));
    };
    if (map.handle_chr_x) {
        say(" SNP in chr >= chrX: " + count_of([&](std::int32_t c) { return c >= map.chr_x; }));
        say(" SNP in chrX: " + count_of([&](std::int32_t c) { return c == map.chr_x; }));
    }
    if (map.use_include_x) say(" Include SNP chrX: " + i0(flags_set(lists[1].flags)));
    if (map.handle_chr_y) say(" SNP in chrY: " + count_of([&](std::int32_t c) { return c == map.chr_y; }));
    if (map.use_include_y) say(" Include SNP chrY: " + i0(flags_set(lists[2].flags)));
    if (map.use_include) say(" Include SNP: " + i0(flags_set(include.flags)));
    if (map.use_exclude) say(" Exclude SNP: " + i0(flags_set(exclude.flags)));
    if (map.common_only) say(" SNP in common: " + i0(flags_set(map.in_all_chips)));
    say(" Maximum Available SNP for calculations: " + i0(flags_set(map.use_snp)));
    say("");

    // Runs last because it needs use_snp, snp_chr and chip_pos. The X and Y flag vectors are empty
    // when their lists were not given.
    detail::build_chip_positions(map, lists[1].flags, lists[2].flags);
}

}  // namespace tallix::chip_map
