// DEFAULTS_AND_CHECKS_MF on a simulated pedigree of 10^6 animals with 10
// metafounders (one effect of random type 14, a 2 x 2 covariance matrix
// scaled by k), against the bare setup_metafounders call on the same files
// in the same run. The aim: within 1.05x (the set-up adds names, option
// changes and one division).
//
// BM_metafounder_threads: the Gamma set-up of order 100 (the eigenvalue
// repair fix_positive_definite_r8, then ginv_fn_r8; best of 20) and the bare
// setup_metafounders on 10,000 animals (best of 15), each on the process's
// thread setting and on one thread, every side in a child process of its
// own; the aim: the setting never slower than 1.2x one thread.
//
// Pedigree: the first 10,000 animals have metafounder parents (codes
// 10^6 + 1 .. 10^6 + 10), every later animal two parents drawn among the
// animals born 10,000 to 200,000 before it. Each side runs in a child
// process of its own (its own peak memory), three times, alternating; the
// best time of each is kept. One thread. Files go to TALLIX_MF_DATA
// (default /work/wt/data/gsetup).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "dense/eigen_repair.h"
#include "dense/ginv.h"
#include "genomic_state/genomic.h"
#include "genotype_sets.h"
#include "genomic/setup/metafounder_setup.h"
#include "model/model_desc.h"
#include "pedigree/metafounders.h"
#include "platform/console.h"

namespace {

using namespace tallix;
using mf_clock = std::chrono::steady_clock;

constexpr std::int32_t n_animals = 1000000;
constexpr std::int32_t n_metafounders = 10;
const std::filesystem::path mf_data_dir = genomic::bench_sets::env_or("TALLIX_MF_DATA", "/work/wt/data/gsetup");

void write_inputs(const std::string& ped, const std::string& gamma, std::int32_t animals = n_animals) {
    std::mt19937 rng(20261214);
    std::FILE* out = std::fopen(ped.c_str(), "w");
    for (std::int32_t a = 1; a <= animals; ++a) {
        std::int32_t sire = 0, dam = 0;
        if (a <= 10000) {
            sire = animals + 1 + static_cast<std::int32_t>(rng() % n_metafounders);
            dam = animals + 1 + static_cast<std::int32_t>(rng() % n_metafounders);
        } else {
            const std::int32_t span = std::min(a - 1, 200000) - 10000 + 1;
            sire = a - 10000 - static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(span)) + 1;
            dam = a - 10000 - static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(span)) + 1;
            sire = std::max(sire, 1);
            dam = std::max(dam, 1);
        }
        std::fprintf(out, "%d %d %d\n", a, sire, dam);
    }
    std::fclose(out);
    out = std::fopen(gamma.c_str(), "w");
    for (int i = 1; i <= n_metafounders; ++i)
        for (int j = i; j <= n_metafounders; ++j) std::fprintf(out, "%d %d %.4f\n", i, j, i == j ? 0.5 : 0.1);
    std::fclose(out);
}

struct mf_run {
    double seconds = 0.0, peak_mb = 0.0, k = 0.0;
    bool ok = false;
};

mf_run bare_setup(const std::string& ped, const std::string& gamma) {
    mf_run r;
    metafounders::metafounders_info info;
    std::int32_t status = 0;
    console_capture quiet;
    const auto t0 = mf_clock::now();
    metafounders::setup_metafounders(ped, gamma, info, status, {.format = "list", .compute_k = true});
    r.seconds = std::chrono::duration<double>(mf_clock::now() - t0).count();
    r.ok = status == 0;
    r.k = info.scale_k;
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

mf_run genomic_setup(const std::string& ped, const std::string& gamma) {
    mf_run r;
    model::current_model().ntrait = 2;
    const std::vector<std::int32_t> codes = {14}, ncorr = {1};
    const std::vector<std::string> peds = {ped}, formats = {"list"};
    std::vector<std::string> files = {gamma};
    std::vector<double> cov = {2.0, 0.5, 0.5, 1.0};
    console_capture quiet;
    const auto t0 = mf_clock::now();
    genomic::DEFAULTS_AND_CHECKS_MF(1, codes, ncorr, peds, files, formats,
                                    {.covariances = cov, .dims = 2, .verbose = 0});
    r.seconds = std::chrono::duration<double>(mf_clock::now() - t0).count();
    r.k = genomic::genomic_mf().mfinfo[0].scale_k;
    r.ok = cov[0] == 2.0 / r.k;
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

void BM_metafounder_setup(benchmark::State& state) {
    std::filesystem::create_directories(mf_data_dir);
    const std::string ped = (mf_data_dir / "mf_bench.ped").string();
    const std::string gamma = (mf_data_dir / "mf_bench.gamma").string();
    write_inputs(ped, gamma);
    mf_run ours{1e300}, bare{1e300};
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r) {
            const auto a = bench::in_child([&] { return genomic_setup(ped, gamma); });
            const auto b = bench::in_child([&] { return bare_setup(ped, gamma); });
            if (!a || !b || !a->ok || !b->ok || a->k != b->k) {
                state.SkipWithError("a side failed or the scale factors differ");
                return;
            }
            ours.seconds = std::min(ours.seconds, a->seconds);
            bare.seconds = std::min(bare.seconds, b->seconds);
            ours.peak_mb = std::max(ours.peak_mb, a->peak_mb);
            bare.peak_mb = std::max(bare.peak_mb, b->peak_mb);
        }
    }
    std::filesystem::remove(ped);
    std::filesystem::remove(gamma);
    state.counters["ours_s"] = ours.seconds;
    state.counters["bare_s"] = bare.seconds;
    state.counters["ratio"] = ours.seconds / bare.seconds;
    state.counters["ours_peak_MB"] = ours.peak_mb;
    state.counters["bare_peak_MB"] = bare.peak_mb;
}

BENCHMARK(BM_metafounder_setup)->Unit(benchmark::kSecond)->Iterations(1);

struct threads_run {
    double seconds = 1e300, peak_mb = 0.0, check = 0.0;
    bool ok = false;
};

// A Gamma-like matrix of order 100 with negative eigenvalues, repaired and
// inverted `repeats` times; the best time.
threads_run gamma_setup(int threads, int repeats) {
    omp_set_num_threads(threads);
    constexpr std::int64_t n = 100;
    std::mt19937_64 rng(100);
    std::uniform_real_distribution<double> u(0.0, 0.2);
    dense::matrix<double> gamma(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = j; i < n; ++i) gamma(i, j) = gamma(j, i) = i == j ? 0.5 : u(rng);
    threads_run r;
    for (int k = 0; k < repeats; ++k) {
        dense::matrix<double> a = gamma;
        console_capture quiet;
        const auto t0 = mf_clock::now();
        dense::fix_positive_definite_r8(a, "repaired", 1e-4);
        const dense::matrix<double> inverse = dense::ginv_fn_r8(a);
        r.seconds = std::min(r.seconds, std::chrono::duration<double>(mf_clock::now() - t0).count());
        r.check = inverse(0, 0);
    }
    r.ok = std::isfinite(r.check);
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

// The bare set-up, best of 5.
threads_run setup_on(int threads, const std::string& ped, const std::string& gamma) {
    omp_set_num_threads(threads);
    threads_run r;
    r.ok = true;
    for (int k = 0; k < 5; ++k) {
        const mf_run b = bare_setup(ped, gamma);
        r.seconds = std::min(r.seconds, b.seconds);
        r.peak_mb = b.peak_mb;
        r.check = b.k;
        r.ok = r.ok && b.ok;
    }
    return r;
}

void BM_metafounder_threads(benchmark::State& state) {
    std::filesystem::create_directories(mf_data_dir);
    const std::string ped = (mf_data_dir / "mf_threads.ped").string();
    const std::string gamma = (mf_data_dir / "mf_threads.gamma").string();
    write_inputs(ped, gamma, 10000);
    const int setting = omp_get_max_threads();
    threads_run best[2][2];  // [case: Gamma, setup][side: setting, one thread]
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r)
            for (int side = 0; side < 2; ++side) {
                const int threads = side == 0 ? setting : 1;
                const auto g = bench::in_child([&] { return gamma_setup(threads, 20); });
                const auto s = bench::in_child([&] { return setup_on(threads, ped, gamma); });
                if (!g || !s || !g->ok || !s->ok) {
                    state.SkipWithError("a side failed");
                    return;
                }
                for (int c = 0; c < 2; ++c) {
                    const threads_run& now = c == 0 ? *g : *s;
                    threads_run& b = best[c][side];
                    if (b.ok && b.check != now.check) {
                        state.SkipWithError("the sides' results differ");
                        return;
                    }
                    b.ok = true;
                    b.check = now.check;
                    b.seconds = std::min(b.seconds, now.seconds);
                    b.peak_mb = std::max(b.peak_mb, now.peak_mb);
                }
            }
    }
    std::filesystem::remove(ped);
    std::filesystem::remove(gamma);
    state.counters["threads"] = setting;
    const char* names[2] = {"gamma100", "setup10k"};
    for (int c = 0; c < 2; ++c) {
        state.counters[std::string(names[c]) + "_setting_ms"] = best[c][0].seconds * 1e3;
        state.counters[std::string(names[c]) + "_one_ms"] = best[c][1].seconds * 1e3;
        state.counters[std::string(names[c]) + "_ratio"] = best[c][0].seconds / best[c][1].seconds;
        state.counters[std::string(names[c]) + "_setting_peak_MB"] = best[c][0].peak_mb;
        state.counters[std::string(names[c]) + "_one_peak_MB"] = best[c][1].peak_mb;
    }
}

BENCHMARK(BM_metafounder_threads)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
