// Named stopwatches: wall-clock seconds of a step of work on the 32-bit
// counting clock (10,000 counts a second). A label whose first three
// characters are "sta" or "beg" (case-sensitive) restarts the clock; any other
// label reads it. Nothing is printed. Each component keeps its own clock.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallix::utilities {

class named_stopwatch {
public:
    using clock_fn = std::int32_t (*)();  // the counting clock; replaceable in tests

    explicit named_stopwatch(clock_fn clock = nullptr);

    // The start operation: restarts on a matching label, otherwise nothing
    // (apart from starting a clock that was never started).
    void start(std::string_view label);
    // The reading operation: restarts on a matching label (elapsed 0.0),
    // otherwise sets elapsed to the seconds since the last restart.
    void read(std::string_view label, double* elapsed);

    std::int32_t start_count() const { return start_count_; }  // 0: never started

private:
    bool restart_label(std::string_view label);  // starts a never-started clock first
    clock_fn clock_;
    std::int32_t start_count_ = 0;
};

// The genomic component's general clock and its setup clock; `elapsed` is
// written when present (never by the start operations).
void stopwatch_start(std::string_view label, double* elapsed = nullptr);
void stopwatch(std::string_view label, double* elapsed = nullptr);
void setup_stopwatch_start(std::string_view label, double* elapsed = nullptr);
void setup_stopwatch(std::string_view label, double* elapsed = nullptr);

// Tests: both genomic clocks back to never started, reading `clock`.
void reset_genomic_stopwatches(named_stopwatch::clock_fn clock = nullptr);

}  // namespace tallix::utilities
