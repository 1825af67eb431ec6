// The renumbering of a map without header in the clean-file step of crevol:
// a map of 800,000 markers in chromosome and position order, 30,000 markers
// a chromosome, every marker kept; /0 no two at one position (the one-sort
// path), /1 the first two markers of every chromosome at one position (the
// first-pivot quicksorts). The map is written once to
// TALLIX_QC_CLEAN_MAP_BENCH (default /work/wt/data/qcprog-chrinfo); the
// timing covers both passes over it and the clean map written.
//
// BM_chrinfo_sorts times the two sorts of the /1 renumbering alone, in a
// child process each (peak_MB its own): /0 the former quicksort, each scan
// one key at a time (kept here as the side it is measured against: it is
// quadratic on the runs of equal chromosomes), /1 the toolbox's, which makes
// the same exchanges (tests/qc/qc_toolbox_test.cpp holds it to them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/units.h"
#include "qc/child_runs.h"
#include "qc_program/qc_output_steps.h"
#include "qc/qc_toolbox.h"

namespace {

using namespace tallix;

constexpr std::int32_t map_markers = 800000;

std::string map_directory() {
    const char* dir = std::getenv("TALLIX_QC_CLEAN_MAP_BENCH");
    return dir ? dir : "/work/wt/data/qcprog-chrinfo";
}

constexpr std::int32_t chromosome_markers = 30000;

// Chromosome and position of marker m (1-based) of the map.
std::int32_t chromosome_of(std::int32_t m) { return 1 + (m - 1) / chromosome_markers; }
std::int32_t position_of(std::int32_t m, bool ties) {
    const std::int32_t first = (m - 1) % chromosome_markers == 0;
    return 1000 + 37 * (m + (ties && first));
}

std::string sorted_map(bool ties) {
    std::filesystem::create_directories(map_directory());
    const std::string name = map_directory() + (ties ? "/sorted800k_ties.map" : "/sorted800k.map");
    if (!std::filesystem::exists(name)) {
        std::ofstream out(name);
        for (std::int32_t m = 1; m <= map_markers; ++m)
            out << m << ' ' << chromosome_of(m) << ' ' << position_of(m, ties) << '\n';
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

// The former sort of 1-based positions lo..hi: the same partitions, each
// scan a key at a time, the smaller side sorted by a recursive call.
template <class... Companions>
void former_first_pivot_sort(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                             Companions... companions) {
    const auto key = [&](std::int32_t i) -> std::int32_t& { return keys[static_cast<std::size_t>(i - 1)]; };
    const auto exchange = [&](std::int32_t i, std::int32_t j) {
        std::swap(key(i), key(j));
        (std::swap(companions[static_cast<std::size_t>(i - 1)], companions[static_cast<std::size_t>(j - 1)]), ...);
    };
    while (lo < hi) {
        const auto first = keys.begin() + (lo - 1), last = keys.begin() + hi;
        if (std::adjacent_find(first, last, std::greater_equal<>()) == last) return;
        const std::int32_t pivot = key(lo);
        std::int32_t up = lo + 1, down = hi;
        for (;;) {
            while (up <= down && key(up) <= pivot) ++up;
            if (up <= down) {
                while (key(down) >= pivot) {
                    --down;
                    if (down < up) break;
                }
            }
            if (up >= down) break;
            exchange(up, down);
            ++up;
            --down;
            if (down < up) break;
        }
        exchange(lo, down);
        if (down - lo < hi - down) {
            former_first_pivot_sort(lo, down - 1, keys, companions...);
            lo = down + 1;
        } else {
            former_first_pivot_sort(down + 1, hi, keys, companions...);
            hi = down - 1;
        }
    }
}

// The marker order of the renumbering: by chromosome with the positions and
// marker numbers following, then every run of one chromosome by position.
template <class Sort2, class Sort1>
std::vector<std::int32_t> renumbering_order(Sort2 sort2, Sort1 sort1) {
    std::vector<std::int32_t> chromosome(map_markers), position(map_markers), order(map_markers);
    for (std::int32_t m = 1; m <= map_markers; ++m) {
        chromosome[static_cast<std::size_t>(m - 1)] = chromosome_of(m);
        position[static_cast<std::size_t>(m - 1)] = position_of(m, true);
    }
    std::iota(order.begin(), order.end(), 1);
    sort2(1, map_markers, chromosome, position, order);
    for (std::int32_t first = 1; first <= map_markers;) {
        std::int32_t last = first;
        while (last < map_markers &&
               chromosome[static_cast<std::size_t>(last)] == chromosome[static_cast<std::size_t>(first - 1)])
            ++last;
        if (last > first) sort1(first, last, position, order);
        first = last + 1;
    }
    return order;
}

std::vector<std::int32_t> former_order() {
    return renumbering_order(
        [](std::int32_t lo, std::int32_t hi, std::span<std::int32_t> k, std::span<std::int32_t> c1,
           std::span<std::int32_t> c2) { former_first_pivot_sort(lo, hi, k, c1, c2); },
        [](std::int32_t lo, std::int32_t hi, std::span<std::int32_t> k, std::span<std::int32_t> c) {
            former_first_pivot_sort(lo, hi, k, c);
        });
}

std::vector<std::int32_t> toolbox_order() {
    return renumbering_order(
        [](std::int32_t lo, std::int32_t hi, std::span<std::int32_t> k, std::span<std::int32_t> c1,
           std::span<std::int32_t> c2) { qc::qc_quicksort_index2(lo, hi, k, c1, c2); },
        [](std::int32_t lo, std::int32_t hi, std::span<std::int32_t> k, std::span<std::int32_t> c) {
            qc::qc_quicksort_index(lo, hi, k, c);
        });
}

void BM_chrinfo_sorts(benchmark::State& state) {
    const bool toolbox = state.range(0) != 0;
    bench::run_in_child(state, [&](bench::child_outcome& c) {
        const std::vector<std::int32_t> order = toolbox ? toolbox_order() : former_order();
        c.size = static_cast<std::int32_t>(order.size());
        return 0;
    });
}
BENCHMARK(BM_chrinfo_sorts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
