// The genomic relationship matrix and its passes over n² doubles, beside
// their floors, in one process on the same data:
//   BM_create_g       G of method 1, scaling 1, from the genotypes of a .bed
//                     fileset (TALLIX_GMATRIX_BED, prefix), Z centred first;
//   BM_g_dsyrk_floor  the bare DSYRK of the same Z (lower triangle, no mirror,
//                     no scaling): the rate the product cannot beat;
//   BM_g_method2      method 2 for the check against plink2 --make-rel: G
//                     written to TALLIX_GMATRIX_OUT (n x n doubles, binary);
//   BM_tune_g, BM_cor_offdiag, BM_gma22_stat on G and A22 of order
//                     TALLIX_GMATRIX_N (synthetic), beside BM_stream_floor, one
//                     parallel pass summing both matrices.
// One iteration each; data are prepared outside the timed region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dense/blas_calls.h"
#include "genomic_state/genomic.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/snps/snps.h"
#include "platform/console.h"
#include "genotype_sets.h"

namespace tallix::genomic::g_matrix_bench {
namespace {

using namespace tallix::genomic::bench_sets;

// The genotypes of the fileset, centred for the method by the library's
// own step, with the vectors the construction reads.
bool prepared_genotypes(benchmark::State& state, std::int32_t whichG, precreateg_context& prepared) {
    if (!prepare(state, env_or("TALLIX_GMATRIX_BED", "/work/wt/data/gsetup/grm"), true, false)) return false;
    read_genotypes();
    console_capture quiet;
    genomic_genotypes& geno = genomic_geno();
    const auto m = static_cast<std::size_t>(geno.nsnp);
    geno.freq.assign(m, 0.0);
    write_counted_frequencies(geno.freq);
    geno.animal_exclusion.assign(static_cast<std::size_t>(geno.nGen), 0);
    prepared.freq_center = prepared.freq_scale = geno.freq;
    prepared.locus_variances.assign(m, 0.0);
    prepared.animal_denominators.assign(static_cast<std::size_t>(geno.nGen), 0.0);
    const std::vector<std::int8_t> codes(m, 0);
    center_and_scale_genotypes(whichG, codes, prepared.freq_center, prepared.freq_scale, prepared.locus_variances,
                               prepared.animal_denominators);
    state.counters["animals"] = geno.nGen;
    state.counters["markers"] = geno.nsnp;
    return true;
}

void BM_create_g(benchmark::State& state) {
    precreateg_context prepared;
    if (!prepared_genotypes(state, 1, prepared)) return;
    for (auto _ : state) {
        sparsem::densem G;
        console_capture quiet;
        create_g(G, 1, prepared);
        benchmark::DoNotOptimize(G.a.data());
    }
}

void BM_g_dsyrk_floor(benchmark::State& state) {
    precreateg_context prepared;
    if (!prepared_genotypes(state, 1, prepared)) return;
    const genotypes_ref<const double> Z = Z_view();
    for (auto _ : state) {
        std::vector<double> G(static_cast<std::size_t>(Z.ngen() * Z.ngen()), 0.0);
        dense::blas::syrk('L', 'N', Z.ngen(), Z.nsnp(), 1.0, Z.data(), Z.marker_stride(), 0.0, G.data(), Z.ngen());
        benchmark::DoNotOptimize(G.data());
    }
}

void BM_g_method2(benchmark::State& state) {
    precreateg_context prepared;
    if (!prepared_genotypes(state, 2, prepared)) return;
    sparsem::densem G;
    for (auto _ : state) {
        console_capture quiet;
        create_g(G, 2, prepared);
    }
    std::ofstream out(env_or("TALLIX_GMATRIX_OUT", "g_method2.bin"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(G.a.data()), static_cast<std::streamsize>(G.a.size() * sizeof(double)));
}

// ---- The passes over G and A22 ----------------------------------------------

std::int32_t pass_order() { return static_cast<std::int32_t>(std::atol(env_or("TALLIX_GMATRIX_N", "2000").c_str())); }

// A22 of half-sib groups of 50 (0.25 within a group, 1 on the diagonal) and
// G = A22 plus a deterministic noise of up to ±0.05, both symmetric.
struct matrix_pair {
    sparsem::densem G, A22;
};
matrix_pair synthetic_pair(std::int32_t n) {
    matrix_pair p{{n, std::vector<double>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n))},
                  {n, std::vector<double>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n))}};
#pragma omp parallel for schedule(static)
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) {
            const double a = i == j ? 1.0 : i / 50 == j / 50 ? 0.25 : 0.0;
            const std::uint64_t h = static_cast<std::uint64_t>(std::min(i, j)) * 2654435761u + std::max(i, j);
            const auto k = static_cast<std::size_t>(i + j * n);
            p.A22.a[k] = a;
            p.G.a[k] = a + 0.1 * (static_cast<double>(h % 1000) / 1000.0 - 0.5);
        }
    return p;
}

void set_up_animals(std::int32_t n) {
    reset_genomic_module_state();
    genomic_geno().nGen = n;
}

void BM_stream_floor(benchmark::State& state) {
    const std::int32_t n = pass_order();
    const matrix_pair p = synthetic_pair(n);
    const std::int64_t total = static_cast<std::int64_t>(n) * n;
    for (auto _ : state) {
        double s = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : s)
        for (std::int64_t k = 0; k < total; ++k) s += p.G.a[static_cast<std::size_t>(k)] + p.A22.a[static_cast<std::size_t>(k)];
        benchmark::DoNotOptimize(s);
    }
}

void BM_tune_g(benchmark::State& state) {
    const std::int32_t n = pass_order();
    matrix_pair p = synthetic_pair(n);
    set_up_animals(n);
    for (auto _ : state) {
        console_capture quiet;
        tune_g(p.G, p.A22, 2);
    }
}

void BM_cor_offdiag(benchmark::State& state) {
    const std::int32_t n = pass_order();
    const matrix_pair p = synthetic_pair(n);
    set_up_animals(n);
    for (auto _ : state) {
        console_capture quiet;
        COR_OFFDIAG(p.G, p.A22);
    }
}

void BM_gma22_stat(benchmark::State& state) {
    const std::int32_t n = pass_order();
    const matrix_pair p = synthetic_pair(n);
    set_up_animals(n);
    for (auto _ : state) {
        console_capture quiet;
        gma22_stat("GmA22stat", p.G, p.A22);
    }
}

}  // namespace

BENCHMARK(BM_create_g)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_g_dsyrk_floor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_g_method2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_stream_floor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_tune_g)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_cor_offdiag)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_gma22_stat)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace tallix::genomic::g_matrix_bench
