// Deviates per second and distribution functions per second, one call per
// value. bench/random/compare.py runs this next to NumPy's default generator
// and SciPy's functions on the same number of values and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "random/cdf.h"
#include "random/deviates.h"
#include "random/draws.h"
#include "random/generator.h"
#include "random/truncated_normal.h"

namespace {

using namespace tallix::random;

// One million values per iteration; the benchmarks multiply the iteration count by it in
// SetItemsProcessed, so the reported rate is per value.
constexpr std::int64_t values_per_iteration = 1000000;

template <class Draw>
void fill_with(benchmark::State& state, Draw draw) {
    // Allocated once, before the timed loop, so each iteration times only the draws and the
    // stores.
    std::vector<double> out(static_cast<std::size_t>(values_per_iteration));
    // Called once before timing starts, so its cost falls outside the measured loop.
    reset_random_number_state();
    for (auto _ : state) {
        for (double& v : out) v = draw();
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the stores to `out` as
        // unused.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * values_per_iteration);
}

void BM_random_uniform01(benchmark::State& state) {
    // Converted to double so that every generator fills the same vector of doubles through
    // `fill_with`.
    fill_with(state, [] { return static_cast<double>(random_uniform01()); });
}
void BM_normal_deviate(benchmark::State& state) {
    fill_with(state, [] { return static_cast<double>(normal_deviate()); });
}
void BM_GEN_UNIFORM01(benchmark::State& state) {
    fill_with(state, [] { return GEN_UNIFORM01(); });
}
void BM_GEN_NORMAL(benchmark::State& state) {
    fill_with(state, [] { return GEN_NORMAL(); });
}

// N(0, 1) truncated to [a, infinity), a = range(0)/1000: by inversion up to
// a = 2.9331, by rejection from an exponential beyond.
void BM_GEN_TRUNC_NORMAL_upper(benchmark::State& state) {
    // For example, Arg 2900 gives a = 2.9, just below the switch at 2.9331, and Arg 2950 gives
    // 2.95, just above it.
    const double a = static_cast<double>(state.range(0)) / 1000.0;
    fill_with(state, [a] { return GEN_TRUNC_NORMAL(a, std::numeric_limits<double>::infinity()); });
}

// Points spread over the bulk and the tails: x in (0, 30) for the chi-square,
// (-8, 8) for the normal; probabilities in (1e-6, 1 - 1e-6).
std::vector<double> grid(double lo, double hi, std::int64_t count = values_per_iteration) {
    std::vector<double> g(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = lo + (hi - lo) * (static_cast<double>(i) + 0.5) / static_cast<double>(g.size());
    return g;
}

void BM_cdf_normal_p(benchmark::State& state) {
    const std::vector<double> xs = grid(-8.0, 8.0);
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : xs) {
            // The fresh locals for each call keep every call independent of the outputs of the one
            // before.
            double p = 0.0, q = 0.0, mean = 0.0, sd = 1.0, bound = 0.0;
            std::int32_t status = 0;
            // With the first argument 1 the result read back is p; summing it into `sum` keeps
            // each call's output in use.
            cdf_normal(1, p, q, x, mean, sd, status, bound);
            sum += p;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * values_per_iteration);
}

void BM_cdf_normal_x(benchmark::State& state) {
    const std::vector<double> ps = grid(1.0e-6, 1.0 - 1.0e-6);
    for (auto _ : state) {
        double sum = 0.0;
        for (double p : ps) {
            // Here p is the input and its complement q is passed with it; with the first argument
            // 2 the result read back is x.
            double q = 1.0 - p, x = 0.0, mean = 0.0, sd = 1.0, bound = 0.0;
            std::int32_t status = 0;
            cdf_normal(2, p, q, x, mean, sd, status, bound);
            sum += x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * values_per_iteration);
}

void BM_cdf_chisquare_p(benchmark::State& state) {
    const std::vector<double> xs = grid(0.0, 30.0);
    // The degrees of freedom come from the Arg: 1 and 2.
    double df = static_cast<double>(state.range(0));
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : xs) {
            double p = 0.0, q = 0.0, bound = 0.0;
            std::int32_t status = 0;
            cdf_chisquare(1, p, q, x, df, status, bound);
            // This benchmark sums q, not p.
            sum += q;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * values_per_iteration);
}

// The inverse searches; fewer points per iteration, the rate is per value.
void BM_cdf_chisquare_x(benchmark::State& state) {
    // values_per_iteration / 100 gives 10,000 points per iteration.
    const std::vector<double> ps = grid(1.0e-6, 1.0 - 1.0e-6, values_per_iteration / 100);
    double df = static_cast<double>(state.range(0));
    for (auto _ : state) {
        double sum = 0.0;
        for (double p : ps) {
            double q = 1.0 - p, x = 0.0, bound = 0.0;
            std::int32_t status = 0;
            cdf_chisquare(2, p, q, x, df, status, bound);
            sum += x;
        }
        benchmark::DoNotOptimize(sum);
    }
    // The rate counts ps.size() values, not values_per_iteration, so it stays per value despite
    // the smaller grid.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ps.size()));
}

}  // namespace

BENCHMARK(BM_random_uniform01)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_normal_deviate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GEN_UNIFORM01)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GEN_NORMAL)->Unit(benchmark::kMillisecond);
// The truncation points are a = 0, 2.9, 2.95 and 8, two on each side of the switch.
BENCHMARK(BM_GEN_TRUNC_NORMAL_upper)->Arg(0)->Arg(2900)->Arg(2950)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cdf_normal_p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cdf_normal_x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cdf_chisquare_p)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cdf_chisquare_x)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
