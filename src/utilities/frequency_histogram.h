// The frequency table of a list of values on standard output, with its
// optional gnuplot plot ("histout" and the script "f1").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tallix::utilities {

// Class bounds lower + i x width, i = 0..n, and the counts of classes
// 1..n + 1 (the last always 0).
struct histogram_table {
    std::vector<double> bounds;
    std::vector<std::int32_t> counts;
};

struct histogram_request {
    std::int32_t classes = 20;
    // Bounds of the classes, used when both are given; else the least and
    // the largest value.
    std::optional<std::int32_t> lower = std::nullopt;
    std::optional<std::int32_t> upper = std::nullopt;
    std::optional<std::int32_t> width = std::nullopt;  // else (upper - lower) / classes
    bool echo_given_range = false;  // print the given bounds beside the values' own
    bool plot = false;              // "histout", "f1" and gnuplot in the background
    std::int32_t pause_seconds = 0; // the script's "pause" line
    double empty_mean = 0.0;        // the mean printed when there are no values
};

// A value below the first bound counts in class 1, one at or above the last
// in class n; a NaN is not counted. The title is quoted for gnuplot's single
// quotes; a missing gnuplot gives a warning and the files stay.
histogram_table print_frequency_histogram(std::span<const double> values, std::string_view title,
                                          const histogram_request& request);

}  // namespace tallix::utilities
