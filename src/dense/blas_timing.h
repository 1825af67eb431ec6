// The reporting convention of the timed BLAS and LAPACK wrappers.
//
// Before its library call a wrapper records the size of the team a default
// OpenMP parallel region would have (1 inside another parallel region;
// dense/thread_rule.h, without opening one), takes the maths-kernel thread
// count, times the library work on the
// wall clock and prints one line: its label, the two counts in 5 columns
// each, " Elapsed omp_get_time: " and the seconds in F10.4. Wrappers that
// report only at first keep a blas_timing_state.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallix::dense {

struct blas_timing_state {
    std::int32_t call_count = 1;  // grows by one at the end of every call
    bool print_on = true;         // once false, false for the rest of the process
    std::int32_t mkl_threads = 0;
    std::int32_t omp_threads = 0;

    // Records the team size of a default parallel region and the
    // maths-kernel thread count.
    void record_threads();
    // The end of a call: reporting stops once call_count passes `limit`
    // (so the first limit+1 calls report); then call_count grows.
    void end_call(std::int32_t limit);
};

// The wrappers' states that live for the whole process.
enum class timed_wrapper { mymult, mymultsymm, mymult_mv, mymultsymm_mv, lapack_inverse };
blas_timing_state& timing_state(timed_wrapper wrapper);
// Puts every state back to its start (for tests).
void reset_blas_timing_states();

// The report line of a wrapper.
void print_timing_line(std::string_view label, std::int32_t mkl_threads, std::int32_t omp_threads, double seconds);

}  // namespace tallix::dense
