// A benchmark that stops: the stop reaches the benchmark program's main.
#include <benchmark/benchmark.h>

#include "platform/stop.h"

namespace {

void BM_stop(benchmark::State& state) {
    for (auto _ : state) tallix::stop("ERROR: probe stopped");
}
BENCHMARK(BM_stop);

}  // namespace
