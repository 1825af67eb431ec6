// Ordering and symbolic analysis of the supernodal solver on large grid and
// pedigree patterns, beside CHOLMOD's supernodal analysis in the same run.
//
//   <matrix>/kivra_order+symfac        our AMD ordering (post-ordered) and symbolic step
//   <matrix>/cholmod_amd+analyze       CHOLMOD ordering with its AMD and analysing
//   <matrix>/kivra_symfac              our symbolic step on our AMD ordering
//   <matrix>/cholmod_analyze_p         CHOLMOD's analysis given that same ordering
//
// Counters: nnzL, the entries of L (diagonal included) each side counts;
// for ours also the supernodes and the allocated length of the factor.
// CHOLMOD is linked into this benchmark only, when installed.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patterns.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

#ifdef TALLIX_WITH_CHOLMOD
#include <cholmod.h>
#endif

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

struct matrix {
    const char* name;
    std::function<pattern()> make;
};

const std::vector<matrix>& matrices() {
    static const std::vector<matrix> list = {
        {"grid2d_1000x1000", [] { return grid(1000, 1000, 1); }},
        {"grid3d_47x47x47", [] { return grid(47, 47, 47); }},
        {"grid3d_64x64x64", [] { return grid(64, 64, 64); }},
        {"ainverse_1M", [] { return ainverse(1000000); }},
        {"mme_herd_animal_maternal_300k", [] { return mixed_model(300000, 2000); }},
    };
    return list;
}

struct case_data {
    pattern p;
    vec perm;  // our AMD ordering, post-ordered (new to old)
};

const case_data& prepared(const matrix& m) {
    static std::map<std::string, std::unique_ptr<case_data>> cache;
    auto& slot = cache[m.name];
    if (!slot) {
        slot = std::make_unique<case_data>();
        slot->p = m.make();
        reset_solver_state();
        std::int32_t info = -1;
        slot->perm.assign(static_cast<std::size_t>(slot->p.n), 0);
        kivra_order(slot->p.n, slot->p.ia, slot->p.ja, 1, info, slot->perm);
        reset_solver_state();
    }
    return *slot;
}

void report_ours(benchmark::State& state, const pattern& p) {
    const auto& st = solver_state();
    state.counters["n"] = p.n;
    state.counters["nnzL"] = static_cast<double>(st.IPAR(ipar::nnz_l));
    state.counters["ns"] = static_cast<double>(st.IPAR(ipar::ns));
    state.counters["nLNZ"] = static_cast<double>(st.IPAR(ipar::nlnz));
}

void ours_order_and_analyse(benchmark::State& state, const matrix& m) {
    const pattern& p = prepared(m).p;
    std::int32_t info = 0;
    for (auto _ : state) {
        kivra_init();
        kivra_order(p.n, p.ia, p.ja, 1, info);
        if (info == 0) kivra_symfac(p.n, p.ia, p.ja, info);
    }
    if (info != 0) state.SkipWithError("the ordering or the symbolic step failed");
    report_ours(state, p);
}

// The ordering is put in place (the given permutation) outside the timing.
void ours_analyse(benchmark::State& state, const matrix& m) {
    const case_data& c = prepared(m);
    std::int32_t info = 0;
    vec perm = c.perm;
    for (auto _ : state) {
        state.PauseTiming();
        kivra_init();
        kivra_order(c.p.n, c.p.ia, c.p.ja, 9, info, perm);
        state.ResumeTiming();
        kivra_symfac(c.p.n, c.p.ia, c.p.ja, info);
    }
    if (info != 0) state.SkipWithError("the symbolic step failed");
    report_ours(state, c.p);
}

#ifdef TALLIX_WITH_CHOLMOD

// The upper triangle by rows read as the lower triangle by columns.
struct cholmod_run {
    cholmod_common common;
    cholmod_sparse* A = nullptr;

    explicit cholmod_run(const pattern& p) {
        cholmod_start(&common);
        common.nmethods = 1;
        common.postorder = 1;
        common.supernodal = CHOLMOD_SUPERNODAL;
        A = cholmod_allocate_sparse(p.n, p.n, p.ja.size(), 1, 1, -1, CHOLMOD_PATTERN, &common);
        auto* col = static_cast<int*>(A->p);
        auto* row = static_cast<int*>(A->i);
        for (std::size_t k = 0; k < p.ia.size(); ++k) col[k] = p.ia[k] - 1;
        for (std::size_t k = 0; k < p.ja.size(); ++k) row[k] = p.ja[k] - 1;
    }
    ~cholmod_run() {
        cholmod_free_sparse(&A, &common);
        cholmod_finish(&common);
    }
    // Analyses with the given ordering (0-based), or CHOLMOD's AMD when empty.
    bool analyse(const std::vector<int>& perm) {
        common.method[0].ordering = perm.empty() ? CHOLMOD_AMD : CHOLMOD_GIVEN;
        cholmod_factor* L = perm.empty() ? cholmod_analyze(A, &common)
                                         : cholmod_analyze_p(A, const_cast<int*>(perm.data()), nullptr, 0, &common);
        const bool ok = L != nullptr;
        cholmod_free_factor(&L, &common);
        return ok;
    }
};

void cholmod_case(benchmark::State& state, const matrix& m, bool given) {
    const case_data& c = prepared(m);
    cholmod_run run(c.p);
    std::vector<int> perm;
    if (given)
        for (const std::int32_t k : c.perm) perm.push_back(k - 1);
    bool ok = true;
    for (auto _ : state) ok = run.analyse(perm);
    if (!ok) state.SkipWithError("cholmod_analyze failed");
    state.counters["n"] = c.p.n;
    state.counters["nnzL"] = run.common.lnz;
}

#else

void cholmod_case(benchmark::State& state, const matrix&, bool) {
    state.SkipWithError("CHOLMOD (libsuitesparse-dev) not installed");
}

#endif

const bool registered = [] {
    for (const auto& m : matrices()) {
        const std::string name = m.name;
        const auto add = [&](const std::string& what, std::function<void(benchmark::State&)> fn) {
            benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->UseRealTime();
        };
        add("kivra_order+symfac", [&m](benchmark::State& s) { ours_order_and_analyse(s, m); });
        add("cholmod_amd+analyze", [&m](benchmark::State& s) { cholmod_case(s, m, false); });
        add("kivra_symfac", [&m](benchmark::State& s) { ours_analyse(s, m); });
        add("cholmod_analyze_p", [&m](benchmark::State& s) { cholmod_case(s, m, true); });
    }
    return true;
}();

}  // namespace
