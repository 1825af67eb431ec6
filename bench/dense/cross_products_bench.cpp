// Blocked cross-product kernels (single thread, products rounded before they
// are added) against the plain triple loop with the marker loop outermost,
// and against the single-core rate of separate multiplies and adds.
//
// Rates count 3 flops per marker and element for the weighted product
// (two multiplies, one add) and 2 for the unweighted one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dense/cross_products.h"
#include "platform/console.h"

namespace {

std::vector<double> genotypes(std::int64_t n, std::int64_t m) {
    std::mt19937_64 gen(7);
    std::uniform_int_distribution<int> g(0, 2);
    std::vector<double> z(static_cast<std::size_t>(n * m));
    for (double& v : z) v = g(gen) - 0.8;
    return z;
}

void set_rate(benchmark::State& state, double flops) {
    state.counters["GFLOP/s"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_g_cross_product(benchmark::State& state) {
    const std::int32_t n = static_cast<std::int32_t>(state.range(0)), m = static_cast<std::int32_t>(state.range(1));
    const std::vector<double> z = genotypes(n, m), w(static_cast<std::size_t>(m), 0.7);
    std::vector<double> g(static_cast<std::size_t>(n) * n);
    for (auto _ : state) tallix::dense::g_cross_product(g, z, w, n, m);
    set_rate(state, 3.0 * n * n * m);
}

void BM_g_cross_product_mp(benchmark::State& state) {
    const std::int32_t n = static_cast<std::int32_t>(state.range(0)), m = static_cast<std::int32_t>(state.range(1));
    const std::vector<double> z = genotypes(m, n), w(static_cast<std::size_t>(m), 0.7);
    std::vector<double> g(static_cast<std::size_t>(n) * n);
    for (auto _ : state) tallix::dense::g_cross_product_mp(g, z, w, n, m);
    set_rate(state, 3.0 * n * n * m);
}

void BM_mmp_optml(benchmark::State& state) {
    const std::int32_t n = static_cast<std::int32_t>(state.range(0)), m = static_cast<std::int32_t>(state.range(1));
    const std::vector<double> z = genotypes(n, m);
    std::vector<double> g(static_cast<std::size_t>(n) * n);
    tallix::console_capture quiet;
    for (auto _ : state) tallix::dense::mmp_optml(g, z, n, m);
    set_rate(state, 2.0 * n * n * m);
}

// The plain loop the blocked kernel reproduces bit for bit, compiled for the
// same vector widths as the kernels.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void plain_triple_loop(
    double* g, const double* z, const double* w, std::int64_t n, std::int64_t m) {
    std::fill(g, g + n * n, 0.0);
    for (std::int64_t l = 0; l < m; ++l)
        for (std::int64_t c = 0; c < n; ++c)
            for (std::int64_t r = 0; r < n; ++r) g[r + c * n] += (z[r + l * n] * z[c + l * n]) * w[l];
}

void BM_plain_triple_loop(benchmark::State& state) {
    const std::int64_t n = state.range(0), m = state.range(1);
    const std::vector<double> z = genotypes(n, m), w(static_cast<std::size_t>(m), 0.7);
    std::vector<double> g(static_cast<std::size_t>(n * n));
    for (auto _ : state) {
        plain_triple_loop(g.data(), z.data(), w.data(), n, m);
        benchmark::DoNotOptimize(g.data());
    }
    set_rate(state, 3.0 * n * n * m);
}

// Independent multiply-then-add chains held in registers, without fused
// multiply-adds: the rate one core reaches with separate multiplies and adds
// at the widest vectors it has.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void multiply_add_chains(
    double* acc, double a, double b, std::int64_t steps) {
    constexpr int chains = 64;
    for (std::int64_t s = 0; s < steps; ++s)
        for (int k = 0; k < chains; ++k) acc[k] = acc[k] * a + b;
}

void BM_no_fma_core_peak(benchmark::State& state) {
    double acc[64];
    for (int k = 0; k < 64; ++k) acc[k] = 1.0 + k * 1e-3;
    const std::int64_t steps = 1 << 20;
    for (auto _ : state) {
        multiply_add_chains(acc, 0.999999, 1e-7, steps);
        benchmark::DoNotOptimize(acc);
    }
    set_rate(state, 2.0 * 64 * steps);
}

BENCHMARK(BM_g_cross_product)->Args({2000, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_g_cross_product_mp)->Args({2000, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mmp_optml)->Args({2000, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_triple_loop)->Args({2000, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_no_fma_core_peak)->Unit(benchmark::kMillisecond);

}  // namespace
