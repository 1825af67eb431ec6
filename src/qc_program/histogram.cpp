// The histogram of a variable on standard output, optionally plotted by
// gnuplot, and the test of two lists for a shared value.
#include <algorithm>
#include <limits>

#include "qc_program/qc_output_steps.h"

namespace tallix::qc_args {

namespace {

// The number of classes of the last call that gave one.
struct histogram_settings {
    std::int32_t classes = 20;
};
histogram_settings g_histogram;

}  // namespace

void reset_qc_histogram() { g_histogram = {}; }

histogram_table qc_histogram(std::span<const double> values, std::string_view title, bool plot_it,
                             std::optional<std::int32_t> classes, std::optional<std::int32_t> lower,
                             std::optional<std::int32_t> upper, std::optional<std::int32_t> width) {
    if (classes && *classes >= 1) g_histogram.classes = *classes;
    return utilities::print_frequency_histogram(
        values, title,
        {.classes = g_histogram.classes,
         .lower = lower,
         .upper = upper,
         .width = width,
         .plot = plot_it,
         .empty_mean = std::numeric_limits<double>::quiet_NaN()});  // the mean of no values: 0/0
}

bool qc_lists_share_value(std::span<const std::int32_t> first, std::span<const std::int32_t> second) {
    return std::any_of(first.begin(), first.end(),
                       [&](std::int32_t v) { return std::find(second.begin(), second.end(), v) != second.end(); });
}

}  // namespace tallix::qc_args
