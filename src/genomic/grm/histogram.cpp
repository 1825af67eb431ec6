// The frequency histogram of the genomic library (the diagonal of G): the
// number of classes persists from call to call.
#include <vector>

#include "genomic/grm/diagnostics.h"
#include "utilities/frequency_histogram.h"

namespace tallix::genomic {

namespace {

// Settings that outlive a call: the class count last given, 20 until then.
struct print_histogram_settings {
    std::int32_t classes = 20;
};
// State private to this file and shared by every call, so each call's class count carries over.
print_histogram_settings g_print_histogram;

}  // namespace

// Restores the default of 20 classes.
void reset_print_histogram() { g_print_histogram = {}; }

void print_histogram(std::span<const double> values, std::string_view title, bool plot,
                     std::optional<std::int32_t> classes, std::optional<std::int32_t> minimum,
                     std::optional<std::int32_t> maximum, std::optional<std::int32_t> width, std::int64_t stride) {
    // A class count of 0 or below is ignored, and the kept count stays.
    if (classes && *classes >= 1) g_print_histogram.classes = *classes;
    std::vector<double> picked;
    // Every stride-th value is taken: 10 values with stride 3 give indices 0, 3, 6 and 9.
    for (std::size_t i = 0; i < values.size(); i += static_cast<std::size_t>(stride)) picked.push_back(values[i]);
    // Each bound is passed only when the other is given, so a range applies only with both a
    // minimum and a maximum.
    utilities::print_frequency_histogram(picked, title,
                                         {.classes = g_print_histogram.classes,
                                          .lower = maximum ? minimum : std::nullopt,
                                          .upper = minimum ? maximum : std::nullopt,
                                          .width = width,
                                          .echo_given_range = true,
                                          .plot = plot,
                                          .pause_seconds = genomic_opts().graphics_time});
}

}  // namespace tallix::genomic
