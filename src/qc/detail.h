// What the files of the quality-control checks share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/units.h"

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

// Closes a unit when it goes out of scope (-1: nothing to close).
class unit_guard {
public:
    explicit unit_guard(std::int32_t unit) : unit_(unit) {}
    ~unit_guard() {
        if (unit_ >= 0) close_unit(unit_);
    }
    unit_guard(const unit_guard&) = delete;
    unit_guard& operator=(const unit_guard&) = delete;
    // Closes now.
    void close() {
        if (unit_ >= 0) close_unit(unit_);
        unit_ = -1;
    }

private:
    std::int32_t unit_;
};

// "   [Error]   File not opened; file = " and the name.
void report_not_opened(std::string_view file, std::int32_t screen_level, std::int32_t log_unit);

// Reads the stopwatch and writes `label`, the seconds with one decimal in
// the least width and " sec.".
void report_elapsed(std::int32_t screen_level, std::int32_t log_unit,
                    std::string_view label = "   elapsed time                = ");

// The file name without trailing blanks.
inline std::string name_of(std::string_view file) { return std::string(trim_right(file)); }

}  // namespace tallix::qc::detail
