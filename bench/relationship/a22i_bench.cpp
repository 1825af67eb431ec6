// The A22-inverse from its components against the dense road, on the
// simulated national pedigree (bench/pedigree/simulated_pedigree.h), the
// youngest animals genotyped:
// - components: Henderson's rules on the sub-pedigree, the blocks and the
//   factorisation of Ai11 (compute_a22_inverse_components), then one
//   product A22-inverse x (A22IC_TIMES_VECTOR);
// - dense anchor: A22 by Colleau products (COMPUTE_DENSE_A22_STANDARD),
//   inverted by LAPACK (DPOTRF + DPOTRI), then one product by DSYMV.
// Each road runs in a child process of its own, so that its peak resident
// memory is its own; setup_MB is the peak after the sub-pedigree and its
// inbreeding are made (common to both roads). Threads: OMP_NUM_THREADS (the
// dense products and LAPACK use them; the components build is sequential).
// The two products are compared: max_rel_diff is their largest relative
// difference.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>
#include <numeric>

#include "../pedigree/simulated_pedigree.h"
#include "common/child_process.h"
#include "dense/blas_lapack.h"
#include "platform/console.h"
#include "relationship/a22i_components.h"
#include "relationship/a22matrix.h"

namespace {

using namespace tallix;
using a22i_clock = std::chrono::steady_clock;

// The sub-pedigree of the youngest `count` animals of the pedigree of n,
// with inbreeding by Meuwissen and Luo.
struct a22i_setup {
    std::vector<pedigreesub::parents> ped;
    std::vector<std::int32_t> ids;
    pedigreesub::subp sp;
    std::vector<double> x;  // the vector of the product

    a22i_setup(std::int32_t n, std::int32_t count) : ped(pedigreesub::bench::simulated_pedigree(n)), ids(count) {
        std::iota(ids.begin(), ids.end(), n - count + 1);
        pedigreesub::extract_subp_noinb(ids, ped, sp);
        std::int32_t info = 0;
        pedigreesub::compute_subp_inbreeding(sp, info);
        x.resize(static_cast<std::size_t>(count));
        for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.1 * static_cast<double>(k));
    }
};

struct a22i_road {
    double build_s = 0.0, product_s = 0.0, setup_mb = 0.0, peak_mb = 0.0;
    std::int32_t members = 0;
    std::int64_t block1 = 0, block1_nnz = 0, factor_nnz = 0;  // components only
};

void report(benchmark::State& state, const a22i_road& r, const std::vector<double>& y) {
    state.counters["build_s"] = r.build_s;
    state.counters["product_ms"] = r.product_s * 1e3;
    state.counters["setup_MB"] = r.setup_mb;
    state.counters["peak_MB"] = r.peak_mb;
    state.counters["members"] = r.members;
    if (r.block1 > 0) {
        state.counters["block1"] = static_cast<double>(r.block1);
        state.counters["Ai11_nnz"] = static_cast<double>(r.block1_nnz);
        state.counters["factor_nnz"] = static_cast<double>(r.factor_nnz);
    }
    state.counters["threads"] = omp_get_max_threads();
    // The product of the road run first at this size, to compare the other with.
    static std::map<std::size_t, std::vector<double>> first_products;
    const auto [it, first_road] = first_products.try_emplace(y.size(), y);
    if (first_road) return;
    const std::vector<double>& first = it->second;
    double diff = 0.0;
    for (std::size_t k = 0; k < y.size(); ++k)
        diff = std::max(diff, std::abs(y[k] - first[k]) / std::max(std::abs(first[k]), 1e-300));
    state.counters["max_rel_diff"] = diff;
}

// Runs one road in a child process: road(setup, record, y) builds its
// operator and applies it to setup.x, timing both into the record.
template <class Road>
void run_road(benchmark::State& state, Road&& road) {
    for (auto _ : state) {
        std::vector<double> y;
        const auto run = bench::in_child(
            [&](std::vector<double>& back) {
                console_capture quiet;
                a22i_setup s(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
                a22i_road r;
                r.setup_mb = bench::peak_resident_mb();
                r.members = s.sp.nsub;
                back.assign(s.x.size(), 0.0);
                road(s, r, back);
                r.peak_mb = bench::peak_resident_mb();
                return r;
            },
            y);
        if (!run) return state.SkipWithError("the run failed");
        state.SetIterationTime(run->build_s + run->product_s);
        report(state, *run, y);
    }
}

template <class Work>
double a22i_timed(Work&& work) {
    const auto t0 = a22i_clock::now();
    work();
    return std::chrono::duration<double>(a22i_clock::now() - t0).count();
}

// range(0) animals, range(1) genotyped.
void BM_a22i_components(benchmark::State& state) {
    run_road(state, [](a22i_setup& s, a22i_road& r, std::vector<double>& y) {
        a22matrix::a22ic ic;
        r.build_s = a22i_timed([&] { a22matrix::compute_a22_inverse_components(s.sp, ic); });
        r.block1 = ic.Ai11.n;
        r.block1_nnz = ic.Ai11.nnz;
        r.factor_nnz = ic.Ai11f.nnz;
        r.product_s = a22i_timed([&] { a22matrix::A22IC_TIMES_VECTOR(1.0, ic, s.x, 0.0, y); });
    });
}

// range(0) animals, range(1) genotyped.
void BM_a22i_dense_lapack(benchmark::State& state) {
    run_road(state, [](a22i_setup& s, a22i_road& r, std::vector<double>& y) {
        const std::int32_t m = s.sp.ngen;
        dense::matrix<double> A22(m, m);
        r.build_s = a22i_timed([&] {
            a22matrix::COMPUTE_DENSE_A22_STANDARD(m, s.sp.newGenID, s.sp.rped, s.sp.rf, A22, omp_get_max_threads());
            int info = 0;
            dpotrf_("L", &m, A22.data(), &m, &info, 1);
            if (info == 0) dpotri_("L", &m, A22.data(), &m, &info, 1);
            if (info != 0) throw std::runtime_error("DPOTRF/DPOTRI failed");
        });
        const double one = 1.0, zero = 0.0;
        const int inc = 1;
        r.product_s = a22i_timed(
            [&] { dsymv_("L", &m, &one, A22.data(), &m, s.x.data(), &inc, &zero, y.data(), &inc, 1); });
    });
}

// 20,000 genotyped in 10^6 animals (heavy: the dense A22 takes 3.2 GB) and
// a light case of 2,000.
void a22i_sizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t genotyped : {2000, 20000}) b->Args({1000000, genotyped});
    b->ArgNames({"n", "genotyped"})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}
BENCHMARK(BM_a22i_components)->Apply(a22i_sizes);
BENCHMARK(BM_a22i_dense_lapack)->Apply(a22i_sizes);

}  // namespace
