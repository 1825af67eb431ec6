// Keyed record table: key insertion and look-up, field access on the
// current record, stepping and printing.
#include <algorithm>
#include <bit>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/db_hash.h"
#include "utilities/db_hash_detail.h"
#include "utilities/hashing.h"

namespace tallix::utilities {

namespace detail {

// Example: "AB   " packed into two words trims to "AB", giving word 0 = 0x41 | 0x42<<8 | 0x20<<16
// | 0x20<<24 = 0x20204241 and word 1 of four blanks. Characters past 4 * words.size() are dropped.
void pack_text(std::string_view value, std::span<std::int32_t> words) {
    const std::string_view text = trim_right(value);
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            const std::size_t i = 4 * w + b;
            const auto c = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
            word |= static_cast<std::uint32_t>(c) << (8 * b);
        }
        words[w] = static_cast<std::int32_t>(word);
    }
}

// This inverts pack_text: character i comes from word i / 4, shifted right by 8 * (i % 4). Only
// ceil(nchars / 4) words are read.
std::string unpack_text(const std::int32_t* words, std::size_t nchars) {
    std::string text(nchars, ' ');
    for (std::size_t i = 0; i < nchars; ++i)
        text[i] = static_cast<char>((static_cast<std::uint32_t>(words[i / 4]) >> (8 * (i % 4))) & 0xFFu);
    return text;
}

// A negative slot stops the run. Every other value is returned as given, including 0, which
// find_key treats as "not found".
std::int32_t search_slot(keyed_table& db, std::span<const std::int32_t> key, std::int32_t mode) {
    const slot_table<std::int32_t> table{db.records, db.reclen};
    const std::int32_t slot = db.jenkins() ? hash_search_jenkins(key, table, db.size, mode, db.nfilled)
                                           : hash_search_prime(key, table, db.size, db.reclen, mode, db.nfilled);
    if (slot < 0) {
        print("db_hash: slot search failed");
        stop();
    }
    return slot;
}

}  // namespace detail

namespace {

// require_state reads a positive requirement as "status equals it" and a negative one as "status
// at least its magnitude".
constexpr std::int32_t exactly_accepting = db_accepting_entries;
constexpr std::int32_t at_least_accepting = -db_accepting_entries;

// An empty span counts as all zero, so an empty key is refused on insertion and never found.
bool all_zero(std::span<const std::int32_t> key) {
    for (const std::int32_t w : key)
        if (w != 0) return false;
    return true;
}

// Growth comes when nfilled passes 70 % (prime) or 80 % (Murmur3) of the
// slots, in single precision.
bool past_fill_limit(const keyed_table& db) {
    // Example: 128 slots with the Jenkins search give a limit of 102.4, so growth starts at 103
    // filled. 101 slots with the prime search give 70.7, so growth starts at 71.
    const float limit = db.jenkins() ? 0.8f : 0.7f;
    return static_cast<float>(db.nfilled) > static_cast<float>(db.size) * limit;
}

// Looks the key up in find mode; the record found becomes current (0 when
// absent). A key of zero words is never stored, so it is never found.
bool find_key(keyed_table& db, std::span<const std::int32_t> key) {
    detail::require_state(db, exactly_accepting, "insert_el");
    // An all-zero key skips the search entirely, since it would match an empty slot.
    db.current = all_zero(key) ? 0 : detail::search_slot(db, key, search_find);
    return db.current != 0;
}

// The refusals of an insertion, kept out of the insertion path: the state
// (at least 2), the field, its type.
[[noreturn, gnu::noinline, gnu::cold]] void refuse_insertion(const keyed_table& db, std::string_view name,
                                                             std::int32_t type) {
    // Below the entry state this stops first, before any field check, so the messages that follow
    // only appear for a table that accepts entries.
    detail::require_state(db, at_least_accepting, "insert_el");
    // insert_el_char quotes the trimmed name; the fixed-hash twin shows it as given.
    const std::string shown = type == db_text && !db.fixed_hash() ? quoted(name) : std::string(name);
    if (find_field(db, name) == 0) {
        print("db_hash: field " + shown + " nonexistent");
        stop();
    }
    // kinds is indexed by the requested type, so the type constants must lie in 0..3.
    static constexpr std::string_view kinds[] = {"", " not alphanumeric", " not integer", " not real"};
    print("insert_el_char: field " + shown + std::string(kinds[type]));
    stop();
}

[[noreturn, gnu::noinline, gnu::cold]] void refuse_without_key() {
    print("db_hash: insertion of non-index field before any index entry");
    stop();
}

// The field an insertion writes.
std::int32_t inserted_field(const keyed_table& db, std::string_view name, std::int32_t type) {
    // Below the entry state, f stays 0, which sends the call to refuse_insertion, where the state
    // check stops it.
    const std::int32_t f = db.status >= db_accepting_entries ? find_field(db, name) : 0;
    if (f == 0 || db.field_specs[f - 1].type != type) [[unlikely]]
        refuse_insertion(db, name, type);
    return f;
}

// Stores the words of a non-key field into the current record, or inserts
// the key.
void put_words(keyed_table& db, std::int32_t field, std::span<const std::int32_t> words) {
    // Writing the key field inserts or finds the key, and its slot becomes current. Any other
    // field therefore needs a key inserted before it, or current lies outside 1..size and the
    // insertion is refused.
    if (field == db.index) {
        db_insert_key(db, words);
        return;
    }
    if (!detail::current_in_table(db)) [[unlikely]]
        refuse_without_key();
    const db_field_spec& spec = db.field_specs[field - 1];
    // spec.first is 1-based, so the field starts spec.first - 1 words into the record.
    std::copy(words.begin(), words.end(), detail::record(db, db.current) + spec.first - 1);
}

// Checks of the field reads and writes: state exactly 2, the field, its
// type, a current record; each with its own message.
struct access_messages {
    // Each accessor passes its own set of strings, so one refusal routine can serve all of them.
    std::string_view missing_prefix, type_prefix, type_suffix, no_current;
};

constexpr access_messages get_char_messages{"db_hash: field ", "insert_el_char: field ", " not alphanumeric",
                                            "get_el_char: current = 0"};
constexpr access_messages get_int_messages{"get_el_int: field ", "get_el_char: field ", " not integer",
                                           "get_el_integer: current = 0"};
constexpr access_messages real_messages{"db_hash: field ", "insert_el_char: field ", " not real",
                                        "get_el_real: current = 0"};
constexpr access_messages set_int_messages{"set_el_int: field ", "set_el_int: field ", " not integer",
                                           "set_el_integer: current = 0"};

// The failing checks of a field access, with their messages (kept out of
// the look-up path).
[[noreturn, gnu::noinline, gnu::cold]] void refuse_access(const keyed_table& db, std::string_view name,
                                                          std::int32_t type, const access_messages& m) {
    // A wrong state stops here, before the field is looked up.
    detail::require_state(db, exactly_accepting, "insert_el");
    const std::int32_t f = find_field(db, name);
    if (f == 0) {
        print(std::string(m.missing_prefix) + std::string(name) + " nonexistent");
        stop();
    }
    if (db.field_specs[f - 1].type != type) {
        print(std::string(m.type_prefix) + std::string(name) + std::string(m.type_suffix));
        stop();
    }
    // The field exists and has the right type, so the only check left that can fail is the current
    // record.
    print(m.no_current);
    stop();
}

const db_field_spec& accessed_field(const keyed_table& db, std::string_view name, std::int32_t type,
                                    const access_messages& m) {
    // Any status other than exactly 2, for example the sorted state, gives f = 0 and is refused.
    const std::int32_t f = db.status == exactly_accepting ? find_field(db, name) : 0;
    if (f == 0 || db.field_specs[f - 1].type != type || !detail::current_in_table(db)) [[unlikely]]
        refuse_access(db, name, type, m);
    return db.field_specs[f - 1];
}

// Only the first word of the field is returned, which suits the one-word integer and real fields.
std::int32_t& field_word(keyed_table& db, const db_field_spec& spec) {
    return detail::record(db, db.current)[spec.first - 1];
}

}  // namespace

void db_insert_key(keyed_table& db, std::span<const std::int32_t> key) {
    detail::require_state(db, exactly_accepting, "insert_el");
    if (all_zero(key)) {
        // An empty slot is all zeros: such a key could never be told from one.
        print("db_hash: key of zero words cannot be stored: ", trim_right(db.field_names[db.index - 1]));
        stop();
    }
    // The insert search gives the key's slot, whether new or already holding it. Example with the
    // prime search on 10 slots: the 8th key makes 8 > 7.0, so the table grows to 20 slots and the
    // key is searched again in the rebuilt slots.
    db.current = detail::search_slot(db, key, search_insert);
    if (past_fill_limit(db)) {
        db_expand_table(db, 2 * db.size);
        db.current = detail::search_slot(db, key, search_insert);
    }
}

void insert_el_char(keyed_table& db, std::string_view name, std::string_view value) {
    const std::int32_t f = inserted_field(db, name, db_text);
    const db_field_spec& spec = db.field_specs[f - 1];
    // Example: len 5 takes (5 + 3) / 4 = 2 words. Room is 5 characters normally and 8 under the
    // fixed hash, so "ABCDEFG" is refused normally and stored under the fixed hash.
    const std::int32_t word_count = (spec.len + 3) / 4;
    // db_hash takes `len` characters; the fixed-hash twin takes what its
    // words hold, and refuses more rather than cut distinct identifiers.
    const std::size_t room = db.fixed_hash() ? 4 * static_cast<std::size_t>(word_count)
                                             : static_cast<std::size_t>(spec.len);
    if (len_trim(value) > room) {
        print("insert_el_char: field " + quoted(name) + "  value: " + quoted(value) +
                  " greater than field size: ",
              spec.len);
        stop();
    }
    detail::packed_words words(static_cast<std::size_t>(word_count));
    detail::pack_text(value, words.span());
    put_words(db, f, words.span());
}

void insert_el_int(keyed_table& db, std::string_view name, std::int32_t value) {
    put_words(db, inserted_field(db, name, db_integer), std::span<const std::int32_t>(&value, 1));
}

void insert_el_real(keyed_table& db, std::string_view name, float value) {
    // The real is stored as its bit pattern, so look-ups match bitwise.
    const auto word = std::bit_cast<std::int32_t>(value);
    put_words(db, inserted_field(db, name, db_real), std::span<const std::int32_t>(&word, 1));
}

bool find_el_char(keyed_table& db, std::string_view key) {
    detail::require_state(db, exactly_accepting, "insert_el");
    // The key is packed to the full key-field width, with the same trimming and blank padding as
    // an insertion, so an equal text gives equal words.
    detail::packed_words words(static_cast<std::size_t>(detail::key_word_count(db)));
    detail::pack_text(key, words.span());
    return find_key(db, words.span());
}

// A key of 0 is an all-zero key, so it is never found.
bool find_el_int(keyed_table& db, std::int32_t key) { return find_key(db, std::span<const std::int32_t>(&key, 1)); }

bool find_el_real(keyed_table& db, float key) {
    const auto word = std::bit_cast<std::int32_t>(key);
    // 0.0f has all-zero bits and is never found, while -0.0f has a sign bit set and can be.
    return find_key(db, std::span<const std::int32_t>(&word, 1));
}

bool find_el_ivec(keyed_table& db, std::span<const std::int32_t> key) {
    detail::require_state(db, exactly_accepting, "insert_el");
    // A vector key must have exactly the key field's word count; any other length stops the run.
    if (static_cast<std::int32_t>(key.size()) != detail::key_word_count(db))
        stop("find_el_ivec: key of " + i0(static_cast<std::int64_t>(key.size())) + " words; the key field has " +
             i0(detail::key_word_count(db)));
    return find_key(db, key);
}

void get_el_char(const keyed_table& db, std::string_view name, std::string& value) {
    const db_field_spec& spec = accessed_field(db, name, db_text, get_char_messages);
    const std::int32_t* words = detail::record(db, db.current) + spec.first - 1;
    // The result is fitted to the caller's current string length, so that length decides how many
    // characters come back.
    value = fit(detail::unpack_text(words, static_cast<std::size_t>(spec.len)), value.size());
}

void get_el_int(const keyed_table& db, std::string_view name, std::int32_t& value) {
    const db_field_spec& spec = accessed_field(db, name, db_integer, get_int_messages);
    value = detail::record(db, db.current)[spec.first - 1];
}

void get_el_real(const keyed_table& db, std::string_view name, float& value) {
    const db_field_spec& spec = accessed_field(db, name, db_real, real_messages);
    value = std::bit_cast<float>(detail::record(db, db.current)[spec.first - 1]);
}

void set_el_int(keyed_table& db, std::string_view name, std::int32_t value) {
    const db_field_spec& spec = accessed_field(db, name, db_integer, set_int_messages);
    field_word(db, spec) = value;
}

void set_el_real(keyed_table& db, std::string_view name, float value) {
    const db_field_spec& spec = accessed_field(db, name, db_real, real_messages);
    field_word(db, spec) = std::bit_cast<std::int32_t>(value);
}

bool move_rec(keyed_table& db, std::string_view direction) {
    if (db.status < db_accepting_entries) {
        print("incorrect state for move_rec");
        print("current state ", db.status);
        stop();
    }
    // Only the first character of the direction counts; an empty direction falls to the default
    // branch.
    const char how = direction.empty() ? ' ' : direction.front();
    auto next_from = [&](std::int32_t start) {
        for (std::int32_t s = start + 1; s <= db.size; ++s)
            if (detail::slot_filled(db, s)) {
                db.current = s;
                return true;
            }
        return false;
    };
    auto previous_from = [&](std::int32_t start) {
        for (std::int32_t s = start - 1; s >= 1; --s)
            if (detail::slot_filled(db, s)) {
                db.current = s;
                return true;
            }
        return false;
    };
    switch (how) {
        case 'f': db.current = 0; return next_from(0);
        // With current at 0, "n" finds the first record. At the last record it returns false and
        // leaves current where it was.
        case 'n': return next_from(db.current);
        // With current at 0, the scan starts at slot -1, so nothing is found and false is
        // returned.
        case 'p': return previous_from(db.current);
        case 'l':
            // An empty table leaves no current record (rather than size + 1).
            db.current = 0;
            return previous_from(db.size + 1);
        default:
            print("move_rec: unknown direction:", direction);
            return false;
    }
}

void print_entry(const keyed_table& db, std::optional<std::string_view> format, int unit) {
    if (db.status < db_accepting_entries) {
        print("print_entry: empty table");
        return;
    }
    if (!detail::current_in_table(db)) {
        print("print_entry: no current record");
        return;
    }
    const std::int32_t* words = detail::record(db, db.current);
    if (format) {
        // With a format, the whole record's words are written raw through it, key included.
        write_formatted(unit, *format, {std::span<const std::int32_t>(words, static_cast<std::size_t>(db.reclen))});
        return;
    }
    std::string line;
    // Without a format, each field is shown by its type, each followed by one blank.
    for (std::int32_t f = 0; f < db.nfields; ++f) {
        const db_field_spec& spec = db.field_specs[f];
        const std::int32_t* w = words + spec.first - 1;
        switch (spec.type) {
            case db_text: line += trim_right(detail::unpack_text(w, static_cast<std::size_t>(spec.len))); break;
            case db_integer: line += fmt("(i0)", w[0]); break;
            case db_real: line += fmt("(g0.4)", std::bit_cast<float>(w[0])); break;
            default: break;
        }
        line += ' ';
    }
    write_line(unit, line);
}

bool print_table(keyed_table& db, std::optional<std::string_view> format, int unit, bool header) {
    if (db.status < db_accepting_entries) {
        print("print_entry: empty table");
        return false;
    }
    if (header) {
        std::string line;
        for (std::int32_t f = 0; f < db.nfields; ++f) {
            line += trim_right(db.field_names[f]);
            line += ' ';
        }
        write_line(unit, line);
    }
    // Stepping goes through move_rec, so db.current ends on the last filled slot. The loop ends
    // only when move_rec fails, so the function returns false in every case.
    bool more = move_rec(db, "f");
    while (more) {
        print_entry(db, format, unit);
        more = move_rec(db, "n");
    }
    return more;
}

}  // namespace tallix::utilities
