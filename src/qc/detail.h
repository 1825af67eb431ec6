// What the files of the quality-control checks share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/units.h"
#include "utilities/hashtable.h"

// The hot kernels are compiled for AVX-512, for AVX2 (with POPCNT and BMI2)
// and for the baseline; the version the processor supports is chosen when
// the program starts.
#define TALLIX_QC_KERNEL __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))

namespace tallix::qc::detail {

// Opens an existing file on the first free unit (qc_free_unit) for
// sequential reading, formatted or, with `bytes`, unformatted stream.
// Returns the unit, or -1 with `iostat` set when none is free or the open
// fails.
std::int32_t open_old_file(std::string_view file, std::int32_t& iostat, bool bytes = false);

// "   [Error]   File not opened; file = " and the name.
void report_not_opened(std::string_view file, std::int32_t screen_level, std::int32_t log_unit);

// open_old_file, with that message when the file cannot be opened.
std::int32_t open_old_reported(std::string_view file, std::int32_t screen_level, std::int32_t log_unit);

// Reads the stopwatch and writes `label`, the seconds with one decimal in
// the least width and " sec.".
void report_elapsed(std::int32_t screen_level, std::int32_t log_unit,
                    std::string_view label = "   elapsed time                = ");

// The words of a line, whole: every element is blanked to the line's
// length before the split, so no word is cut and a short line leaves no
// word of the line before it. The number of words.
std::int32_t split_whole_words(std::string_view line, std::span<std::string> words);
// Word k (1-based) without its padding; empty outside the elements.
std::string_view word_at(std::span<const std::string> words, std::int32_t k);

// Words a pedigree line is split into.
inline constexpr std::int32_t pedigree_words = 50;
// "   [Error]   Line", the line in 10 columns, and the text.
std::string line_report(std::int32_t line, std::string_view what);
// An identifier field read as a decimal int32 ([sign]digits); false for
// anything else, an overflow included.
bool read_decimal_id(std::string_view word, std::int32_t& value);
// Every column position lies in 1..highest.
bool columns_fit(std::span<const std::int32_t> columns, std::int32_t highest);

// Data word k (from 1) and the key words of slot `slot` (from 1) of a
// Hashtable.
inline std::int32_t& data_word(utilities::Hashtable& t, std::int64_t slot, std::int32_t k) {
    return t.table[static_cast<std::size_t>((slot - 1) * (t.keylen + std::int64_t{t.datalen}) + t.keylen + k - 1)];
}
inline std::int32_t data_word(const utilities::Hashtable& t, std::int64_t slot, std::int32_t k) {
    return t.table[static_cast<std::size_t>((slot - 1) * (t.keylen + std::int64_t{t.datalen}) + t.keylen + k - 1)];
}
inline std::span<const std::int32_t> key_words(const utilities::Hashtable& t, std::int64_t slot) {
    return {t.table.data() + (slot - 1) * (t.keylen + std::int64_t{t.datalen}), static_cast<std::size_t>(t.keylen)};
}
// The identifier held by a slot, without trailing blanks.
std::string slot_identifier(const utilities::Hashtable& t, std::int64_t slot);

// The file name without trailing blanks.
inline std::string name_of(std::string_view file) { return std::string(trim_right(file)); }

}  // namespace tallix::qc::detail
