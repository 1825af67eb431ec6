// The measurements behind the thread rule (dense/thread_rule.h): the BLAS
// and LAPACK calls the library makes, and a loop of the library's kind, at a
// range of sizes, on one thread and on the process's setting, called
// directly (the rule bypassed). Each benchmark's "work" counter is the work
// of one call in the rule's units (flops, or element operations for the
// loop) and "threads" the setting it ran on; run_thread_rule_bench.sh runs
// the set quiet and loaded and prints the ratio of the two sides per size.
//
// Arguments: size n, then 1 (one thread) or 0 (the process's setting).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "dense/blas_lapack.h"

namespace {

std::vector<double> random_values(std::int64_t count, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(count));
    for (double& v : a) v = u(gen);
    return a;
}

// A symmetric, diagonally dominant (so positive definite) matrix of order n.
std::vector<double> spd(int n) {
    std::vector<double> a = random_values(std::int64_t{n} * n, 5);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a[i + std::size_t(j) * n] = i == j ? n : a[std::max(i, j) + std::size_t(std::min(i, j)) * n];
    return a;
}

// Runs the call on the side's threads; `fresh` restores the input outside
// the timing.
void run(benchmark::State& state, double work, const std::function<void()>& fresh,
         const std::function<void()>& call) {
    const int saved = omp_get_max_threads();
    const int threads = state.range(1) == 1 ? 1 : saved;
    omp_set_num_threads(threads);
    for (auto _ : state) {
        state.PauseTiming();
        fresh();
        state.ResumeTiming();
        call();
    }
    omp_set_num_threads(saved);
    state.counters["work"] = work;
    state.counters["threads"] = threads;
}

void BM_dgemm(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_values(std::int64_t{n} * n, 1), b = random_values(std::int64_t{n} * n, 2);
    std::vector<double> c(a.size());
    const double one = 1.0, zero = 0.0;
    run(state, 2.0 * n * n * n, [] {}, [&] {
        dgemm_("N", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n, 1, 1);
    });
}

void BM_dsyrk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_values(std::int64_t{n} * n, 1);
    std::vector<double> c(a.size());
    const double one = 1.0, zero = 0.0;
    run(state, 1.0 * n * n * n, [] {}, [&] {
        dsyrk_("L", "N", &n, &n, &one, a.data(), &n, &zero, c.data(), &n, 1, 1);
    });
}

void BM_dtrsm(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> l = spd(n), b0 = random_values(std::int64_t{n} * n, 3);
    std::vector<double> b;
    const double one = 1.0;
    run(state, 1.0 * n * n * n, [&] { b = b0; }, [&] {
        dtrsm_("L", "L", "N", "N", &n, &n, &one, l.data(), &n, b.data(), &n, 1, 1, 1, 1);
    });
}

void BM_dpotrf(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a0 = spd(n);
    std::vector<double> a;
    int info = 0;
    run(state, n * double(n) * n / 3.0, [&] { a = a0; }, [&] { dpotrf_("L", &n, a.data(), &n, &info, 1); });
}

void BM_dpotri(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> l = spd(n), a;
    int info = 0;
    dpotrf_("L", &n, l.data(), &n, &info, 1);
    run(state, n * double(n) * n * 2.0 / 3.0, [&] { a = l; }, [&] { dpotri_("L", &n, a.data(), &n, &info, 1); });
}

void BM_dgetrf_dgetri(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a0 = spd(n);
    std::vector<double> a, work(std::size_t(64) * n);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    const int lwork = static_cast<int>(work.size());
    int info = 0;
    run(state, n * double(n) * n * 2.0, [&] { a = a0; }, [&] {
        dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
        dgetri_(&n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
    });
}

void syev(benchmark::State& state, char jobz) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a0 = spd(n);
    std::vector<double> a, w(static_cast<std::size_t>(n));
    double query = 0.0;
    int info = 0, lwork = -1;
    a = a0;
    dsyev_(&jobz, "U", &n, a.data(), &n, w.data(), &query, &lwork, &info, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    run(state, n * double(n) * n * (jobz == 'V' ? 8.0 / 3.0 : 4.0 / 3.0), [&] { a = a0; }, [&] {
        dsyev_(&jobz, "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    });
}
void BM_dsyev_values(benchmark::State& state) { syev(state, 'N'); }
void BM_dsyev_vectors(benchmark::State& state) { syev(state, 'V'); }

void BM_dpptrf_dpptri(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> full = spd(n);
    std::vector<double> p0, p;
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) p0.push_back(full[i + std::size_t(j) * n]);
    int info = 0;
    run(state, n * double(n) * n, [&] { p = p0; }, [&] {
        dpptrf_("L", &n, p.data(), &info, 1);
        dpptri_("L", &n, p.data(), &info, 1);
    });
}

void BM_dgemv(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), one = 1;
    const std::vector<double> a = random_values(std::int64_t{n} * n, 1), x = random_values(n, 2);
    std::vector<double> y(static_cast<std::size_t>(n));
    const double alpha = 1.0, beta = 0.0;
    run(state, 2.0 * n * n, [] {}, [&] {
        dgemv_("N", &n, &n, &alpha, a.data(), &n, x.data(), &one, &beta, y.data(), &one, 1);
    });
}

// x := a + b x over n^2 elements in one region, as the library's loops over
// a matrix.
void BM_loop(benchmark::State& state) {
    const std::int64_t count = state.range(0) * state.range(0);
    std::vector<double> x = random_values(count, 4);
    run(state, static_cast<double>(count), [] {}, [&] {
#pragma omp parallel for schedule(static)
        for (std::int64_t k = 0; k < count; ++k) x[k] = 0.5 + 0.999 * x[k];
        benchmark::DoNotOptimize(x.data());
    });
}

void sizes(benchmark::internal::Benchmark* b, std::int64_t largest) {
    for (const std::int64_t n : {32, 100, 200, 400, 800, 1600})
        if (n <= largest)
            for (const std::int64_t side : {1, 0}) b->Args({n, side});
}

BENCHMARK(BM_dgemm)->Apply([](auto* b) { sizes(b, 1600); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dsyrk)->Apply([](auto* b) { sizes(b, 1600); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dtrsm)->Apply([](auto* b) { sizes(b, 1600); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dpotrf)->Apply([](auto* b) { sizes(b, 1600); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dpotri)->Apply([](auto* b) { sizes(b, 1600); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dgetrf_dgetri)->Apply([](auto* b) { sizes(b, 800); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dsyev_values)->Apply([](auto* b) { sizes(b, 800); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dsyev_vectors)->Apply([](auto* b) { sizes(b, 800); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dpptrf_dpptri)->Apply([](auto* b) { sizes(b, 800); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dgemv)->Apply([](auto* b) { sizes(b, 1600); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_loop)->Apply([](auto* b) { sizes(b, 1600); })->Unit(benchmark::kMicrosecond);

}  // namespace
