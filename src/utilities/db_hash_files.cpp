// Keyed record table: the setup and data files, restoring a table from them
// and growth through them.
//
// Setup file: "(5i10)" nfields, size, reclen, nfields, index; one name per
// line; "(4i10)" type, len, first, last per field. Data file, text form:
// "(i10)" the record count, then each filled record's reclen words as
// "(6i12)" lines; unformatted form: one record with the count, then one
// record of reclen words per filled slot. Every file goes through a unit of
// its own, so a file the caller keeps open on any unit is never disturbed.
#include <algorithm>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/db_hash.h"
#include "utilities/db_hash_detail.h"

namespace tallix::utilities {

namespace {

// A format word beginning with "b" selects the unformatted form. No word, or any other word,
// selects the text form.
bool binary_form(std::optional<std::string_view> format) { return format && starts_with_padded(*format, "b"); }

// Each table file gets a fresh unit from open_new_unit, and the name is opened without trailing
// blanks. A unit of 0 means the open failed and stops the run, so a caller only ever receives a
// usable unit.
int open_table_file(std::string_view file, file_form form, file_status status, std::string_view routine) {
    open_spec spec;
    spec.file = std::string(trim_right(file));
    spec.form = form;
    spec.status = status;
    int iostat = 0;
    const int unit = open_new_unit(spec, &iostat);
    if (unit == 0) stop("ERROR: " + std::string(routine) + ": cannot open file " + spec.file);
    return unit;
}

// The unit is closed before the stop, so a failed read does not leave the file attached.
[[noreturn]] void unreadable(int unit, std::string_view routine, std::string_view file) {
    close_unit(unit);
    stop("ERROR: " + std::string(routine) + ": cannot read file " + std::string(trim_right(file)));
}

// Saving needs a table that has reached the entry-accepting state, because before that the field
// layout and records are not yet complete.
void need_saved_state(const keyed_table& db) {
    if (db.status < db_accepting_entries) {
        print("write_setup: status < 2");
        stop();
    }
}

}  // namespace

void write_setup(const keyed_table& db, std::string_view file) {
    need_saved_state(db);
    const int unit = open_table_file(file, file_form::formatted, file_status::replace, "write_setup");
    // The header carries nfields twice; read_setup reads both positions, so the layout of this
    // line must stay as it is.
    write_formatted(unit, "(5i10)", {db.nfields, db.size, db.reclen, db.nfields, db.index});
    for (std::int32_t f = 0; f < db.nfields; ++f) write_line(unit, db.field_names[f]);
    for (std::int32_t f = 0; f < db.nfields; ++f) {
        const db_field_spec& spec = db.field_specs[f];
        write_formatted(unit, "(4i10)", {spec.type, spec.len, spec.first, spec.last});
    }
    close_unit(unit);
}

// A table below the entry state is initialised from scratch. Otherwise only the record storage is
// released, keeping the other members, so read_data must follow to give the table its records
// again.
void read_setup(keyed_table& db, std::string_view file) {
    if (db.status < db_accepting_entries) {
        init_db(db);
    } else {
        db.records.clear();
        db.records.shrink_to_fit();
    }
    const int unit = open_table_file(file, file_form::formatted, file_status::old, "read_setup");
    std::int32_t nfields = 0, nfields_again = 0;
    // The header is rejected on a read error, on a field count outside 0..db_max_fields, or on a
    // key index outside 0..nfields.
    if (read_formatted(unit, "(5i10)", {&nfields, &db.size, &db.reclen, &nfields_again, &db.index}) != 0 ||
        nfields < 0 || nfields > db_max_fields || db.index < 0 || db.index > nfields)
        unreadable(unit, "read_setup", file);
    db.nfields = nfields;
    for (std::int32_t f = 0; f < nfields; ++f) {
        std::string line;
        if (read_line(unit, line) != 0) unreadable(unit, "read_setup", file);
        // Each name is fitted to db_name_length, so longer lines are cut.
        db.field_names[f] = fit(line, db_name_length);
    }
    for (std::int32_t f = 0; f < nfields; ++f) {
        db_field_spec& spec = db.field_specs[f];
        if (read_formatted(unit, "(4i10)", {&spec.type, &spec.len, &spec.first, &spec.last}) != 0)
            unreadable(unit, "read_setup", file);
    }
    close_unit(unit);
    // read_data accepts the table only in exactly this state.
    db.status = db_accepting_fields;
    // The search is chosen again here from fixed_hash and the select_db_hash flag, so a caller
    // that must keep an earlier choice sets it after this call, as db_expand_table does.
    db.set_jenkins(db.fixed_hash() || detail::db_jenkins_selected());
}

// Only slots whose key words are not all zero are written, in slot order. The count line is
// nfilled, and read_data trusts it as the number of records that follow.
void write_data(const keyed_table& db, std::string_view file, std::optional<std::string_view> format_word) {
    need_saved_state(db);
    const bool binary = binary_form(format_word);
    const int unit = open_table_file(file, binary ? file_form::unformatted : file_form::formatted,
                                     file_status::replace, "write_data");
    // The record format is built once, outside the slot loop.
    const tallix::format record_format("(6i12)");
    if (binary)
        write_record(unit, {as_bytes_of(db.nfilled)});
    else
        write_formatted(unit, "(i10)", {db.nfilled});
    for (std::int32_t s = 1; s <= db.size; ++s) {
        if (!detail::slot_filled(db, s)) continue;
        const std::span<const std::int32_t> words(detail::record(db, s), static_cast<std::size_t>(db.reclen));
        if (binary)
            write_record(unit, {as_bytes_of(words)});
        else
            write_formatted(unit, record_format, {words});
    }
    close_unit(unit);
}

// The slot count comes from nel, not from the file's count. For example, nel = 100 with the
// power-of-two search gives 128 slots; more records than the fill limit allows trigger growth
// during the read.
void read_data(keyed_table& db, std::string_view file, std::optional<std::string_view> format_word,
               std::optional<std::int32_t> nel) {
    if (db.status != db_accepting_fields) {
        print("read_setup: setup not read");
        stop();
    }
    if (!nel) {
        print("nel must be presented.");
        stop();
    }
    // The state is set before any insertion, because db_insert_key requires exactly this state.
    db.status = db_accepting_entries;
    const bool binary = binary_form(format_word);
    const int unit = open_table_file(file, binary ? file_form::unformatted : file_form::formatted, file_status::old,
                                     "read_data");
    std::int32_t count = 0;
    // The text header is read list-directed rather than with "(i10)", so any integer layout on the
    // first line is accepted.
    const int header = binary ? read_record(unit, {as_writable_bytes_of(count)}) : read_list(unit, {&count});
    if (header != 0) unreadable(unit, "read_data", file);

    db.size = detail::aligned_size(*nel, db.jenkins());
    // Zero-filling makes every slot empty (an all-zero key) before the records go in.
    db.records.assign(static_cast<std::size_t>(db.reclen) * static_cast<std::size_t>(db.size), 0);
    db.nfilled = 0;

    const std::int32_t key_words = detail::key_word_count(db);
    std::vector<std::int32_t> work(static_cast<std::size_t>(db.reclen));
    for (std::int32_t i = 1; i <= count; ++i) {
        const int rc = binary ? read_record(unit, {as_writable_bytes_of(work)}) : read_list(unit, {work});
        if (rc != 0) {
            close_unit(unit);
            print(" read_data unsuccessful");
            print("read ", i - 1, " instead of ", count, " entries");
            stop();
        }
        // Insertion sets db.current and may grow the table, reallocating records. The copy below
        // therefore fetches the slot address only after the insert returns.
        db_insert_key(db, std::span<const std::int32_t>(work.data(), static_cast<std::size_t>(key_words)));
        // Only the words after the key are copied; the key words were placed by the insertion.
        std::copy(work.begin() + key_words, work.end(), detail::record(db, db.current) + key_words);
    }
    close_unit(unit);
}

void db_expand_table(keyed_table& db, std::optional<std::int32_t> new_size) {
    // With no size given, the slot count doubles.
    const std::int32_t grown = new_size.value_or(2 * db.size);
    const std::string setup_file = unique_file_name("db_hash_expansion_setup");
    const std::string data_file = unique_file_name("db_hash_expansion_data");
    write_setup(db, setup_file);
    write_data(db, data_file);
    // The old size is printed here, before init_db resets the table.
    print("table expanded from ", db.size, " to ", grown, " records");

    // The table keeps its search through the growth.
    const bool jenkins = db.jenkins();
    init_db(db);
    read_setup(db, setup_file);
    db.set_jenkins(jenkins);
    // The data file was written in text form (no format word), so it is read back in text form,
    // into the grown slot count.
    read_data(db, data_file, std::nullopt, grown);
    remove_file(setup_file);
    remove_file(data_file);
    db.status = db_accepting_entries;
}

}  // namespace tallix::utilities
