// The quality-control toolbox: messages to the screen and the log, the one
// stopwatch of every check and its elapsed-time line, free units, numbers
// and integer arrays as short texts, the splitting of lines into words,
// index quicksorts with companion arrays, a reproducible random subset of
// positions, and the two stops.
//
// Messages are written without their trailing blanks; their leading blanks
// are part of them ("* " heading, "   " detail, "   [Error]   " error). A
// log unit is the number of an open log file or -1 for none; each check
// hands `qc_message` its effective log unit (effective_log_unit).
//
// Everything here runs in the caller's thread. Flags written into int32
// arrays are -1 for true and 0 for false.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallix::qc {

// One message: `before` empty lines, the text, `after` empty lines; each
// line first to the log unit (when >= 0), then to standard output (when the
// screen level is above 0).
void qc_message(std::string_view text, std::int32_t screen_level, std::int32_t log_unit, std::int32_t before = 0,
                std::int32_t after = 0);

// The log unit when it is given and a file is connected to it, else -1.
std::int32_t effective_log_unit(std::optional<std::int32_t> log_unit);

// The stopwatch: a name beginning "sta" or "beg" restarts it (seconds 0),
// any other name reads the seconds since the last restart (one wrap of the
// counting clock corrected). The first use of either kind starts it.
void qc_timer(std::string_view name, double* seconds = nullptr);
// The stopwatch back to never started (tests).
void reset_qc_timer();
// Reads the stopwatch and writes `label`, the seconds with one decimal in
// the least width and " sec.".
void report_elapsed(std::int32_t screen_level, std::int32_t log_unit,
                    std::string_view label = "   elapsed time                = ");

// The first unit from `second` (else `first`, else 10) up to 1000 that no
// file is connected to; -1 when none.
std::int32_t qc_free_unit(std::optional<std::int32_t> first = std::nullopt,
                          std::optional<std::int32_t> second = std::nullopt);

// A number as a 10-character text, left-aligned and blank-filled: with a
// format (edit descriptors, "(I5)") the record it writes, else the integer
// in as many digits as it needs (the real fixed-point with one decimal in
// the least width, ".5" for 0.5). "NA" and 8 blanks when the text needs
// more than 10 characters or the format is refused.
std::string qc_int_to_str(std::int32_t value, std::optional<std::string_view> format = std::nullopt);
std::string qc_int_to_str8(std::int64_t value, std::optional<std::string_view> format = std::nullopt);
std::string qc_real_to_str(double value, std::optional<std::string_view> format = std::nullopt);

// The elements joined into a 1000-character text: each written as the
// number routines write it ("NA" when it does not fit), after one blank,
// cut at 1000 characters. An empty array gives 1000 blanks.
std::string qc_int_array_to_str(std::span<const std::int32_t> values,
                                std::optional<std::string_view> format = std::nullopt);
std::string qc_int_array_to_str8(std::span<const std::int64_t> values,
                                 std::optional<std::string_view> format = std::nullopt);

// The blank-separated words of the text (the delimiter, when given, counts
// as a blank) into the elements of `words`, each cut or blank-padded to its
// element's length; words beyond the array are ignored and elements beyond
// the count keep what they held.
void qc_split(std::string_view text, std::int32_t& count, std::span<std::string> words,
              std::optional<char> delimiter = std::nullopt);
// The same scan storing each word's full length; lengths are zeroed first.
void qc_split_lengths(std::string_view text, std::int32_t& count, std::span<std::int32_t> lengths);

// Sorts keys lo..hi (1-based) ascending, applying every exchange to the
// companion arrays: pivot the first key of a range, scans from both ends,
// the pivot exchanged into place, then the two sides. Equal keys end in the
// order these exchanges give them. O(n log^2 n) time at worst, ordered keys
// and runs of equal keys included (index_quicksort.cpp).
void qc_quicksort_index(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                        std::span<std::int32_t> companion);
void qc_quicksort_index2(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                         std::span<std::int32_t> companion1, std::span<std::int32_t> companion2);

// Sets k of the flags to -1 and the others to 0: the positions of the k
// smallest of n keys drawn from a xorshift128 generator seeded afresh on
// every call, so the same n and k choose the same positions in every run.
void qc_random_subset(std::span<std::int32_t> flags, std::int32_t k);

// "ERROR: " and the message on standard output, then the stop.
[[noreturn]] void qc_error_stop(std::string_view message);
// The open failure through qc_message, the error code on standard output,
// then the stop.
[[noreturn]] void qc_open_error_stop(std::string_view file, std::string_view code, std::int32_t screen_level,
                                     std::int32_t log_unit);

}  // namespace tallix::qc
