// A22 in the APY layout on the simulated national pedigree of 10^6 animals
// (bench/pedigree/simulated_pedigree.h) with its 20,000 youngest animals
// genotyped, every fourth a core animal (5,000), on range(0) threads:
//
// - a22_block_apy: the core-column builder (nCore products and one with the
//   young indicator);
// - a22_apy1: the every-column builder (one product per genotyped animal);
// - a22_obtainvalues: the statistics from three products;
// - redped_product: one Colleau product on the reduced pedigree, the unit
//   the builders are measured in (their product phase against the count of
//   their products times this).
//
// Each builder reports its whole time (reduced pedigree and inbreeding
// included) and its product phase (the time of its own timing line).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "../pedigree/simulated_pedigree.h"
#include "common/child_process.h"
#include "apy/apysub.h"
#include "genomic_state/genomic.h"
#include "platform/console.h"
#include "relationship/a22_apy.h"
#include "relationship/a22matrix.h"

namespace {

using namespace tallix;
using clock_type = std::chrono::steady_clock;

constexpr std::int32_t animals = 1000000;
constexpr std::int32_t genotyped = 20000;
constexpr std::int32_t core_every = 4;

// The module pedigree with its youngest animals genotyped, and the APY
// structure of their split with zero blocks; made once.
apysub::apy& prepared() {
    static apysub::apy a = [] {
        const std::vector<pedigreesub::parents> ped = pedigreesub::bench::simulated_pedigree(animals);
        genomic::genomic_pedigree& g = genomic::genomic_ped();
        g.nanim = animals;
        g.ped_cols.assign(4 * (static_cast<std::size_t>(animals) + 1), 0);
        for (std::int32_t k = 1; k <= animals; ++k) {
            g.ped(k, 1) = k;
            g.ped(k, 2) = ped[k].sire;
            g.ped(k, 3) = ped[k].dam;
        }
        std::vector<std::int32_t> ids(genotyped);
        std::iota(ids.begin(), ids.end(), animals - genotyped + 1);
        for (std::size_t k = 0; k < ids.size(); ++k) g.ped(ids[k], 4) = static_cast<std::int32_t>(k + 1);
        g.F.assign(static_cast<std::size_t>(animals) + 1, 0.0);
        genomic::genomic_geno().genId = ids;
        genomic::genomic_geno().nGen = genotyped;
        apysub::apy s;
        s.nGen = genotyped;
        s.is_proven.allocate({genotyped});
        for (std::int32_t i = 1; i <= genotyped; ++i) s.is_proven(i) = i % core_every == 0;
        s.nCore = genotyped / core_every;
        s.nYoung = genotyped - s.nCore;
        s.perm.allocate({genotyped});
        s.iperm.allocate({genotyped});
        apysub::set_apy_permutation(s);
        s.Gpp.allocate({s.nCore, s.nCore}, 0.0);
        s.Gpy.allocate({s.nCore, s.nYoung}, 0.0);
        s.Gyy.allocate({s.nYoung}, 0.0);
        return s;
    }();
    return a;
}

// The seconds printed on the line after `text`, 0 when there is none.
double seconds_after(const std::string& out, const std::string& text) {
    const std::size_t at = out.find(text);
    return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + text.size());
}

template <class Work>
void timed_builder(benchmark::State& state, const char* phase_line, Work&& work) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    apysub::apy& a = prepared();
    double seconds = 0.0, phase = 0.0;
    for (auto _ : state) {
        std::string out;
        const auto t0 = clock_type::now();
        {
            const console_capture capture;
            work(a);
            out = capture.text();
        }
        seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
        phase = seconds_after(out, phase_line);
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["product_seconds"] = phase;
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["peak_MB"] = bench::peak_resident_mb();
}

const a22matrix::apy_a22_settings settings{.msg = 0, .whichA22 = 3, .external_inbreeding = std::nullopt};
const char* colleau_line = "    Calculating A22 Matrix by Colleau OpenMP...elapsed time: ";

void BM_a22_block_apy(benchmark::State& state) {
    timed_builder(state, colleau_line,
                  [](apysub::apy& a) { a22matrix::createA22Colleau2_block_APY(a, 1.0, settings); });
}

void BM_a22_apy1(benchmark::State& state) {
    timed_builder(state, colleau_line, [](apysub::apy& a) { a22matrix::CREATEA22COLLEAU2_APY1(a, 1.0, settings); });
}

void BM_a22_obtainvalues(benchmark::State& state) {
    timed_builder(state, "    Calculating A22 statistics by Colleau OpenMP...elapsed time: ", [](apysub::apy& a) {
        a22matrix::redped rp;
        a22matrix::OBTAINVALUES_APY(a, rp, settings);
    });
}

// One product with the indicator of the genotyped animals on their reduced
// pedigree; reports the members too.
void BM_redped_product(benchmark::State& state) {
    prepared();
    a22matrix::redped rp;
    {
        const console_capture quiet;
        a22matrix::extract_redped(rp);
        a22matrix::compute_redped_inbreeding(rp);
    }
    std::vector<double> x(static_cast<std::size_t>(rp.n), 0.0), y(x.size());
    for (const std::int32_t code : rp.genid) x[code - 1] = 1.0;
    const std::int32_t no_offset[] = {0};
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        a22matrix::NRM_times_w8(y, x, 1, no_offset, 1, 1, std::nullopt, &rp);
        seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["members"] = rp.n;
}

void thread_counts(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(8)->ArgName("threads")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}
BENCHMARK(BM_a22_block_apy)->Apply(thread_counts);
BENCHMARK(BM_a22_apy1)->Apply(thread_counts);
BENCHMARK(BM_a22_obtainvalues)->Apply(thread_counts);
BENCHMARK(BM_redped_product)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
