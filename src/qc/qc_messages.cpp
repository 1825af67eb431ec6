// The toolbox's messages, stopwatch, free units, number-to-text routines and
// stops.
#include <string>
#include <vector>

#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc {

namespace {

// The one stopwatch of the quality-control checks.
struct stopwatch_state {
    // Stays false until the first qc_timer call; reset_qc_timer brings it back here, so the next
    // qc_timer call starts the count afresh.
    bool started = false;
    std::int32_t start = 0;  // counting-clock reading of the last restart
};
stopwatch_state g_stopwatch;

// Width of every number text; a formatted record longer than this is shown as "NA" instead of
// being cut.
constexpr std::size_t number_text_length = 10;
// joined_numbers stops adding values once its text reaches this length, then fits the text to it.
constexpr std::size_t joined_text_length = 1000;

std::string not_available() { return fit("NA", number_text_length); }

// The one record a format writes for one value; nothing when the format is
// refused, writes no record or more than one.
template <class T>
std::optional<std::string> formatted_record(std::string_view format_text, T value) {
    const tallix::format f(format_text);
    if (!f.valid()) return std::nullopt;
    std::vector<std::string> records;
    if (f.write({out_item(value)}, records) != iostat_ok || records.size() != 1) return std::nullopt;
    return records.front();
}

// The 10-character text of a value: the format's record, else `plain`.
template <class T>
std::string number_text(T value, std::optional<std::string_view> format_text, std::string_view plain_format) {
    // With no caller format the plain one is used: qc_int_to_str(42) formats with "(I0)" to "42",
    // fitted to 10 characters. A record of 11 or more characters, or a refused format, gives the
    // "NA" text.
    const std::optional<std::string> record = formatted_record(format_text.value_or(plain_format), value);
    if (!record || record->size() > number_text_length) return not_available();
    return fit(*record, number_text_length);
}

// Each value becomes a blank and its right-trimmed text, so {3, 14} joins to " 3 14". Values reals
// or not use the caller's format, else "(I0)".
template <class T>
std::string joined_numbers(std::span<const T> values, std::optional<std::string_view> format_text) {
    std::string joined;
    for (const T v : values) {
        joined.append(" ").append(trim_right(number_text(v, format_text, "(I0)")));
        if (joined.size() >= joined_text_length) break;
    }
    return fit(joined, joined_text_length);
}

// A negative log unit, as effective_log_unit returns, writes nothing to a log; a screen level of 0
// or below keeps standard output quiet.
void write_to(std::int32_t screen_level, std::int32_t log_unit, std::string_view line) {
    if (log_unit >= 0) write_line(log_unit, line);
    if (screen_level > 0) write_line(stdout_unit, line);
}

}  // namespace

void qc_message(std::string_view text, std::int32_t screen_level, std::int32_t log_unit, std::int32_t before,
                std::int32_t after) {
    // Counts of zero or below write no empty lines.
    for (std::int32_t k = 0; k < before; ++k) write_to(screen_level, log_unit, "");
    write_to(screen_level, log_unit, trim_right(text));
    for (std::int32_t k = 0; k < after; ++k) write_to(screen_level, log_unit, "");
}

std::int32_t effective_log_unit(std::optional<std::int32_t> log_unit) {
    // Only a unit that is given and open is used; -1 otherwise, so write_to skips the log.
    return log_unit && unit_opened(*log_unit) ? *log_unit : -1;
}

void qc_timer(std::string_view name, double* seconds) {
    if (!g_stopwatch.started) {
        g_stopwatch.start = count_clock();
        g_stopwatch.started = true;
    }
    // Names beginning "sta" or "beg" restart the count and report 0; any other name reports the
    // seconds since the last restart without restarting, so repeated "end" calls give running
    // totals.
    if (starts_with_padded(name, "sta") || starts_with_padded(name, "beg")) {
        g_stopwatch.start = count_clock();
        if (seconds) *seconds = 0.0;
        return;
    }
    // Counts between the last restart and now, turned into seconds by the clock's rate.
    const std::int64_t counts = elapsed_counts(g_stopwatch.start, count_clock());
    if (seconds) *seconds = static_cast<double>(counts) / count_clock_rate;
}

void report_elapsed(std::int32_t screen_level, std::int32_t log_unit, std::string_view label) {
    double seconds = 0.0;
    // "end" reads the stopwatch without restarting it.
    qc_timer("end", &seconds);
    qc_message(std::string(label) + std::string(trim_right(qc_real_to_str(seconds))) + " sec.", screen_level,
               log_unit);
}

void reset_qc_timer() { g_stopwatch = stopwatch_state{}; }

std::int32_t qc_free_unit(std::optional<std::int32_t> first, std::optional<std::int32_t> second) {
    // second wins over first; with neither the search starts at 10. It runs up to 1000 and gives
    // -1 when no unit there is free.
    const std::int32_t start = second ? *second : first ? *first : 10;
    return first_free_unit(start, 1000).value_or(-1);
}

std::string qc_int_to_str(std::int32_t value, std::optional<std::string_view> format) {
    return number_text(value, format, "(I0)");
}

std::string qc_int_to_str8(std::int64_t value, std::optional<std::string_view> format) {
    return number_text(value, format, "(I0)");
}

std::string qc_real_to_str(double value, std::optional<std::string_view> format) {
    return number_text(value, format, "(F0.1)");
}

std::string qc_int_array_to_str(std::span<const std::int32_t> values, std::optional<std::string_view> format) {
    return joined_numbers(values, format);
}

std::string qc_int_array_to_str8(std::span<const std::int64_t> values, std::optional<std::string_view> format) {
    return joined_numbers(values, format);
}

void qc_error_stop(std::string_view message) { stop("ERROR: " + std::string(trim_right(message))); }

void qc_open_error_stop(std::string_view file, std::string_view code, std::int32_t screen_level,
                        std::int32_t log_unit) {
    // The file's name reaches the screen and log before the stop, which carries only the code.
    qc_message("ERROR: The file \"" + std::string(trim_right(file)) + "\" can not be opened.", screen_level,
               log_unit);
    stop("ERROR: Please contact the developer. ERROR CODE = " + std::string(trim_right(code)));
}

}  // namespace tallix::qc
