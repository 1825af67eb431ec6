// Marker and animal lists turned into flags: markers by position, by map
// entry (a map without or with a header) or by chromosome; animals by
// identifier or by XrefID line through the ID table.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/listread.h"
#include "qc/detail.h"
#include "qc/id_table_slots.h"
#include "qc/input_files.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_genomic {

using namespace tallix::qc;
using utilities::Hashtable;

namespace {

// Words a map-based list splits its lines into.
constexpr std::size_t map_list_words = 10;

// Sets the flag of a found item, counts it and writes its line.
void flag_found(std::span<std::int32_t> flags, std::int32_t position, std::int32_t& count, std::string_view line,
                std::int32_t screen_level, std::int32_t log_unit) {
    flags[static_cast<std::size_t>(position - 1)] = -1;
    ++count;
    qc_message(line, screen_level, log_unit);
}

// The temporary table of a map's markers: int(M x 1.3f) slots.
void init_map_table(Hashtable& table, std::int32_t key_length, std::int32_t markers) {
    utilities::hashtable_init(table, key_length, static_cast<std::int32_t>(static_cast<double>(markers) * sp(1.3)));
}

// Inserts a map key; a new key keeps its map line in data word 2, which is
// the marker's position (a repeated key keeps the line of its first
// appearance).
void insert_map_key(Hashtable& table, std::span<const std::int32_t> key, std::int32_t map_line) {
    const std::int64_t before = table.nfilled;
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    utilities::hashtable_insert(key, table, entry, slot);
    if (entry > 0 && table.nfilled > before) qc::data_word(table, slot, 2) = map_line;
}

// The marker position of a map key, 0 when it is not in the table.
std::int32_t map_position(const Hashtable& table, std::span<const std::int32_t> key) {
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    utilities::hashtable_find(key, table, entry, slot);
    return entry > 0 ? qc::data_word(table, slot, 2) : 0;
}

// A name packed over `chars` characters (the longest map name), the bytes
// past it zero; nothing when the name is longer.
bool pack_name(std::string_view name, std::int32_t chars, std::vector<std::int32_t>& key) {
    if (static_cast<std::int32_t>(name.size()) > chars) return false;
    utilities::str_to_words4(chars, fit(name, 4 * key.size()), key);
    return true;
}

// An animal identifier packed over the ID table's 4K characters; nothing
// when it is longer (the table cannot hold it).
bool pack_identifier(std::string_view id, const Hashtable& table, std::vector<std::int32_t>& key) {
    const auto chars = static_cast<std::size_t>(4 * table.keylen);
    if (id.size() > chars) return false;
    key.resize(static_cast<std::size_t>(table.keylen));
    utilities::str_to_words4(static_cast<std::int32_t>(chars), fit(id, chars), key);
    return true;
}

// The animal position of an identifier in the ID table, 0 when absent.
std::int32_t animal_position(std::string_view id, const Hashtable& table, std::vector<std::int32_t>& key) {
    if (table.nentry < 1 || !pack_identifier(id, table, key)) return 0;
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    utilities::hashtable_find(key, table, entry, slot);
    return std::max(entry, 0);
}

// Starts a list reader: no item found and status -1 until the list is open;
// the list's unit, or -1 when it cannot be opened.
std::int32_t open_list(std::string_view list, std::int32_t& count, std::int32_t& status) {
    count = 0;
    status = -1;
    std::int32_t iostat = 0;
    return qc::open_old_file(list, iostat);
}

// Opens a list and the map it refers to: status -1 when the list, -2 when
// the map cannot be opened (nothing is left open then).
bool open_list_and_map(std::string_view list, std::string_view map, std::int32_t& count, std::int32_t& status,
                       std::int32_t& list_unit, std::int32_t& map_unit) {
    list_unit = open_list(list, count, status);
    if (list_unit < 0) return false;
    status = -2;
    std::int32_t iostat = 0;
    map_unit = qc::open_old_file(map, iostat);
    if (map_unit >= 0) return true;
    close_unit(list_unit);
    return false;
}

// The loop of the animal lists: `read_item(id, shown)` reads the next item
// (the identifier and how its line names it) and answers iostat_ok, iostat_end
// or the status that stops the list; found animals are flagged.
template <class ReadItem>
void flag_listed_animals(std::int32_t animals, const Hashtable& id_table, std::span<std::int32_t> flags,
                         std::int32_t& count, std::int32_t screen_level, std::int32_t& status, std::int32_t log,
                         ReadItem&& read_item) {
    status = 0;
    std::vector<std::int32_t> key;
    std::string id, shown;
    for (;;) {
        id.clear();
        const int r = read_item(id, shown);
        if (r == iostat_end) break;
        if (r != iostat_ok) {
            status = r;
            break;
        }
        const std::int32_t position = animal_position(id, id_table, key);
        if (position >= 1 && position <= animals)
            flag_found(flags, position, count, "     Animal position " + i0(position) + ": " + shown, screen_level,
                       log);
    }
}

}  // namespace

void qc_read_marker_list_position(std::string_view list, std::int32_t markers, std::span<std::int32_t> flags,
                                  std::int32_t& count, std::int32_t screen_level, std::int32_t& status,
                                  std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    const std::int32_t unit = open_list(list, count, status);
    if (unit < 0) return;
    const unit_closer guard(unit);
    status = 0;
    for (;;) {
        std::int32_t position = 0;
        const int r = read_list(unit, {&position});
        if (r == iostat_end) break;
        if (r != iostat_ok) {
            status = 1;
            break;
        }
        if (position < 1 || position > markers) {
            status = 2;
            break;
        }
        flag_found(flags, position, count, "     Marker position " + i0(position), screen_level, log);
    }
}

void qc_read_marker_list_chrinfo(std::string_view list, std::string_view map, bool header, std::int32_t markers,
                                 std::span<std::int32_t> flags, std::int32_t& count, std::int32_t screen_level,
                                 std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    std::int32_t list_unit = -1, map_unit = -1;
    if (!open_list_and_map(list, map, count, status, list_unit, map_unit)) return;
    const unit_closer list_guard(list_unit);
    unit_closer map_guard(map_unit);

    Hashtable table;
    init_map_table(table, 2, markers);
    std::string line;
    if (header) read_line(map_unit, line);
    std::array<std::int32_t, 2> pair{};
    for (std::int32_t map_line = 1; read_line(map_unit, line) == iostat_ok; ++map_line) {
        if (read_list_text(line, {&pair[0], &pair[1]}) != iostat_ok) {
            status = 3;
            return;
        }
        insert_map_key(table, pair, map_line);
    }
    map_guard.close();

    status = 0;
    for (;;) {
        const int r = read_list(list_unit, {&pair[0], &pair[1]});
        if (r == iostat_end) break;
        if (r != iostat_ok) {
            status = 4;
            break;
        }
        const std::int32_t position = map_position(table, pair);
        if (position >= 1 && position <= markers)
            flag_found(flags, position, count,
                       "     Marker position " + i0(position) + ": map entry " + i0(pair[0]) + " " + i0(pair[1]),
                       screen_level, log);
    }
}

void qc_read_marker_list_map_info(std::string_view list, std::string_view map, bool header, std::int32_t name_column,
                                  std::int32_t markers, std::span<std::int32_t> flags, std::int32_t& count,
                                  std::int32_t screen_level, std::int32_t& status,
                                  std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    std::int32_t list_unit = -1, map_unit = -1;
    if (!open_list_and_map(list, map, count, status, list_unit, map_unit)) return;
    const unit_closer list_guard(list_unit);
    unit_closer map_guard(map_unit);
    if (name_column < 1 || name_column > static_cast<std::int32_t>(map_list_words)) {
        status = -4;
        return;
    }

    // The map's columns: the words of its first line (the header, or the
    // first data line of a map without one).
    std::array<std::string, map_list_words> words;
    std::string line;
    const std::int32_t columns = read_line(map_unit, line) == iostat_ok ? qc::split_whole_words(line, words) : 0;
    const auto restart_map = [&] {
        rewind_unit(map_unit);
        if (header) read_line(map_unit, line);
    };
    restart_map();
    std::int32_t longest = 0;
    while (read_line(map_unit, line) == iostat_ok) {
        qc::split_whole_words(line, words);
        longest = std::max(longest, static_cast<std::int32_t>(qc::word_at(words, name_column).size()));
    }
    Hashtable table;
    const std::int32_t key_length = (longest - 1) / 4 + 1;
    init_map_table(table, key_length, markers);
    std::vector<std::int32_t> key(static_cast<std::size_t>(key_length));
    restart_map();
    for (std::int32_t map_line = 1; read_line(map_unit, line) == iostat_ok; ++map_line) {
        qc::split_whole_words(line, words);
        const std::string_view name = qc::word_at(words, name_column);
        if (!name.empty() && pack_name(name, longest, key)) insert_map_key(table, key, map_line);
    }
    map_guard.close();

    // One name a line, or lines laid out as the map's.
    const std::int32_t list_columns = read_line(list_unit, line) == iostat_ok ? qc::split_whole_words(line, words) : 0;
    std::int32_t list_column = 1;
    if (list_columns >= 2) {
        if (list_columns != columns) {
            status = -4;
            return;
        }
        list_column = name_column;
    }
    status = 0;
    rewind_unit(list_unit);
    while (read_line(list_unit, line) == iostat_ok) {
        qc::split_whole_words(line, words);
        const std::string_view name = qc::word_at(words, list_column);
        if (name.empty() || !pack_name(name, longest, key)) continue;
        const std::int32_t position = map_position(table, key);
        if (position >= 1 && position <= markers)
            flag_found(flags, position, count,
                       "     Marker position " + i0(position) + ": map entry " + std::string(name), screen_level, log);
    }
}

void qc_find_markers_on_chromosomes(std::span<const std::int32_t> listed, std::span<const std::int32_t> chromosomes,
                                    std::int32_t markers, std::span<std::int32_t> flags, std::int32_t& count,
                                    std::int32_t screen_level, std::int32_t& status,
                                    std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    count = 0;
    status = 0;
    for (std::int32_t i = 1; i <= markers; ++i) {
        const std::int32_t c = chromosomes[static_cast<std::size_t>(i - 1)];
        if (std::find(listed.begin(), listed.end(), c) != listed.end())
            flag_found(flags, i, count, "     Marker position " + i0(i) + " on chromosome " + i0(c), screen_level,
                       log);
    }
}

void qc_read_animal_list_id(std::string_view list, std::int32_t animals, const Hashtable& id_table,
                            std::span<std::int32_t> flags, std::int32_t& count, std::int32_t screen_level,
                            std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    const std::int32_t unit = open_list(list, count, status);
    if (unit < 0) return;
    const unit_closer guard(unit);
    flag_listed_animals(animals, id_table, flags, count, screen_level, status, log,
                        [unit](std::string& id, std::string& shown) {
                            const int r = read_list(unit, {&id});
                            if (r != iostat_ok && r != iostat_end) return 5;
                            shown = "ID " + id;
                            return r;
                        });
}

void qc_read_animal_list_xrefid(std::string_view list, std::int32_t animals, const Hashtable& id_table,
                                std::span<std::int32_t> flags, std::int32_t& count, std::int32_t screen_level,
                                std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    const std::int32_t unit = open_list(list, count, status);
    if (unit < 0) return;
    const unit_closer guard(unit);
    std::string line;
    flag_listed_animals(animals, id_table, flags, count, screen_level, status, log,
                        [unit, &line](std::string& id, std::string& shown) {
                            if (read_line(unit, line) != iostat_ok) return iostat_end;
                            std::int32_t number = 0;
                            if (read_list_text(line, {&number, &id}) != iostat_ok) return 6;
                            if (number <= 0) return 7;
                            shown = "XrefID " + i0(number) + " " + id;
                            return iostat_ok;
                        });
}

}  // namespace tallix::qc_genomic
