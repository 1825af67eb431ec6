// DEFAULTS_AND_CHECKS_MF on a simulated pedigree of 10^6 animals with 10
// metafounders (one effect of random type 14, a 2 x 2 covariance matrix
// scaled by k), against the bare setup_metafounders call on the same files
// in the same run. The aim: within 1.05x (the set-up adds names, option
// changes and one division).
//
// Pedigree: the first 10,000 animals have metafounder parents (codes
// 10^6 + 1 .. 10^6 + 10), every later animal two parents drawn among the
// animals born 10,000 to 200,000 before it. Each side runs in a child
// process of its own (its own peak memory), three times, alternating; the
// best time of each is kept. One thread. Files go to /work/wt/data/gsetup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "genomic/genomic.h"
#include "genomic/setup/metafounder_setup.h"
#include "model/model_desc.h"
#include "pedigree/metafounders.h"
#include "platform/console.h"

namespace {

using namespace tallix;
using mf_clock = std::chrono::steady_clock;

constexpr std::int32_t n_animals = 1000000;
constexpr std::int32_t n_metafounders = 10;
const std::filesystem::path mf_data_dir = "/work/wt/data/gsetup";

void write_inputs(const std::string& ped, const std::string& gamma) {
    std::mt19937 rng(20261214);
    std::FILE* out = std::fopen(ped.c_str(), "w");
    for (std::int32_t a = 1; a <= n_animals; ++a) {
        std::int32_t sire = 0, dam = 0;
        if (a <= 10000) {
            sire = n_animals + 1 + static_cast<std::int32_t>(rng() % n_metafounders);
            dam = n_animals + 1 + static_cast<std::int32_t>(rng() % n_metafounders);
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

}  // namespace
