// Thread counts, report line and the wrappers' reporting states.
#include "dense/blas_timing.h"

#include <array>

#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "platform/format.h"

namespace tallix::dense {

namespace {

// One state per timed_wrapper enumerator, indexed by its value; each starts as a default state, so
// call_count is 1 and printing is on.
std::array<blas_timing_state, 5> g_states{};

}  // namespace

void blas_timing_state::record_threads() {
    omp_threads = default_team_size();
    mkl_threads = mkl_max_threads();
}

void blas_timing_state::end_call(std::int32_t limit) {
    // The test comes before the increment. With limit 50, call 51 sees count 51 > 50 and turns
    // printing off after its own line has printed, so calls 1 to 51 report.
    if (call_count > limit) print_on = false;
    ++call_count;
}

blas_timing_state& timing_state(timed_wrapper wrapper) { return g_states.at(static_cast<std::size_t>(wrapper)); }

void reset_blas_timing_states() { g_states.fill(blas_timing_state{}); }

void print_timing_line(std::string_view label, std::int32_t mkl_threads, std::int32_t omp_threads, double seconds) {
    print_formatted("(A,2I5,A,F10.4)", {label, mkl_threads, omp_threads, " Elapsed omp_get_time: ", seconds});
}

}  // namespace tallix::dense
