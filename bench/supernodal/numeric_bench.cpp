// Numeric factorisation of the supernodal solver beside CHOLMOD's supernodal
// factorisation, in the same run, with the same ordering (ours: AMD,
// post-ordered, dense rows last), the same BLAS and the same threads
// (OMP_NUM_THREADS; OMP_THREAD_LIMIT=1 keeps CHOLMOD's own OpenMP loops on
// one thread too).
//
//   <matrix>/kivra_numfac      KIVRA_FAC_SNLL, LL', Kachman rule (the default
//                              kernel): loading, simulation, factorisation
//   <matrix>/kivra_numfac_ldl  the same with the default factor type LDL'
//   <matrix>/cholmod_factorize cholmod_factorize after cholmod_analyze_p
//
// The ordering and the analyses are done outside the timing. Counters: the
// entries of L, the values stored (Lx) and the supernodes (CHOLMOD's after
// its relaxed amalgamation), the log-determinant (a check that the two
// factors agree) and the peak resident memory of the process (run one case
// per process to read it per side).
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

void ours(benchmark::State& state, const named_matrix& mx, std::int32_t factor_type) {
    const ordered_case& c = ordered(mx);
    const valued_matrix& m = c.m;
    std::int32_t info = 0, rank = 0;
    kivra_init();
    kivra_set_ipar(ipar::factor_type, factor_type, std::nullopt);
    kivra_set_ipar(ipar::want_logdet, 1, std::nullopt);
    vec perm = c.perm;
    kivra_order(m.n, m.ia, m.ja, 9, info, perm);
    if (info == 0) kivra_symfac(m.n, m.ia, m.ja, info);
    for (auto _ : state)
        if (info == 0) KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
    if (info != 0) state.SkipWithError("the factorisation failed");
    const auto& st = solver_state();
    state.counters["n"] = m.n;
    state.counters["nnzL"] = static_cast<double>(st.IPAR(ipar::nnz_l));
    state.counters["Lx"] = static_cast<double>(st.IPAR(ipar::nlnz));
    state.counters["supernodes"] = static_cast<double>(st.IPAR(ipar::ns));
    state.counters["rank"] = rank;
    state.counters["logdet"] = st.RPAR(rpar::logdet);
    state.counters["maxMEM"] = static_cast<double>(st.IPAR(ipar::maxmem));
    state.counters["peak_MB"] = peak_resident_mb();
    reset_solver_state();
}

#ifdef TALLIX_WITH_CHOLMOD

void cholmod_case(benchmark::State& state, const named_matrix& mx) {
    const ordered_case& c = ordered(mx);
    const valued_matrix& m = c.m;
    cholmod_common common;
    cholmod_start(&common);
    cholmod_sparse* A = cholmod_lower_columns(m, common);
    cholmod_factor* L = cholmod_analyse_in_order(A, c.perm, common);
    bool ok = L != nullptr;
    for (auto _ : state)
        if (ok) ok = cholmod_factorize(A, L, &common) && common.status == CHOLMOD_OK;
    if (!ok) {
        state.SkipWithError("cholmod_factorize failed");
    } else {
        // log det = 2 * sum of log diag(L) over the supernodes' columns.
        double logdet = 0.0;
        const auto* super = static_cast<const int*>(L->super);
        const auto* pi = static_cast<const int*>(L->pi);
        const auto* px = static_cast<const int*>(L->px);
        const auto* x = static_cast<const double*>(L->x);
        for (std::size_t s = 0; s < L->nsuper; ++s) {
            const int nscol = super[s + 1] - super[s], nsrow = pi[s + 1] - pi[s];
            for (int j = 0; j < nscol; ++j) logdet += 2.0 * std::log(x[px[s] + j * nsrow + j]);
        }
        state.counters["logdet"] = logdet;
        state.counters["Lx"] = static_cast<double>(L->xsize);
        state.counters["supernodes"] = static_cast<double>(L->nsuper);
    }
    state.counters["n"] = m.n;
    state.counters["peak_MB"] = peak_resident_mb();
    cholmod_free_factor(&L, &common);
    cholmod_free_sparse(&A, &common);
    cholmod_finish(&common);
}

#else

void cholmod_case(benchmark::State& state, const named_matrix&) {
    state.SkipWithError("CHOLMOD (libsuitesparse-dev) not installed");
}

#endif

const bool registered = [] {
    for (const auto& mx : standard_matrices()) {
        const std::string name = mx.name;
        const auto add = [&](const std::string& what, std::function<void(benchmark::State&)> fn) {
            benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2)
                ->UseRealTime();
        };
        add("kivra_numfac", [&mx](benchmark::State& s) { ours(s, mx, type_LL); });
        add("kivra_numfac_ldl", [&mx](benchmark::State& s) { ours(s, mx, type_LDL); });
        add("cholmod_factorize", [&mx](benchmark::State& s) { cholmod_case(s, mx); });
    }
    return true;
}();

}  // namespace
