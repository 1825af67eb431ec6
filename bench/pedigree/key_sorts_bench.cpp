// The pedigree's key sort as the renumbering within family with lap uses it:
// a million animals sorted by generation (20 distinct keys) with their
// numbers carried along, and on nearly distinct keys.
#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <vector>

#include "pedigree/pedigreesub_detail.h"

namespace {

void BM_sort_keys_carry(benchmark::State& state) {
    constexpr std::int32_t n = 1'000'000;
    std::mt19937 random(20240611);
    std::vector<std::int32_t> keys(n + 1, 0);
    for (std::int32_t i = 1; i <= n; ++i) keys[i] = static_cast<std::int32_t>(random() % state.range(0));
    std::vector<std::int32_t> carry(n + 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::int32_t> k = keys;
        std::iota(carry.begin(), carry.end(), 0);
        state.ResumeTiming();
        tallix::pedigreesub::sort_keys_carry(1, n, k, carry);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_sort_keys_carry)->ArgName("distinct")->Arg(20)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

}  // namespace
