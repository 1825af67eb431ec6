// The whole genomic set-up with the default options on one data set
// (TALLIX_SETUP_DATA: a directory with pedigree.txt, genotypes.txt and
// genotypes.txt_XrefID, made by simulate_setup_data.py), beside its floor,
// in one benchmark and on the same threads:
// - ours by stage: the driver's stages run in their order under
//   `setup_genomic_run`, each timed (wall seconds) with the peak resident
//   memory after it; reading the genotypes (the reader's own time line) is
//   shown apart from the quality control;
// - ours whole: `SETUP_GENOMIC` as a program calls it, wall seconds and peak;
// - the floor: DSYRK of the n x markers genotypes (kept after quality
//   control) and DPOTRF + DPOTRI of order n twice, through the dense module.
// The ratio is that of the stages from G to GimA22i against the floor sum;
// the memory bound is Z (real64) plus the n x n matrices the default run
// holds at once (G, A22, Gi, A22i, GimA22i) and one n x n work array.
// Each side runs in a child process of its own, so that its peak is its own.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "dense/blas_calls.h"
#include "genomic_state/genomic.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/options.h"
#include "genomic/setup/setup_driver.h"
#include "genotype_sets.h"
#include "model/options.h"
#include "platform/console.h"
#include "platform/units.h"

namespace tallix::genomic::setup_bench {
namespace {

using setup_clock = std::chrono::steady_clock;

constexpr int pedigree_unit = 41;
constexpr std::string_view read_time_line = "    Reading SNP file elapsed time: ";

enum stage : std::size_t { start, genotype_list, t_or_apy, a22, genotypes, g, inverses, gima22i, end, stage_count };
constexpr std::array<const char*, stage_count> stage_names = {"start",     "pedigree_list", "t_or_apy",
                                                               "a22",       "read_qc",       "g",
                                                               "inverses",  "gima22i",       "end"};

double seconds_since(setup_clock::time_point t0) {
    return std::chrono::duration<double>(setup_clock::now() - t0).count();
}

std::filesystem::path data_dir() { return bench_sets::env_or("TALLIX_SETUP_DATA", "/work/wt/data/d56-setup/small"); }

struct setup_record {
    std::array<double, stage_count> seconds{};
    std::array<double, stage_count> peak_after{};  // MB
    double read_seconds = 0.0;
    double total = 0.0;
    double peak_mb = 0.0;
    std::int32_t ngen = 0;
    std::int32_t nsnp = 0;
};

// The options of a parameter file that names the genotype file alone, read
// as a program reads them, and the pedigree open on its unit; the run works
// in a directory of its own.
void prepare_run() {
    const std::filesystem::path data = data_dir();
    const std::filesystem::path work = data / "run";
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    std::ofstream("setup.par") << "OPTION SNP_file " << (data / "genotypes.txt").string() << "\n";
    console_capture quiet;
    reset_genomic_module_state();
    open_unit(model::parameter_file_unit, {.file = "setup.par", .status = file_status::old, .action = file_action::read});
    read_genomic_options();
    open_unit(pedigree_unit,
              {.file = (data / "pedigree.txt").string(), .status = file_status::old, .action = file_action::read});
}

void finish_record(setup_record& r, setup_clock::time_point t0) {
    r.total = seconds_since(t0);
    r.peak_mb = bench::peak_resident_mb();
    r.ngen = genomic_geno().nGen;
    r.nsnp = genomic_geno().nsnp;
}

setup_record whole_setup() {
    prepare_run();
    setup_record r;
    console_capture quiet;
    const auto t0 = setup_clock::now();
    SETUP_GENOMIC(1, pedigree_unit);
    finish_record(r, t0);
    return r;
}

// The driver's stages in their order, each timed.
setup_record setup_by_stage() {
    prepare_run();
    setup_record r;
    console_capture quiet;
    auto timed = [&](stage s, const std::function<void()>& work) {
        const auto t0 = setup_clock::now();
        work();
        r.seconds[s] = seconds_since(t0);
        r.peak_after[s] = bench::peak_resident_mb();
    };
    const auto t0 = setup_clock::now();
    setup_genomic_run(1, pedigree_unit, [&](std::int32_t effect, std::int32_t unit, bool& restart) {
        restart = false;
        genomic_driver_run run;
        run.effect = effect;
        run.pedigree_unit = unit;
        bool go = true;
        timed(start, [&] { start_driver_run(run); });
        timed(genotype_list, [&] { go = read_pedigree_and_genotype_list(run); });
        if (!go) return;
        timed(t_or_apy, [&] { set_up_t_mode_or_apy(run); });
        timed(a22, [&] { obtain_a22(run); });
        const std::size_t before = quiet.text().size();
        timed(genotypes, [&] { go = read_genotypes_and_check(run, restart); });
        const std::size_t at = quiet.text().find(read_time_line, before);
        if (at != std::string::npos) r.read_seconds = std::stod(quiet.text().substr(at + read_time_line.size()));
        if (!go) return;
        timed(g, [&] { obtain_g(run); });
        timed(inverses, [&] { obtain_gma22_and_inverses(run); });
        timed(gima22i, [&] { obtain_apy_inverse_and_gima22i(run); });
        timed(end, [&] { finish_driver_run(run); });
    });
    finish_record(r, t0);
    return r;
}

struct floor_record {
    double syrk = 0.0, inverses = 0.0, peak_mb = 0.0;
    bool ok = false;
};

// G = Z Z' of centred random genotypes (lower triangle) made positive
// definite, then two Cholesky inversions of its copies.
floor_record floor_run(std::int64_t n, std::int64_t m) {
    floor_record r;
    std::vector<double> Z(static_cast<std::size_t>(n * m));
    std::mt19937_64 rng(56);
    std::uniform_int_distribution<int> copies(0, 2);
    for (double& z : Z) z = copies(rng) - 1.0;
    std::vector<double> G(static_cast<std::size_t>(n * n), 0.0);
    auto t0 = setup_clock::now();
    dense::blas::syrk('L', 'N', n, m, 1.0 / static_cast<double>(m), Z.data(), n, 0.0, G.data(), n);
    r.syrk = seconds_since(t0);
    for (std::int64_t i = 0; i < n; ++i) G[static_cast<std::size_t>(i * n + i)] += 0.05;
    std::vector<double> W(G.size());
    r.ok = true;
    for (int k = 0; k < 2; ++k) {
        W = G;
        t0 = setup_clock::now();
        r.ok = r.ok && dense::blas::potrf('L', n, W.data(), n) == 0 && dense::blas::potri('L', n, W.data(), n) == 0;
        r.inverses += seconds_since(t0);
    }
    r.peak_mb = bench::peak_resident_mb();
    return r;
}

void BM_setup_genomic(benchmark::State& state) {
    if (!std::filesystem::exists(data_dir() / "genotypes.txt")) {
        state.SkipWithError(("no data set in " + data_dir().string()).c_str());
        return;
    }
    const std::filesystem::path here = std::filesystem::current_path();
    for (auto _ : state) {
        const auto staged = bench::in_child(setup_by_stage);
        const auto whole = bench::in_child(whole_setup);
        if (!staged || !whole) {
            state.SkipWithError("the set-up failed");
            return;
        }
        const auto floor = bench::in_child([&] { return floor_run(staged->ngen, staged->nsnp); });
        if (!floor || !floor->ok) {
            state.SkipWithError("the floor failed");
            return;
        }
        for (std::size_t s = 0; s < stage_count; ++s) {
            state.counters[std::string("s_") + stage_names[s]] = staged->seconds[s];
            state.counters[std::string("MB_after_") + stage_names[s]] = staged->peak_after[s];
        }
        const double g_to_gima22i = staged->seconds[g] + staged->seconds[inverses] + staged->seconds[gima22i];
        const double floor_sum = floor->syrk + floor->inverses;
        const double n = staged->ngen, m = staged->nsnp;
        state.counters["animals"] = n;
        state.counters["markers"] = m;
        state.counters["s_read"] = staged->read_seconds;
        state.counters["s_qc"] = staged->seconds[genotypes] - staged->read_seconds;
        state.counters["s_G_to_GimA22i"] = g_to_gima22i;
        state.counters["s_staged_total"] = staged->total;
        state.counters["s_whole"] = whole->total;
        state.counters["s_floor_syrk"] = floor->syrk;
        state.counters["s_floor_inverses"] = floor->inverses;
        state.counters["ratio"] = g_to_gima22i / floor_sum;
        state.counters["peak_MB"] = whole->peak_mb;
        state.counters["staged_peak_MB"] = staged->peak_mb;
        state.counters["floor_peak_MB"] = floor->peak_mb;
        state.counters["bound_MB"] = (n * m + 6.0 * n * n) * 8.0 / (1024.0 * 1024.0);
        state.counters["threads"] = omp_get_max_threads();
    }
    std::filesystem::current_path(here);
}

BENCHMARK(BM_setup_genomic)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tallix::genomic::setup_bench
