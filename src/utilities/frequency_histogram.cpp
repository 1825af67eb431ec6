// The frequency table of a list of values and its gnuplot plot.
#include "utilities/frequency_histogram.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/spawn.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::utilities {

namespace {

// The units of the plot's table and script.
constexpr int histout_unit = 432;
// Both units are opened with replace, so each run overwrites "histout" and "f1".
constexpr int histogram_script_unit = 234;

// Failure to open stops the process.
void open_histogram_file(int unit, std::string_view file) {
    if (open_unit(unit, {.file = std::string(file), .status = file_status::replace, .action = file_action::write}) !=
        iostat_ok)
        stop("ERROR: cannot open file \"" + std::string(file) + "\"");
}

// Writes a gnuplot script to "f1" that draws columns 2 and 3 of "histout", the class bound and its
// count, as boxes and pauses, then runs it; a non-zero result only warns.
void plot_histogram(std::string_view title, std::int32_t pause_seconds) {
    open_histogram_file(histogram_script_unit, "f1");
    write_line(histogram_script_unit, "set title '" + gnuplot_quote(title) + " - Histogram '");
    write_line(histogram_script_unit, " set nokey");
    write_formatted(histogram_script_unit, "(A24,A)", {"plot 'histout'", " using 2:3 w boxes"});
    write_formatted(histogram_script_unit, "(A,1X,I0)", {"pause", pause_seconds});
    write_line(histogram_script_unit, " exit");
    close_unit(histogram_script_unit);
    if (run_program_argv({"gnuplot", "f1"}, true) != 0)
        write_line(stdout_unit, " WARNING: gnuplot cannot be started; the plot script is left in \"f1\"");
}

}  // namespace

histogram_table print_frequency_histogram(std::span<const double> values, std::string_view title,
                                          const histogram_request& request) {
    // n classes give n + 1 bounds and n + 1 counts.
    const std::int32_t n = request.classes;
    double smallest = std::numeric_limits<double>::max();
    // With no values, smallest stays at the largest double and largest at its negative.
    double largest = -std::numeric_limits<double>::max();
    for (double x : values) {  // a NaN takes no part
        if (x < smallest) smallest = x;
        if (x > largest) largest = x;
    }
    double low = smallest, high = largest;
    // The given range replaces the data range only when both bounds are present.
    if (request.lower && request.upper) {
        low = *request.lower;
        high = *request.upper;
        if (request.echo_given_range) {
            print("max given", *request.upper, "max in vector", largest);
            print("min given", *request.lower, "min in vector", smallest);
        }
    }
    // For example low 0, high 10 and 5 classes give step 2 and bounds 0, 2, 4, 6, 8, 10.
    const double step = request.width ? static_cast<double>(*request.width) : (high - low) / n;
    histogram_table table;
    table.counts.assign(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t i = 0; i <= n; ++i) table.bounds.push_back(low + i * step);
    double sum = 0.0;
    for (double x : values) {
        sum += x;
        const auto at = std::upper_bound(table.bounds.begin(), table.bounds.end(), x);
        // With those bounds, 3 lands in counts[1] (upper_bound finds 4 at index 2), -1 in
        // counts[0], and 10 or more in counts[4]; counts[n] is never incremented. A NaN fails
        // every test and is counted in no class, but it still enters the sum.
        if (x < table.bounds.front())
            ++table.counts.front();
        else if (x >= table.bounds.back())
            ++table.counts[static_cast<std::size_t>(n - 1)];
        else if (at != table.bounds.end())
            ++table.counts[static_cast<std::size_t>(at - table.bounds.begin() - 1)];
    }
    // N counts every value, NaN included.
    const auto count = static_cast<std::int32_t>(values.size());
    write_line(stdout_unit, "");
    write_line(stdout_unit, " Frequency - " + std::string(title));
    write_formatted(stdout_unit, "(A,1X,I6)", {"    N:     ", count});
    // With no values, the request's empty_mean is printed.
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Mean:  ", count > 0 ? sum / count : request.empty_mean});
    // Min and Max show the range in use, which is the given one when both bounds were set, and
    // Range shows the class width.
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Min:   ", low});
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Max:   ", high});
    write_formatted(stdout_unit, "(A,1X,F10.3)", {"    Range: ", step});
    write_formatted(stdout_unit, "(A,I6)", {"    Class: ", n});
    // The table file is written only when a plot is asked for, and it gets the same lines as the
    // screen.
    if (request.plot) open_histogram_file(histout_unit, "histout");
    write_line(stdout_unit, " ");
    write_formatted(stdout_unit, "(A8,A12,A8)", {"#Class", "Class", "Count"});
    // Row i + 1 shows bounds[i], the lower bound of class i; the last row holds the top bound with
    // count 0.
    for (std::int32_t i = 0; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::string line = fmt("(I8,G12.4,I8)", i + 1, table.bounds[k], table.counts[k]);
        if (request.plot) write_line(histout_unit, line);
        write_line(stdout_unit, line);
    }
    write_line(stdout_unit, " ");
    if (request.plot) {
        // Closed before gnuplot runs so that the table file is complete.
        close_unit(histout_unit);
        plot_histogram(title, request.pause_seconds);
    }
    return table;
}

}  // namespace tallix::utilities
