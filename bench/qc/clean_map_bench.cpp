// The renumbering of a map without header in the clean-file step of crevol:
// a map of 800,000 markers in chromosome and position order, every marker
// kept; /0 no two at one position (the one-sort path), /1 the first two
// markers of every chromosome at one position (the first-pivot quicksorts). The map is written once
// to TALLIX_QC_CLEAN_MAP_BENCH (default /work/wt/data/qcprog-chrinfo);
// the timing covers both passes over it and the clean map written.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/units.h"
#include "qc/program/qc_output_steps.h"

namespace {

using namespace tallix;

constexpr std::int32_t map_markers = 800000;

std::string map_directory() {
    const char* dir = std::getenv("TALLIX_QC_CLEAN_MAP_BENCH");
    return dir ? dir : "/work/wt/data/qcprog-chrinfo";
}

constexpr std::int32_t chromosome_markers = 30000;

std::string sorted_map(bool ties) {
    std::filesystem::create_directories(map_directory());
    const std::string name = map_directory() + (ties ? "/sorted800k_ties.map" : "/sorted800k.map");
    if (!std::filesystem::exists(name)) {
        std::ofstream out(name);
        for (std::int32_t m = 1; m <= map_markers; ++m) {
            const std::int32_t first = (m - 1) % chromosome_markers == 0;
            out << m << ' ' << 1 + (m - 1) / chromosome_markers << ' ' << 1000 + 37 * (m + (ties && first)) << '\n';
        }
    }
    return name;
}

void BM_clean_map_chrinfo(benchmark::State& state) {
    const std::string map = sorted_map(state.range(0) != 0);
    const std::string clean = map + "_clean";
    const std::vector<std::int32_t> removed(map_markers, 0);
    for (auto _ : state) {
        std::int32_t iostat = 0;
        const std::int32_t in = open_new_unit({.file = map, .status = file_status::old, .action = file_action::read}, &iostat);
        const std::int32_t out =
            open_new_unit({.file = clean, .status = file_status::replace, .action = file_action::write}, &iostat);
        std::int32_t status = 0;
        qc_args::qc_write_clean_map_chrinfo(in, out, false, removed, status);
        close_unit(in);
        close_unit(out);
        if (status != 0) state.SkipWithError("renumbering failed");
    }
    state.counters["markers"] = map_markers;
}
BENCHMARK(BM_clean_map_chrinfo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
