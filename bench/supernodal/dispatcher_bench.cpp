// The whole road of the solver through its task dispatcher beside the same
// steps called directly and beside CHOLMOD's analyze + factorize + solve, in
// the same run on the same matrices (AMD on both sides, dense rows set
// aside), and the state file
// against a plain write and read of the same bytes.
//
//   <matrix>/kivrapak_road   tasks 10, 20, 40, 55 (log-determinant), 50
//                            (solve) and 60 (selected inverse) on a fresh
//                            state; counters: each step's seconds
//   <matrix>/direct_steps    kivra_order, kivra_symfac, KIVRA_FAC_SNLL,
//                            kivra_logdet, kivra_solve and kivra_spinv
//                            called directly
//   <matrix>/cholmod_road    cholmod_analyze, cholmod_factorize, cholmod_solve
//   <matrix>/state_save      task 74 of the factorised state; GB/s
//   <matrix>/state_load      task 75 of that file; GB/s
//   <matrix>/plain_write     the file's bytes by one fwrite per array; GB/s
//   <matrix>/plain_read      and read back by one fread per array into
//                            the arrays; GB/s
//   <matrix>/plain_read_fresh  the same into newly allocated memory; GB/s
//
// Threads: OMP_NUM_THREADS for both sides (OMP_THREAD_LIMIT=1 keeps
// CHOLMOD's own loops on one thread). Run one matrix per process to read
// its peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "supernodal/driver/dispatcher.h"
#include "supernodal/driver/state_copies.h"
#include "supernodal/solve_steps.h"
#include "supernodal/steps.h"

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

const valued_matrix& prepared(const named_matrix& mx) {
    static std::map<std::string, std::unique_ptr<valued_matrix>> cache;
    auto& slot = cache[mx.name];
    if (!slot) slot = std::make_unique<valued_matrix>(mx.make());
    return *slot;
}

// AMD with the dense rows set aside first (AMDPRE), as CHOLMOD's AMD does
// by itself: the fixed effects of the animal model touch most equations.
constexpr std::int32_t ordering_method = 5;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void step_counters(benchmark::State& state) {
    const auto& st = solver_state();
    state.counters["order_s"] = st.RPAR(rpar::order_wall);
    state.counters["symfac_s"] = st.RPAR(rpar::symfac_wall);
    state.counters["numfac_s"] = st.RPAR(rpar::numfac_wall);
    state.counters["solve_s"] = st.RPAR(rpar::solve_wall);
    state.counters["spinv_s"] = st.RPAR(rpar::spinv_wall);
    state.counters["nnzL"] = static_cast<double>(st.IPAR(ipar::nnz_l));
    state.counters["peak_MB"] = peak_resident_mb();
}

void kivrapak_road(benchmark::State& state, const named_matrix& mx) {
    valued_matrix m = prepared(mx);
    std::int32_t info = 0;
    double logdet = 0.0;
    const std::vector<double> b(static_cast<std::size_t>(m.n), 1.0);
    std::vector<double> x(b.size());
    kivrapak_args<std::int32_t> g;
    g.n = &m.n;
    g.b = std::span<const double>(b);
    g.x = std::span<double>(x);
    g.ia = std::span<const std::int32_t>(m.ia);
    g.ja = std::span<const std::int32_t>(m.ja);
    g.a = std::span<double>(m.a);
    g.rout = &logdet;
    g.info = &info;
    for (auto _ : state) {
        reset_solver_state();
        kivra_set_ordering_method(ordering_method);
        for (const std::int32_t task : {10, 20, 40, 55, 50, 60})
            if (info == 0) KIVRAPAK(task, g);
    }
    if (info != 0) state.SkipWithError("a task failed");
    step_counters(state);
    state.counters["logdet"] = logdet;
    reset_solver_state();  // the next case starts without this factor
}

void direct_steps(benchmark::State& state, const named_matrix& mx) {
    const valued_matrix& m = prepared(mx);
    std::int32_t info = 0, rank = 0;
    double logdet = 0.0;
    const std::vector<double> b(static_cast<std::size_t>(m.n), 1.0);
    std::vector<double> x(b.size()), inverse = m.a;
    for (auto _ : state) {
        reset_solver_state();
        kivra_init();
        kivra_order(m.n, m.ia, m.ja, ordering_method, info);
        if (info == 0) kivra_symfac(m.n, m.ia, m.ja, info);
        if (info == 0) KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
        if (info == 0) kivra_logdet(logdet, info);
        if (info == 0) kivra_solve(b, x, info);
        if (info == 0) kivra_spinv(m.n, m.ia, m.ja, inverse, info);
    }
    if (info != 0) state.SkipWithError("a step failed");
    step_counters(state);
    state.counters["logdet"] = logdet;
    reset_solver_state();  // the next case starts without this factor
}

// The state file of the factorised matrix, written and read by the
// dispatcher and by plain stdio of the same bytes.
struct factorised_state {
    std::string name;
    std::int64_t bytes = 0;
};

const factorised_state& factorised(const named_matrix& mx) {
    static factorised_state held;
    if (held.name != mx.name) {
        const valued_matrix& m = prepared(mx);
        reset_solver_state();
        std::int32_t info = 0, rank = 0;
        kivra_init();
        kivra_order(m.n, m.ia, m.ja, ordering_method, info);
        if (info == 0) kivra_symfac(m.n, m.ia, m.ja, info);
        if (info == 0) KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
        held.name = mx.name;
        held.bytes = 0;
        for_each_saved_array([&](const auto& a) { held.bytes += a.size() * static_cast<std::int64_t>(sizeof(a[0])); },
                             solver_state());
    }
    return held;
}

const char* const state_file_name = "fort.77";
const char* const plain_file_name = "kivra_bench_plain.bin";

void state_file_task(benchmark::State& state, const named_matrix& mx, std::int32_t task) {
    const std::int64_t bytes = factorised(mx).bytes;
    std::int32_t unit = 77, info = 0;
    kivrapak_args<std::int32_t> g;
    g.iout = &unit;
    g.info = &info;
    if (task == 75 && !std::filesystem::exists(state_file_name)) KIVRAPAK(74, g);
    for (auto _ : state) KIVRAPAK(task, g);
    if (info != 0) state.SkipWithError("the state file task failed");
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(bytes) * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["GB"] = static_cast<double>(bytes) * 1e-9;
    if (task == 75) std::filesystem::remove(state_file_name);
}

// Writes the arrays' bytes, or reads them back into the arrays (fresh:
// into newly allocated memory, as a load must).
enum class transfer { write, read, read_fresh };

void plain_transfer(benchmark::State& state, const named_matrix& mx, transfer how) {
    const std::int64_t bytes = factorised(mx).bytes;
    kivra_module_state& st = solver_state();
    for (auto _ : state) {
        std::FILE* f = std::fopen(plain_file_name, how == transfer::write ? "wb" : "rb");
        if (!f) {
            state.SkipWithError("no plain file");
            break;
        }
        for_each_saved_array(
            [&](auto& a) {
                const auto size = static_cast<std::size_t>(a.size()) * sizeof(a[0]);
                if (size == 0) return;
                if (how == transfer::write) {
                    std::fwrite(a.data(), 1, size, f);
                    return;
                }
                std::unique_ptr<char[]> fresh(how == transfer::read_fresh ? new char[size] : nullptr);
                void* into = fresh ? static_cast<void*>(fresh.get()) : static_cast<void*>(a.data());
                if (std::fread(into, 1, size, f) != size) state.SkipWithError("short read");
            },
            st);
        std::fclose(f);
    }
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(bytes) * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate);
    if (how == transfer::read_fresh) std::filesystem::remove(plain_file_name);
}

#ifdef TALLIX_WITH_CHOLMOD

void cholmod_road(benchmark::State& state, const named_matrix& mx) {
    const valued_matrix& m = prepared(mx);
    cholmod_common common;
    cholmod_start(&common);
    common.nmethods = 1;
    common.method[0].ordering = CHOLMOD_AMD;
    common.postorder = 1;
    common.supernodal = CHOLMOD_SUPERNODAL;
    cholmod_sparse* A = cholmod_lower_columns(m, common);
    cholmod_dense* b = cholmod_ones(m.n, 1, CHOLMOD_REAL, &common);
    double analyse_s = 0.0, factorise_s = 0.0, solve_s = 0.0;
    bool ok = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        cholmod_factor* L = cholmod_analyze(A, &common);
        analyse_s = seconds_since(start);
        start = std::chrono::steady_clock::now();
        ok = L && cholmod_factorize(A, L, &common) && common.status == CHOLMOD_OK;
        factorise_s = seconds_since(start);
        start = std::chrono::steady_clock::now();
        cholmod_dense* x = ok ? cholmod_solve(CHOLMOD_A, L, b, &common) : nullptr;
        solve_s = seconds_since(start);
        ok = ok && x;
        cholmod_free_dense(&x, &common);
        cholmod_free_factor(&L, &common);
    }
    if (!ok) state.SkipWithError("CHOLMOD failed");
    state.counters["analyse_s"] = analyse_s;
    state.counters["factorise_s"] = factorise_s;
    state.counters["solve_s"] = solve_s;
    state.counters["peak_MB"] = peak_resident_mb();
    cholmod_free_dense(&b, &common);
    cholmod_free_sparse(&A, &common);
    cholmod_finish(&common);
}

#else

void cholmod_road(benchmark::State& state, const named_matrix&) {
    state.SkipWithError("CHOLMOD (libsuitesparse-dev) not installed");
}

#endif

const bool registered = [] {
    for (const auto& mx : standard_matrices()) {
        const std::string name = mx.name;
        // The road once (a factorisation of 60^3 takes tens of seconds), the
        // file transfers three times (the first write of a file pays for the
        // page cache).
        const auto add = [&](const std::string& what, std::function<void(benchmark::State&)> fn) {
            const bool repeated = what.starts_with("state_") || what.starts_with("plain_");
            benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(repeated ? 3 : 1)
                ->UseRealTime();
        };
        add("kivrapak_road", [&mx](benchmark::State& s) { kivrapak_road(s, mx); });
        add("direct_steps", [&mx](benchmark::State& s) { direct_steps(s, mx); });
        add("cholmod_road", [&mx](benchmark::State& s) { cholmod_road(s, mx); });
        // Writes next to writes and reads next to reads, in the same state
        // of the page cache.
        add("state_save", [&mx](benchmark::State& s) { state_file_task(s, mx, 74); });
        add("plain_write", [&mx](benchmark::State& s) { plain_transfer(s, mx, transfer::write); });
        add("state_load", [&mx](benchmark::State& s) { state_file_task(s, mx, 75); });
        add("plain_read", [&mx](benchmark::State& s) { plain_transfer(s, mx, transfer::read); });
        add("plain_read_fresh", [&mx](benchmark::State& s) { plain_transfer(s, mx, transfer::read_fresh); });
    }
    return true;
}();

}  // namespace
