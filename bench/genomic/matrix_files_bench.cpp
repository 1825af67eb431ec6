// The dense full-storage matrix file (form A: a 74-byte header record, then
// every value in one record, split into subrecords above 2 GiB) and GmA22,
// at order 20,000 (3.2 GB a matrix; 2,000 for a light run), each against a
// plain anchor in the same run on the same data:
// - file: printGmA22_densem_newfmt then read_grm_dense_full_seq, against one
//   plain fwrite and one fread of the same bytes (the file of each side is
//   written and read back once; the page cache serves both alike);
// - GmA22: create_gma22_densem (G - A22 into a result of the right order,
//   and once into an empty result that it allocates), against one loop
//   streaming the same two arrays into a preallocated third.
// The times are the best of a few runs of each side, the sides alternating.
// Each side runs in a child process of its own, so that its peak resident
// memory is its own. One thread. Data files go to /work/wt/data/gsetup (or
// the folder named below) and are removed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/gma22.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "platform/console.h"
#include "sparse/sparsem.h"

namespace {

using namespace tallix;
using files_clock = std::chrono::steady_clock;

// TALLIX_GENOMIC_FILES_BENCH_DIR names another folder (a memory file
// system takes the disk out of both sides).
const std::filesystem::path data_dir = [] {
    const char* dir = std::getenv("TALLIX_GENOMIC_FILES_BENCH_DIR");
    return std::filesystem::path(dir != nullptr ? dir : "/work/wt/data/gsetup");
}();

double seconds_since(files_clock::time_point t0) {
    return std::chrono::duration<double>(files_clock::now() - t0).count();
}

sparsem::densem filled(std::int32_t n, double shift) {
    sparsem::densem A;
    sparsem::init_densem(A, n);
    for (std::size_t k = 0; k < A.a.size(); ++k) A.a[k] = shift + static_cast<double>(k % 1000) * 1e-3;
    return A;
}

struct io_times {
    double write_s = 0.0, read_s = 0.0, peak_mb = 0.0;
    bool same = false;
};

// Ours: the form A file written and read back.
io_times ours_file(std::int32_t n) {
    const sparsem::densem G = filled(n, 1.0);
    const std::string name = (data_dir / "form_a.bin").string();
    io_times t;
    console_capture quiet;
    auto t0 = files_clock::now();
    genomic::printGmA22_densem_newfmt(G, name, {.mode = "full", .binary = true, .tag = "GMATRIX"});
    t.write_s = seconds_since(t0);
    sparsem::densem back;
    t0 = files_clock::now();
    genomic::read_grm_dense_full_seq(back, name, n, "GMATRIX");
    t.read_s = seconds_since(t0);
    t.same = back.a == G.a;
    std::filesystem::remove(name);
    t.peak_mb = bench::peak_resident_mb();
    return t;
}

// The anchor: the same bytes by one fwrite and one fread.
io_times plain_file(std::int32_t n) {
    const sparsem::densem G = filled(n, 1.0);
    const std::string name = (data_dir / "plain.bin").string();
    io_times t;
    auto t0 = files_clock::now();
    std::FILE* out = std::fopen(name.c_str(), "wb");
    const bool written = std::fwrite(G.a.data(), sizeof(double), G.a.size(), out) == G.a.size();
    std::fclose(out);
    t.write_s = seconds_since(t0);
    // The buffer is allocated inside the timing, as the reader allocates its
    // matrix.
    t0 = files_clock::now();
    std::vector<double> back(G.a.size());
    std::FILE* in = std::fopen(name.c_str(), "rb");
    const bool read = std::fread(back.data(), sizeof(double), back.size(), in) == back.size();
    std::fclose(in);
    t.read_s = seconds_since(t0);
    t.same = written && read && back == G.a;
    std::filesystem::remove(name);
    t.peak_mb = bench::peak_resident_mb();
    return t;
}

// The shorter times of two runs of each side, the sides alternating, so
// that a passing load on the shared machine weighs on both alike.
constexpr int file_runs = 2;

void keep_best(io_times& best, const io_times& run) {
    best.write_s = best.write_s == 0.0 ? run.write_s : std::min(best.write_s, run.write_s);
    best.read_s = best.read_s == 0.0 ? run.read_s : std::min(best.read_s, run.read_s);
    best.peak_mb = std::max(best.peak_mb, run.peak_mb);
}

void BM_form_a_file(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::filesystem::create_directories(data_dir);
    io_times ours, plain;
    for (auto _ : state) {
        for (int r = 0; r < file_runs; ++r) {
            const auto a = bench::in_child([&] { return ours_file(n); });
            const auto b = bench::in_child([&] { return plain_file(n); });
            if (!a || !b || !a->same || !b->same) {
                state.SkipWithError("a side failed or read back other values");
                return;
            }
            keep_best(ours, *a);
            keep_best(plain, *b);
        }
    }
    state.counters["ours_write_s"] = ours.write_s;
    state.counters["ours_read_s"] = ours.read_s;
    state.counters["plain_write_s"] = plain.write_s;
    state.counters["plain_read_s"] = plain.read_s;
    state.counters["ratio_write"] = ours.write_s / plain.write_s;
    state.counters["ratio_read"] = ours.read_s / plain.read_s;
    state.counters["ours_peak_MB"] = ours.peak_mb;
    state.counters["plain_peak_MB"] = plain.peak_mb;
}

struct gma22_times {
    double loop_s = 0.0, sized_s = 0.0, fresh_s = 0.0, peak_mb = 0.0;
    bool same = false;
};

// The best of three passes of each side, the sides alternating.
constexpr int gma22_passes = 3;

gma22_times gma22_run(std::int32_t n) {
    const sparsem::densem G = filled(n, 1.0), A = filled(n, 0.5);
    gma22_times t;
    sparsem::densem result;
    auto t0 = files_clock::now();
    genomic::create_gma22_densem(G, A, result);
    t.fresh_s = seconds_since(t0);

    // The anchor streams the two arrays into a preallocated third; ours
    // writes into the result it made above.
    std::vector<double> out(G.a.size(), 0.0);
    t.loop_s = t.sized_s = 1e300;
    for (int pass = 0; pass < gma22_passes; ++pass) {
        t0 = files_clock::now();
        const double* g = G.a.data();
        const double* a = A.a.data();
        double* r = out.data();
        for (std::size_t k = 0; k < out.size(); ++k) r[k] = g[k] - a[k];
        benchmark::DoNotOptimize(out.data());
        t.loop_s = std::min(t.loop_s, seconds_since(t0));
        t0 = files_clock::now();
        genomic::create_gma22_densem(G, A, result);
        t.sized_s = std::min(t.sized_s, seconds_since(t0));
    }
    t.same = result.a == out;
    t.peak_mb = bench::peak_resident_mb();
    return t;
}

void BM_gma22_densem(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    gma22_times t;
    for (auto _ : state) {
        const auto run = bench::in_child([&] { return gma22_run(n); });
        if (!run || !run->same) {
            state.SkipWithError("the run failed");
            return;
        }
        t = *run;
    }
    state.counters["loop_s"] = t.loop_s;
    state.counters["gma22_s"] = t.sized_s;
    state.counters["gma22_fresh_s"] = t.fresh_s;
    state.counters["ratio"] = t.sized_s / t.loop_s;
    state.counters["ratio_fresh"] = t.fresh_s / t.loop_s;
    state.counters["peak_MB"] = t.peak_mb;
}

BENCHMARK(BM_form_a_file)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_gma22_densem)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
