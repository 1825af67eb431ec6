// The numeric factorisation and a solution with one right-hand side, ours
// beside CHOLMOD's supernodal factorisation, given the same permutation
// (AMD, post-ordered, dense rows last), the same BLAS and the same threads.
// Each side runs in a child process of its own, so that its peak resident
// memory is read apart; the analysis is done there outside the timing.
// Threads come from the environment: OMP_NUM_THREADS (both sides and the
// BLAS) with, for one thread, OMP_THREAD_LIMIT=1 so that CHOLMOD's own
// OpenMP loops stay on one thread too.
//
//   <matrix>/kivra    KIVRA_FAC_SNLL (LL', Kachman rule), then kivra_solve
//   <matrix>/cholmod  cholmod_factorize, then cholmod_solve (CHOLMOD_A)
//
// Counters: factor_s and factor_cpu_s (wall and processor seconds of the
// factorisation), solve_s, peak_MB (of the child), Lx (values stored),
// maxMEM (ours: words of each thread's work array), threads, and check (the
// sum of the solution: the two sides must agree).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "supernodal/solve_steps.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

// The standard matrices and smaller H-inverse-like ones, for runs that must
// fit a time budget and for the scaling with size.
const std::vector<named_matrix>& schedule_matrices() {
    static const std::vector<named_matrix> list = [] {
        std::vector<named_matrix> all = standard_matrices();
        all.push_back({"animal_model_300k", [] { return animal_model(300000); }});
        all.push_back({"hinverse_100k_3k_genotyped", [] { return hinverse_like(100000, 3000); }});
        all.push_back({"hinverse_200k_5k_genotyped", [] { return hinverse_like(200000, 5000); }});
        return all;
    }();
    return list;
}

double seconds_of(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct side_result {
    bool ok = false;
    double factor_s = 0, factor_cpu_s = 0, solve_s = 0, peak_mb = 0, lx = 0, maxmem = 0, check = 0;
};

void report(benchmark::State& state, const std::optional<side_result>& r) {
    for (auto _ : state) {
    }
    if (!r || !r->ok) {
        state.SkipWithError("the factorisation or the solution failed");
        return;
    }
    state.counters["factor_s"] = r->factor_s;
    state.counters["factor_cpu_s"] = r->factor_cpu_s;
    state.counters["solve_s"] = r->solve_s;
    state.counters["peak_MB"] = r->peak_mb;
    state.counters["Lx"] = r->lx;
    if (r->maxmem > 0) state.counters["maxMEM"] = r->maxmem;
    state.counters["threads"] = omp_get_max_threads();
    state.counters["check"] = r->check;
}

void ours(benchmark::State& state, const named_matrix& mx) {
    const ordered_case& c = ordered(mx);
    report(state, in_child([&c] {
               side_result r;
               const valued_matrix& m = c.m;
               std::int32_t info = 0, rank = 0;
               kivra_init();
               kivra_set_ipar(ipar::factor_type, type_LL, std::nullopt);
               vec perm = c.perm;
               kivra_order(m.n, m.ia, m.ja, 9, info, perm);
               if (info == 0) kivra_symfac(m.n, m.ia, m.ja, info);
               if (info != 0) return r;
               const double wall = seconds_of(CLOCK_MONOTONIC), cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
               KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
               r.factor_s = seconds_of(CLOCK_MONOTONIC) - wall;
               r.factor_cpu_s = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu;
               if (info != 0) return r;
               std::vector<double> x(c.b.size());
               const double solve = seconds_of(CLOCK_MONOTONIC);
               kivra_solve(c.b, x, info);
               r.solve_s = seconds_of(CLOCK_MONOTONIC) - solve;
               for (const double v : x) r.check += v;
               const auto& st = solver_state();
               r.lx = static_cast<double>(st.IPAR(ipar::nlnz));
               r.maxmem = static_cast<double>(st.IPAR(ipar::maxmem));
               r.peak_mb = peak_resident_mb();
               r.ok = info == 0;
               return r;
           }));
}

#ifdef TALLIX_WITH_CHOLMOD

void cholmod_side(benchmark::State& state, const named_matrix& mx) {
    const ordered_case& c = ordered(mx);
    report(state, in_child([&c] {
               side_result r;
               cholmod_common common;
               cholmod_start(&common);
               cholmod_sparse* A = cholmod_lower_columns(c.m, common);
               cholmod_factor* L = cholmod_analyse_in_order(A, c.perm, common);
               if (L == nullptr) return r;
               const double wall = seconds_of(CLOCK_MONOTONIC), cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
               const bool factored = cholmod_factorize(A, L, &common) && common.status == CHOLMOD_OK;
               r.factor_s = seconds_of(CLOCK_MONOTONIC) - wall;
               r.factor_cpu_s = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu;
               if (!factored) return r;
               cholmod_dense* b = cholmod_allocate_dense(c.m.n, 1, c.m.n, CHOLMOD_REAL, &common);
               std::copy(c.b.begin(), c.b.end(), static_cast<double*>(b->x));
               const double solve = seconds_of(CLOCK_MONOTONIC);
               cholmod_dense* x = cholmod_solve(CHOLMOD_A, L, b, &common);
               r.solve_s = seconds_of(CLOCK_MONOTONIC) - solve;
               if (x != nullptr) {
                   const auto* v = static_cast<const double*>(x->x);
                   for (std::int32_t i = 0; i < c.m.n; ++i) r.check += v[i];
               }
               r.lx = static_cast<double>(L->xsize);
               r.peak_mb = peak_resident_mb();
               r.ok = x != nullptr;
               cholmod_free_dense(&x, &common);
               cholmod_free_dense(&b, &common);
               cholmod_free_factor(&L, &common);
               cholmod_free_sparse(&A, &common);
               cholmod_finish(&common);
               return r;
           }));
}

#else

void cholmod_side(benchmark::State& state, const named_matrix&) {
    state.SkipWithError("CHOLMOD (libsuitesparse-dev) not installed");
}

#endif

const bool registered = [] {
    for (const auto& mx : schedule_matrices()) {
        const auto add = [&](const std::string& what, void (*fn)(benchmark::State&, const named_matrix&)) {
            benchmark::RegisterBenchmark((std::string(mx.name) + "/" + what).c_str(),
                                         [&mx, fn](benchmark::State& s) { fn(s, mx); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
        };
        add("kivra", ours);
        add("cholmod", cholmod_side);
    }
    return true;
}();

}  // namespace
