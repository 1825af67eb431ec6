// The histogram of a variable on standard output, optionally plotted by
// gnuplot, and the test of two lists for a shared value.
#include <algorithm>
#include <limits>

#include "platform/format.h"
#include "platform/spawn.h"
#include "platform/units.h"
#include "qc/detail.h"
#include "qc/program/detail.h"
#include "qc/program/qc_output_steps.h"

namespace tallix::qc_args {

namespace {

// The units of the plot's table and script.
constexpr std::int32_t histout_unit = 432;
constexpr std::int32_t script_unit = 234;

// The number of classes of the last call that gave one.
struct histogram_settings {
    // The class count persists across calls: a call without a valid `classes` reuses the last one
    // given, or 20 after reset_qc_histogram.
    std::int32_t classes = 20;
};
histogram_settings g_histogram;

// Writes a gnuplot script to "f1" that draws columns 2 and 3 of "histout" (class bound and count)
// as boxes; histout must already be written and closed.
void plot(std::string_view title) {
    detail::open_new_text_file(script_unit, "f1");
    qc::detail::unit_guard guard(script_unit);
    write_line(script_unit, "set title '" + gnuplot_quote(title) + " - Histogram '");
    write_line(script_unit, " set nokey");
    write_formatted(script_unit, "(A24,A)", {"plot 'histout'", " using 2:3 w boxes"});
    write_line(script_unit, "pause 0");
    write_line(script_unit, " exit");
    guard.close();
    // A failed start only prints a warning and leaves the script in place.
    if (run_program_argv({"gnuplot", "f1"}, true) != 0)
        write_line(stdout_unit, " WARNING: gnuplot cannot be started; the plot script is left in \"f1\"");
}

}  // namespace

void reset_qc_histogram() { g_histogram = {}; }

histogram_table qc_histogram(std::span<const double> values, std::string_view title, bool plot_it,
                             std::optional<std::int32_t> classes, std::optional<std::int32_t> lower,
                             std::optional<std::int32_t> upper, std::optional<std::int32_t> width) {
    // A class count below 1 is ignored, and the previous setting is kept.
    if (classes && *classes >= 1) g_histogram.classes = *classes;
    const std::int32_t n = g_histogram.classes;
    double low = -std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::max();
    // Both bounds are needed; with only one given, the data's minimum and maximum are used.
    if (lower && upper) {
        low = *lower;
        high = *upper;
    } else if (!values.empty()) {
        const auto [min, max] = std::minmax_element(values.begin(), values.end());
        low = *min;
        high = *max;
    }
    // A given width overrides the even split: low 0, high 10 and 20 classes give a step of 0.5.
    const double step = width ? static_cast<double>(*width) : (high - low) / n;
    histogram_table table;
    table.counts.assign(static_cast<std::size_t>(n) + 1, 0);
    // There are n + 1 bounds, low + i * step; without a width the last one equals high.
    for (std::int32_t i = 0; i <= n; ++i) table.bounds.push_back(low + i * step);
    double sum = 0.0;
    for (double x : values) {
        sum += x;
        // upper_bound finds the first bound above x, so x is counted in the class whose lower
        // bound is at or below it: with bounds 0, 0.5, ..., 10, x = 0.7 lands in counts[1]. Values
        // below low go to the first class, and values at or above the last bound go to class n -
        // 1, e.g. x = 10 into counts[19].
        const auto at = std::upper_bound(table.bounds.begin(), table.bounds.end(), x);
        if (x < table.bounds.front())
            ++table.counts.front();
        else if (x >= table.bounds.back())
            ++table.counts[static_cast<std::size_t>(n - 1)];
        else if (at != table.bounds.end())
            ++table.counts[static_cast<std::size_t>(at - table.bounds.begin() - 1)];
    }
    const auto count = static_cast<std::int32_t>(values.size());
    write_line(stdout_unit, "");
    write_line(stdout_unit, " Frequency - " + std::string(title));
    write_formatted(stdout_unit, "(A,1X,I6)", {"    N:     ", count});
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Mean:  ", sum / count});
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Min:   ", low});
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Max:   ", high});
    // The "Range" line reports the class width, not high minus low.
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Range: ", step});
    write_formatted(stdout_unit, "(A,I6)", {"    Class: ", n});
    if (plot_it) detail::open_new_text_file(histout_unit, "histout");
    qc::detail::unit_guard histout(plot_it ? histout_unit : -1);
    write_line(stdout_unit, " ");
    write_formatted(stdout_unit, "(A8,A12,A8)", {"#Class", "Class", "Count"});
    for (std::int32_t i = 0; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::string line = fmt("(I8,G12.4,I8)", i + 1, table.bounds[k], table.counts[k]);
        if (plot_it) write_line(histout_unit, line);
        write_line(stdout_unit, line);
    }
    write_line(stdout_unit, " ");
    // The table is closed before plotting, so gnuplot reads the complete file.
    histout.close();
    if (plot_it) plot(title);
    return table;
}

// True when any value of `first` occurs in `second`, found by a linear search for each value; an
// empty list on either side gives false.
bool qc_lists_share_value(std::span<const std::int32_t> first, std::span<const std::int32_t> second) {
    return std::any_of(first.begin(), first.end(),
                       [&](std::int32_t v) { return std::find(second.begin(), second.end(), v) != second.end(); });
}

}  // namespace tallix::qc_args
