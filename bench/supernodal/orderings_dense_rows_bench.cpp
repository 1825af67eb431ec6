// Fill-reducing orderings on graphs with a few very long rows (the sex and
// herd-year effects of mixed-model equations, rows joined to 40% of a grid)
// beside the pedigree and grid graphs without them, against SuiteSparse AMD
// on the same upper triangle. Every run is a child process: time, peak
// resident memory above what the child started with (peak_MB, beside graph_MB, the
// ordering graph's own size), nnzL, time_vs_anchor, and as the label the
// permutation's FNV-1a hash, to compare the runs of two builds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "ordering_measures.h"
#include "patterns.h"
#include "supernodal/ordering/orderings.h"

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

// Equations: two sex levels, one herd-year per 25 animals, then the
// animals; nine in ten animals have a record (sex and herd-year), and the
// A-inverse of the simulated pedigree joins the animals.
pattern mme_with_sex(std::int32_t animals) {
    const pedigree ped = simulate_pedigree(animals, 17);
    const std::int32_t herd_years = animals / 25, a0 = 2 + herd_years;
    std::mt19937 gen(19);
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    for (std::int32_t a = 1; a <= animals; ++a) {
        if (gen() % 10 == 0) continue;
        e.emplace_back(1 + static_cast<std::int32_t>(gen() % 2), a0 + a);
        e.emplace_back(3 + static_cast<std::int32_t>(gen() % static_cast<std::uint32_t>(herd_years)), a0 + a);
    }
    ainverse_pairs(ped, a0, a0, e);
    return from_pairs(a0 + animals, std::move(e));
}

// An nx by ny grid and `rows` rows each joined to 40% of its vertices.
pattern grid_with_dense_rows(std::int32_t nx, std::int32_t ny, std::int32_t rows) {
    pattern g = grid(nx, ny, 1);
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    for (std::int32_t i = 1; i <= g.n; ++i)
        for (std::int32_t k = g.ia[i - 1]; k < g.ia[i]; ++k) e.emplace_back(i, g.ja[k - 1]);
    std::mt19937 gen(23);
    for (std::int32_t r = 1; r <= rows; ++r)
        for (std::int32_t v = 1; v <= g.n; ++v)
            if (gen() % 5 < 2) e.emplace_back(v, g.n + r);
    return from_pairs(g.n + rows, std::move(e));
}

// The anchor on a 0-based copy of the triangle (the copy is timed with it,
// as the graph build is with the methods).
void anchor_method(const pattern& p, vec& perm) {
    vec col_ptr(p.ia), row_idx(p.ja);
    for (auto& v : col_ptr) --v;
    for (auto& v : row_idx) --v;
    suitesparse_amd()(p.n, col_ptr.data(), row_idx.data(), perm.data(), nullptr, nullptr);
    for (auto& v : perm) ++v;
}

struct graph_case {
    const char* name;
    std::function<pattern()> make;
};

const std::vector<graph_case>& graphs() {
    static const std::vector<graph_case> list = {
        {"mme_sex_300k", [] { return mme_with_sex(300000); }},
        {"mme_sex_1M", [] { return mme_with_sex(1000000); }},
        {"grid_300x300_8dense", [] { return grid_with_dense_rows(300, 300, 8); }},
        {"ainverse_1M", [] { return ainverse(1000000); }},
        {"grid3d_60", [] { return grid(60, 60, 60); }},
    };
    return list;
}

const pattern& cached(const graph_case& c) {
    static std::map<std::string, std::unique_ptr<pattern>> cache;
    auto& slot = cache[c.name];
    if (!slot) slot = std::make_unique<pattern>(c.make());
    return *slot;
}

std::map<std::string, double>& anchor_seconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// Resident memory of this process now and its peak, in MB, from
// /proc/self/status.
double status_mb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

// Starts the peak afresh in a child: the free memory inherited from the
// parent goes back to the system (else the work would reuse it unseen) and
// the peak is reset to what stays resident. Returns that base.
double reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_mb("VmRSS:");
}

struct run_outcome {
    double seconds = 0, peak_mb = 0;
    std::int64_t nnz_l = 0;
    std::uint64_t hash = 0;
};

std::uint64_t fnv1a(const vec& perm) {
    std::uint64_t h = 14695981039346656037u;
    for (const std::int32_t v : perm)
        for (int b = 0; b < 4; ++b) {
            h ^= (static_cast<std::uint32_t>(v) >> (8 * b)) & 0xffu;
            h *= 1099511628211u;
        }
    return h;
}

void run(benchmark::State& state, const graph_case& c, const std::string& method, const order_fn& order) {
    const pattern& p = cached(c);
    run_outcome last;
    for (auto _ : state) {
        const auto r = in_child([&] {
            run_outcome o;
            const double base = reset_peak();
            vec perm(p.n);
            const auto start = std::chrono::steady_clock::now();
            order(p, perm);
            o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            o.peak_mb = status_mb("VmHWM:") - base;
            o.nnz_l = factor_entries(p, perm);
            o.hash = fnv1a(perm);
            return o;
        });
        if (!r) {
            state.SkipWithError("the ordering failed");
            return;
        }
        state.SetIterationTime(r->seconds);
        last = *r;
    }
    if (method == "SuiteSparseAMD") anchor_seconds()[c.name] = last.seconds;
    const auto anchor = anchor_seconds().find(c.name);
    if (anchor != anchor_seconds().end()) state.counters["time_vs_anchor"] = last.seconds / anchor->second;
    state.counters["n"] = p.n;
    state.counters["nnzL"] = static_cast<double>(last.nnz_l);
    state.counters["peak_MB"] = last.peak_mb;
    const auto adj_len = get_size_for_graph_robust(p.n, p.ia, p.ja);
    state.counters["graph_MB"] = 4.0 * static_cast<double>(p.n + 1 + adj_len) / (1024.0 * 1024.0);
    char label[32];
    std::snprintf(label, sizeof label, "perm %016llx", static_cast<unsigned long long>(last.hash));
    state.SetLabel(label);
}

const bool registered = [] {
    const std::vector<std::pair<std::string, order_fn>> methods = {
        {"SuiteSparseAMD", anchor_method},
        {"AMD4", graph_method<amd_order>},
        {"AMD8", graph8_method<amd_order8>},
        {"QAMD4", graph_method<qamd_order>},
        {"AMF4", graph_method<amf_order>},
        {"AMF8", graph8_method<amf_order8>},
        {"MMD", mmd_method},
        {"AMDPRE", amdpre_method},
    };
    for (const auto& c : graphs()) {
        for (const auto& [name, order] : methods) {
            if (name == "SuiteSparseAMD" && !suitesparse_amd()) continue;
            benchmark::RegisterBenchmark(("dense_rows/" + std::string(c.name) + "/" + name).c_str(),
                                         [&c, name, order](benchmark::State& s) { run(s, c, name, order); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseManualTime();
        }
    }
    return true;
}();

}  // namespace
