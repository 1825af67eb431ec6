// The fixture of the tests of the set-up driver's stages and of the whole
// set-up: a clean genomic state in a fresh directory, the caller's thread
// count and OMP_NUM_THREADS restored, and a run that must stop seen with
// what it printed and its exit status.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "platform/console.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "support/testing.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic::driver_stages {

class DriverStage : public ::testing::Test {
protected:
    void SetUp() override {
        threads_ = omp_get_max_threads();
        clear();
    }
    void TearDown() override {
        close_all_units();
        clear();
        omp_set_num_threads(threads_);
    }
    static void clear() {
        reset_genomic_module_state();
        reset_genomic_metafounders();
        setup_switches() = genomic_setup_switches{};
    }

    testing::scoped_work_dir dir_;

private:
    int threads_ = 1;
};

// What a run that stopped printed, and the exit status of its stop (-1 when
// it did not stop).
struct stopped_run {
    std::string printed;
    int status = -1;
};

inline stopped_run run_until_stop(const std::function<void()>& fn) {
    console_capture capture;
    try {
        fn();
    } catch (const stop_error& e) {
        return {capture.text(), e.exit_status()};
    }
    return {capture.text(), -1};
}

// The largest absolute difference of two arrays; huge when their sizes
// differ.
inline double largest_difference(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) return 1e300;
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// The free-format line of a text: a leading blank, the text, a line end.
inline std::string free_line(const std::string& text) { return " " + text + "\n"; }

// What follows the first line (the pedigree reader's) of a printout.
inline std::string after_first_line(const std::string& printed) {
    const std::size_t end = printed.find('\n');
    return end == std::string::npos ? std::string() : printed.substr(end + 1);
}

}  // namespace tallix::genomic::driver_stages
