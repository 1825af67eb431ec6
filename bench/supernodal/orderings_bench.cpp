// Fill-reducing orderings on the large patterns of patterns.h. Every method
// runs from the compressed upper triangle (graph build included); the
// anchor is the AMD of the SuiteSparse library (loaded at run time when
// installed), ordering the same upper triangle. Counters: nnzL, the off-diagonal
// entries of the Cholesky factor of the permuted matrix, and nnzL_vs_anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ordering_measures.h"
#include "patterns.h"
#include "supernodal/ordering/orderings.h"

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

// ---- Methods ------------------------------------------------------------------

void qmd_method(const pattern& p, vec& perm) {
    vec xadj(p.n + 1), adj(static_cast<std::size_t>(get_size_for_graph_robust(p.n, p.ia, p.ja))), iperm(p.n);
    build_ordering_graph(p.n, p.ia, p.ja, xadj, adj);
    const std::size_t n = static_cast<std::size_t>(p.n);
    vec degree(n), mark(n), reach(n), nbr(n), sn_size(n), sn_link(n);
    std::int64_t bound = 0;
    qmd_ordering(p.n, xadj, adj, perm, iperm, degree, mark, reach, nbr, sn_size, sn_link, bound);
}

// ---- Registry -------------------------------------------------------------------

// MMD and QMD update exact degrees by walking every element of every
// affected node; on pedigree patterns, whose elements grow large, their
// time grows much faster than n (A-inverse of 100,000 animals: about 9 s and
// 11 s against 0.14 s for AMD), so they run on the grids and a smaller
// A-inverse only, QMD on the smaller grids.
struct matrix {
    const char* name;
    std::function<pattern()> make;
    bool mmd, qmd;
};

const std::vector<matrix>& matrices() {
    static const std::vector<matrix> list = {
        {"grid2d_316x316", [] { return grid(316, 316, 1); }, true, true},
        {"grid2d_1000x1000", [] { return grid(1000, 1000, 1); }, true, false},
        {"grid3d_47x47x47", [] { return grid(47, 47, 47); }, true, true},
        {"grid3d_64x64x64", [] { return grid(64, 64, 64); }, true, false},
        {"ainverse_100k", [] { return ainverse(100000); }, true, true},
        {"ainverse_1M", [] { return ainverse(1000000); }, false, false},
        {"mme_herd_animal_maternal_300k", [] { return mixed_model(300000, 2000); }, false, false},
    };
    return list;
}

const pattern& cached(const matrix& m) {
    static std::map<std::string, std::unique_ptr<pattern>> cache;
    auto& slot = cache[m.name];
    if (!slot) slot = std::make_unique<pattern>(m.make());
    return *slot;
}

std::map<std::string, std::int64_t>& anchor_fill() {
    static std::map<std::string, std::int64_t> fills;
    return fills;
}

void report(benchmark::State& state, const matrix& m, const pattern& p, const vec& perm) {
    const std::int64_t nnz_l = factor_entries(p, perm);
    state.counters["n"] = p.n;
    state.counters["nnzL"] = static_cast<double>(nnz_l);
    const auto anchor = anchor_fill().find(m.name);
    if (anchor != anchor_fill().end()) state.counters["nnzL_vs_anchor"] = double(nnz_l) / double(anchor->second);
}

void run_method(benchmark::State& state, const matrix& m, const order_fn& order) {
    const pattern& p = cached(m);
    vec perm(p.n);
    for (auto _ : state) order(p, perm);
    report(state, m, p, perm);
}

void run_anchor(benchmark::State& state, const matrix& m) {
    const auto fn = suitesparse_amd();
    if (!fn) {
        state.SkipWithError("SuiteSparse AMD (libamd.so) not installed");
        return;
    }
    const pattern& p = cached(m);
    vec col_ptr(p.ia), row_idx(p.ja), perm0(p.n), perm(p.n);
    for (auto& v : col_ptr) --v;
    for (auto& v : row_idx) --v;
    for (auto _ : state) fn(p.n, col_ptr.data(), row_idx.data(), perm0.data(), nullptr, nullptr);
    for (std::int32_t k = 0; k < p.n; ++k) perm[k] = perm0[k] + 1;
    anchor_fill()[m.name] = factor_entries(p, perm);
    report(state, m, p, perm);
}

const bool registered = [] {
    const std::vector<std::pair<const char*, order_fn>> methods = {
        {"AMD4", graph_method<amd_order>},   {"AMD8", graph8_method<amd_order8>},
        {"QAMD4", graph_method<qamd_order>}, {"AMF4", graph_method<amf_order>},
        {"AMDPRE", amdpre_method},           {"MMD", mmd_method},
        {"QMD", qmd_method},
    };
    auto runs = [](const matrix& m, const std::string& name) {
        if (name == "MMD") return m.mmd;
        if (name == "QMD") return m.qmd;
        return true;
    };
    for (const auto& m : matrices()) {
        benchmark::RegisterBenchmark((std::string(m.name) + "/SuiteSparseAMD").c_str(),
                                     [&m](benchmark::State& s) { run_anchor(s, m); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseRealTime();
        for (const auto& [name, order] : methods) {
            if (!runs(m, name)) continue;
            const bool slow = std::string(name) == "MMD" || std::string(name) == "QMD";
            benchmark::RegisterBenchmark((std::string(m.name) + "/" + name).c_str(),
                                         [&m, order](benchmark::State& s) { run_method(s, m, order); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(slow ? 1 : 3)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
