// Keyed record table: sorting the slots on fields and renumbering records.
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "utilities/db_hash.h"
#include "utilities/db_hash_detail.h"
#include "utilities/sortmat.h"

namespace tallix::utilities {

namespace {
constexpr std::size_t sort_name_length = 50;
}

void sort_db(keyed_table& db, std::optional<std::string_view> fields, std::optional<std::string_view> order) {
    if (db.status < db_accepting_entries) {
        print("sort_db: database not set yet");
        stop();
    }
    std::vector<std::string> names;
    if (fields) {
        names.assign(fields->size() / 2 + 1, std::string(sort_name_length, ' '));
        std::int32_t count = 0;
        split_words(*fields, names, count);
        names.resize(static_cast<std::size_t>(count));
    } else {
        names.push_back(db.field_names[0]);
    }

    // Key rows: every word of a text field ('a'), the word of an integer
    // ('i') or real ('r') field, in the order of the names.
    std::vector<std::int32_t> rows;
    std::string letters;
    for (const std::string& name : names) {
        const std::int32_t f = find_field(db, name);
        if (f == 0) {
            print("sort_db: field " + std::string(trim_right(name)) + " not found");
            stop();
        }
        const db_field_spec& spec = db.field_specs[f - 1];
        switch (spec.type) {
            case db_text:
                for (std::int32_t w = spec.first; w <= spec.last; ++w) {
                    rows.push_back(w);
                    letters.push_back('a');
                }
                break;
            case db_integer:
                rows.push_back(spec.first);
                letters.push_back('i');
                break;
            case db_real:
                rows.push_back(spec.first);
                letters.push_back('r');
                break;
            default: print("This should not happen QF234TYr"); break;
        }
    }
    sortmat(db.records, db.reclen, rows, std::nullopt, order, letters);
    db.status = db_sorted;
}

bool renumber_db(keyed_table& db, std::string_view name, std::optional<std::string_view> order) {
    const std::int32_t f = find_field(db, name);
    if (f == 0 || f == db.index || db.field_specs[f - 1].type != db_integer) {
        // Numbers written into the key would leave records in slots that no
        // longer match their keys.
        print("renumber_db: field " + std::string(trim_right(name)) + " must be a non-key integer field");
        stop();
    }
    if (order && starts_with_padded(*order, "so")) {
        sort_db(db);
        print("table with ", db.nfilled, " elements sorted");
    }
    std::int32_t number = 0;
    bool more = move_rec(db, "f");
    while (more) {
        insert_el_int(db, name, ++number);
        more = move_rec(db, "n");
    }
    return more;
}

}  // namespace tallix::utilities
