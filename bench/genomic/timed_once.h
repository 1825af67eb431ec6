// The timing of the genomic benchmarks that run once per process: the work
// of each iteration timed by hand (its console lines swallowed), then its
// mean seconds, the peak resident memory of the process and the threads as
// counters.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>

#include "common/child_process.h"
#include "platform/console.h"

namespace tallix::bench {

template <class Work>
void timed(benchmark::State& state, Work&& work) {
    using clock = std::chrono::steady_clock;
    double total = 0.0;
    for (auto _ : state) {
        const console_capture quiet;
        const auto t0 = clock::now();
        work();
        const double seconds = std::chrono::duration<double>(clock::now() - t0).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = total / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = peak_resident_mb();
    state.counters["threads"] = omp_get_max_threads();
}

}  // namespace tallix::bench

// Once per process, seconds as the unit.
#define GENOMIC_ONCE_BENCHMARK(fn) BENCHMARK(fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
