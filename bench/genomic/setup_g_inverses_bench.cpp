// The G and inverse stages of the genomic set-up with the default options
// (G of method 1 from the centred genotypes, tuned to A22 and blended 0.95 /
// 0.05, its diagnostics and final statistics; A22i and Gi by the Cholesky
// inverse), against their floor in the same run on the same data: DSYRK of
// the n x m genotypes, then DPOTRF + DPOTRI of order n twice, called through
// the dense module. Aim: within 1.5x of the floor.
//
// n genotyped animals (TALLIX_GSTAGE_N, default 4000) and m markers
// (TALLIX_GSTAGE_M, default 20000), genotypes drawn with a fixed seed, A22 a
// positive definite Toeplitz matrix; m above n keeps ZZ' positive definite. Each side runs in a child process of its
// own (its own peak memory), twice, alternating; the best time of each is
// kept. Threads: OMP_NUM_THREADS / OPENBLAS_NUM_THREADS as set by the caller.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/child_process.h"
#include "dense/blas_calls.h"
#include "genomic/genomic.h"
#include "genomic/setup/driver_run.h"
#include "platform/console.h"

namespace tallix::genomic::setup_g_inverses_bench {
namespace {

using stage_clock = std::chrono::steady_clock;

std::int64_t size_from(const char* name, std::int64_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::atoll(v) : fallback;
}

struct stage_run {
    double g_seconds = 0.0, inverse_seconds = 0.0, seconds = 0.0, peak_mb = 0.0;
    bool ok = false;
};

// Z (n x m, centred genotypes), the scale denominators of the animals, and
// A22(i,j) = 0.5^|i-j| + 0.05 on the diagonal.
void make_state(std::int64_t n, std::int64_t m, precreateg_context& prepared) {
    reset_genomic_module_state();
    genomic_genotypes& geno = genomic_geno();
    geno.nGen = static_cast<std::int32_t>(n);
    geno.nsnp = static_cast<std::int32_t>(m);
    geno.Z = dense::matrix<double>(n, m);
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> p(static_cast<std::size_t>(m));
    double sum2pq = 0.0;
    for (std::int64_t k = 0; k < m; ++k) {
        p[static_cast<std::size_t>(k)] = 0.05 + 0.9 * u(rng);
        sum2pq += 2.0 * p[static_cast<std::size_t>(k)] * (1.0 - p[static_cast<std::size_t>(k)]);
    }
    for (std::int64_t k = 0; k < m; ++k) {
        const double pk = p[static_cast<std::size_t>(k)];
        for (std::int64_t i = 0; i < n; ++i) geno.Z(i, k) = (u(rng) < pk) + (u(rng) < pk) - 2.0 * pk;
    }
    geno.genId.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) geno.genId[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i + 1);
    geno.animal_exclusion.assign(static_cast<std::size_t>(n), 0);
    prepared.freq_center = prepared.freq_scale = p;
    prepared.locus_variances.assign(static_cast<std::size_t>(m), 1.0);
    prepared.animal_denominators.assign(static_cast<std::size_t>(n), sum2pq);

    sparsem::densem& A22 = genomic_mats().A22;
    A22.n = static_cast<std::int32_t>(n);
    A22.a.resize(static_cast<std::size_t>(n * n));
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i)
            A22.a[static_cast<std::size_t>(i + j * n)] = std::pow(0.5, std::abs(static_cast<double>(i - j))) + (i == j ? 0.05 : 0.0);

    genomic_options& o = genomic_opts();
    o.G.make = o.A22.make = o.A22i.make = o.Gi.make = o.use_a22 = true;
    o.whichfreqScale = 1;
    o.thrWarnCorAG = o.thrStopCorAG = -2.0;  // random genotypes do not follow A22
    o.high_threshold_diagonal_g = 100.0;
    o.low_threshold_diagonal_g = -100.0;
}

double seconds_since(stage_clock::time_point t0) {
    return std::chrono::duration<double>(stage_clock::now() - t0).count();
}

stage_run stages(std::int64_t n, std::int64_t m) {
    stage_run r;
    genomic_driver_run run;
    make_state(n, m, run.prepared);
    console_capture quiet;
    const auto t0 = stage_clock::now();
    obtain_g(run);
    r.g_seconds = seconds_since(t0);
    const auto t1 = stage_clock::now();
    obtain_gma22_and_inverses(run);
    r.inverse_seconds = seconds_since(t1);
    r.seconds = seconds_since(t0);
    r.ok = genomic_mats().Gi.n == n && genomic_mats().A22i.n == n;
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

stage_run floor(std::int64_t n, std::int64_t m) {
    stage_run r;
    precreateg_context prepared;
    make_state(n, m, prepared);
    const genomic_genotypes& geno = genomic_geno();
    std::vector<double> G(static_cast<std::size_t>(n * n), 0.0);
    std::vector<double> inverse(G.size());
    const auto t0 = stage_clock::now();
    dense::blas::syrk('L', 'N', n, m, 1.0 / prepared.animal_denominators[0], geno.Z.data(), n, 0.0, G.data(), n);
    r.g_seconds = seconds_since(t0);
    int info = 0;
    for (const std::vector<double>* source : {&genomic_mats().A22.a, &G}) {
        std::copy(source->begin(), source->end(), inverse.begin());
        const auto t1 = stage_clock::now();
        info |= dense::blas::potrf('L', n, inverse.data(), n);
        info |= dense::blas::potri('L', n, inverse.data(), n);
        r.inverse_seconds += seconds_since(t1);
    }
    r.seconds = r.g_seconds + r.inverse_seconds;
    r.ok = info == 0;
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

void BM_g_and_inverse_stages(benchmark::State& state) {
    const std::int64_t n = size_from("TALLIX_GSTAGE_N", 4000), m = size_from("TALLIX_GSTAGE_M", 20000);
    stage_run ours{1e300, 1e300, 1e300, 0.0, true}, bare{1e300, 1e300, 1e300, 0.0, true};
    for (auto _ : state) {
        for (int rep = 0; rep < 2; ++rep) {
            const auto a = bench::in_child([&] { return stages(n, m); });
            const auto b = bench::in_child([&] { return floor(n, m); });
            if (!a || !b || !a->ok || !b->ok) {
                state.SkipWithError("a side failed");
                return;
            }
            for (auto [best, got] : {std::pair{&ours, *a}, std::pair{&bare, *b}}) {
                best->g_seconds = std::min(best->g_seconds, got.g_seconds);
                best->inverse_seconds = std::min(best->inverse_seconds, got.inverse_seconds);
                best->seconds = std::min(best->seconds, got.seconds);
                best->peak_mb = std::max(best->peak_mb, got.peak_mb);
            }
        }
    }
    const double n2_mb = static_cast<double>(n * n) * 8.0 / 1048576.0;
    state.counters["n"] = static_cast<double>(n);
    state.counters["m"] = static_cast<double>(m);
    state.counters["ours_G_s"] = ours.g_seconds;
    state.counters["ours_inv_s"] = ours.inverse_seconds;
    state.counters["ours_s"] = ours.seconds;
    state.counters["floor_G_s"] = bare.g_seconds;
    state.counters["floor_inv_s"] = bare.inverse_seconds;
    state.counters["floor_s"] = bare.seconds;
    state.counters["ratio"] = ours.seconds / bare.seconds;
    state.counters["ours_peak_MB"] = ours.peak_mb;
    state.counters["floor_peak_MB"] = bare.peak_mb;
    // Z, then G, A22, A22i, Gi held at once and one n x n work array.
    state.counters["bound_MB"] = static_cast<double>(n * m) * 8.0 / 1048576.0 + 5.0 * n2_mb;
}

BENCHMARK(BM_g_and_inverse_stages)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tallix::genomic::setup_g_inverses_bench
