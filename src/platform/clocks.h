// Clocks: wall clock, processor time, the 32-bit counting clock, date and
// time of day, and the build stamp.
#pragma once

#include <cstdint>
#include <string>

namespace tallix {

double wall_seconds();  // seconds on a monotonic wall clock (as omp_get_wtime)
double cpu_seconds();   // processor time of the process, user + system
// The same in single precision, the form the library's timing lines print.
float cpu_seconds_single();

// The 32-bit counting clock: 10,000 counts a second, wrapping to 0 after
// count_clock_max(). Differences must be taken with elapsed_counts().
inline constexpr std::int32_t count_clock_rate = 10000;
inline constexpr std::int32_t count_clock_max = 2147483647;
std::int32_t count_clock();
// Counts from t0 to t1 on the counting clock, allowing one wrap; 64-bit.
std::int64_t elapsed_counts(std::int32_t t0, std::int32_t t1);

struct date_time {
    int year, month, day, hour, minute, second, millisecond;
};
date_time local_date_time();

std::string build_date();     // "Mmm dd yyyy", 11 characters
std::string build_time();     // "hh:mm:ss", 8 characters
std::string compiler_text();  // e.g. "g++ 120200"

}  // namespace tallix
