// The blocks of A22 by columns and the A-inverse from a pedigree file, on
// the simulated national pedigree (bench/pedigree/simulated_pedigree.h),
// its youngest animals genotyped, each road in a child process of its own
// (peak_MB is the road's):
// - dense A22: COMPUTE_DENSE_A22_EX against the relationship module's
//   COMPUTE_DENSE_A22_STANDARD (four columns a pass), 1 and 8 threads;
// - APY blocks of A22 with 5,000 core animals on 8 threads: in memory, into
//   one A22py file, into four block files, and a plain write of the bytes
//   of the one-file road (the floor of a file build is the in-memory build
//   plus that write);
// - the A-inverse of the animal model from a pedigree file against a bare
//   read of the same file plus the sort of its Henderson triples.
// Both sides of a comparison take the same F (zero: the timing does not
// depend on it) and the same threads.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "../pedigree/simulated_pedigree.h"
#include "common/child_process.h"
#include "platform/console.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"
#include "hinverse/a22_columns.h"
#include "hinverse/a22_work_files.h"
#include "hinverse/ainverse_from_pedigree_file.h"

namespace {

using namespace tallix;
using block_clock = std::chrono::steady_clock;

struct road {
    double seconds = 0.0, peak_mb = 0.0;
};

template <class Work>
road timed(Work&& work) {
    const auto t0 = block_clock::now();
    work();
    return {std::chrono::duration<double>(block_clock::now() - t0).count(), bench::peak_resident_mb()};
}

void report(benchmark::State& state, const std::optional<road>& r) {
    if (!r) return state.SkipWithError("the run failed");
    state.SetIterationTime(r->seconds);
    state.counters["peak_MB"] = r->peak_mb;
}

// The pedigree, its youngest `count` genotyped, F zero.
struct simulated {
    std::vector<pedigreesub::parents> ped;
    std::vector<std::int32_t> genotyped;
    std::vector<double> F;
    dense::matrix<double> none;
    simulated(std::int32_t n, std::int32_t count)
        : ped(pedigreesub::bench::simulated_pedigree(n)),
          genotyped(static_cast<std::size_t>(count)),
          F(static_cast<std::size_t>(n) + 1, 0.0) {
        std::iota(genotyped.begin(), genotyped.end(), n - count + 1);
    }
    hinverse::a22_column_input input() const {
        return {static_cast<std::int32_t>(genotyped.size()), genotyped, ped, F, 0, none.ref()};
    }
};

// range(0) animals, range(1) genotyped, range(2) threads, range(3) 1 ours,
// 0 the relationship module's.
void BM_dense_a22_columns(benchmark::State& state) {
    const auto n_animals = static_cast<std::int32_t>(state.range(0));
    const auto n_genotyped = static_cast<std::int32_t>(state.range(1));
    const auto threads = static_cast<std::int32_t>(state.range(2));
    for (auto _ : state) {
        std::vector<double> none;
        report(state, bench::in_child(
                          [&](std::vector<double>&) {
                              const simulated s(n_animals, n_genotyped);
                              dense::matrix<double> A22(n_genotyped, n_genotyped);
                              console_capture quiet;
                              return timed([&] {
                                  if (state.range(3)) {
                                      std::int32_t status = 0;
                                      hinverse::COMPUTE_DENSE_A22_EX(s.input(), A22.ref(), status, {nullptr, nullptr, threads, 0});
                                  } else {
                                      a22matrix::COMPUTE_DENSE_A22_STANDARD(n_genotyped, s.genotyped, s.ped, s.F, A22.ref(), threads);
                                  }
                              });
                          },
                          none));
    }
}
// The full size, and a small one that runs in seconds on one thread.
BENCHMARK(BM_dense_a22_columns)
    ->ArgsProduct({{1000000}, {20000}, {1, 8}, {1, 0}})
    ->ArgsProduct({{100000}, {2000}, {1}, {1, 0}})
    ->ArgNames({"n", "genotyped", "threads", "ours"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

enum apy_road : std::int64_t { in_memory, one_file, block_files, plain_write };

// range(0) animals, range(1) genotyped, range(2) core, range(3) threads,
// range(4) the road.
void BM_apy_blocks(benchmark::State& state) {
    const auto n_animals = static_cast<std::int32_t>(state.range(0));
    const auto n_genotyped = static_cast<std::int32_t>(state.range(1));
    const auto n_core = static_cast<std::int32_t>(state.range(2));
    const auto threads = static_cast<std::int32_t>(state.range(3));
    const auto which = state.range(4);
    for (auto _ : state) {
        std::vector<double> none;
        report(state, bench::in_child(
                          [&](std::vector<double>&) {
                              const simulated s(n_animals, n_genotyped);
                              std::vector<std::int32_t> order(n_genotyped);
                              std::iota(order.begin(), order.end(), 1);
                              std::ranges::reverse(order);  // the youngest animals are the core
                              const std::int32_t nyoung = n_genotyped - n_core;
                              const hinverse::a22_column_options opt{nullptr, nullptr, threads, 0};
                              std::int32_t status = 0, pp = 0, py = 0, yy = 0, spare = 0;
                              std::vector<std::int32_t> blocks(4), no_blocks;
                              console_capture quiet;
                              if (which == in_memory) {
                                  dense::matrix<double> App(n_core, n_core), Apy(n_core, nyoung);
                                  std::vector<double> Ayy(nyoung);
                                  return timed([&] {
                                      hinverse::COMPUTE_APYBLOCK_A22_EX(s.input(), n_core, order, App.ref(), Ayy,
                                                                        Apy.ref(), status, opt);
                                  });
                              }
                              hinverse::open_a22_work_files(pp, py, no_blocks);
                              hinverse::open_a22_work_files(yy, spare, which == block_files ? blocks : no_blocks);
                              road r;
                              if (which == one_file)
                                  r = timed([&] {
                                      hinverse::COMPUTE_APYBLOCK_A22_ONEPYFILE_EX(s.input(), n_core, order, pp, py, yy,
                                                                                  status, opt);
                                      flush_all_units();
                                  });
                              else if (which == block_files)
                                  r = timed([&] {
                                      hinverse::COMPUTE_APYBLOCK_A22_MULTIPYFILE_EX(s.input(), n_core, order, pp, blocks,
                                                                                    yy, status, opt);
                                      flush_all_units();
                                  });
                              else
                                  r = timed([&] {
                                      // The bytes of the one-file road, one item a core animal.
                                      std::vector<double> column(n_genotyped, 0.5);
                                      for (std::int32_t u = 1; u <= n_core; ++u) {
                                          stream_write(pp, as_bytes_of(u));
                                          stream_write(pp, as_bytes_of(u));
                                          stream_write(pp, as_bytes_of(std::span<const double>(column).first(n_core)));
                                          stream_write(py, as_bytes_of(u));
                                          stream_write(py, as_bytes_of(u));
                                          stream_write(py, as_bytes_of(std::span<const double>(column).subspan(n_core)));
                                      }
                                      stream_write(yy, as_bytes_of(std::span<const double>(column).first(nyoung)));
                                      flush_all_units();
                                  });
                              hinverse::close_a22_work_files(pp, py, no_blocks, true);
                              hinverse::close_a22_work_files(yy, spare, blocks, true);
                              return r;
                          },
                          none));
    }
}
BENCHMARK(BM_apy_blocks)
    ->ArgsProduct({{1000000}, {20000}, {5000}, {8}, {in_memory, one_file, block_files, plain_write}})
    ->ArgsProduct({{100000}, {2000}, {500}, {1}, {in_memory, one_file, block_files, plain_write}})
    ->ArgNames({"n", "genotyped", "core", "threads", "road"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The animal-model pedigree file of the simulated pedigree of n animals,
// written once under /work/wt/data when that folder exists, else here.
std::string pedigree_file(std::int32_t n) {
    const std::filesystem::path folder = std::filesystem::exists("/work/wt/data") ? "/work/wt/data" : ".";
    const std::string name = (folder / ("a22i_ainverse_pedigree_" + std::to_string(n) + ".txt")).string();
    if (std::filesystem::exists(name)) return name;
    const std::vector<pedigreesub::parents> ped = pedigreesub::bench::simulated_pedigree(n);
    std::ofstream out(name + ".part");
    for (std::int32_t i = 1; i <= n; ++i) out << i << ' ' << ped[i].sire << ' ' << ped[i].dam << '\n';
    out.close();
    std::filesystem::rename(name + ".part", name);
    return name;
}

// The floor: a bare read of the codes and the sort of the upper triangle's
// Henderson triples, equal positions summed.
void read_and_sort(const std::string& file) {
    struct triple {
        std::int32_t i, j;
        double v;
    };
    std::vector<triple> t;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::int32_t c[3]{};
        const char* p = line.data();
        const char* end = p + line.size();
        for (std::int32_t& x : c) {
            while (p < end && *p == ' ') ++p;
            p = std::from_chars(p, end, x).ptr;
        }
        const double q = c[1] && c[2] ? 2.0 : (c[1] || c[2] ? 4.0 / 3.0 : 1.0);
        const double w[3] = {1.0, -0.5, -0.5};
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                if (c[x] && c[y] && c[x] <= c[y]) t.push_back({c[x], c[y], q * w[x] * w[y]});
    }
    std::ranges::sort(t, [](const triple& a, const triple& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (kept > 0 && t[kept - 1].i == t[k].i && t[kept - 1].j == t[k].j)
            t[kept - 1].v += t[k].v;
        else
            t[kept++] = t[k];
    }
    benchmark::DoNotOptimize(kept);
}

// range(0) animals, range(1) 1 ours, 0 the floor.
void BM_ainverse_from_file(benchmark::State& state) {
    const std::string file = pedigree_file(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<double> none;
        report(state, bench::in_child(
                          [&](std::vector<double>&) {
                              if (!state.range(1)) return timed([&] { read_and_sort(file); });
                              sparsem::sparse_ija A;
                              std::int32_t status = 0;
                              console_capture quiet;
                              const road r = timed([&] { hinverse::ainverse_from_pedigree_file(file, 3, A, status); });
                              return status == 0 ? r : road{-1.0, 0.0};
                          },
                          none));
    }
}
BENCHMARK(BM_ainverse_from_file)
    ->ArgsProduct({{10000000, 1000000}, {1, 0}})
    ->ArgNames({"animals", "ours"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
