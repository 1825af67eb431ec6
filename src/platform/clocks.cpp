/*
 * Supplies the program's clocks: a monotonic wall time from steady_clock, processor time from
 * getrusage, a counting clock of 100-microsecond ticks kept inside int32, the local date and time
 * to the millisecond, and build stamps from the preprocessor.
 */
#include "platform/clocks.h"

#include <sys/resource.h>

#include <chrono>
#include <ctime>

namespace tallix {

double wall_seconds() {
    using namespace std::chrono;
    // The steady clock's epoch is unspecified, so only differences between two calls carry
    // meaning.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A timeval splits into whole seconds and microseconds; e.g. 2 s and 500000 us give 2.5.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

float cpu_seconds_single() { return static_cast<float>(cpu_seconds()); }

std::int32_t count_clock() {
    using namespace std::chrono;
    const auto ticks = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 100;
    // One count per 100 microseconds gives count_clock_rate; the modulo by 2^31 keeps the result
    // in 0..count_clock_max, so the cast never overflows.
    return static_cast<std::int32_t>(ticks % (static_cast<std::int64_t>(count_clock_max) + 1));
}

std::int64_t elapsed_counts(std::int32_t t0, std::int32_t t1) {
    if (t1 >= t0) return static_cast<std::int64_t>(t1) - t0;
    // t1 below t0 is taken as one wrap, so count_clock_max is added back before t0 is subtracted.
    return static_cast<std::int64_t>(t1) + count_clock_max - t0;
}

date_time local_date_time() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills a caller-owned tm; tm_year counts from 1900 and tm_mon from 0, hence the
    // adjustments below.
    localtime_r(&t, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(ms)};
}

std::string build_date() { return __DATE__; }
std::string build_time() { return __TIME__; }

std::string compiler_text() {
#if defined(__GNUC__) && !defined(__clang__)
    // GCC's version as one number, major*10000 + minor*100 + patch; e.g. 12.2.0 gives 120200.
    return "g++ " + std::to_string(__GNUC__ * 10000 + __GNUC_MINOR__ * 100 + __GNUC_PATCHLEVEL__);
#else
    return "c++ " + std::to_string(__cplusplus);
#endif
}

}  // namespace tallix
