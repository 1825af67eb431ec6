// The diagonal of the A22-inverse from its components against the dense
// road, on the simulated national pedigree (bench/pedigree/simulated_pedigree.h)
// with its youngest animals genotyped:
// - components: make_a22i_components on the reduced pedigree (whichA22 3);
// - exact diagonal: methods 1a and 2 (exported factor) and 1 ("mninverse"
//   on the supernodal engine), on one thread and on eight;
// - Monte Carlo: methods 4 and 5 with 1,000 and 10,000 probes on eight
//   threads, with their largest and mean relative error against the exact
//   diagonal;
// - dense anchor: A22 by Colleau products (COMPUTE_DENSE_A22_STANDARD) on the
//   sub-pedigree, DPOTRF + DPOTRI, its diagonal.
// Each road runs in a child process of its own, so that its peak resident
// memory is its own: setup_MB after the pedigree is loaded, peak_MB at the
// end. The time is the diagonal's (the dense road: A22 and its inverse);
// build_s is the components' build. Exact and dense diagonals are compared
// with the first exact one of the run (max_rel_diff).
#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "../pedigree/simulated_pedigree.h"
#include "common/child_process.h"
#include "dense/blas_lapack.h"
#include "genomic_state/genomic.h"
#include "platform/console.h"
#include "relationship/a22matrix.h"
#include "hinverse/genomic_a22i.h"
#include "sparseop/sparseop.h"

namespace {

using namespace tallix;
using diag_clock = std::chrono::steady_clock;

template <class Work>
double seconds_of(Work&& work) {
    const auto t0 = diag_clock::now();
    work();
    return std::chrono::duration<double>(diag_clock::now() - t0).count();
}

// The simulated pedigree of n animals in the genomic state, the youngest
// `count` genotyped.
void load_simulated_pedigree(std::int32_t n, std::int32_t count) {
    const std::vector<pedigreesub::parents> ped = pedigreesub::bench::simulated_pedigree(n);
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    g.nanim = n;
    g.maxcode = n;
    g.ped_cols.assign(4 * (static_cast<std::size_t>(n) + 1), 0);
    for (std::int32_t a = 1; a <= n; ++a) {
        g.ped(a, 1) = a;
        g.ped(a, 2) = ped[static_cast<std::size_t>(a)].sire;
        g.ped(a, 3) = ped[static_cast<std::size_t>(a)].dam;
    }
    g.F.assign(static_cast<std::size_t>(n) + 1, 0.0);
    genomic::genomic_genotypes& geno = genomic::genomic_geno();
    geno.genId.resize(static_cast<std::size_t>(count));
    std::iota(geno.genId.begin(), geno.genId.end(), n - count + 1);
    geno.nGen = count;
    for (std::int32_t k = 1; k <= count; ++k) g.ped(geno.genId[static_cast<std::size_t>(k - 1)], 4) = k;
}

struct diagonal_road {
    double build_s = 0.0, diagonal_s = 0.0, setup_mb = 0.0, peak_mb = 0.0;
    std::int64_t block1 = 0, factor_nnz = 0, empty_rows = 0;
};

// The road of one diagonal method: the components (on the supernodal
// engine with kivra), then the diagonal by the options' method: 1 is 1a on
// the compact engine and 1 itself on the supernodal one.
diagonal_road components_road(std::int32_t n, std::int32_t count, std::int32_t method, bool kivra,
                              std::int32_t threads, std::int32_t rounds, std::vector<double>& diagonal) {
    console_capture quiet;
    diagonal_road r;
    load_simulated_pedigree(n, count);
    r.setup_mb = bench::peak_resident_mb();
    genomic::genomic_options& o = genomic::genomic_opts();
    o.whichA22iDiag = method;
    sparseop::set_use_kivra(kivra);
    omp_set_num_threads(threads);
    genomic::genomic_a22i_components& c = genomic::genomic_a22i();
    sparsem::sparse_ija Ai11;
    r.build_s = seconds_of([&] { genomic::make_a22i_components(3, Ai11, c.Ai22, c.Ai21); });
    r.block1 = c.Ai11f.n;
    r.factor_nnz = c.Ai11f.nnz;
    for (std::int32_t i = 1; i <= c.Ai21.n; ++i) r.empty_rows += c.Ai21.ia[i] == c.Ai21.ia[i - 1];
    if (method == 1 && kivra) {
        // Method 1 solves with the factorisation the interface holds, which
        // the build released: Ai11 again, from the same blocks, factorised
        // outside the time.
        a22matrix::redped rp;
        a22matrix::extract_redped(rp);
        a22matrix::compute_redped_inbreeding(rp);
        std::vector<std::int32_t> perm(static_cast<std::size_t>(rp.n) + 1);
        a22matrix::make_genotyped_first_perm(rp.genid, rp.n, count, perm);
        sparsem::sparse_hashm H11, H21, H22;
        sparsem::init_hashm(H11, rp.n);
        sparsem::init_hashm(H21, rp.n);
        sparsem::init_hashm(H22, count);
        genomic::fill_ainverse_blocks(rp, rp.n, count, perm, H11, H21, H22);
        sparsem::CONVERT_HASH_IJA_BLOCK(Ai11, H11, count + 1, rp.n, count + 1, rp.n);
        sparseop::MORVEL90R4("factorization", Ai11);
    }
    diagonal.assign(static_cast<std::size_t>(count), 0.0);
    r.diagonal_s = seconds_of([&] {
        genomic::compute_a22i_diagonals(diagonal, Ai11, c.Ai21, c.Ai22, c.Ai11f, c.iperm, threads, rounds, 16);
    });
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

diagonal_road dense_road(std::int32_t n, std::int32_t count, std::vector<double>& diagonal) {
    console_capture quiet;
    diagonal_road r;
    const std::vector<pedigreesub::parents> ped = pedigreesub::bench::simulated_pedigree(n);
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), n - count + 1);
    pedigreesub::subp sp;
    pedigreesub::extract_subp_noinb(ids, ped, sp);
    std::int32_t info = 0;
    pedigreesub::compute_subp_inbreeding(sp, info);
    r.setup_mb = bench::peak_resident_mb();
    dense::matrix<double> A22(count, count);
    r.diagonal_s = seconds_of([&] {
        a22matrix::COMPUTE_DENSE_A22_STANDARD(count, sp.newGenID, sp.rped, sp.rf, A22, omp_get_max_threads());
        int status = 0;
        dpotrf_("L", &count, A22.data(), &count, &status, 1);
        if (status == 0) dpotri_("L", &count, A22.data(), &count, &status, 1);
        if (status != 0) throw std::runtime_error("DPOTRF/DPOTRI failed");
    });
    diagonal.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) diagonal[static_cast<std::size_t>(i)] = A22(i, i);
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

// Largest and mean relative difference from the first exact diagonal of
// this size (none yet: this one becomes it).
void compare_with_exact(benchmark::State& state, const std::vector<double>& d, bool exact) {
    static std::vector<double> first_exact;
    if (exact && first_exact.size() != d.size()) {
        first_exact = d;
        return;
    }
    if (first_exact.size() != d.size()) return;
    double largest = 0.0, sum = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const double e = std::abs(d[i] - first_exact[i]) / std::abs(first_exact[i]);
        largest = std::max(largest, e);
        sum += e;
    }
    state.counters["max_rel_diff"] = largest;
    state.counters["mean_rel_diff"] = sum / static_cast<double>(d.size());
}

void report(benchmark::State& state, const diagonal_road& r) {
    state.SetIterationTime(r.diagonal_s);
    state.counters["build_s"] = r.build_s;
    state.counters["setup_MB"] = r.setup_mb;
    state.counters["peak_MB"] = r.peak_mb;
    if (r.block1 > 0) {
        state.counters["block1"] = static_cast<double>(r.block1);
        state.counters["factor_nnz"] = static_cast<double>(r.factor_nnz);
        state.counters["empty_rows"] = static_cast<double>(r.empty_rows);
    }
}

// range(0) animals, range(1) genotyped, range(2) method, range(3) the
// supernodal engine, range(4) threads, range(5) Monte Carlo rounds.
void BM_a22i_diagonal(benchmark::State& state) {
    const auto arg = [&](int k) { return static_cast<std::int32_t>(state.range(k)); };
    for (auto _ : state) {
        std::vector<double> d;
        const auto run = bench::in_child(
            [&](std::vector<double>& back) {
                return components_road(arg(0), arg(1), arg(2), arg(3) != 0, arg(4), arg(5), back);
            },
            d);
        if (!run) return state.SkipWithError("the run failed");
        report(state, *run);
        compare_with_exact(state, d, arg(2) <= 2);
    }
}

// range(0) animals, range(1) genotyped.
void BM_a22i_diagonal_dense_lapack(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> d;
        const auto run = bench::in_child(
            [&](std::vector<double>& back) {
                return dense_road(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                                  back);
            },
            d);
        if (!run) return state.SkipWithError("the run failed");
        report(state, *run);
        compare_with_exact(state, d, false);
    }
}

void diagonal_runs(benchmark::internal::Benchmark* b) {
    constexpr std::int64_t n = 1000000, genotyped = 20000;
    for (const std::int64_t threads : {8, 1}) {
        b->Args({n, genotyped, 2, 0, threads, 0});  // method 2
        b->Args({n, genotyped, 1, 0, threads, 0});  // method 1a
        b->Args({n, genotyped, 1, 1, threads, 0});  // method 1
    }
    for (const std::int64_t method : {5, 4})
        for (const std::int64_t rounds : {1000, 10000}) b->Args({n, genotyped, method, 0, 8, rounds});
    b->ArgNames({"n", "genotyped", "method", "kivra", "threads", "rounds"})
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}
BENCHMARK(BM_a22i_diagonal)->Apply(diagonal_runs);
BENCHMARK(BM_a22i_diagonal_dense_lapack)
    ->Args({1000000, 20000})
    ->ArgNames({"n", "genotyped"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
