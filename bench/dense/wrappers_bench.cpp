// Timed BLAS/LAPACK wrappers against the bare library calls of the same
// shapes: the genotype product MMP and the symmetric-product wrappers against
// DGEMM (and the bare DSYMM/DSYRK they wrap), the Cholesky inverses against
// DGEMM's rate, and the matrix-vector wrappers in GB/s against DGEMV.
// The wrappers' report lines are captured and dropped.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dense/blas_lapack.h"
#include "dense/blas_timing.h"
#include "dense/blas_wrappers.h"
#include "dense/lapack_inverses.h"
#include "dense/symmetric_products.h"
#include "platform/console.h"

namespace {

// Each seed gives the same values on every run, so a wrapper and its bare call can be fed
// identical inputs: BM_MMP and BM_bare_dgemm_nt both use seed 1, the DSYMM pair seeds 2 and 3, the
// DSYRK pair seed 4.
std::vector<double> random_matrix(std::int64_t rows, std::int64_t cols, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(rows * cols));
    for (double& v : a) v = u(gen);
    return a;
}

// X·X'/n + I: symmetric positive definite.
std::vector<double> spd_matrix(int n) {
    const std::vector<double> x = random_matrix(n, n, 3);
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    const double alpha = 1.0 / n, zero = 0.0;
    // With beta zero, a becomes X·X'/n, which is positive semidefinite; for n = 2000, alpha is
    // 0.0005. The trailing 1, 1 are the hidden Fortran lengths of the two option strings.
    dgemm_("N", "T", &n, &n, &n, &alpha, x.data(), &n, x.data(), &n, &zero, a.data(), &n, 1, 1);
    // In column-major order, element (i, i) sits at i + i·n; for n = 3 the diagonal is at 0, 4 and
    // 8. Adding 1 lifts every eigenvalue to at least 1, so the Cholesky factorisation cannot fail.
    for (int i = 0; i < n; ++i) a[i + static_cast<std::size_t>(i) * n] += 1.0;
    return a;
}

void set_rate(benchmark::State& state, double flops) {
    // An iteration-invariant rate is multiplied by the iteration count and divided by the measured
    // time, so it takes the work of one call. For n = k = 2000, 2nnk is 1.6e10 flops, passed as
    // 16; at 0.1 s a call that reads 160 GFLOP/s.
    state.counters["GFLOP/s"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void set_bandwidth(benchmark::State& state, double bytes) {
    state.counters["GB/s"] = benchmark::Counter(bytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Products: n x k genotypes, C (n x n) += A·A' ---------------------------

void BM_MMP(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    const std::vector<double> a = random_matrix(n, k, 1);
    // c is not cleared between iterations, so the values keep growing, but the work per call stays
    // the same.
    std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
    tallix::console_capture quiet;
    for (auto _ : state) tallix::dense::MMP(c, a, n, k);
    // Each of the n·n entries of C takes k multiply-adds; {4000, 10000} gives 3.2e11 flops a call.
    set_rate(state, 2.0 * n * n * k);
}

void BM_bare_dgemm_nt(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    const std::vector<double> a = random_matrix(n, k, 1);
    std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
    const double one = 1.0;
    // Beta is one, so this computes C = A·A' + C, the same update the section heading states.
    for (auto _ : state) dgemm_("n", "t", &n, &n, &k, &one, a.data(), &n, a.data(), &n, &one, c.data(), &n, 1, 1);
    set_rate(state, 2.0 * n * n * k);
}

void BM_MYDSYMMLL(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const std::vector<double> a = random_matrix(m, m, 2), b = random_matrix(m, n, 3);
    std::vector<double> c(static_cast<std::size_t>(m) * n);
    tallix::console_capture quiet;
    for (auto _ : state) tallix::dense::MYDSYMMLL(a, b, c, m, n);
    // The flop count is that of a general m x m by m x n product, so this rate compares directly
    // with BM_bare_dgemm_nn on the same inputs.
    set_rate(state, 2.0 * m * m * n);
}

void BM_bare_dsymm(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const std::vector<double> a = random_matrix(m, m, 2), b = random_matrix(m, n, 3);
    std::vector<double> c(static_cast<std::size_t>(m) * n);
    const double one = 1.0, zero = 0.0;
    // The side and triangle options are both "L": A multiplies from the left and only its lower
    // triangle is read, so the non-symmetric random a acts as a symmetric matrix. Beta zero
    // overwrites c.
    for (auto _ : state) dsymm_("L", "L", &m, &n, &one, a.data(), &m, b.data(), &m, &zero, c.data(), &m, 1, 1);
    set_rate(state, 2.0 * m * m * n);
}

void BM_bare_dgemm_nn(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const std::vector<double> a = random_matrix(m, m, 2), b = random_matrix(m, n, 3);
    std::vector<double> c(static_cast<std::size_t>(m) * n);
    const double one = 1.0, zero = 0.0;
    // This is the general product on the same a and b, with a read in full.
    for (auto _ : state) dgemm_("n", "n", &m, &n, &m, &one, a.data(), &m, b.data(), &m, &zero, c.data(), &m, 1, 1);
    set_rate(state, 2.0 * m * m * n);
}

void BM_MYDSYRKLN(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    const std::vector<double> a = random_matrix(n, k, 4);
    std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
    tallix::console_capture quiet;
    for (auto _ : state) tallix::dense::MYDSYRKLN(a, c, n, k);
    // DSYRK forms only one triangle of C, so it counts half of the 2nnk used for DGEMM.
    set_rate(state, 1.0 * n * n * k);
}

void BM_bare_dsyrk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    const std::vector<double> a = random_matrix(n, k, 4);
    std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
    const double one = 1.0;
    // The lower triangle of C is updated with A·A' and beta one, so it accumulates across
    // iterations as in BM_bare_dgemm_nt.
    for (auto _ : state) dsyrk_("L", "N", &n, &k, &one, a.data(), &n, &one, c.data(), &n, 1, 1);
    set_rate(state, 1.0 * n * n * k);
}

// ---- Cholesky inverses: n^3 flops (factor n^3/3, inverse 2n^3/3) -------------

template <bool Sym>
void BM_cholesky_inverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = spd_matrix(n);
    std::vector<double> w(a.size());
    tallix::console_capture quiet;
    double log_det = 0.0;
    std::int32_t rank = 0;
    for (auto _ : state) {
        // The copy from a runs with timing paused, so each call starts from the same positive
        // definite matrix and only the inverse is timed.
        state.PauseTiming();
        w = a;
        state.ResumeTiming();
        if constexpr (Sym) tallix::dense::BLASINVERSESYM(w, n, &log_det);
        else tallix::dense::GETINVERSE(w, n, 0.0, rank, &log_det);
    }
    // For n = 5000, this passes 125 GFLOP per call.
    set_rate(state, 1.0 * n * n * n);
}

// ---- Matrix-vector wrappers: one pass over the n x n matrix ------------------

const std::vector<double>& big_matrix(int n) {
    static std::vector<double> a;
    // The matrix is rebuilt only when n changes. All the matvec benchmarks run at 20000, so they
    // share one 3.2 GB matrix built once.
    if (a.size() != static_cast<std::size_t>(n) * n) a = random_matrix(n, n, 5);
    return a;
}

// Bytes read from the matrix: all of it, or one triangle for the symmetric
// products.
template <void (*Wrapper)(std::span<const double>, std::span<const double>, std::int32_t, std::span<double>, bool),
          bool Symmetric>
void BM_matvec(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double>& a = big_matrix(n);
    const std::vector<double> x = random_matrix(n, 1, 6);
    std::vector<double> y(static_cast<std::size_t>(n));
    // This is called once, before the timed loop.
    tallix::dense::reset_blas_timing_states();
    tallix::console_capture quiet;
    for (auto _ : state) Wrapper(a, x, n, y, false);
    // At n = 20000, the full matrix is 3.2e9 bytes a pass; the symmetric wrappers are credited
    // with half, 1.6e9.
    set_bandwidth(state, (Symmetric ? 4.0 : 8.0) * n * n);
}

void BM_bare_dgemv(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double>& a = big_matrix(n);
    const std::vector<double> x = random_matrix(n, 1, 6);
    std::vector<double> y(static_cast<std::size_t>(n));
    const double one = 1.0, zero = 0.0;
    const int inc = 1;
    // Beta is zero and both strides are 1, so each call overwrites y with A·x.
    for (auto _ : state) dgemv_("n", &n, &n, &one, a.data(), &n, x.data(), &inc, &zero, y.data(), &inc, 1);
    set_bandwidth(state, 8.0 * n * n);
}

void products(benchmark::internal::Benchmark* b) {
    // UseRealTime measures wall-clock time rather than the CPU time summed over the BLAS threads.
    b->Args({2000, 2000})->Args({4000, 10000})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void square(benchmark::internal::Benchmark* b) {
    b->Args({4000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void inverse_orders(benchmark::internal::Benchmark* b) {
    b->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
void matvec_order(benchmark::internal::Benchmark* b) { b->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime(); }

// Each bare call is registered just before the wrapper that uses the same shapes.
BENCHMARK(BM_bare_dgemm_nt)->Apply(products);
BENCHMARK(BM_MMP)->Apply(products);
BENCHMARK(BM_bare_dgemm_nn)->Apply(square);
BENCHMARK(BM_bare_dsymm)->Apply(square);
BENCHMARK(BM_MYDSYMMLL)->Apply(square);
BENCHMARK(BM_bare_dsyrk)->Apply(square);
BENCHMARK(BM_MYDSYRKLN)->Apply(square);
// Name() replaces the template-argument name in the report.
BENCHMARK(BM_cholesky_inverse<false>)->Name("BM_GETINVERSE")->Apply(inverse_orders);
BENCHMARK(BM_cholesky_inverse<true>)->Name("BM_BLASINVERSESYM")->Apply(inverse_orders);
BENCHMARK(BM_bare_dgemv)->Apply(matvec_order);
BENCHMARK(BM_matvec<tallix::dense::MYMULT, false>)->Name("BM_MYMULT")->Apply(matvec_order);
BENCHMARK(BM_matvec<tallix::dense::MYMULTSYMM, true>)->Name("BM_MYMULTSYMM")->Apply(matvec_order);
BENCHMARK(BM_matvec<tallix::dense::MYMULT_MV, false>)->Name("BM_MYMULT_MV")->Apply(matvec_order);
BENCHMARK(BM_matvec<tallix::dense::MYMULTSYMM_MV, true>)->Name("BM_MYMULTSYMM_MV")->Apply(matvec_order);

}  // namespace
