// Readers of the renumbering program's field, table and pedigree files into
// one keyed table per field, and the look-ups of original codes.
#include "pedigree/renum_readers.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/format.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/sortmat.h"

namespace tallix::renum_readers {

namespace {

// A field line is cut at this many characters before it is split, so any text past it is never
// read.
constexpr std::size_t field_line_length = 512;
constexpr std::size_t field_word_length = 128;
constexpr std::int32_t field_words = 8;
constexpr std::size_t group_column_width = 9;  // group and column read from a word's first characters
constexpr std::size_t table_word_length = 16;
constexpr std::size_t code_length = 128;

// A file opened for reading on a unit of its own; 0 when it cannot be opened.
int open_reading(std::string_view name) {
    open_spec spec;
    spec.file = std::string(trim_right(name));
    spec.status = file_status::old;
    spec.action = file_action::read;
    return open_new_unit(spec);
}

// The first eight blank-separated words of a field line (cut at 512
// characters), each cut to 128; fewer than eight stop.
std::array<std::string, field_words> field_line_words(std::string_view line) {
    std::array<std::string, field_words> words;
    words.fill(std::string(field_word_length, ' '));
    std::int32_t count = 0;
    utilities::split_words(line.substr(0, std::min(line.size(), field_line_length)), words, count);
    // A short line stops the run here, and read_field_file parses each line before its bounds
    // check. So a field file with a short line and too many lines stops with "Invalid field file",
    // not "Field file too big".
    if (count < field_words) stop_with_message("Invalid field file");
    return words;
}

// The integer of a list-directed read of the text; false when it does not read.
bool read_integer(std::string_view text, std::int32_t& value) { return read_list_text(text, {&value}) == 0; }

// Reads only the first width characters of the word. With the group and column width of 9, a word
// "1234567890" reads as 123456789. A word that does not read as an integer stops the run with the
// caller's message.
std::int32_t field_integer(std::string_view word, std::size_t width, std::string_view message) {
    std::int32_t value = 0;
    if (!read_integer(word.substr(0, std::min(word.size(), width)), value)) stop_with_message(message);
    return value;
}

// The variable type by the first letter of its word, either case.
std::int32_t variable_type_of(char c) {
    // For example, "cross" and "Cov" both give 2 through 'C'. Any other letter stops the run, and
    // because stop_with_message does not return, the switch needs no return after it.
    switch (upper_char(c)) {
        case 'T':
            return 3;
        case 'R':
            return 1;
        case 'M':
        case 'C':
            return 2;
        case 'P':
            return 4;
        default:
            stop_with_message("Unknown variable type");
    }
}

// The random type by the first letter of its word, either case.
std::int32_t random_type_of(char c) {
    switch (upper_char(c)) {
        case '*':
            return 0;
        case 'D':
            return 1;
        case 'S':
            return 2;
        case 'A':
            return 3;
        case 'I':
            return 4;
        default:
            stop_with_message("Unknown random type");
    }
}

// The effect type by the first two letters of its word, lower case only.
std::int32_t effect_type_of(std::string_view word) {
    // Matching is case-sensitive: "cross" gives 1 and "cov" gives 2, but "Cross" stops the run.
    if (word.starts_with("cr")) return 1;
    if (word.starts_with("co")) return 2;
    stop_with_message("Unknown effect type");
}

// Opens the field file and reads its header line.
int open_field_file(std::string_view field_file) {
    const int unit = open_reading(field_file);
    if (unit == 0) stop_with_message("No field file found");
    std::string header;
    // The header line is read only to skip it, so a field file with no line at all stops the run
    // here rather than counting zero fields.
    if (read_line(unit, header) != 0) stop_with_message("Invalid field file");
    return unit;
}

// Gives a field a fresh keyed table sized for m entries.
void start_table(utilities::db_hash& table, std::int32_t id_length, std::int64_t m) {
    utilities::init_db(table);
    utilities::add_fields(table, "ren", "int");
    utilities::add_fields(table, "orig", "cha", id_length);
    utilities::add_fields(table, "sol", "rea");
    // The renumbered code is the key that find_el_int later searches.
    utilities::set_index(table, "ren");
    constexpr std::int64_t smallest_table = 1000;
    // The table gets at least m / 0.7 slots, so m entries fill no more than about 70% of it, and
    // never fewer than 1000. For example, m = 7000 gives 10001, and m = 100 gives 143, which is
    // raised to 1000.
    const std::int64_t size = std::max(static_cast<std::int64_t>(static_cast<double>(m) / 0.7) + 1, smallest_table);
    utilities::align_db(table, static_cast<std::int32_t>(size));
}

void add_entry(utilities::db_hash& table, std::int32_t code, std::string_view original) {
    utilities::insert_el_int(table, "ren", code);
    utilities::insert_el_char(table, "orig", trim_right(original));
    // Every entry starts with a zero solution.
    utilities::insert_el_real(table, "sol", 0.0F);
}

// "UPG@" and g with at least four digits, zero-padded.
std::string group_identifier(std::int32_t g) {
    const std::string digits = i0(g);
    // Short numbers are padded on the left to four digits, and longer ones are kept whole. For
    // example, g = 7 gives "UPG@0007" and g = 12345 gives "UPG@12345".
    return "UPG@" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

// Field k's original code of a renumbered code, "NA" when k is not a field
// or the code is not in its table.
void look_up(std::span<renum_field> fields, std::int32_t k, std::int32_t code, std::string& id, bool& found) {
    // The range test comes first, so find_el_int runs only for a valid k and an out-of-range k
    // never indexes fields.
    found = k >= 1 && k <= std::ssize(fields) && utilities::find_el_int(fields[k - 1].table, code);
    if (found)
        utilities::get_el_char(fields[k - 1].table, "orig", id);
    else
        id = fit("NA", id.size());
}

void require_effect_tables(std::string_view routine, std::int32_t n, field_table_ref P1, field_table_ref P2,
                           std::int64_t effect_arrays) {
    // Each table needs n rows and at least one column, since only column 1 is read. effect_arrays
    // is the shorter length of T and F, so both of them must hold n entries.
    if (P1.rows() < n || P2.rows() < n || P1.cols() < 1 || P2.cols() < 1 || effect_arrays < n)
        stop("ERROR: " + std::string(routine) + ": the effect tables do not hold " + i0(n) + " effects");
}

}  // namespace

// The message is cut of its trailing blanks before the run stops.
void stop_with_message(std::string_view message) { stop(trim_right(message)); }

// Every line is counted, including any header. A file that cannot be opened gives 0, the same
// result as an empty file.
std::int32_t count_records(std::string_view file) {
    const int unit = open_reading(file);
    if (unit == 0) return 0;
    std::int32_t count = 0;
    std::string line;
    while (read_line(unit, line) == 0) ++count;
    close_unit(unit);
    return count;
}

void count_fields(std::string_view field_file, std::int32_t& count) {
    const int unit = open_field_file(field_file);
    count = 0;
    std::string line;
    while (read_line(unit, line) == 0) {
        // The words are parsed only to validate the line, so a bad line stops the run before
        // fields is sized.
        field_line_words(line);
        ++count;
    }
    close_unit(unit);
}

void read_field_file(std::string_view field_file, std::span<renum_field> fields, std::optional<int> listing_unit) {
    const int unit = open_field_file(field_file);
    if (listing_unit)
        write_formatted_or_stop(
            *listing_unit, "(a5,1x,a12,1x,a10,a10,a10,1x,a10,a10,1x,a)",
            {"field", "    variable", "origfield", "     group", "    column", "random    ", "effect    ", "file"});
    std::string line;
    // i counts field lines from 1, so the line read in the i-th step fills fields[i-1].
    for (std::int32_t i = 1; read_line(unit, line) == 0; ++i) {
        const auto w = field_line_words(line);
        if (i > std::ssize(fields)) stop_with_message("Field file too big");
        renum_field& f = fields[i - 1];
        // The first word, the field's own number, is not read. Only the first letter of the second
        // word sets the variable type.
        f.variable_type = variable_type_of(w[1][0]);
        f.orig_field = field_integer(w[2], field_word_length, "Invalid original field");
        f.group = field_integer(w[3], group_column_width, "Invalid group field");
        f.column = field_integer(w[4], group_column_width, "Invalid column field");
        f.random_type = random_type_of(w[5][0]);
        f.effect_type = effect_type_of(w[6]);
        // A '*' leaves the file name blank, and a blank name means the field has no pedigree file.
        if (w[7][0] != '*') f.file = fit(w[7], renum_file_name_length);
        if (listing_unit)
            write_formatted_or_stop(*listing_unit, "(i5,1x,a12,1x,3i10,1x,a10,a10,1x,a)",
                                    {i, w[1], f.orig_field, f.group, f.column, w[5], w[6], trim_right(w[7])});
    }
    close_unit(unit);
}

void check_pedigree_files(std::span<const renum_field> fields, std::int32_t n, field_table_ref P1, field_table_ref P2,
                          std::span<const std::int32_t> T, std::span<const std::string> F) {
    require_effect_tables("check_pedigree_files", n, P1, P2, std::min(std::ssize(T), std::ssize(F)));
    for (std::int32_t i = 1; i <= n; ++i) {
        // T values of 0 and 1 take the field from column 1 of P1, and any other value takes it
        // from column 1 of P2.
        const std::int32_t k = T[i - 1] == 0 || T[i - 1] == 1 ? P1(i - 1, 0) : P2(i - 1, 0);
        if (k < 1 || k > std::ssize(fields)) stop_with_message("unknown");
        const std::string_view field_file = trim_right(fields[k - 1].file);
        const std::string_view param_file = trim_right(F[i - 1]);
        // The names are compared only when both are present and the parameter entry is not the
        // placeholder "FILE", so an empty name on either side passes.
        if (!param_file.empty() && param_file != "FILE" && !field_file.empty() && field_file != param_file)
            stop({" Pedigree file not match between parameter file and kestr.fields",
                  "    " + std::string(field_file) + " " + std::string(param_file)});
    }
}

void read_table_file(std::string_view table_file, std::span<renum_field> fields, std::int32_t id_length) {
    const int unit = open_reading(table_file);
    if (unit == 0) stop_with_message("no table file");
    // The file's size in bytes later caps how many levels a block header can claim.
    const std::int64_t file_bytes = inquire_file(trim_right(table_file)).size;
    std::array<std::string, 12> w;
    std::string line;
    std::string code;
    for (;;) {
        // Each word is reset to 16 blanks, so text from the previous header cannot survive in a
        // shorter word.
        for (std::string& word : w) word.assign(table_word_length, ' ');
        // A header holds twelve words. A failed read, such as at the end of the file, ends the
        // loop and is the normal way out.
        if (read_list(unit, {text_ref{&w[0], table_word_length}, text_ref{&w[1], table_word_length},
                             text_ref{&w[2], table_word_length}, text_ref{&w[3], table_word_length},
                             text_ref{&w[4], table_word_length}, text_ref{&w[5], table_word_length},
                             text_ref{&w[6], table_word_length}, text_ref{&w[7], table_word_length},
                             text_ref{&w[8], table_word_length}, text_ref{&w[9], table_word_length},
                             text_ref{&w[10], table_word_length}, text_ref{&w[11], table_word_length}}) != 0)
            break;
        // Of the twelve words, the code uses only word 0 ("Effect"), word 1 ("group"), and the
        // numbers in words 2, 5, 7 and 11. The effect number in word 11 is checked but not kept.
        if (!equal_padded(w[0], "Effect") || !equal_padded(w[1], "group")) stop_with_message("invalid table file");
        const std::int32_t group = field_integer(w[2], table_word_length, "invalid group number");
        const std::int32_t column = field_integer(w[5], table_word_length, "invalid column number");
        const std::int32_t levels = field_integer(w[7], table_word_length, "invalid level number");
        field_integer(w[11], table_word_length, "invalid effect number");
        // This read skips whatever remains of the header's line before the level lines start.
        read_line(unit, line);

        const auto f = std::find_if(fields.begin(), fields.end(),
                                    [&](const renum_field& r) { return r.group == group && r.column == column; });
        if (f == fields.end()) stop_with_message("table not conformable to the field-list");
        // Every level line holds a code, a count and its level, at least four
        // bytes even with a repeat count: a header that promises more levels
        // than the file can hold sizes the table for what it can, and its
        // reading then ends short.
        start_table(f->table, id_length, std::min<std::int64_t>(levels, file_bytes / 4 + 1));
        for (std::int32_t h = 1; h <= levels; ++h) {
            std::int32_t unused = 0, level = 0;
            code.assign(code_length, ' ');
            if (read_list(unit, {text_ref{&code, code_length}, &unused, &level}) != 0)
                stop_with_message("table file too short");
            // Levels must appear as 1, 2, 3 and so on, and level h is stored under key h.
            if (level != h) stop_with_message("table not sorted");
            add_entry(f->table, h, code);
        }
        if (!utilities::move_rec(f->table, "f")) stop_with_message("internal error 1");
    }
    close_unit(unit);
}

void read_pedigree_ids(std::span<renum_field> fields, std::int32_t id_length) {
    std::string id;
    for (renum_field& f : fields) {
        const std::string name(trim_right(f.file));
        // Fields without a pedigree file keep whatever table they already have.
        if (name.empty()) continue;
        if (!inquire_file(name).exists) stop_with_message("pedigree file not found: " + name);
        // The record count sizes the table before the file is read.
        const std::int32_t records = count_records(name);
        if (records == 0) stop_with_message("empty pedigree: " + name);
        start_table(f.table, id_length, records);
        const int unit = open_reading(name);
        if (unit == 0) stop_with_message("pedigree file open error");
        std::array<std::int32_t, 9> v{};
        std::int32_t largest_animal = 0;
        std::vector<std::int32_t> parent_codes;
        for (std::int32_t k = 1;; ++k) {
            id.assign(code_length, ' ');
            // Each line holds nine integers and then the identifier. v[0] is the animal code, and
            // v[1] and v[2] are its parent codes, where 0 is allowed.
            if (read_list(unit, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                 text_ref{&id, code_length}}) != 0)
                break;
            if (v[0] < 1 || v[1] < 0 || v[2] < 0)
                stop("ERROR: read_pedigree_ids: invalid code in pedigree line " + i0(k) + " of " + name);
            add_entry(f.table, v[0], id);
            largest_animal = std::max(largest_animal, v[0]);
            // Both parent codes of every line are gathered, so parent groups can be found once the
            // largest animal code is known.
            parent_codes.insert(parent_codes.end(), {v[1], v[2]});
        }
        close_unit(unit);
        // A group entry for each parent code above the last animal that the
        // file holds, in increasing code.
        std::sort(parent_codes.begin(), parent_codes.end());
        // Duplicates are removed, so each group code gets one entry.
        parent_codes.erase(std::unique(parent_codes.begin(), parent_codes.end()), parent_codes.end());
        for (const std::int32_t c : parent_codes)
            if (c > largest_animal) add_entry(f.table, c, group_identifier(c - largest_animal));
        if (!utilities::move_rec(f.table, "f")) stop_with_message("internal error 2");
    }
}

void get_orig_level_id(std::span<renum_field> fields, std::int32_t e, std::int32_t code, std::int32_t t,
                       field_table_ref P1, field_table_ref P2, std::span<const std::int32_t> C, std::string& id,
                       bool& found) {
    // e must be within the rows of P1, P2 and C, and t within the columns of both tables. Anything
    // else stops the run.
    if (e < 1 || e > std::min({P1.rows(), P2.rows(), std::ssize(C)}) || t < 1 || t > std::min(P1.cols(), P2.cols()))
        stop("ERROR: get_orig_level_id: effect " + i0(e) + " or trait " + i0(t) + " outside the effect tables");
    std::int32_t k = 0;
    if (C[e - 1] != 0) {
        k = P2(e - 1, t - 1);
        // When C(e) is not 0, a field number of 0 or below returns "reg" with found set to true,
        // and no table is searched.
        if (k <= 0) {
            id = fit("reg", id.size());
            found = true;
            return;
        }
    } else {
        // When C(e) is 0, a field number of 0 from P1 reaches look_up and returns "NA".
        k = P1(e - 1, t - 1);
    }
    look_up(fields, k, code, id, found);
}

void get_orig_field_id(std::span<renum_field> fields, std::int32_t k, std::int32_t code, std::string& id, bool& found) {
    look_up(fields, k, code, id, found);
}

void read_original_ids(std::vector<renum_field>& fields, std::int32_t n, field_table_ref P1, field_table_ref P2,
                       std::span<const std::int32_t> T, std::span<const std::string> F, std::string_view field_file,
                       std::string_view table_file) {
    // The old fields and their tables are dropped, so a second call does not mix two runs.
    fields.clear();
    print_formatted("(a)", {" Reading original IDs information"});
    print_formatted("(a)", {"  Reading the field file: " + std::string(trim_right(field_file))});
    std::int32_t count = 0;
    // The field file is read twice: once to count the lines so fields can be sized, and once to
    // fill them.
    count_fields(field_file, count);
    fields.resize(static_cast<std::size_t>(count));
    read_field_file(field_file, fields);
    // The pedigree file names are checked before the table and pedigree files are read, so a
    // mismatch stops the run before those reads.
    check_pedigree_files(fields, n, P1, P2, T, F);
    print_formatted("(a)", {"  Reading the table file: " + std::string(trim_right(table_file))});
    // The table file is read before the pedigree files. A field that has both therefore ends up
    // with the table built from its pedigree file, because start_table replaces the earlier one.
    read_table_file(table_file, fields, default_id_length);
    print_formatted("(a)", {"  Reading the pedigree file"});
    read_pedigree_ids(fields, default_id_length);
    print_formatted("(a)", {""});
}

}  // namespace tallix::renum_readers
