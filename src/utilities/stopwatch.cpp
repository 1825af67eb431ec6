// Named stopwatches on the platform's counting clock.
#include "utilities/stopwatch.h"

#include "platform/clocks.h"
#include "platform/text.h"

namespace tallix::utilities {

// A null clock falls back to count_clock, so tests can pass their own counter.
named_stopwatch::named_stopwatch(clock_fn clock) : clock_(clock ? clock : &count_clock) {}

bool named_stopwatch::restart_label(std::string_view label) {
    // A start count of 0 means never started, so the first call with any label starts the clock. A
    // read with an ordinary label before any start then measures from that same call.
    if (start_count_ == 0) start_count_ = clock_();
    return starts_with_padded(label, "sta") || starts_with_padded(label, "beg");
}

void named_stopwatch::start(std::string_view label) {
    if (restart_label(label)) start_count_ = clock_();
}

void named_stopwatch::read(std::string_view label, double* elapsed) {
    if (restart_label(label)) {
        start_count_ = clock_();
        if (elapsed) *elapsed = 0.0;
        return;
    }
    const std::int32_t now = clock_();
    if (elapsed)
        *elapsed = static_cast<double>(elapsed_counts(start_count_, now)) / static_cast<double>(count_clock_rate);
}

namespace {
struct genomic_clocks {
    named_stopwatch general;
    named_stopwatch setup;
};
// One pair of clocks serves the whole program, and the four free functions below all act on it.
genomic_clocks g_clocks;
}  // namespace

void stopwatch_start(std::string_view label, double*) { g_clocks.general.start(label); }
void stopwatch(std::string_view label, double* elapsed) { g_clocks.general.read(label, elapsed); }
void setup_stopwatch_start(std::string_view label, double*) { g_clocks.setup.start(label); }
void setup_stopwatch(std::string_view label, double* elapsed) { g_clocks.setup.read(label, elapsed); }

void reset_genomic_stopwatches(named_stopwatch::clock_fn clock) {
    // Assigning fresh stopwatches puts both start counts back to 0.
    g_clocks = genomic_clocks{named_stopwatch(clock), named_stopwatch(clock)};
}

}  // namespace tallix::utilities
