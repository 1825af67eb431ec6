// Preconditioned conjugate gradients with the diagonal preconditioner:
//  - BM_hash_pcg_mme: SOLVE_SPARSE_HASHM_PCG on an animal-model system held
//    as a hash matrix; the solve makes its compressed rows and runs its
//    products from them. The system comes from the file named by the
//    environment variable ITSOLVE_BENCH_MME, which pcg_vs_scipy.py writes
//    (and then runs SciPy's conjugate gradients on the same system); when
//    ITSOLVE_BENCH_SOLUTION is set the solution is written there.
//  - BM_mme_rows_conversion and BM_mme_preconditioner: the compressed rows
//    and the diagonal preconditioner a solve makes (from those rows), once
//    each.
//  - BM_mme_product_hash_order and BM_mme_product_row_order: the product
//    that bounds a round, in the table's slot order (what a solve falls back
//    to when the rows cannot be allocated) and from the compressed rows.
//  - BM_dense_pcg_round and BM_dense_dgemv: rounds of SOLVE_DENSEM_PCG on a
//    dense symmetric positive definite matrix against one DGEMV of the same
//    order, the product that bounds a round.
// The thread count is OMP_NUM_THREADS (and OPENBLAS_NUM_THREADS for DGEMV).
//
// System file, little-endian: n and nnz (int64), then the nnz rows, the
// nnz columns (int32, 1-based, row <= column) and the nnz values (double)
// of the upper triangle, then the n values of the right-hand side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "dense/blas_lapack.h"
#include "itsolve/detail.h"
#include "itsolve/itsolve.h"
#include "platform/console.h"
#include "sparse/sparsem.h"
#include "sparseop/sparseop.h"

namespace {

using namespace tallix;
using clock_type = std::chrono::steady_clock;

struct system_file {
    std::int64_t n = 0;
    std::vector<std::int32_t> rows, cols;
    std::vector<double> values, rhs;
};

template <class T>
bool read_array(std::ifstream& in, std::vector<T>& a, std::int64_t count) {
    a.resize(static_cast<std::size_t>(count));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(a.data()), static_cast<std::streamsize>(count * sizeof(T))));
}

bool read_system(const char* path, system_file& s) {
    std::ifstream in(path, std::ios::binary);
    std::int64_t nnz = 0;
    if (!in.read(reinterpret_cast<char*>(&s.n), 8) || !in.read(reinterpret_cast<char*>(&nnz), 8)) return false;
    return read_array(in, s.rows, nnz) && read_array(in, s.cols, nnz) && read_array(in, s.values, nnz) &&
           read_array(in, s.rhs, s.n);
}

// Rounds and measure from the end report "<rounds> iterations,   convergence criterion= <measure>".
void parse_report(const std::string& text, double& rounds, double& measure) {
    const std::size_t at = text.rfind(" iterations,");
    const std::size_t line = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    rounds = std::stod(text.substr(line, at - line));
    measure = std::stod(text.substr(text.find('=', at) + 1));
}

// The system of ITSOLVE_BENCH_MME in a hash matrix with the table a growing
// assembly would end with (a power of two filled at most 0.8), and its
// right-hand side, loaded once per process; nullptr when there is no system.
struct hash_system {
    sparsem::sparse_hashm A;
    std::vector<double> rhs;
    std::size_t stored = 0;
};

const hash_system* load_hash_system(benchmark::State& state) {
    static const std::optional<hash_system> loaded = []() -> std::optional<hash_system> {
        const char* path = std::getenv("ITSOLVE_BENCH_MME");
        system_file s;
        if (path == nullptr || !read_system(path, s)) return std::nullopt;
        hash_system h;
        sparsem::init_hashm(h.A, static_cast<std::int32_t>(s.n),
                            static_cast<std::int64_t>(s.values.size() / 0.8) + 1);
        for (std::size_t k = 0; k < s.values.size(); ++k) sparsem::add_hashm(s.values[k], s.rows[k], s.cols[k], h.A);
        h.rhs = std::move(s.rhs);
        h.stored = s.values.size();
        return h;
    }();
    if (!loaded) {
        state.SkipWithError("no system: run bench/itsolve/pcg_vs_scipy.py, which sets ITSOLVE_BENCH_MME");
        return nullptr;
    }
    state.counters["equations"] = static_cast<double>(loaded->A.n);
    state.counters["stored_elements"] = static_cast<double>(loaded->stored);
    state.counters["table_slots"] = static_cast<double>(loaded->A.hash_size);
    state.counters["table_mb"] = static_cast<double>(loaded->A.table.size() * sizeof(double)) / (1024.0 * 1024.0);
    return &*loaded;
}

// Wall seconds of one solve; its rounds and measure from its end report.
double timed_solve(const hash_system& system, std::vector<double>& x, double& rounds, double& measure) {
    console_capture report;
    const auto t0 = clock_type::now();
    itsolve::SOLVE_SPARSE_HASHM_PCG(system.A, system.rhs, x, std::nullopt, 1);
    const double seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    parse_report(report.text(), rounds, measure);
    return seconds;
}

// The first solve of the process gives the total, the making of the rows and
// of the preconditioner included, with the page faults of their first use.
// A round: the time of a second full solve less that of a solve of one
// round, both on memory used before, over the rounds but one.
void BM_hash_pcg_mme(benchmark::State& state) {
    const hash_system* system = load_hash_system(state);
    if (system == nullptr) return;
    std::vector<double> x(system->rhs.size());
    double rounds = 0, measure = 0, seconds = 0;
    for (auto _ : state) seconds = timed_solve(*system, x, rounds, measure);
    double one_round = 0, ignored = 0;
    sparsem::set_solver_options(std::nullopt, 1);
    const double setup = timed_solve(*system, x, one_round, ignored);
    sparsem::reset_solver_options();
    const double again = timed_solve(*system, x, rounds, measure);
    state.counters["rounds"] = rounds;
    state.counters["measure"] = measure;
    state.counters["seconds"] = seconds;
    state.counters["round_seconds"] = rounds > 1 ? (again - setup) / (rounds - 1) : again;
    state.counters["peak_mb"] = bench::peak_resident_mb();

    if (const char* out = std::getenv("ITSOLVE_BENCH_SOLUTION")) {
        std::ofstream f(out, std::ios::binary);
        f.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(double)));
    }
}
BENCHMARK(BM_hash_pcg_mme)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_mme_rows_conversion(benchmark::State& state) {
    const hash_system* system = load_hash_system(state);
    if (system == nullptr) return;
    for (auto _ : state) {
        sparsem::sparse_ija8 rows;
        if (!sparsem::hash_product_rows(rows, system->A, "BM_mme_rows_conversion")) state.SkipWithError("no memory");
        benchmark::DoNotOptimize(rows.a.data());
    }
}
// Once, as in a solve: the first use of the rows' memory costs its page faults.
BENCHMARK(BM_mme_rows_conversion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// As a solve builds it: the diagonal read from the compressed rows.
void BM_mme_preconditioner(benchmark::State& state) {
    const hash_system* system = load_hash_system(state);
    if (system == nullptr) return;
    const itsolve::detail::hash_products products = itsolve::detail::products_of(system->A, "BM_mme_preconditioner");
    for (auto _ : state) {
        itsolve::solver_preconditioner M = itsolve::detail::build_preconditioner(products, std::nullopt);
        benchmark::DoNotOptimize(M.inverse_diagonal.data());
    }
}
BENCHMARK(BM_mme_preconditioner)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The product in slot order reads v and writes the result all across the
// vectors; from compressed rows each row is one gather.
void BM_mme_product_hash_order(benchmark::State& state) {
    const hash_system* system = load_hash_system(state);
    if (system == nullptr) return;
    for (auto _ : state) benchmark::DoNotOptimize(sparseop::mult_hashm_vector(system->A, system->rhs).data());
}
BENCHMARK(BM_mme_product_hash_order)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_mme_product_row_order(benchmark::State& state) {
    const hash_system* system = load_hash_system(state);
    if (system == nullptr) return;
    sparsem::sparse_ija8 rows;
    sparsem::hash_product_rows(rows, system->A, "BM_mme_product_row_order");
    std::vector<double> y(system->rhs.size());
    for (auto _ : state) {
        std::fill(y.begin(), y.end(), 0.0);
        sparseop::gemv_ija8(false, 1.0, rows, system->rhs, y);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_mme_product_row_order)->Unit(benchmark::kMillisecond)->UseRealTime();

// A dense symmetric positive definite matrix: n on the diagonal, small
// symmetric noise elsewhere.
sparsem::densem dense_spd(std::int32_t n) {
    sparsem::densem A;
    sparsem::init_densem(A, n);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::int32_t j = 1; j <= n; ++j) {
        sparsem::set_densem(static_cast<double>(n), j, j, A);
        for (std::int32_t i = 1; i < j; ++i) {
            const double v = u(rng);
            sparsem::set_densem(v, i, j, A);
            sparsem::set_densem(v, j, i, A);
        }
    }
    return A;
}

constexpr std::int32_t dense_rounds = 20;

void BM_dense_pcg_round(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const sparsem::densem A = dense_spd(n);
    const std::vector<double> b(static_cast<std::size_t>(n), 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    // Criterion 0 is never met: every solve runs the same number of rounds.
    sparsem::set_solver_options(0.0f, dense_rounds);
    for (auto _ : state) {
        console_capture quiet;
        itsolve::SOLVE_DENSEM_PCG(A, b, x, std::nullopt, 0);
    }
    sparsem::reset_solver_options();
    state.SetItemsProcessed(state.iterations() * dense_rounds);  // rounds per second
}
BENCHMARK(BM_dense_pcg_round)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_dense_dgemv(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const sparsem::densem A = dense_spd(n);
    const std::vector<double> x(static_cast<std::size_t>(n), 1.0);
    std::vector<double> y(static_cast<std::size_t>(n));
    const double one = 1.0, zero = 0.0;
    const int inc = 1;
    for (auto _ : state) {
        dgemv_("N", &n, &n, &one, A.a.data(), &n, x.data(), &inc, &zero, y.data(), &inc, 1);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations());  // products per second
}
BENCHMARK(BM_dense_dgemv)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
