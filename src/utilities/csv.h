// CSV writer: comma-separated fields on a formatted sequential unit. A field
// written with last = false is followed by a comma and the line stays open;
// last = true ends the line. Integers are written as I10, single-precision
// reals as G14.6 and double-precision reals as G20.12, all stripped of
// blanks; texts between double quotes with inner quotes doubled and trailing
// blanks removed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallix::utilities {

// Ends the open line (it keeps its trailing comma), or writes an empty line.
void csv_next_record(int unit);

void csv_write(int unit, std::int32_t value, bool last);
void csv_write(int unit, float value, bool last);
void csv_write(int unit, double value, bool last);
void csv_write(int unit, std::string_view value, bool last);

// Vectors: every element a field, the last one with `last`. An empty vector
// writes nothing, or only the line end when last is true.
void csv_write(int unit, std::span<const std::int32_t> values, bool last = true);
void csv_write(int unit, std::span<const float> values, bool last = true);
void csv_write(int unit, std::span<const double> values, bool last = true);
void csv_write(int unit, std::span<const std::string> values, bool last = true);

// Matrices of m x n elements, column-major: line j holds column j.
void csv_write(int unit, std::span<const std::int32_t> values, std::int32_t m, std::int32_t n);
void csv_write(int unit, std::span<const float> values, std::int32_t m, std::int32_t n);
void csv_write(int unit, std::span<const double> values, std::int32_t m, std::int32_t n);
void csv_write(int unit, std::span<const std::string> values, std::int32_t m, std::int32_t n);

}  // namespace tallix::utilities
