// Readers of the renumbering program's outputs: the field file (one line per
// field of the renumbered data), the table file (the original codes of each
// effect's levels in the order of their new numbers) and the pedigree files
// (renumbered codes with original identifiers; codes above the last animal
// are unknown parent groups). Each field gets a keyed table from its
// renumbered codes to the original ones, so that a program can show the
// original code beside any renumbered level or animal.
//
// Effects are numbered 1..n; per-effect arrays (T, C, F) hold n entries,
// effect e at [e-1]; the field tables P1 and P2 are n x traits, column-major,
// P(e, t) at (e-1, t-1), as the model description stores them. Field k of a
// field file is fields[k-1]. Every error stops the run with its message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "utilities/db_hash.h"

namespace tallix::renum_readers {

inline constexpr std::size_t renum_file_name_length = 256;
inline constexpr std::int32_t default_id_length = 40;

// One field of the renumbered data, as the field file describes it.
struct renum_field {
    std::int32_t variable_type = 0;  // 1 r, 2 m or c, 3 t, 4 p (first letter of the word)
    std::int32_t orig_field = 0;     // position in the raw data
    std::int32_t group = 0;
    std::int32_t column = 0;                                      // column in the renumbered data
    std::int32_t random_type = 0;                                 // 0 *, 1 d, 2 s, 3 a, 4 i
    std::int32_t effect_type = 0;                                 // 1 "cr", 2 "co"
    std::string file = std::string(renum_file_name_length, ' ');  // pedigree file, blank for none
    // Renumbered code "ren" (integer, the key) -> original code "orig" (text
    // of the identifier length) and "sol" (real, 0.0); empty until a reader
    // fills it.
    utilities::db_hash table;
};

using field_table_ref = dense::matrix_ref<const std::int32_t>;

// The driver: the field file, the check of the pedigree files against the
// parameter file's FILE names (F), the table file, then the pedigree files
// (a field with both ends with its pedigree file's table). fields is
// replaced. T(e) 0 or 1 takes the field of effect e from P1(e, 1), any
// other value from P2(e, 1).
void read_original_ids(std::vector<renum_field>& fields, std::int32_t n, field_table_ref P1, field_table_ref P2,
                       std::span<const std::int32_t> T, std::span<const std::string> F, std::string_view field_file,
                       std::string_view table_file);

// The number of field lines (lines after the header).
void count_fields(std::string_view field_file, std::int32_t& count);
// Items 1 to 7 of each record; with a listing unit the fields are listed on it.
void read_field_file(std::string_view field_file, std::span<renum_field> fields,
                     std::optional<int> listing_unit = std::nullopt);
// Stops when a FILE of the parameter file names another pedigree file than
// the effect's field, or when the field number of an effect is not a field
// of the list ("unknown").
void check_pedigree_files(std::span<const renum_field> fields, std::int32_t n, field_table_ref P1, field_table_ref P2,
                          std::span<const std::int32_t> T, std::span<const std::string> F);
// The keyed tables of the fields that have a block in the table file.
void read_table_file(std::string_view table_file, std::span<renum_field> fields,
                     std::int32_t id_length = default_id_length);
// The keyed table of every field with a pedigree file; group g (the g-th code
// above the largest animal code) is "UPG@" and g in at least four digits.
void read_pedigree_ids(std::span<renum_field> fields, std::int32_t id_length = default_id_length);

// The original code of renumbered level `code` of effect e in trait t, into
// id (a fixed-length text: blank-padded or cut to its length). With C(e) not
// 0 the field is P2(e, t) and "reg" (found) when that is 0 or below;
// otherwise P1(e, t). "NA" with found false when the field is 0 or not a
// field of the list, or the code is not in its table.
void get_orig_level_id(std::span<renum_field> fields, std::int32_t e, std::int32_t code, std::int32_t t,
                       field_table_ref P1, field_table_ref P2, std::span<const std::int32_t> C, std::string& id,
                       bool& found);
// The same for field k directly ("NA", not found, when k is not a field).
void get_orig_field_id(std::span<renum_field> fields, std::int32_t k, std::int32_t code, std::string& id, bool& found);

// The number of records of a file, 0 when it cannot be opened.
std::int32_t count_records(std::string_view file);
// Prints the message without trailing blanks and stops.
[[noreturn]] void stop_with_message(std::string_view message);

}  // namespace tallix::renum_readers
