// The in-place sorts with a companion array on a million keys: the
// whole-array sort (median-of-three pivot), the range quicksort (middle-entry
// pivot) and the row sort of a compressed-row matrix (100,000 rows of 20
// columns), next to std::sort of (key, companion) pairs on the same keys.
// Keys are drawn with many ties ("distinct:100") or nearly all distinct.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "utilities/sorting.h"

namespace {

using namespace tallix::utilities;

constexpr std::int32_t key_ct = 1'000'000;

std::vector<std::int32_t> random_keys(std::int32_t distinct) {
    std::mt19937 random(20240611);
    std::vector<std::int32_t> keys(key_ct);
    for (std::int32_t& k : keys) k = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(distinct));
    return keys;
}

void BM_sort_i4_with_r8(benchmark::State& state) {
    const std::vector<std::int32_t> keys = random_keys(static_cast<std::int32_t>(state.range(0)));
    std::vector<double> companion(key_ct);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::int32_t> k = keys;
        std::iota(companion.begin(), companion.end(), 0.0);
        state.ResumeTiming();
        sort_i4_with_r8(key_ct, k, companion);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_sort_i4_with_r8)->ArgName("distinct")->Arg(100)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

void BM_quicksort_i4_range_with_i4(benchmark::State& state) {
    const std::vector<std::int32_t> keys = random_keys(static_cast<std::int32_t>(state.range(0)));
    std::vector<std::int32_t> companion(key_ct);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::int32_t> k = keys;
        std::iota(companion.begin(), companion.end(), 0);
        state.ResumeTiming();
        quicksort_i4_range_with_i4(1, key_ct, k, companion);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_quicksort_i4_range_with_i4)->ArgName("distinct")->Arg(100)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

void BM_sort_ija_rows(benchmark::State& state) {
    constexpr std::int32_t row_ct = key_ct / 20;
    std::vector<std::int32_t> ia(row_ct + 1);
    for (std::int32_t r = 0; r <= row_ct; ++r) ia[r] = 1 + 20 * r;
    std::vector<std::int32_t> columns = random_keys(1 << 30);
    std::vector<double> values(key_ct);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::int32_t> ja = columns;
        std::iota(values.begin(), values.end(), 0.0);
        state.ResumeTiming();
        sort_ija_rows(row_ct, ia, ja, values);
        benchmark::DoNotOptimize(ja.data());
    }
}
BENCHMARK(BM_sort_ija_rows)->Unit(benchmark::kMillisecond);

// The floor: std::sort of (key, companion) pairs.
void BM_std_sort_pairs(benchmark::State& state) {
    const std::vector<std::int32_t> keys = random_keys(static_cast<std::int32_t>(state.range(0)));
    std::vector<std::pair<std::int32_t, double>> pairs(key_ct);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int32_t i = 0; i < key_ct; ++i) pairs[i] = {keys[i], i};
        state.ResumeTiming();
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_std_sort_pairs)->ArgName("distinct")->Arg(100)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

}  // namespace
