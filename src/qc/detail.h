// What the files of the quality-control checks share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/units.h"

// The hot kernels are compiled for AVX-512, for AVX2 (with POPCNT and BMI2)
// and for the baseline; the version the processor supports is chosen when
// the program starts.
#define TALLIX_QC_KERNEL __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))

namespace tallix::qc::detail {

// "   [Error]   File not opened; file = " and the name.
void report_not_opened(std::string_view file, std::int32_t screen_level, std::int32_t log_unit);

// open_old_file (input_files.h), with that message when the file cannot be opened.
std::int32_t open_old_reported(std::string_view file, std::int32_t screen_level, std::int32_t log_unit);

// Words a pedigree line is split into.
inline constexpr std::int32_t pedigree_words = 50;
// "   [Error]   Line", the line in 10 columns, and the text.
std::string line_report(std::int32_t line, std::string_view what);
// Every column position lies in 1..highest.
bool columns_fit(std::span<const std::int32_t> columns, std::int32_t highest);

// The file name without trailing blanks.
inline std::string name_of(std::string_view file) { return std::string(trim_right(file)); }

}  // namespace tallix::qc::detail
