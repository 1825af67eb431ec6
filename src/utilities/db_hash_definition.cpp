// Keyed record table: field definitions, key, word layout, states, the
// component's search selection and the print of the definition.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/db_hash.h"
#include "utilities/db_hash_detail.h"

namespace tallix::utilities {

namespace {

// Set together by select_db_hash; they decide for tables aligned afterwards.
struct db_component_flags {
    // select_db_hash always sets both flags to the same value. align_db reads them once per table,
    // and add_fields checks the text-length limit against them at declaration time.
    bool jenkins = false;
    bool pow2 = false;
};
db_component_flags g_flags;

// A text field takes ceil(len / 4) words, so len 9 takes 3 words. Integers and reals take one word
// each.
std::int32_t field_words(const db_field_spec& f) { return f.type == db_text ? (f.len + 3) / 4 : 1; }

}  // namespace

namespace detail {
bool db_jenkins_selected() { return g_flags.jenkins; }
bool db_pow2_selected() { return g_flags.pow2; }
}  // namespace detail

// A fixed-hash table starts on the Murmur3 search and a db_hash table starts on the prime search
// until align_db sets it.
keyed_table::keyed_table(bool fixed_hash) : fixed_hash_(fixed_hash), jenkins_(fixed_hash) {
    field_names.fill(std::string(db_name_length, ' '));
}

// Drops every definition and releases the record storage. The table's search flag is left as it
// was.
void init_db(keyed_table& db) {
    db.size = 0;
    db.nfilled = 0;
    db.reclen = 0;
    db.status = db_uninitialized;
    db.nfields = 0;
    db.field_names.fill(std::string(db_name_length, ' '));
    db.field_specs.fill(db_field_spec{});
    db.index = 0;
    db.current = 0;
    db.records.clear();
    db.records.shrink_to_fit();
}

void reset_db(keyed_table& db) { init_db(db); }

std::int32_t find_field(const keyed_table& db, std::string_view name) {
    // Stored names are blank-padded to 8 characters: pad the wanted one alike
    // (a longer name matches only when its rest is blank) and compare whole
    // names as one word each.
    std::array<char, db_name_length> wanted;
    wanted.fill(' ');
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i < wanted.size())
            wanted[i] = name[i];
        else if (name[i] != ' ')
            return 0;
    }
    // The eight padded characters become one 64-bit value, so each stored name is matched with a
    // single integer comparison. The match is returned 1-based.
    const auto key = std::bit_cast<std::uint64_t>(wanted);
    for (std::int32_t f = 0; f < db.nfields; ++f) {
        std::uint64_t stored;
        std::memcpy(&stored, db.field_names[f].data(), sizeof stored);
        if (stored == key) return f + 1;
    }
    return 0;
}

void check_db_state(const keyed_table& db, std::int32_t required, std::string_view routine) {
    // A negative required value sets a lower bound, so -2 accepts status 2 and status 3.
    const bool ok = required > 0 ? db.status == required : db.status >= -required;
    if (required == 0 || ok) return;
    print("incorrect state for subroutine/function " + std::string(routine));
    if (required > 0)
        print("the status is", db.status, "and should be", required);
    else
        print("the status is", db.status, "and should be >", required);
    stop();
}

void add_fields(keyed_table& db, std::string_view name, std::string_view type, std::optional<std::int32_t> len) {
    // The first declaration moves a new table into the field-declaring state. Once the table is
    // aligned, any further declaration stops.
    if (db.status == db_uninitialized) db.status = db_accepting_fields;
    if (db.status > db_accepting_fields) {
        print("add_fields: all fields already declared; name=", name);
        stop();
    }
    if (db.nfields == db_max_fields) {
        print("dbhash:maximum number of fields:", db_max_fields);
        stop();
    }
    // Only the trimmed length is checked, so trailing blanks beyond eight characters are accepted
    // and cut off by fit.
    if (len_trim(name) > static_cast<std::size_t>(db_name_length)) {
        print("dbhash: len of field name >8; name=", name);
        stop();
    }
    db_field_spec& spec = db.field_specs[db.nfields];
    db.field_names[db.nfields] = fit(name, db_name_length);
    ++db.nfields;

    if (starts_with_padded(type, "cha")) {
        if (!len) {
            print("db_hash: length of field missing for field ", name);
            stop();
        }
        if (*len < 1) {
            print("db_hash: length of field must be positive for field ", name);
            stop();
        }
        // The 40-character limit applies only to db_hash tables while the prime search is selected
        // when the field is declared.
        const bool limited = !db.fixed_hash() && !detail::db_jenkins_selected();
        if (limited && *len > db_max_text_length) {
            print("db_hash: length of field greater that maximum allowed ", name, *len, db_max_text_length);
            stop();
        }
        spec.type = db_text;
        spec.len = *len;
    } else if (starts_with_padded(type, "int")) {
        spec.type = db_integer;
        spec.len = 1;
    } else if (starts_with_padded(type, "rea")) {
        spec.type = db_real;
        spec.len = 1;
    } else {
        print("db_hash: unknown field type: ", type);
        stop();
    }
}

// The key must name an already declared field and can be set only once, before alignment.
void set_index(keyed_table& db, std::string_view name) {
    const std::int32_t f = find_field(db, name);
    if (f == 0) {
        print("db_hash: field ", name, " does not exist");
        stop();
    }
    if (db.status > db_accepting_fields) {
        print("set_index: index already set");
        stop();
    }
    if (db.index != 0) {
        print("db_hash: index has already been set to: ", db.field_names[db.index - 1]);
        stop();
    }
    db.index = f;
}

void align_fields(keyed_table& db) {
    check_db_state(db, db_accepting_fields, "align_db");
    if (db.index == 0) {
        print("db_hash: index not defined");
        stop();
    }
    // The key field always occupies words 1..k, and the others follow in declaration order. For
    // example, a 10-character key uses words 1..3, then an integer takes 4 and a real takes 5, so
    // reclen is 5.
    db_field_spec& key = db.field_specs[db.index - 1];
    key.first = 1;
    key.last = field_words(key);
    std::int32_t last = key.last;
    for (std::int32_t f = 0; f < db.nfields; ++f) {
        if (f == db.index - 1) continue;
        db_field_spec& spec = db.field_specs[f];
        spec.first = last + 1;
        spec.last = spec.first + field_words(spec) - 1;
        last = spec.last;
    }
    db.reclen = last;
    db.status = db_accepting_entries;
}

// Examples: n = 5 gives trunc(ln 4 / ln 2) + 1 = 3, hence 8. n = 4 gives trunc(1.58) + 1 = 2,
// hence 4. n = 2 gives ln 1 = 0, hence 2.
std::int64_t round_up_pow2(std::int64_t n) {
    if (n <= 1) return 0;
    const auto exponent = static_cast<std::int64_t>(std::log(static_cast<double>(n - 1)) / std::log(2.0)) + 1;
    return std::int64_t{1} << exponent;
}

namespace detail {
std::int32_t aligned_size(std::int32_t requested, bool pow2) {
    // A request below 1 becomes 1, and round_up_pow2(1) is 0, so a one-slot table stays at 1 even
    // with power-of-two sizes. A request of 1000 becomes 1024.
    std::int32_t size = std::max(requested, 1);
    if (pow2 && round_up_pow2(size) >= 1) {
        const std::int64_t rounded = round_up_pow2(size);
        // Rounding past the 32-bit slot count stops instead of truncating.
        if (rounded > INT32_MAX) stop("db_hash: table size " + i0(requested) + " too large");
        size = static_cast<std::int32_t>(rounded);
    }
    return size;
}
}  // namespace detail

// The search and the size rule are taken from the component flags now and kept by the table, so a
// later select_db_hash does not touch it.
void align_db(keyed_table& db, std::int32_t size) {
    // The table takes the search selected now.
    const bool jenkins = db.fixed_hash() || detail::db_jenkins_selected();
    size = detail::aligned_size(size, db.fixed_hash() || detail::db_pow2_selected());

    if (db.status == db_uninitialized) {
        print(" db_hash: fields not defined");
        stop();
    }
    if (db.status > db_sorted) {
        print("dbase: status>3 should not happen");
        stop();
    }
    // A table still declaring fields gets its word layout first. An already aligned table is only
    // emptied.
    if (db.status == db_accepting_fields)
        align_fields(db);
    else
        db.nfilled = 0;
    db.size = size;
    // Zero-filled words leave every key at zero, which marks each slot empty.
    db.records.assign(static_cast<std::size_t>(db.reclen) * static_cast<std::size_t>(size), 0);
    db.set_jenkins(jenkins);
}

void print_db(const keyed_table& db) {
    static constexpr const char* state_lines[] = {"db_hash:  uninitialized", "db_hash: status:accepting field definitions",
                                                  "db_hash: status:accepting entries", "db_hash: status:sorted"};
    if (db.status == db_uninitialized) {
        print(state_lines[0]);
        return;
    }
    // Status values 1 to 3 index their own line directly.
    if (db.status > 0 && db.status <= db_sorted) print(state_lines[db.status]);
    // The heading and the field lines start in column 1 and line up.
    write_line(stdout_unit, " field name  type   length   pos1  pos2");
    static constexpr const char* type_words[] = {"char", "int ", "real"};
    for (std::int32_t f = 0; f < db.nfields; ++f) {
        const db_field_spec& spec = db.field_specs[f];
        // The type words are padded to four characters so the columns line up, and an unknown type
        // prints four blanks.
        const std::string_view type = spec.type >= 1 && spec.type <= 3 ? type_words[spec.type - 1] : "    ";
        print_formatted("(a9,a5,3i8)", {db.field_names[f], type, spec.len, spec.first, spec.last});
    }
    if (db.index != 0)
        print(" index variable: ", db.field_names[db.index - 1]);
    else
        print(" index variable: ", "index not set");
    print("number of entries:", db.size);
    print("number of filled entries:", db.nfilled);
}

bool select_db_hash(std::string_view word) {
    bool jenkins = false;
    // Only these exact spellings are accepted, and any other word stops.
    if (equal_padded(word, "new") || equal_padded(word, "NEW") || equal_padded(word, "JEN") ||
        equal_padded(word, "jen") || equal_padded(word, "Jen")) {
        print();
        print(" Using Jenkins hash function");
        jenkins = true;
    } else if (equal_padded(word, "old") || equal_padded(word, "OLD")) {
        print();
        print(" Using prime hash function");
    } else {
        print("wrong parameter");
        stop();
    }
    // Both flags follow the chosen search, so the Murmur3 search always comes with power-of-two
    // sizes for tables aligned after this call.
    g_flags.jenkins = jenkins;
    g_flags.pow2 = jenkins;
    return jenkins;
}

}  // namespace tallix::utilities
