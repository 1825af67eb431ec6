// Selected inversion and solutions of the supernodal solver, in the same run
// as their references: the selected inversion against our own numeric
// factorisation of the same matrix (the usual cost of the method is about
// twice the factorisation), and the solution with one right-hand side
// against CHOLMOD's solve with its supernodal factor of the same ordering
// (ours: AMD, post-ordered, dense rows last), the same BLAS and the same
// threads (OMP_NUM_THREADS; OMP_THREAD_LIMIT=1 keeps CHOLMOD's own loops on
// one thread too).
//
//   <matrix>/kivra_spinv        kivra_spinv on the LDL' factor of KIVRA_FAC_SNLL
//                               (numeric_bench.cpp: <matrix>/kivra_numfac_ldl,
//                               the reference), A's own pattern
//                               returned (the factorisation before each
//                               iteration is not timed)
//   <matrix>/kivra_solve_ldl    kivra_solve, one right-hand side, LDL'
//   <matrix>/kivra_solve_ll     the same with the Cholesky factor
//   <matrix>/cholmod_solve      cholmod_solve (CHOLMOD_A) after
//                               cholmod_analyze_p and cholmod_factorize
//
// Counters: the values stored (Lx), the work array of the inversion
// (maxTMP), a checksum of the solution (the two sides must agree) and the
// peak resident memory of the process (run one case per process to read it
// per side).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "supernodal/solve_steps.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

std::int32_t analysed(const ordered_case& c, std::int32_t factor_type) {
    std::int32_t info = 0;
    kivra_init();
    kivra_set_ipar(ipar::factor_type, factor_type, std::nullopt);
    vec perm = c.perm;
    kivra_order(c.m.n, c.m.ia, c.m.ja, 9, info, perm);
    if (info == 0) kivra_symfac(c.m.n, c.m.ia, c.m.ja, info);
    return info;
}

std::int32_t factorised(const ordered_case& c) {
    std::int32_t info = 0, rank = 0;
    KIVRA_FAC_SNLL(c.m.n, c.m.ia, c.m.ja, c.m.a, rank, info);
    return info;
}

void ours_spinv(benchmark::State& state, const named_matrix& mx) {
    const ordered_case& c = ordered(mx);
    std::int32_t info = analysed(c, type_LDL);
    std::vector<double> a(c.m.a.size());
    double sum = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        if (info == 0) info = factorised(c);
        state.ResumeTiming();
        if (info == 0) kivra_spinv(c.m.n, c.m.ia, c.m.ja, a, info);
    }
    if (info != 0) state.SkipWithError("the inversion failed");
    for (std::int32_t i = 1; i <= c.m.n; ++i) sum += a[c.m.ia[i - 1] - 1];  // the diagonal of inv(A)
    state.counters["trace_inv"] = sum;
    state.counters["Lx"] = static_cast<double>(solver_state().IPAR(ipar::nlnz));
    state.counters["maxTMP"] = static_cast<double>(solver_state().IPAR(ipar::maxtmp));
    state.counters["peak_MB"] = peak_resident_mb();
    reset_solver_state();
}

void ours_solve(benchmark::State& state, const named_matrix& mx, std::int32_t factor_type) {
    const ordered_case& c = ordered(mx);
    std::int32_t info = analysed(c, factor_type);
    if (info == 0) info = factorised(c);
    std::vector<double> x(c.b.size());
    for (auto _ : state)
        if (info == 0) kivra_solve(c.b, x, info);
    if (info != 0) state.SkipWithError("the solution failed");
    double sum = 0.0;
    for (const double v : x) sum += v;
    state.counters["sum_x"] = sum;
    state.counters["Lx"] = static_cast<double>(solver_state().IPAR(ipar::nlnz));
    state.counters["peak_MB"] = peak_resident_mb();
    reset_solver_state();
}

#ifdef TALLIX_WITH_CHOLMOD

void cholmod_solve_case(benchmark::State& state, const named_matrix& mx) {
    const ordered_case& c = ordered(mx);
    const valued_matrix& m = c.m;
    cholmod_common common;
    cholmod_start(&common);
    cholmod_sparse* A = cholmod_lower_columns(m, common);
    cholmod_factor* L = cholmod_analyse_in_order(A, c.perm, common);
    bool ok = L != nullptr && cholmod_factorize(A, L, &common) && common.status == CHOLMOD_OK;
    cholmod_dense* B = cholmod_allocate_dense(m.n, 1, m.n, CHOLMOD_REAL, &common);
    std::copy(c.b.begin(), c.b.end(), static_cast<double*>(B->x));
    cholmod_dense* X = nullptr;
    for (auto _ : state) {
        if (!ok) continue;
        cholmod_free_dense(&X, &common);
        X = cholmod_solve(CHOLMOD_A, L, B, &common);
        ok = X != nullptr;
    }
    if (!ok) {
        state.SkipWithError("cholmod_solve failed");
    } else {
        double sum = 0.0;
        for (std::int32_t i = 0; i < m.n; ++i) sum += static_cast<const double*>(X->x)[i];
        state.counters["sum_x"] = sum;
        state.counters["Lx"] = static_cast<double>(L->xsize);
    }
    state.counters["peak_MB"] = peak_resident_mb();
    cholmod_free_dense(&X, &common);
    cholmod_free_dense(&B, &common);
    cholmod_free_factor(&L, &common);
    cholmod_free_sparse(&A, &common);
    cholmod_finish(&common);
}

#else

void cholmod_solve_case(benchmark::State& state, const named_matrix&) {
    state.SkipWithError("CHOLMOD (libsuitesparse-dev) not installed");
}

#endif

const bool solve_registered = [] {
    for (const auto& mx : standard_matrices()) {
        const std::string name = mx.name;
        const auto add = [&](const std::string& what, std::int64_t iterations,
                             std::function<void(benchmark::State&)> fn) {
            benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations)
                ->UseRealTime();
        };
        add("kivra_spinv", 2, [&mx](benchmark::State& s) { ours_spinv(s, mx); });
        add("kivra_solve_ldl", 10, [&mx](benchmark::State& s) { ours_solve(s, mx, type_LDL); });
        add("kivra_solve_ll", 10, [&mx](benchmark::State& s) { ours_solve(s, mx, type_LL); });
        add("cholmod_solve", 10, [&mx](benchmark::State& s) { cholmod_solve_case(s, mx); });
    }
    return true;
}();

}  // namespace
