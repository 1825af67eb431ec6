// The pedigree side of quality control: pre-reading a pedigree text file,
// loading it into the ID table (text identifiers) or into an integer
// pedigree table (renumbered identifiers), the table derived from the ID
// table, and the checks for parents without lines, identifiers used as sire
// and as dam, and loops.
//
// A pedigree text file has one animal a line; only the blank separates
// fields; the caller gives the field positions (from 1, at most 50) of the
// animal, sire and dam. The ID table is a Hashtable (utilities/hashtable.h)
// of identifiers packed over its 4K characters: data word 1 the entry
// number, words 2 and 3 the sire's and dam's entries (0 unknown; -1 while
// an identifier has been met only as a parent). An integer pedigree table
// holds entries 0..n, entry i the sire and dam of animal i (0 unknown).
//
// Messages go through qc_message with the caller's screen level and the
// effective log unit; headings have one empty line before them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pedigree/pedigreesub.h"
#include "utilities/hashtable.h"

namespace tallix::qc {

// Whether an identifier (its text and its length) stands for an unknown
// parent.
using unknown_parent_test = bool (*)(std::string_view id, std::int32_t length);

// The three conventions of the quality-control program, n the length
// without trailing blanks (of at most `length` characters):
// "zero+negat": n <= 1 and "0" or "-", or '-' and digits only;
// "negative": blank, or '-' and digits only (a lone '-' too);
// zero: exactly "0".
bool qc_unknown_parent_zero_negative(std::string_view id, std::int32_t length);
bool qc_unknown_parent_negative(std::string_view id, std::int32_t length);
bool qc_unknown_parent_zero(std::string_view id, std::int32_t length);

// Lines of a pedigree file and the widest listed field. Status: -2 no free
// unit or a column below 1; -1 not opened; 0; else the line with too few
// fields (reading stops there).
void qc_pedigree_parse_text_quick(std::string_view file, std::span<const std::int32_t> columns,
                                  std::int32_t& id_width, std::int32_t& lines, std::int32_t screen_level,
                                  std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// Lines and the largest integer identifier (from 0); every listed field must
// read as an int32 ([sign]digits). A file already open is read from its start
// on its unit and left open. Status: -2 no free unit or a column outside
// 1..50; -1 not opened; 0; else the last line reported (a field that is no
// integer; too few fields stops the reading).
void qc_pedigree_parse_text_integer(std::string_view file, std::span<const std::int32_t> columns,
                                    std::int32_t& largest_id, std::int32_t& lines, std::int32_t screen_level,
                                    std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);

// Loads a pedigree of text identifiers (cut to id_width characters) into
// the ID table; without a test only "0" is an unknown parent. A line with
// too few fields is reported and passed over. Status: 0; -1 no free unit, a
// column outside 1..50 or not opened; -2 the table could not place an
// identifier (the load ends there); else the last line reported (too few
// fields, or an animal whose earlier line stored two known parents).
void qc_pedigree_load(std::string_view file, utilities::Hashtable& id_table, std::span<const std::int32_t> columns,
                      std::int32_t id_width, std::int32_t screen_level, std::int32_t& status,
                      std::optional<std::int32_t> log_unit = std::nullopt, unknown_parent_test is_unknown = nullptr);
// Loads a renumbered pedigree into table (entries 0..n, cleared first); a
// parent above n is stored as 0 when zero_above_n. Status: 0; -1 as above;
// else the line of the last too-few-fields report, or of a field that is
// no integer (of at most 11 characters) or out of range (the load ends).
void qc_pedigree_load_integer(std::string_view file, pedigreesub::pedigree_mut table,
                              std::span<const std::int32_t> columns, std::int32_t screen_level, std::int32_t& status,
                              std::optional<std::int32_t> log_unit = std::nullopt, bool zero_above_n = true);
// index[e] = the slot of entry e (index: 0..entries of the table; [0] 0);
// entries past the end of the index are not recorded.
void qc_pedigree_hash_index(const utilities::Hashtable& id_table, std::span<std::int64_t> index);
// table[e] = the entries of e's sire and dam, negative ones as 0.
void qc_pedigree_hash_to_table(const utilities::Hashtable& id_table, pedigreesub::pedigree_mut table);

// Identifiers named as parents that have no line: one warning each (the
// first 50 on the screen too); count = their number.
void qc_pedigree_check_missing(const utilities::Hashtable& id_table, std::int32_t screen_level, std::int32_t& count,
                               std::optional<std::int32_t> log_unit = std::nullopt);
// Identifiers used as sire and later as dam (or the reverse), each
// reported once. Animals are named by their identifiers when the table has
// slots, else by their numbers.
void qc_pedigree_check_siredam(const utilities::Hashtable& id_table, pedigreesub::pedigree_ref table,
                               std::span<const std::int64_t> index, std::int32_t screen_level, std::int32_t& count,
                               std::optional<std::int32_t> log_unit = std::nullopt);
// Status 1 when some animal is its own ancestor (an animal the generation
// layering cannot place), with the animals in or below a loop listed, and
// with dot_unit their parent edges as a Graphviz DOT graph; else 0.
void qc_pedigree_check_loops(const utilities::Hashtable& id_table, pedigreesub::pedigree_ref table,
                             std::span<const std::int64_t> index, std::int32_t screen_level, std::int32_t& status,
                             std::optional<std::int32_t> log_unit = std::nullopt,
                             std::optional<std::int32_t> dot_unit = std::nullopt);
// Rows (number, sire, dam) of the table on standard output, the middle
// skipped when it has more than head + tail rows (both default n).
void qc_pedigree_print(pedigreesub::pedigree_ref table, std::optional<std::int32_t> head = std::nullopt,
                       std::optional<std::int32_t> tail = std::nullopt);

}  // namespace tallix::qc
