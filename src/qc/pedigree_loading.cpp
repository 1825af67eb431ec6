// Loading a pedigree into the ID table or into an integer pedigree table,
// and the entry-to-slot index and integer table derived from the ID table.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/detail.h"
#include "qc/id_table_slots.h"
#include "qc/input_files.h"
#include "qc/qc_pedigree.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc {

using utilities::Hashtable;

namespace {

// The longest integer field the integer loader reads.
constexpr std::size_t integer_field_length = 11;

// A key of the table: the identifier cut or blank-padded to its 4K
// characters.
void pack_key(std::string_view id, const Hashtable& table, std::vector<std::int32_t>& key) {
    const std::int32_t chars = 4 * table.keylen;
    key.resize(static_cast<std::size_t>(table.keylen));
    utilities::str_to_words4(chars, fit(id, static_cast<std::size_t>(chars)), key);
}

void report_load_end(const Hashtable& table, std::int32_t screen_level, std::int32_t log_unit) {
    const double megabytes =
        static_cast<double>(table.keylen + table.datalen) * static_cast<double>(table.nentry) * 4.0 / 1024.0 / 1024.0;
    qc_message("   hash table mamory usage = " + std::string(trim_right(qc_real_to_str(megabytes))) + " MB", screen_level,
               log_unit);
    report_elapsed(screen_level, log_unit);
}

// How many lines are read, split and fetched ahead of their loading.
constexpr std::size_t lines_ahead = 16;

// A line of the pedigree file: its words up to the last listed column, each
// cut or padded to the identifier width, and the keys of its animal and of
// its known parents.
struct pedigree_line {
    pedigree_line(std::size_t words_needed, std::size_t width) : words(words_needed, std::string(width, ' ')) {}
    std::string text;
    std::vector<std::string> words;
    std::int32_t count = 0;
    std::array<bool, 3> known{};  // the animal always; a parent unless the convention calls it unknown
    std::array<std::vector<std::int32_t>, 3> keys;
};

// Loads line `line` into the ID table: the animal's entry (a duplicate line
// reported), its parents' entries (0 for an unknown parent) in its data
// words 2 and 3. False when the table cannot place a key (status -2): the
// loading stops.
bool load_line(const pedigree_line& l, std::int32_t line, std::span<const std::int32_t> columns, std::int32_t id_width,
               Hashtable& id_table, std::int32_t screen_level, std::int32_t log, std::int32_t& status) {
    const auto needed = static_cast<std::int32_t>(l.words.size());
    if (l.count < needed) {
        qc_message(detail::line_report(line, ": too few number of fields = ") + i0(l.count), screen_level, log);
        status = line;
        return true;
    }
    const std::array<const std::string*, 3> ids = {&l.words[static_cast<std::size_t>(columns[0] - 1)],
                                                    &l.words[static_cast<std::size_t>(columns[1] - 1)],
                                                    &l.words[static_cast<std::size_t>(columns[2] - 1)]};
    if (id_width > 1) {
        constexpr std::array<std::string_view, 3> roles = {": animal ID starting with 0 = ", ": sire ID starting with 0 = ",
                                                           ": dam ID starting with 0 = "};
        for (std::size_t r = 0; r < 3; ++r) {
            const std::string_view id = trim_right(*ids[r]);
            if (id.size() >= 2 && id[0] == '0')
                qc_message("   [Warning] Line" + fmt("(I10)", line) + std::string(roles[r]) + std::string(id), 0, log);
        }
    }
    const auto hash_failed = [&] {
        qc_message(detail::line_report(line, ": hash failed"), screen_level, log);
        status = -2;
        return false;
    };
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    const std::int64_t stored = id_table.nfilled;
    utilities::hashtable_insert(l.keys[0], id_table, entry, slot);
    if (entry < 0) return hash_failed();
    // A key stored before with both parent words set had a line of its own.
    if (id_table.nfilled == stored && data_word(id_table, slot, 2) > 0 && data_word(id_table, slot, 3) > 0) {
        qc_message(detail::line_report(line, ": Animal already stored (duplicated line) = ") +
                       std::string(trim_right(*ids[0])),
                   screen_level, log);
        status = line;
    }
    const std::int64_t slots = id_table.nentry;
    std::array<std::int32_t, 3> parent{};
    for (std::size_t r = 1; r < 3; ++r) {
        if (!l.known[r]) continue;
        std::int64_t parent_slot = 0;
        utilities::hashtable_insert(l.keys[r], id_table, parent[r], parent_slot);
        if (parent[r] < 0) return hash_failed();
    }
    // The parents' insertions may have grown the table: find the animal again.
    if (id_table.nentry != slots) utilities::hashtable_find(l.keys[0], id_table, entry, slot);
    data_word(id_table, slot, 2) = parent[1];
    data_word(id_table, slot, 3) = parent[2];
    return true;
}

}  // namespace

void qc_pedigree_load(std::string_view file, Hashtable& id_table, std::span<const std::int32_t> columns,
                      std::int32_t id_width, std::int32_t screen_level, std::int32_t& status,
                      std::optional<std::int32_t> log_unit, unknown_parent_test is_unknown) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Loading pedigree to hash table", screen_level, log, 1);
    qc_timer("start");
    status = -1;
    std::int32_t iostat = 0;
    const std::int32_t unit =
        columns.size() >= 3 && detail::columns_fit(columns, detail::pedigree_words) ? open_old_file(file, iostat) : -1;
    if (unit < 0) {
        report_load_end(id_table, screen_level, log);
        return;
    }
    unit_closer guard(unit);
    qc_message("   pedigree file = " + detail::name_of(file), screen_level, log);
    status = 0;
    const std::int32_t needed = *std::max_element(columns.begin(), columns.end());
    const auto width = static_cast<std::size_t>(std::max(id_width, 1));
    // Lines are read a batch at a time and split, their keys packed and the
    // first slots of their searches fetched ahead; then they are loaded one
    // by one in file order, as if read one at a time.
    std::vector<pedigree_line> batch(lines_ahead, pedigree_line(static_cast<std::size_t>(needed), width));
    std::int32_t lines = 0;
    bool more = true, stop = false;
    while (more && !stop) {
        std::size_t filled = 0;
        for (; filled < batch.size(); ++filled) {
            pedigree_line& l = batch[filled];
            if (read_line(unit, l.text) != iostat_ok) {
                more = false;
                break;
            }
            qc_split(l.text, l.count, l.words);
            if (l.count < needed) continue;
            for (std::size_t r = 0; r < 3; ++r) {
                const std::string& id = l.words[static_cast<std::size_t>(columns[r] - 1)];
                l.known[r] = r == 0 || !(is_unknown ? is_unknown(id, id_width) : trim_right(id) == "0");
                if (!l.known[r]) continue;
                pack_key(id, id_table, l.keys[r]);
                utilities::hashtable_prefetch(l.keys[r], id_table);
            }
        }
        for (std::size_t k = 0; k < filled && !stop; ++k)
            stop = !load_line(batch[k], ++lines, columns, id_width, id_table, screen_level, log, status);
    }
    qc_message("   number of lines = " + i0(lines), screen_level, log);
    guard.close();
    report_load_end(id_table, screen_level, log);
}

void qc_pedigree_load_integer(std::string_view file, pedigreesub::pedigree_mut table,
                              std::span<const std::int32_t> columns, std::int32_t screen_level, std::int32_t& status,
                              std::optional<std::int32_t> log_unit, bool zero_above_n) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Loading pedigree to intager table in memory", screen_level, log, 1);
    qc_timer("start");
    status = -1;
    const auto n = static_cast<std::int32_t>(table.empty() ? 0 : table.size() - 1);
    std::int32_t iostat = 0;
    std::int32_t unit = -1;
    if (columns.size() >= 3 && detail::columns_fit(columns, detail::pedigree_words) && qc_free_unit() >= 0) {
        std::fill(table.begin(), table.end(), pedigreesub::parents{});
        unit = open_old_file(file, iostat);
    }
    if (unit < 0) {
        report_elapsed(screen_level, log);
        return;
    }
    unit_closer guard(unit);
    qc_message("   pedigree file               = " + detail::name_of(file), screen_level, log);
    status = 0;
    const std::int32_t needed = *std::max_element(columns.begin(), columns.end());
    std::vector<std::string> words(detail::pedigree_words);
    std::int32_t lines = 0;
    for (std::string line; read_line(unit, line) == iostat_ok;) {
        ++lines;
        const std::int32_t count = split_whole_words(line, words);
        if (count < needed) {
            qc_message(detail::line_report(lines, ": too few number of fields = ") + i0(count), screen_level, log);
            status = lines;
            continue;
        }
        std::array<std::string_view, 3> fields;
        std::array<std::int32_t, 3> values{};
        std::array<bool, 3> read{};
        for (std::size_t r = 0; r < 3; ++r) {
            fields[r] = word_at(words, columns[r]);
            // A longer field is no identifier of this file, not its first 11 characters.
            read[r] = fields[r].size() <= integer_field_length && read_decimal_id(fields[r], values[r]);
        }
        std::string fault;
        if (!read[0])
            fault = ": non-integer animal ID = " + std::string(fields[0]);
        else if (!read[1])
            fault = ": non-integer sire ID = " + std::string(fields[1]);
        else if (!read[2])
            fault = ": non-integer dam ID = " + std::string(fields[2]);
        else if (values[0] < 1 || values[0] > n)
            fault = ": 0 or negative animal ID = " + i0(values[0]);
        else if (values[1] < 0)
            fault = ": negative sire ID = " + i0(values[1]);
        else if (values[2] < 0)
            fault = ": negative dam ID = " + i0(values[2]);
        if (!fault.empty()) {
            qc_message(detail::line_report(lines, fault), screen_level, log);
            status = lines;
            break;
        }
        const auto parent = [&](std::int32_t p) { return zero_above_n && p > n ? 0 : p; };
        table[static_cast<std::size_t>(values[0])] = {parent(values[1]), parent(values[2])};
    }
    qc_message("   number of lines             = " + i0(lines), screen_level, log);
    guard.close();
    report_elapsed(screen_level, log);
}

void qc_pedigree_hash_index(const Hashtable& id_table, std::span<std::int64_t> index) {
    std::fill(index.begin(), index.end(), 0);
    for (std::int64_t s = 1; s <= id_table.nentry; ++s) {
        const std::int32_t entry = data_word(id_table, s, 1);
        if (entry > 0 && entry < std::ssize(index)) index[static_cast<std::size_t>(entry)] = s;
    }
}

void qc_pedigree_hash_to_table(const Hashtable& id_table, pedigreesub::pedigree_mut table) {
    std::fill(table.begin(), table.end(), pedigreesub::parents{});
    for (std::int64_t s = 1; s <= id_table.nentry; ++s) {
        const std::int32_t entry = data_word(id_table, s, 1);
        if (entry > 0)
            table[static_cast<std::size_t>(entry)] = {std::max(data_word(id_table, s, 2), 0),
                                                       std::max(data_word(id_table, s, 3), 0)};
    }
}

}  // namespace tallix::qc
