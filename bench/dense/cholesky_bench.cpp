// Generalized inverse and Cholesky solve against OpenBLAS's DPOTRF+DPOTRI and
// DPOTRF+DPOTRS on the same symmetric positive definite matrices, and the
// ranks and dropped pivots of the generalized factorization on semidefinite
// matrices of the same orders.
//
// Rates count n^3/3 flops for a factorization, 2n^3/3 for the inverse from the
// factor and 2n^2 for the two triangular solves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/blas_lapack.h"
#include "dense/chol_solve.h"
#include "dense/cholesky.h"
#include "dense/ginv.h"

namespace {

using tallix::dense::matrix;

// X·X'/n + I with X uniform on (-1, 1): positive definite, entries of order 1.
const matrix<double>& spd(std::int64_t n) {
    // Cached per order. std::map keeps each matrix at a fixed address, so returned references stay
    // valid while semidefinite adds orders 450, 1800 and 4500.
    static std::map<std::int64_t, matrix<double>> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    // Seeded with n, so an order gives the same matrix in every benchmark.
    std::mt19937_64 gen(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    matrix<double> x(n, n);
    for (double& v : x.values()) v = u(gen);
    matrix<double> a(n, n);
    // Computes a = X·X'/n in column-major storage with leading dimension n. X·X' is positive
    // semidefinite, and adding 1 to the diagonal lifts every eigenvalue to at least 1.
    tallix::dense::blas::gemm('N', 'T', n, n, n, 1.0 / static_cast<double>(n), x.data(), n, x.data(), n, 0.0,
                              a.data(), n);
    for (std::int64_t i = 0; i < n; ++i) a(i, i) += 1.0;
    return cache.emplace(n, std::move(a)).first->second;
}

// Every tenth row and column of the SPD matrix of order n·9/10 repeated once:
// semidefinite, with the repeats the pivots to drop.
matrix<double> semidefinite(std::int64_t n, std::vector<std::int64_t>& repeats) {
    // For n = 500, m = 450; repeating every ninth base index gives 450 + 50 = 500 rows. Likewise
    // 1800 gives 2000 and 4500 gives 5000.
    const std::int64_t m = n - n / 10;
    const matrix<double>& base = spd(m);
    std::vector<std::int64_t> source;
    repeats.clear();
    // Adding stops once n rows are reached.
    for (std::int64_t i = 0; i < m && static_cast<std::int64_t>(source.size()) < n; ++i) {
        source.push_back(i);
        if (i % 9 == 8 && static_cast<std::int64_t>(source.size()) < n) {
            // Records the position of the second copy: base index 8 fills positions 8 and 9, so
            // repeats begins 9, 19, 29.
            repeats.push_back(static_cast<std::int64_t>(source.size()));
            source.push_back(i);
        }
    }
    const auto k = static_cast<std::int64_t>(source.size());
    matrix<double> a(k, k);
    for (std::int64_t j = 0; j < k; ++j)
        for (std::int64_t i = 0; i < k; ++i) a(i, j) = base(source[i], source[j]);
    return a;
}

double cube(std::int64_t n) { return static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n); }

void set_rate(benchmark::State& state, double flops) {
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
    // time, so flops is the work of one call.
    state.counters["GFLOP/s"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ginv_r8(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const matrix<double>& a = spd(n);
    matrix<double> w(n, n);
    std::int32_t rank = 0;
    for (auto _ : state) {
        // The factorization overwrites w, so every iteration restores it from the cached matrix
        // outside the timing.
        state.PauseTiming();
        w = a;
        state.ResumeTiming();
        tallix::dense::ginv_r8(w, &rank);
    }
    state.counters["rank"] = rank;
    // cube(n) is n³/3 for the factor plus 2n³/3 for the inverse from it.
    set_rate(state, cube(n));
}

void BM_dpotrf_dpotri(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const matrix<double>& a = spd(n);
    matrix<double> w(n, n);
    const int in = static_cast<int>(n);
    int info = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = a;
        state.ResumeTiming();
        // Only the lower triangle is used. The trailing 1 is the hidden length of the character
        // argument "L".
        dpotrf_("L", &in, w.data(), &in, &info, 1);
        dpotri_("L", &in, w.data(), &in, &info, 1);
    }
    // info from the last call; LAPACK sets 0 on success.
    state.counters["info"] = info;
    set_rate(state, cube(n));
}

void BM_chol_solve_inplace_r8(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const matrix<double>& a = spd(n);
    matrix<double> w(n, n);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        w = a;
        // The solve overwrites x, so the right-hand side is reset to ones each time.
        std::fill(x.begin(), x.end(), 1.0);
        state.ResumeTiming();
        tallix::dense::chol_solve_inplace_r8(w, x);
    }
    // Factor plus two triangular solves: for n = 500, 41,666,667 + 500,000 flops per call.
    set_rate(state, cube(n) / 3 + 2.0 * static_cast<double>(n * n));
}

void BM_dpotrf_dpotrs(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const matrix<double>& a = spd(n);
    matrix<double> w(n, n);
    std::vector<double> x(static_cast<std::size_t>(n));
    const int in = static_cast<int>(n), one = 1;
    int info = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = a;
        std::fill(x.begin(), x.end(), 1.0);
        state.ResumeTiming();
        dpotrf_("L", &in, w.data(), &in, &info, 1);
        // One right-hand side with leading dimension n.
        dpotrs_("L", &in, &one, w.data(), &in, x.data(), &in, &info, 1);
    }
    set_rate(state, cube(n) / 3 + 2.0 * static_cast<double>(n * n));
}

// The generalized factorization of a semidefinite matrix: "ranks_match" and
// "drops_match" are 1 when the rank and the dropped pivots are exactly those
// of the repeated rows and columns.
void BM_chol_r8_semidefinite(benchmark::State& state) {
    std::vector<std::int64_t> repeats;
    const matrix<double> a = semidefinite(state.range(0), repeats);
    const std::int64_t n = a.rows();
    matrix<double> w(n, n);
    std::int32_t rank = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = a;
        state.ResumeTiming();
        // After the loop, w holds the factor of the last call, which is read below.
        tallix::dense::chol_r8(w, &rank);
    }
    std::vector<std::int64_t> dropped;
    // A pivot counts as dropped when chol_r8 left its diagonal exactly zero. Indices come out
    // ascending, as in repeats, so vector equality compares them in order.
    for (std::int64_t i = 0; i < n; ++i)
        if (w(i, i) == 0.0) dropped.push_back(i);
    // For n = 500 the rank must be 500 - 50 = 450.
    state.counters["ranks_match"] = rank == n - static_cast<std::int64_t>(repeats.size());
    state.counters["drops_match"] = dropped == repeats;
    set_rate(state, cube(n) / 3);
}

void BM_dpotrf(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const matrix<double>& a = spd(n);
    matrix<double> w(n, n);
    const int in = static_cast<int>(n);
    int info = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = a;
        state.ResumeTiming();
        dpotrf_("L", &in, w.data(), &in, &info, 1);
    }
    set_rate(state, cube(n) / 3);
}

void BM_chol_r8(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const matrix<double>& a = spd(n);
    matrix<double> w(n, n);
    for (auto _ : state) {
        state.PauseTiming();
        w = a;
        state.ResumeTiming();
        tallix::dense::chol_r8(w);
    }
    set_rate(state, cube(n) / 3);
}

void orders(benchmark::internal::Benchmark* b) {
    // Wall time, so threads inside the library calls do not count as summed CPU time; orders 500,
    // 2000 and 5000, in milliseconds.
    b->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ginv_r8)->Apply(orders);
BENCHMARK(BM_dpotrf_dpotri)->Apply(orders);
BENCHMARK(BM_chol_solve_inplace_r8)->Apply(orders);
BENCHMARK(BM_dpotrf_dpotrs)->Apply(orders);
BENCHMARK(BM_chol_r8)->Apply(orders);
BENCHMARK(BM_dpotrf)->Apply(orders);
BENCHMARK(BM_chol_r8_semidefinite)->Apply(orders);

}  // namespace
