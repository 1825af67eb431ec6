// The benchmarks of this folder run their work in a child process, once per
// iteration, and report the child's own timing and its peak resident memory;
// their floors read the input files bare.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace tallix::bench {

// What a child reports: the seconds of its timed work, its peak memory and
// status, a size (lines, equations) and the seconds of a first phase.
struct child_outcome {
    std::chrono::steady_clock::time_point start;
    double seconds = 0.0;
    double peak_mb = 0.0;
    std::int32_t status = 0;
    std::int32_t size = 0;
    double first_phase = 0.0;

    // Starts the timing again: the set-up done so far is left out.
    void restart() { start = std::chrono::steady_clock::now(); }
    double elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

// Runs work(outcome) in a child process per iteration: the work returns its
// status and may set the size and the first phase, and call restart() after
// a set-up the timing leaves out. Counters: peak_MB, size, first_phase_s.
template <class Work>
void run_in_child(benchmark::State& state, Work&& work) {
    child_outcome last;
    for (auto _ : state) {
        const auto r = in_child([&] {
            child_outcome c;
            c.restart();
            c.status = work(c);
            c.seconds = c.elapsed();
            c.peak_mb = peak_resident_mb();
            return c;
        });
        if (!r || r->status != 0) {
            state.SkipWithError("the work failed");
            return;
        }
        state.SetIterationTime(r->seconds);
        last = *r;
    }
    state.counters["peak_MB"] = last.peak_mb;
    state.counters["size"] = last.size;
    state.counters["first_phase_s"] = last.first_phase;
}

// The bytes of a file read with read() in blocks of 131072, and nothing else:
// the floor of a pass over it, and the way to bring it into the page cache
// before the sides are timed.
inline std::int64_t read_bytes(const std::string& file) {
    std::vector<char> block(131072);
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    std::int64_t total = 0;
    for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) total += got;
    ::close(fd);
    return total;
}

}  // namespace tallix::bench
