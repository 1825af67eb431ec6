// File, unit, text and environment utilities of the model module, and two
// small numeric routines of pedigree and statistics code. None keeps state.
// Where the platform gives the same service these are named entries over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dense/matrix.h"

namespace tallix::model {

// ---- units and files ----------------------------------------------------

// First unit in lo..hi (hi..lo with from_top) that is not open; -1 when
// every one is open or hi < lo. Open it right away: the next open of any
// caller may take it.
std::int32_t find_free_unit(std::int32_t lo = 10, std::int32_t hi = 10000, bool from_top = false);

// Number of lines of the file (an empty line and a last line without a
// line end count); 0 when it cannot be opened.
std::int32_t count_file_lines(std::string_view file_name);

// Number of blank-separated fields of the next line of unit, after skipping
// `skip` lines; the unit is rewound afterwards. An end of file stops.
void count_columns(int unit, std::int32_t& count, std::optional<std::int32_t> skip = std::nullopt);

// Integers read one a line (free format) from the file into values, until a
// line that is not an integer, the end of the file or the end of values.
// The file is opened on a new unit, or read from where it stands when it is
// open already, and left open. status: -1 no such file, else 0.
void read_int_list(std::string_view file_name, std::span<std::int32_t> values, std::int32_t& count,
                   std::int32_t& status);
void read_int_list_r8(std::string_view file_name, std::span<double> values, std::int32_t& count,
                      std::int32_t& status);

// Deletes the file. status: 0 deleted, -1 no such file, 1 open on a unit
// (left alone), 2 could not be opened, 3 could not be deleted.
void delete_file(std::string_view file_name, std::int32_t& status);

// ---- text and environment -----------------------------------------------

// ASCII letters changed up to the last non-blank; length unchanged.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// Fills every element of fields (each keeps its length) with the next field
// of text: leading blanks dropped, the field ends at the delimiter; blanks
// once the text is used up. count = fields.size().
void split_fields(std::string_view text, std::int32_t& count, std::span<std::string> fields, char delimiter = ' ');

// "/" or "\", decided by PATH, then windir, then HOME.
char path_separator();
// The directory, the separator and the file, blank-padded to
// len(directory) + len(file) + 1; the file alone for a blank directory.
std::string join_path(std::string_view directory, std::string_view file);
// The first non-blank of TMPPATH, TEMP and TMP, left-adjusted and fitted
// to the length of directory; blanks when none is set.
void temp_dir(std::string& directory);

// ---- numbers --------------------------------------------------------------

// Seconds between two readings of a counting clock with `rate` counts a
// second that wraps after `max` (by default the platform's 32-bit clock).
double clock_seconds(std::int32_t start, std::int32_t finish, std::optional<std::int32_t> rate = std::nullopt,
                     std::optional<std::int32_t> max = std::nullopt);

// 0.5 sqrt(((2a + 9) b + 6a - 5) / (2 (a + b - 1 + 3ab))).
double sqrt_count_ratio(std::int32_t a, std::int32_t b);

// Reciprocals of the Mendelian-sampling variances for both parents known,
// only the first, only the second and none: with c = 1 - (1 + F1) b^2 and
// e = (1 + F2) / 4, 1 / (c - e + (1 - 2b) s), 1 / c, 1 / (1 - e) and 1.
void dinv_coefficients(double b, double F1, double F2, double s, std::span<double, 4> d);

// Regroups a square matrix whose rows and columns are indexed by pairs
// (i, j), i = 1..n_p, j = 1..n_q, between the order with i running fastest
// (flag 0: from it to the other) and the order with j running fastest
// (other flags: back). Rows and columns beyond n_p n_q become 0.
void reorder_pair_index_r4(std::int32_t n_p, std::int32_t n_q, dense::matrix_ref<float> matrix, std::int32_t flag);
void reorder_pair_index_r8(std::int32_t n_p, std::int32_t n_q, dense::matrix_ref<double> matrix, std::int32_t flag);

}  // namespace tallix::model
