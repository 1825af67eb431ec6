// The main of every benchmark program: Google Benchmark run the way every
// program of the system starts (run_program), so that a stop ends the
// process with its message and status 1 instead of aborting it.
#include <benchmark/benchmark.h>

#include "platform/process.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    return tallix::run_program(argc, argv, [] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
