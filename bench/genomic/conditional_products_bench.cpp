// The conditional genomic products and Q2 beside their floors:
// - delta_colleau (Delta x on CP_BENCH_ANIMALS animals, CP_BENCH_GENOTYPED
//   of them genotyped) beside delta_floor (two Colleau passes and one DSYMV
//   each with GmA22 and the A22-inverse);
// - apygi_times_q (the APY G-inverse times 4 columns, the GP_BENCH_CORE and
//   GP_BENCH_YOUNG sizes of genomic_products_bench.cpp) beside its bare_apy;
// - q2_subp (calculate_q2_subp) beside q2_paths (CALCULATE_Q2) for
//   CP_BENCH_LISTED animals of the last of CP_BENCH_GENERATIONS generations
//   of CP_BENCH_WIDTH animals, 4 groups above the first.
// Run through the pair runner, one process per benchmark:
//   bench/genomic/run_apy_bench.sh build delta_colleau:delta_floor apygi_times_q:bare_apy q2_paths:q2_subp
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "common/child_process.h"
#include "dense/blas_lapack.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/conditional_relationships.h"
#include "genomic/hinv_blocks/q2_matrix.h"
#include "genomic/hinv_blocks/q_products.h"
#include "model/model_desc.h"
#include "platform/console.h"
#include "relationship/a22matrix.h"

namespace {

using namespace tallix;
using cp_clock = std::chrono::steady_clock;

// When the variable is unset, the fallback is used; when it holds no number, atoi gives 0.
std::int32_t cp_size(const char* name, std::int32_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

template <class Work>
void cp_timed(benchmark::State& state, Work&& work) {
    double total = 0.0;
    for (auto _ : state) {
        // The capture is built before t0 and destroyed after SetIterationTime, so setting it up
        // and tearing it down stay outside the timed span.
        const console_capture quiet;
        const auto t0 = cp_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(cp_clock::now() - t0).count();
        total += seconds;
        // The benchmarks use manual time, so this wall-clock time is the only time Google
        // Benchmark records.
        state.SetIterationTime(seconds);
    }
    // This is the mean over the iterations; CP_BENCHMARK fixes them at three.
    state.counters["seconds"] = total / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = bench::peak_resident_mb();
    state.counters["threads"] = omp_get_max_threads();
}

#define CP_BENCHMARK(fn) BENCHMARK(fn)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond)

// A pseudo-random stream for the pedigrees (splitmix64).
struct cp_stream {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // This gives a value in [0, n); n must be positive.
    std::int32_t below(std::int32_t n) { return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(n)); }
};

// ---- Delta x -----------------------------------------------------------------------

// Animals in generations of 10,000, parents from the one before (unknown in
// the first); the last animals genotyped; one effect, one trait.
struct cp_delta_case {
    // A single offset of 0 is passed as the offsets argument of both the wrapped products and the
    // floor.
    std::vector<std::int32_t> offsets{0};
    std::vector<double> x, y;
    cp_delta_case() {
        const std::int32_t n = cp_size("CP_BENCH_ANIMALS", 1000000), ng = cp_size("CP_BENCH_GENOTYPED", 12000);
        constexpr std::int32_t width = 10000;
        // The case writes into the genomic module's shared state, so that state is reset first.
        genomic::reset_genomic_module_state();
        genomic::genomic_pedigree& ped = genomic::genomic_ped();
        ped.nanim = ped.maxcode = n;
        // The columns are zero-filled, so animals of the first generation keep parents 0.
        ped.ped_cols.assign(4 * (static_cast<std::size_t>(n) + 1), 0);
        cp_stream r{42};
        for (std::int32_t a = 1; a <= n; ++a) {
            ped.ped(a, 1) = a;
            if (a > width) {
                // This is the first animal of the previous generation: for a = 25,000, (24,999 /
                // 10,000)·10,000 − 10,000 + 1 = 10,001, so both parents are drawn from 10,001 to
                // 20,000.
                const std::int32_t first = (a - 1) / width * width - width + 1;
                ped.ped(a, 2) = first + r.below(width);
                ped.ped(a, 3) = first + r.below(width);
            }
        }
        ped.F.assign(static_cast<std::size_t>(n) + 1, 0.0);
        genomic::genomic_genotypes& geno = genomic::genomic_geno();
        geno.nGen = ng;
        // With the default sizes, the genotyped IDs are 988,001 to 1,000,000, and the other IDs go
        // to nonGenId.
        for (std::int32_t a = n - ng + 1; a <= n; ++a) geno.genId.push_back(a);
        for (std::int32_t a = 1; a <= n - ng; ++a) geno.nonGenId.push_back(a);
        geno.nNonGen = n - ng;
        for (sparsem::densem* M : {&genomic::genomic_mats().A22i, &genomic::genomic_mats().GmA22}) {
            M->n = ng;
            M->a.resize(static_cast<std::size_t>(ng) * static_cast<std::size_t>(ng));
#pragma omp parallel for schedule(static)
            // Each entry depends only on |i − j|, so both matrices are symmetric. The
            // off-diagonals of a row sum to about 0.02, so the unit diagonal dominates. At 12,000
            // genotyped animals, each matrix takes 1.15 GB.
            for (std::int32_t j = 0; j < ng; ++j)
                for (std::int32_t i = 0; i < ng; ++i)
                    M->a[static_cast<std::size_t>(j) * ng + i] = i == j ? 1.0 : 0.001 / (1.0 + std::abs(i - j));
        }
        model::model_desc& m = model::current_model();
        m.allocate(1, 1);
        m.ntrait = 1;
        m.neff = 1;
        x.assign(static_cast<std::size_t>(n), 0.0);
        // The values cycle through 0.5 to 0.6 every 101 animals.
        for (std::int32_t a = 0; a < n; ++a) x[static_cast<std::size_t>(a)] = 0.5 + 0.001 * (a % 101);
        y.assign(x.size(), 0.0);
    }
};

void BM_delta_colleau(benchmark::State& state) {
    cp_delta_case c;
    {
        const console_capture quiet;
        // This call runs outside cp_timed, so it is counted in none of the three timed runs.
        genomic::DeltaColleau_times_y(c.y, c.x, 1, c.offsets, 1, 1, 0);  // the equation flags, once
    }
    cp_timed(state, [&] { genomic::DeltaColleau_times_y(c.y, c.x, 1, c.offsets, 1, 1, 0); });
}
CP_BENCHMARK(BM_delta_colleau);

void BM_delta_floor(benchmark::State& state) {
    cp_delta_case c;
    const int ng = genomic::genomic_geno().nGen, inc = 1;
    std::vector<double> u(static_cast<std::size_t>(ng), 1.0), v(u.size());
    std::vector<double> w(c.x.size());
    cp_timed(state, [&] {
        const double one = 1.0, zero = 0.0;
        // The first pass maps x into w and the last maps w into y, so the pedigree work matches
        // two Colleau passes.
        a22matrix::NRM_times_w8(w, c.x, 1, c.offsets, 1, 1, 0);
        // Both matrices are symmetric, so reading only the upper triangle gives the full product;
        // u starts at 1, goes through v and comes back as u.
        dsymv_("U", &ng, &one, genomic::genomic_mats().A22i.a.data(), &ng, u.data(), &inc, &zero, v.data(), &inc, 1);
        dsymv_("U", &ng, &one, genomic::genomic_mats().GmA22.a.data(), &ng, v.data(), &inc, &zero, u.data(), &inc, 1);
        a22matrix::NRM_times_w8(c.y, w, 1, c.offsets, 1, 1, 0);
    });
}
CP_BENCHMARK(BM_delta_floor);

// ---- APY G-inverse times Q ----------------------------------------------------------

void BM_apygi_times_q(benchmark::State& state) {
    const std::int32_t nc = cp_size("GP_BENCH_CORE", 7500), ny = cp_size("GP_BENCH_YOUNG", 50000), n = nc + ny;
    genomic::reset_genomic_module_state();
    apysub::apy& a = genomic::genomic_apy();
    a.nGen = n;
    a.nCore = nc;
    a.nYoung = ny;
    a.iperm.allocate({n});
    std::int32_t p = 0;
    // Core animals take every third ID (1, 4, 7, …) until nc are placed or the IDs run out; the
    // default 7,500 uses IDs up to 22,498.
    for (std::int32_t k = 1; k <= n && p < nc; k += 3) a.iperm(++p) = k;
    std::vector<bool> core(static_cast<std::size_t>(n) + 1, false);
    for (std::int32_t q = 1; q <= p; ++q) core[static_cast<std::size_t>(a.iperm(q))] = true;
    // The remaining IDs follow in ascending order, so iperm lists the core animals first and then
    // the young, each ID from 1 to n once.
    for (std::int32_t k = 1; k <= n; ++k)
        if (!core[static_cast<std::size_t>(k)]) a.iperm(++p) = k;
    a.Gpp.allocate({nc, nc}, 0.001);
    for (std::int32_t i = 1; i <= nc; ++i) a.Gpp(i, i) = 2.0;
    a.Gpy.allocate({nc, ny});
    large_vector<double>& gpy = a.Gpy.data();
#pragma omp parallel for schedule(static)
    // Gpy cycles through 0 to 0.012 in steps of 0.001.
    for (std::int64_t i = 0; i < std::ssize(gpy); ++i) gpy[static_cast<std::size_t>(i)] = 0.001 * static_cast<double>(i % 13);
    a.Gyy.allocate({ny}, 1.5);
    // Q has four columns; R receives the product.
    dense::matrix<double> Q(n, 4, 0.5), R(n, 4);
    cp_timed(state, [&] { genomic::ApyGi_times_Q(R.ref(), 1.0, a, Q.ref()); });
}
CP_BENCHMARK(BM_apygi_times_q);

// ---- Q2 -------------------------------------------------------------------------------

struct cp_q2_case {
    std::vector<pedigreesub::parents> ped;
    std::vector<std::int32_t> ids;
    dense::matrix<double> Q2;
    cp_q2_case() {
        const std::int32_t width = cp_size("CP_BENCH_WIDTH", 2000), generations = cp_size("CP_BENCH_GENERATIONS", 20);
        const std::int32_t listed = cp_size("CP_BENCH_LISTED", 200), nped = width * generations;
        // Pedigree entries are indexed from 1, so entry 0 stays empty.
        ped.assign(static_cast<std::size_t>(nped) + 1, {});
        cp_stream r{7};
        for (std::int32_t a = 1; a <= nped; ++a) {
            pedigreesub::parents& p = ped[static_cast<std::size_t>(a)];
            if (a <= width) {
                // First-generation parents are the four codes just above the animals: with the
                // defaults, nped is 40,000 and the codes are 40,001 to 40,004.
                p = {nped + 1 + r.below(4), nped + 1 + r.below(4)};
            } else {
                const std::int32_t first = (a - 1) / width * width - width + 1;
                p = {first + r.below(width), first + r.below(width)};
            }
        }
        // The listed animals are the last ones, in descending order: with the defaults, 40,000
        // down to 39,801.
        for (std::int32_t k = 0; k < listed; ++k) ids.push_back(nped - k);
        // Q2 has one row per listed animal and four columns, matching the four codes.
        Q2 = dense::matrix<double>(listed, 4);
    }
};

void BM_q2_paths(benchmark::State& state) {
    cp_q2_case c;
    cp_timed(state, [&] { genomic::CALCULATE_Q2(c.ped, c.ids, c.Q2.ref(), true); });
}
CP_BENCHMARK(BM_q2_paths);

void BM_q2_subp(benchmark::State& state) {
    cp_q2_case c;
    cp_timed(state, [&] { genomic::calculate_q2_subp(c.ped, c.ids, c.Q2.ref()); });
}
CP_BENCHMARK(BM_q2_subp);

}  // namespace
