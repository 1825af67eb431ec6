// The hybrid parallel inbreeding on pedigree shapes far from a national
// herd, on one thread and on four: a chain of 100,000 generations of one
// animal each (every generation too narrow to share out), and a comb of
// 2,000 generations of 300 half-sibs each, sired by the one animal of the
// generation before. Threads must never make a shape slower than one.
#include <benchmark/benchmark.h>

#include <vector>

#include "pedigree/pedigreesub.h"

namespace {

using namespace tallix::pedigreesub;

struct shaped_pedigree {
    std::vector<parents> ped;
    std::vector<std::int32_t> gen;
};

// Generations of `width` animals: the first animal of each generation sires
// the next one; the dams are unknown.
shaped_pedigree generations_of(std::int32_t generations, std::int32_t width) {
    shaped_pedigree s;
    s.ped.push_back({0, 0});
    s.gen.push_back(0);
    std::int32_t sire = 0;
    for (std::int32_t g = 0; g < generations; ++g) {
        const auto first = static_cast<std::int32_t>(s.ped.size());
        for (std::int32_t k = 0; k < width; ++k) {
            s.ped.push_back({sire, 0});
            s.gen.push_back(g);
        }
        sire = first;
    }
    return s;
}

void BM_hybrid_shape(benchmark::State& state) {
    const auto generations = static_cast<std::int32_t>(state.range(0));
    const auto width = static_cast<std::int32_t>(state.range(1));
    const auto threads = static_cast<std::int32_t>(state.range(2));
    const shaped_pedigree s = generations_of(generations, width);
    const auto n = static_cast<std::int32_t>(s.ped.size()) - 1;
    for (auto _ : state) {
        std::vector<parents> ped = s.ped;
        std::vector<double> F(ped.size(), 0.0);
        std::int32_t status = 0;
        HYBRID_INBREEDING_SOLVER_STANDARD(n, ped, s.gen, F, status, 0, threads, 0);
        benchmark::DoNotOptimize(F.data());
    }
}
BENCHMARK(BM_hybrid_shape)
    ->ArgNames({"generations", "width", "threads"})
    ->Args({100000, 1, 1})
    ->Args({100000, 1, 4})
    ->Args({2000, 300, 1})
    ->Args({2000, 300, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
