// Colleau products and dense A22 on the simulated national pedigree
// (bench/pedigree/simulated_pedigree.h: 20 cohorts, parents first).
//
// - One product A x by Colleau's method against the memory-traffic floor:
//   the same pedigree and vectors streamed twice in plain loops (one pass
//   reading parents and x and writing w, one reading parents and w and
//   writing y), without the parents' entries the product reaches.
// - Dense A22 of 20,000 genotyped animals (the youngest of the pedigree, and
//   2,000 for a light run) on 1, 2, 4 and 8 threads: the builder of a listed set on the
//   sub-pedigree, and the module builder (reduced pedigree extracted,
//   inbreeding by Meuwissen and Luo, parallel products).
//
// Each benchmark reports seconds and the peak resident memory of the
// process; run one benchmark per process (--benchmark_filter) to read each
// peak apart.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <chrono>
#include <map>
#include <numeric>

#include "../pedigree/simulated_pedigree.h"
#include "common/child_process.h"
#include "genomic_state/genomic.h"
#include "pedigree/colleau.h"
#include "platform/console.h"
#include "relationship/a22matrix.h"
#include "sparse/sparsem.h"

namespace {

using namespace tallix;
using pedigreesub::parents;
using clock_type = std::chrono::steady_clock;

constexpr std::int64_t million = 1000000;
constexpr std::int64_t ten_million = 10000000;

const std::vector<parents>& pedigree_of(std::int32_t n) {
    static std::map<std::int32_t, std::vector<parents>> made;
    auto it = made.find(n);
    if (it == made.end()) it = made.emplace(n, pedigreesub::bench::simulated_pedigree(n)).first;
    return it->second;
}

// Times `work` once per iteration; reports seconds, ns per animal and peak memory.
template <class Work>
void timed_runs(benchmark::State& state, std::int64_t animals, Work&& work) {
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        work();
        seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["ns_per_animal"] = seconds * 1e9 / static_cast<double>(animals);
    state.counters["peak_MB"] = bench::peak_resident_mb();
}

// The vectors of one product, in ordinary memory or in memory backed by
// huge pages (the sparse module's table allocator): the parents' entries
// lie anywhere in vectors of 80 MB at 10^7 animals, and with 4 KB pages
// nearly every one of them also misses the address translation cache. The
// pedigree, read in order, stays in ordinary memory.
template <class Allocator>
struct product_arrays {
    std::vector<parents> ped;
    std::vector<double, Allocator> F, x, y, w;
    explicit product_arrays(const std::vector<parents>& p)
        : ped(p.begin(), p.end()), F(p.size(), 0.0), x(p.size(), 1.0), y(p.size()), w(p.size()) {}
};
using plain_pages = std::allocator<double>;
using huge_pages = sparsem::table_allocator<double>;

// One product y = A x; F = 0 (the parents' entries are read all the same).
template <class Allocator>
void BM_colleau_product(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    product_arrays<Allocator> v(pedigree_of(n));
    timed_runs(state, n, [&] {
        pedigreesub::nrm_times_vector(n, v.ped, v.F, v.y, v.x, v.w);
        benchmark::DoNotOptimize(v.y.data());
    });
}

// The floor: the pedigree and the vectors streamed twice.
template <class Allocator>
void BM_streaming_floor(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    product_arrays<Allocator> v(pedigree_of(n));
    timed_runs(state, n, [&] {
        for (std::int32_t i = n; i >= 1; --i) v.w[i] = v.x[i] + 1e-9 * (v.ped[i].sire + v.ped[i].dam);
        for (std::int32_t i = 1; i <= n; ++i) v.y[i] = v.w[i] * 0.5 + 1e-9 * (v.ped[i].sire - v.ped[i].dam);
        benchmark::DoNotOptimize(v.y.data());
    });
}

// What the product cannot avoid beyond the floor: the same two streams
// plus a read of both parents' entries of x in the first and of y and F in
// the second (no chain from one animal to the next).
template <class Allocator>
void BM_parent_reads_floor(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    product_arrays<Allocator> v(pedigree_of(n));
    timed_runs(state, n, [&] {
        for (std::int32_t i = n; i >= 1; --i) v.w[i] = v.x[i] + 1e-9 * (v.x[v.ped[i].sire] + v.x[v.ped[i].dam]);
        for (std::int32_t i = 1; i <= n; ++i) {
            const parents p = v.ped[i];
            v.y[i] = v.w[i] * 0.5 + 1e-9 * (v.x[p.sire] + v.x[p.dam] + v.F[p.sire] + v.F[p.dam]);
        }
        benchmark::DoNotOptimize(v.y.data());
    });
}

// The youngest `count` animals of the pedigree of n.
std::vector<std::int32_t> youngest(std::int32_t n, std::int32_t count) {
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), n - count + 1);
    return ids;
}

// The sub-pedigree of the `count` youngest with its inbreeding, made once.
const pedigreesub::subp& genotyped_subp(std::int32_t n, std::int32_t count) {
    static std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::vector<std::int32_t>, pedigreesub::subp>> made;
    auto it = made.find({n, count});
    if (it != made.end()) return it->second.second;
    it = made.emplace(std::make_pair(n, count), std::make_pair(youngest(n, count), pedigreesub::subp{})).first;
    pedigreesub::subp& sp = it->second.second;
    pedigreesub::extract_subp_noinb(it->second.first, pedigree_of(n), sp);
    std::int32_t info = 0;
    pedigreesub::compute_subp_inbreeding(sp, info);
    return sp;
}

// COMPUTE_DENSE_A22_STANDARD on the sub-pedigree; range(1) threads,
// range(2) genotyped animals.
void BM_dense_a22_listed(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto threads = static_cast<std::int32_t>(state.range(1));
    const pedigreesub::subp& sp = genotyped_subp(n, static_cast<std::int32_t>(state.range(2)));
    dense::matrix<double> A22(sp.ngen, sp.ngen);
    timed_runs(state, sp.nsub, [&] {
        a22matrix::COMPUTE_DENSE_A22_STANDARD(sp.ngen, sp.newGenID, sp.rped, sp.rf, A22, threads);
        benchmark::DoNotOptimize(A22.data());
    });
    state.counters["members"] = sp.nsub;
    state.counters["ms_per_column"] = state.counters["seconds"] * 1e3 / sp.ngen;
}

// create_a22_by_method with method 3 from the module state; range(1)
// threads, range(2) genotyped animals.
void BM_create_a22_method3(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto threads = static_cast<std::int32_t>(state.range(1));
    const auto count = static_cast<std::int32_t>(state.range(2));
    const std::vector<parents>& ped = pedigree_of(n);
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    g.nanim = n;
    g.ped_cols.assign(4 * (static_cast<std::size_t>(n) + 1), 0);
    const std::vector<std::int32_t> ids = youngest(n, count);
    for (std::int32_t a = 1; a <= n; ++a) {
        g.ped(a, 1) = a;
        g.ped(a, 2) = ped[a].sire;
        g.ped(a, 3) = ped[a].dam;
    }
    for (std::size_t k = 0; k < ids.size(); ++k) g.ped(ids[k], 4) = static_cast<std::int32_t>(k + 1);
    g.F.assign(static_cast<std::size_t>(n) + 1, 0.0);
    genomic::genomic_geno().genId = ids;
    genomic::genomic_geno().nGen = count;
    sparsem::densem A22;
    omp_set_num_threads(threads);
    console_capture quiet;
    timed_runs(state, n, [&] { a22matrix::create_a22_by_method(A22, 3); });
}

void product_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(million)->Arg(ten_million)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_colleau_product<plain_pages>)->Apply(product_sizes);
BENCHMARK(BM_streaming_floor<plain_pages>)->Apply(product_sizes);
BENCHMARK(BM_parent_reads_floor<plain_pages>)->Apply(product_sizes);
BENCHMARK(BM_colleau_product<huge_pages>)->Apply(product_sizes);
BENCHMARK(BM_streaming_floor<huge_pages>)->Apply(product_sizes);
BENCHMARK(BM_parent_reads_floor<huge_pages>)->Apply(product_sizes);
// 20,000 genotyped animals in 10^6 (heavy: A22 alone takes 3.2 GB), and a
// light case of 2,000 for quick comparisons.
void a22_sizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t genotyped : {2000, 20000})
        for (const std::int64_t threads : {1, 2, 4, 8}) b->Args({million, threads, genotyped});
    b->ArgNames({"n", "threads", "genotyped"})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}
BENCHMARK(BM_dense_a22_listed)->Apply(a22_sizes);
BENCHMARK(BM_create_a22_method3)->Apply(a22_sizes);

}  // namespace
