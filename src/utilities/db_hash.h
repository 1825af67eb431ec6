// Keyed record tables: records of 32-bit words with named text, integer and
// real fields, kept in the slots of an open-addressing hash table found from
// the key field's words.
//
// Two components share the record and the operations:
//   db_hash        searches with the prime-multiplier search, or with the
//                  Murmur3 search after select_db_hash chose it;
//   db_hash_fixed  always searches with the Murmur3 search on power-of-two
//                  sizes, with no limit on text fields.
// A table keeps the search it was aligned (or read) under: a later
// select_db_hash changes only the tables aligned after it.
//
// Lifecycle: init_db; add_fields per field; set_index; align_db (state 2);
// then insert_el_* on the key field (finds or creates the record and makes it
// current) and on the other fields, find_el_* and get_el_* to read back.
// sort_db puts the records in sorted order (state 3: stepping, printing,
// renumbering and saving only). write_setup / write_data save a table,
// read_setup / read_data restore it. Every failure prints its message and
// stops.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::utilities {

inline constexpr std::int32_t db_max_fields = 40;
inline constexpr std::int32_t db_name_length = 8;
inline constexpr std::int32_t db_max_text_length = 40;  // text fields, prime search

// db_status values.
inline constexpr std::int32_t db_uninitialized = 0;
inline constexpr std::int32_t db_accepting_fields = 1;
inline constexpr std::int32_t db_accepting_entries = 2;
inline constexpr std::int32_t db_sorted = 3;

// Field types.
inline constexpr std::int32_t db_text = 1;
inline constexpr std::int32_t db_integer = 2;
inline constexpr std::int32_t db_real = 3;

struct db_field_spec {
    std::int32_t type = 0;   // db_text, db_integer or db_real
    std::int32_t len = 0;    // characters of a text field; 1 otherwise
    std::int32_t first = 0;  // first word in the record (1-based)
    std::int32_t last = 0;   // last word in the record
};

// The record shared by both components. The key field occupies words 1..k of
// every record; a slot is empty while those words are zero.
class keyed_table {
public:
    std::int32_t size = 0;     // slots
    std::int32_t nfilled = 0;  // filled records
    std::int32_t reclen = 0;   // words per record
    std::int32_t status = db_uninitialized;
    std::int32_t nfields = 0;
    std::array<std::string, db_max_fields> field_names;  // 8 characters each, blank-padded
    std::array<db_field_spec, db_max_fields> field_specs;
    std::int32_t index = 0;    // key field number, 0 while none is chosen
    std::int32_t current = 0;  // slot of the current record, 0 when none
    std::vector<std::int32_t> records;  // reclen x size, column j is slot j

    bool fixed_hash() const { return fixed_hash_; }
    bool jenkins() const { return jenkins_; }   // search of this table
    void set_jenkins(bool on) { jenkins_ = on; }

protected:
    explicit keyed_table(bool fixed_hash);

private:
    bool fixed_hash_;
    bool jenkins_;
};

class db_hash : public keyed_table {
public:
    db_hash() : keyed_table(false) {}
};

class db_hash_fixed : public keyed_table {
public:
    db_hash_fixed() : keyed_table(true) {}
};

// ---------------------------------------------------------------------------
// Definition and states
// ---------------------------------------------------------------------------

void init_db(keyed_table& db);
void reset_db(keyed_table& db);
// type: first three characters "cha", "int" or "rea"; len required for text.
void add_fields(keyed_table& db, std::string_view name, std::string_view type,
                std::optional<std::int32_t> len = std::nullopt);
void set_index(keyed_table& db, std::string_view name);
// Fixes the word layout and allocates `size` empty slots (state 1), or
// empties an aligned table, reallocating when the size changes (states 2, 3).
void align_db(keyed_table& db, std::int32_t size);
void align_fields(keyed_table& db);
void print_db(const keyed_table& db);
std::int32_t find_field(const keyed_table& db, std::string_view name);  // 1-based, 0 when absent
// required > 0: status must equal it; < 0: at least its magnitude; 0: no check.
void check_db_state(const keyed_table& db, std::int32_t required, std::string_view routine);
// 2^(trunc(ln(n - 1) / ln 2) + 1): the smallest power of two not below n for
// n >= 2; 0 for n <= 1.
std::int64_t round_up_pow2(std::int64_t n);
// db_hash only: "new", "NEW", "JEN", "jen", "Jen" select the Murmur3 search
// and power-of-two sizes for tables aligned from now on (true); "old", "OLD"
// the prime search (false); anything else stops.
bool select_db_hash(std::string_view word);

// ---------------------------------------------------------------------------
// Records, keys and the current record
// ---------------------------------------------------------------------------

void insert_el_char(keyed_table& db, std::string_view name, std::string_view value);
void insert_el_int(keyed_table& db, std::string_view name, std::int32_t value);
void insert_el_real(keyed_table& db, std::string_view name, float value);
// Finds or creates the record with these key words and makes it current,
// growing the table past its fill limit.
void db_insert_key(keyed_table& db, std::span<const std::int32_t> key);

bool find_el_char(keyed_table& db, std::string_view key);
bool find_el_int(keyed_table& db, std::int32_t key);
bool find_el_real(keyed_table& db, float key);
bool find_el_ivec(keyed_table& db, std::span<const std::int32_t> key);  // as many words as the key field

// Field access on the current record. get_el_char fills `value` (a
// fixed-length text) with the field, blank-padded or cut to its length.
void get_el_char(const keyed_table& db, std::string_view name, std::string& value);
void get_el_int(const keyed_table& db, std::string_view name, std::int32_t& value);
void get_el_real(const keyed_table& db, std::string_view name, float& value);
void set_el_int(keyed_table& db, std::string_view name, std::int32_t value);
void set_el_real(keyed_table& db, std::string_view name, float value);

// Steps the current record through the filled slots: 'f'irst, 'l'ast,
// 'n'ext, 'p'revious (first character of `direction`).
bool move_rec(keyed_table& db, std::string_view direction);
// Prints the current record on one line: each field (text trimmed, integer
// as i0, real as g0.4) followed by a blank, or all words with `format`.
void print_entry(const keyed_table& db, std::optional<std::string_view> format = std::nullopt, int unit = 6);
// Prints every filled record in slot order, after the field names when
// `header`; returns false.
bool print_table(keyed_table& db, std::optional<std::string_view> format = std::nullopt, int unit = 6,
                 bool header = false);

// ---------------------------------------------------------------------------
// Sorting, renumbering, files and growth
// ---------------------------------------------------------------------------

// Sorts the slots on the blank-separated field names (default the first
// declared field); `order` as sortmat takes it. State 3 afterwards.
void sort_db(keyed_table& db, std::optional<std::string_view> fields = std::nullopt,
             std::optional<std::string_view> order = std::nullopt);
// Numbers the filled records 1, 2, ... in slot order into a non-key integer
// field, after sorting on the first field when `order` begins with "so".
bool renumber_db(keyed_table& db, std::string_view name, std::optional<std::string_view> order = std::nullopt);

void write_setup(const keyed_table& db, std::string_view file);
void read_setup(keyed_table& db, std::string_view file);
// Text form, or unformatted records when `format` begins with 'b'.
void write_data(const keyed_table& db, std::string_view file, std::optional<std::string_view> format = std::nullopt);
void read_data(keyed_table& db, std::string_view file, std::optional<std::string_view> format = std::nullopt,
               std::optional<std::int32_t> nel = std::nullopt);
// Re-inserts every record into a table of `new_size` slots (default twice
// the size) through two scratch files.
void db_expand_table(keyed_table& db, std::optional<std::int32_t> new_size = std::nullopt);

}  // namespace tallix::utilities
