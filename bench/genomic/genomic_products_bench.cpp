// The genomic products for iteration on data beside their BLAS floors, for a
// random group of ngroup x ntr = 4 combinations (2 effects, 2 traits) with
// a full (co)variance matrix:
// - per_pair (one DSYMV per non-zero coupling, 16) and columns (one DSYMM
//   with the 4 active combinations) with a dense matrix of order nGen,
//   beside bare_dsymm (one DSYMM of the same shapes), and beside bare_dgemm
//   and bare_dsymv (one DGEMM, one DSYMV a column) that tell what bounds it;
// - apy_blocks (the APY block product with the gathers, the permutations
//   and the combination) beside bare_apy (DSYMM + 2 DGEMM of the same shapes).
// Sizes: GP_BENCH_NGEN (20,000), GP_BENCH_CORE (7,500), GP_BENCH_YOUNG
// (50,000). The pair runner of the APY benchmarks runs each in a process of
// its own (so each peak memory is its own) and prints the ratios:
//   bench/genomic/run_apy_bench.sh build per_pair:columns columns:bare_dsymm apy_blocks:bare_apy
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "dense/blas_lapack.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_products.h"
#include "model/model_desc.h"
#include "platform/console.h"

namespace {

using namespace tallix;
using gp_clock = std::chrono::steady_clock;

std::int32_t gp_size(const char* name, std::int32_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

const std::int32_t gp_ngen = gp_size("GP_BENCH_NGEN", 20000);
const std::int32_t gp_core = gp_size("GP_BENCH_CORE", 7500);
const std::int32_t gp_young = gp_size("GP_BENCH_YOUNG", 50000);
constexpr std::int32_t gp_traits = 2, gp_members = 2, gp_columns = gp_traits * gp_members;

// Every animal genotyped (genId k = k); effects 1 and 2 form the group with
// a full 4 x 4 (co)variance matrix; offsets 0 and n.
std::vector<std::int32_t> gp_set_model(std::int32_t n) {
    genomic::reset_genomic_module_state();
    genomic::genomic_genotypes& geno = genomic::genomic_geno();
    geno.nGen = n;
    geno.genId.resize(static_cast<std::size_t>(n));
    for (std::int32_t k = 1; k <= n; ++k) geno.genId[static_cast<std::size_t>(k - 1)] = k;
    genomic::genomic_ped().nanim = n;
    genomic::genomic_opts().whichMatVecMult = 2;
    model::model_desc& m = model::current_model();
    m.allocate(gp_traits, gp_members);
    m.ntrait = gp_traits;
    m.neff = gp_members;
    for (std::int32_t a = 1; a <= gp_columns; ++a)
        for (std::int32_t b = 1; b <= gp_columns; ++b) m.random_var(1, a, b) = a == b ? 2.0 : 0.3;
    return {0, n};
}

// A symmetric matrix of order n (column-major), filled in parallel.
template <class Vector>
void gp_fill_symmetric(Vector& a, std::int32_t n) {
    a.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static)
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = 0; i < n; ++i)
            a[static_cast<std::size_t>(j) * n + i] = i == j ? 2.0 : 1.0 / (1.0 + std::abs(i - j));
}

std::vector<double> gp_vector(std::int64_t n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = 0.5 + 0.001 * static_cast<double>(i % 997);
    return v;
}

template <class Work>
void gp_timed(benchmark::State& state, Work&& work) {
    double total = 0.0;
    for (auto _ : state) {
        const console_capture quiet;
        const auto t0 = gp_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(gp_clock::now() - t0).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = total / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = bench::peak_resident_mb();
    state.counters["threads"] = omp_get_max_threads();
}

#define GP_BENCHMARK(fn) BENCHMARK(fn)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond)

// ---- Dense matrix of genotyped order ---------------------------------------------

struct gp_dense_case {
    std::vector<std::int32_t> offsets;
    sparsem::densem A;
    std::vector<double> y, z;
    gp_dense_case() : offsets(gp_set_model(gp_ngen)) {
        A.n = gp_ngen;
        gp_fill_symmetric(A.a, gp_ngen);
        z = gp_vector(std::int64_t{gp_ngen} * gp_members * gp_traits);
        y.assign(z.size(), 0.0);
    }
};

void BM_per_pair(benchmark::State& state) {
    gp_dense_case c;
    gp_timed(state, [&] {
        genomic::Ax_g_usr_add_densem_mt(c.A, c.y, c.z, 1, c.offsets, gp_members, gp_traits, 1.0, false, 0);
    });
}
GP_BENCHMARK(BM_per_pair);

void BM_columns(benchmark::State& state) {
    gp_dense_case c;
    gp_timed(state, [&] {
        genomic::Ax_g_usr_add_densem_mt_cols(c.A, c.y, c.z, 1, c.offsets, gp_members, gp_traits, 1.0, false, 0);
    });
}
GP_BENCHMARK(BM_columns);

void BM_bare_dsymm(benchmark::State& state) {
    gp_dense_case c;
    const int n = gp_ngen, k = gp_columns;
    const std::vector<double> X = gp_vector(std::int64_t{n} * k);
    std::vector<double> W(X.size());
    gp_timed(state, [&] {
        const double one = 1.0, zero = 0.0;
        dsymm_("L", "U", &n, &k, &one, c.A.a.data(), &n, X.data(), &n, &zero, W.data(), &n, 1, 1);
    });
}
GP_BENCHMARK(BM_bare_dsymm);

// The same product by one DGEMM (both triangles) and by one DSYMV per column.
void BM_bare_dgemm(benchmark::State& state) {
    gp_dense_case c;
    const int n = gp_ngen, k = gp_columns;
    const std::vector<double> X = gp_vector(std::int64_t{n} * k);
    std::vector<double> W(X.size());
    gp_timed(state, [&] {
        const double one = 1.0, zero = 0.0;
        dgemm_("N", "N", &n, &k, &n, &one, c.A.a.data(), &n, X.data(), &n, &zero, W.data(), &n, 1, 1);
    });
}
GP_BENCHMARK(BM_bare_dgemm);

void BM_bare_dsymv(benchmark::State& state) {
    gp_dense_case c;
    const int n = gp_ngen, k = gp_columns, inc = 1;
    const std::vector<double> X = gp_vector(std::int64_t{n} * k);
    std::vector<double> W(X.size());
    gp_timed(state, [&] {
        const double one = 1.0, zero = 0.0;
        for (int j = 0; j < k; ++j)
            dsymv_("U", &n, &one, c.A.a.data(), &n, X.data() + std::int64_t{j} * n, &inc, &zero,
                   W.data() + std::int64_t{j} * n, &inc, 1);
    });
}
GP_BENCHMARK(BM_bare_dsymv);

// ---- APY blocks ------------------------------------------------------------------

struct gp_apy_case {
    std::vector<std::int32_t> offsets;
    apysub::apy a;
    std::vector<double> y, z;
    gp_apy_case() : offsets(gp_set_model(gp_core + gp_young)) {
        const std::int32_t n = gp_core + gp_young;
        a.nGen = n;
        a.nCore = gp_core;
        a.nYoung = gp_young;
        a.iperm.allocate({n});
        // Every third animal core, the others young, each group in index order.
        std::int32_t p = 0;
        for (std::int32_t k = 1; k <= n && p < gp_core; k += 3) a.iperm(++p) = k;
        std::vector<bool> core(static_cast<std::size_t>(n) + 1, false);
        for (std::int32_t q = 1; q <= p; ++q) core[static_cast<std::size_t>(a.iperm(q))] = true;
        for (std::int32_t k = 1; k <= n; ++k)
            if (!core[static_cast<std::size_t>(k)]) a.iperm(++p) = k;
        a.Gpp.allocate({gp_core, gp_core});
        gp_fill_symmetric(a.Gpp.data(), gp_core);
        a.Gpy.allocate({gp_core, gp_young});
        large_vector<double>& gpy = a.Gpy.data();
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < std::ssize(gpy); ++i) gpy[static_cast<std::size_t>(i)] = 0.001 * static_cast<double>(i % 13);
        a.Gyy.allocate({gp_young}, 1.5);
        z = gp_vector(std::int64_t{n} * gp_members * gp_traits);
        y.assign(z.size(), 0.0);
    }
};

void BM_apy_blocks(benchmark::State& state) {
    gp_apy_case c;
    gp_timed(state, [&] {
        genomic::Ax_g_usr_add_mt_apy_blocks(c.a, c.y, c.z, 1, c.offsets, gp_members, gp_traits, 1.0, 0);
    });
}
GP_BENCHMARK(BM_apy_blocks);

void BM_bare_apy(benchmark::State& state) {
    gp_apy_case c;
    const int nc = gp_core, ny = gp_young, n = nc + ny, k = gp_columns;
    const std::vector<double> X = gp_vector(std::int64_t{n} * k);
    std::vector<double> W(X.size());
    gp_timed(state, [&] {
        const double one = 1.0, zero = 0.0;
        dsymm_("L", "L", &nc, &k, &one, c.a.Gpp.data().data(), &nc, X.data(), &n, &zero, W.data(), &n, 1, 1);
        dgemm_("N", "N", &nc, &k, &ny, &one, c.a.Gpy.data().data(), &nc, X.data() + nc, &n, &one, W.data(), &n, 1, 1);
        dgemm_("T", "N", &ny, &k, &nc, &one, c.a.Gpy.data().data(), &nc, X.data(), &n, &zero, W.data() + nc, &n, 1, 1);
    });
}
GP_BENCHMARK(BM_bare_apy);

}  // namespace
