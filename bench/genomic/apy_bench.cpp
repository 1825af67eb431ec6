// The algorithm for proven and young on simulated genotypes: 30,000
// genotyped animals (every sixth a core animal: 5,000) x 50,000 markers,
// packed 16 genotypes a word, 1% missing. Each pair of benchmarks sets a
// module routine beside its floor on the same threads:
//
// - apy_counts (allele frequencies and denominators) / mp_stream (one pass
//   over every word of Mp);
// - compute_apyg (decoding, DSYRK, DGEMM per block of 1024 young animals) /
//   bare_blocks (the same DSYRK and DGEMM calls on ready matrices);
// - inverse_v1 (the blocked APY inverse, block size 4096) / bare_inverse
//   (DPOTRF and DPOTRI of Gpp, DSYMM per block of 4096, one DSYRK);
// - inverse_stage (the set-up driver's APY inverse stage: the blocked
//   inverse, tau 0.9 on every block and the diagonal) / bare_inverse;
// - apygi_write_v1, apygi_write_v2, apygi_read_v1, apygi_read_v2 / raw_write,
//   raw_read (the same bytes with fwrite and fread);
// - dense_apyg (the blocked builder in memory), newfile_apyg (into block
//   files, left in the page cache or flushed to disk) / compute_apyg;
// - inverse_files (the blocked inverse on block files, cached or read from
//   disk) / inverse_v1;
// - times_matrix/k (Y = B X on the blocks, k = 1 and 64) / bare_times/k (its
//   DSYMM and two DGEMM calls on operands in position order).
//
// Every benchmark runs once and reports seconds and the peak resident
// memory of its process: run one benchmark per process (run_apy_bench.sh).
// Files go under APY_BENCH_DIR (default /work/wt/data).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "timed_once.h"
#include "dense/blas_lapack.h"
#include "dense/matrix.h"
#include "apy/apysub.h"
#include "genomic_state/genomic.h"
#include "genomic/setup/driver_run.h"
#include "platform/console.h"
#include "platform/units.h"

namespace {

using namespace tallix;
using apysub::apy;

// The sizes; APY_BENCH_ANIMALS, APY_BENCH_CORE_EVERY and APY_BENCH_MARKERS
// change them for a quick trial.
std::int32_t size_from(const char* name, std::int32_t fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}
const std::int32_t n_animals = size_from("APY_BENCH_ANIMALS", 30000);
const std::int32_t core_every = size_from("APY_BENCH_CORE_EVERY", 6);
const std::int32_t n_core = n_animals / core_every;
const std::int32_t n_markers = size_from("APY_BENCH_MARKERS", 50000);

std::string bench_file(const std::string& name) {
    const char* dir = std::getenv("APY_BENCH_DIR");
    return std::string(dir ? dir : "/work/wt/data") + "/apy_bench_" + name;
}

// xorshift64*: fast, reproducible draws per animal.
struct draws {
    std::uint64_t s;
    explicit draws(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    double uniform() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return static_cast<double>((s * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
    }
};

// The split, the packed genotypes, frequencies, denominators and factors.
apy make_structure() {
    apy a;
    a.nGen = n_animals;
    a.nSNP = n_markers;
    a.nWords = apysub::packed_words_32(n_markers);
    a.is_proven.allocate({a.nGen});
    for (std::int32_t i = 1; i <= a.nGen; ++i) a.is_proven(i) = i % core_every == 0;
    a.nCore = n_core;
    a.nYoung = a.nGen - a.nCore;
    a.perm.allocate({a.nGen});
    a.iperm.allocate({a.nGen});
    apysub::set_apy_permutation(a);
    std::vector<double> p(n_markers);
    draws d(1);
    for (double& x : p) x = 0.05 + 0.45 * d.uniform();
    a.Mp.allocate({a.nWords, a.nGen});
#pragma omp parallel
    {
        std::vector<std::int32_t> g(n_markers);
#pragma omp for schedule(static)
        for (std::int32_t k = 1; k <= a.nGen; ++k) {
            draws r(static_cast<std::uint64_t>(k) + 7);
            for (std::int32_t m = 0; m < n_markers; ++m)
                g[m] = r.uniform() < 0.01 ? 5 : (r.uniform() < p[m]) + (r.uniform() < p[m]);
            apysub::pack_genotype_column_32(std::span(&a.Mp(1, k), static_cast<std::size_t>(a.nWords)), a.nWords, g,
                                            n_markers);
        }
    }
    a.freq.allocate({n_markers});
    a.denomY.allocate({a.nGen});
    a.wjj.allocate({a.nGen});
    const dense::matrix_ref<const std::uint32_t> Mp(a.Mp.data().data(), a.nWords, a.nGen);
    apysub::COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(a.nGen, a.nSNP, a.nWords, Mp, a.freq.data());
    for (const double f : a.freq.data()) a.sum2pq += 2.0 * f * (1.0 - f);
    std::int64_t missing = 0;
    apysub::COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(a.nGen, a.nSNP, a.nWords, 5, Mp, a.freq.data(), a.denomY.data(),
                                                   a.sum2pq, missing);
    for (std::int32_t k = 1; k <= a.nGen; ++k) a.wjj(k) = std::sqrt(a.sum2pq / a.denomY(k));
    a.inv_sum2pq = 1.0 / a.sum2pq;
    return a;
}

apy& structure() {
    static apy a = make_structure();
    return a;
}

// Synthetic APY G blocks with positive Mendelian sampling terms: Gpp
// diagonally dominant, Gpy small, Gyy 1.
void fill_blocks(apy& a) {
    a.Gpp.allocate({a.nCore, a.nCore});
    a.Gpy.allocate({a.nCore, a.nYoung});
    a.Gyy.allocate({a.nYoung}, 1.0);
#pragma omp parallel for schedule(static)
    for (std::int32_t j = 1; j <= a.nCore; ++j) {
        draws r(static_cast<std::uint64_t>(j) + 100);
        for (std::int32_t i = 1; i <= a.nCore; ++i) a.Gpp(i, j) = i == j ? 1.0 : 0.5 * (r.uniform() - 0.5) / a.nCore;
    }
#pragma omp parallel for schedule(static)
    for (std::int32_t j = 1; j <= a.nYoung; ++j) {
        draws r(static_cast<std::uint64_t>(j) + 9000);
        for (std::int32_t i = 1; i <= a.nCore; ++i) a.Gpy(i, j) = 0.002 * (r.uniform() - 0.5);
    }
}

using bench::timed;

#define APY_BENCHMARK(fn) GENOMIC_ONCE_BENCHMARK(fn)

// ---- Frequencies and denominators ----------------------------------------------------

void BM_apy_counts(benchmark::State& state) {
    apy& a = structure();
    const dense::matrix_ref<const std::uint32_t> Mp(a.Mp.data().data(), a.nWords, a.nGen);
    std::vector<double> freq(n_markers), denomY(n_animals);
    timed(state, [&] {
        std::int64_t missing = 0;
        apysub::COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(a.nGen, a.nSNP, a.nWords, Mp, freq);
        apysub::COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(a.nGen, a.nSNP, a.nWords, 5, Mp, freq, denomY, 0.0, missing);
        benchmark::DoNotOptimize(missing);
    });
}
APY_BENCHMARK(BM_apy_counts);

// The floor: every word of Mp read once, in parallel over animals.
void BM_mp_stream(benchmark::State& state) {
    apy& a = structure();
    const std::uint32_t* w = a.Mp.data().data();
    const std::int64_t words = a.Mp.size();
    timed(state, [&] {
        std::uint64_t sum = 0;
#pragma omp parallel for schedule(static) reduction(+ : sum)
        for (std::int64_t k = 0; k < words; ++k) sum += w[k];
        benchmark::DoNotOptimize(sum);
    });
}
APY_BENCHMARK(BM_mp_stream);

// ---- G blocks --------------------------------------------------------------------

void BM_compute_apyg(benchmark::State& state) {
    apy& a = structure();
    timed(state, [&] {
        a.Gpp.allocate({a.nCore, a.nCore}, 0.0);
        a.Gpy.allocate({a.nCore, a.nYoung}, 0.0);
        a.Gyy.allocate({a.nYoung}, 0.0);
        apysub::compute_apyg(a);
    });
}
APY_BENCHMARK(BM_compute_apyg);

// The same products on ready matrices: one DSYRK of the core animals and a
// DGEMM per block of 1024 young animals (the decoded block refilled from
// one buffer, as the builder reuses its own).
void BM_bare_blocks(benchmark::State& state) {
    const std::int32_t nYoung = n_animals - n_core, width = 1024;
    std::vector<double> Zp(static_cast<std::size_t>(n_markers) * n_core, 0.01);
    std::vector<double> Zy(static_cast<std::size_t>(n_markers) * width, 0.02);
    timed(state, [&] {
        std::vector<double> Gpp(static_cast<std::size_t>(n_core) * n_core, 0.0);
        std::vector<double> Gpy(static_cast<std::size_t>(n_core) * nYoung, 0.0);
        const double c = 1e-4, one = 1.0;
        const int n = n_core, k = n_markers;
        dsyrk_("L", "T", &n, &k, &c, Zp.data(), &k, &one, Gpp.data(), &n, 1, 1);
        for (std::int32_t first = 0; first < nYoung; first += width) {
            const int w = std::min(width, nYoung - first);
            dgemm_("T", "N", &n, &w, &k, &c, Zp.data(), &k, Zy.data(), &k, &one, Gpy.data() + std::int64_t{first} * n,
                   &n, 1, 1);
        }
        benchmark::DoNotOptimize(Gpy.data());
    });
}
APY_BENCHMARK(BM_bare_blocks);

// ---- The blocked inverse -----------------------------------------------------------

void BM_inverse_v1(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    timed(state, [&] {
        apysub::apy_inverse_kernel_v1(a.nCore, a.nYoung, a.Gpp.data(), a.Gpy.data(), a.Gyy.data(), 4096);
    });
}
APY_BENCHMARK(BM_inverse_v1);

void BM_bare_inverse(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    std::vector<double> W(static_cast<std::size_t>(n_core) * 4096);
    timed(state, [&] {
        const int n = a.nCore, nYoung = a.nYoung;
        int info = 0;
        double* Gpp = a.Gpp.data().data();
        double* Gpy = a.Gpy.data().data();
        dpotrf_("L", &n, Gpp, &n, &info, 1);
        dpotri_("L", &n, Gpp, &n, &info, 1);
        const double one = 1.0, zero = 0.0;
        for (int first = 0; first < nYoung; first += 4096) {
            const int w = std::min(4096, nYoung - first);
            dsymm_("L", "L", &n, &w, &one, Gpp, &n, Gpy + std::int64_t{first} * n, &n, &zero, W.data(), &n, 1, 1);
        }
        dsyrk_("L", "N", &n, &nYoung, &one, Gpy, &n, &one, Gpp, &n, 1, 1);
    });
}
APY_BENCHMARK(BM_bare_inverse);

void BM_inverse_stage(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    genomic::genomic_apy() = std::move(a);
    genomic::genomic_options& o = genomic::genomic_opts();
    o.ApyGi.make = true;
    o.tau = 0.9;
    genomic::genomic_driver_run run;
    timed(state, [&] { genomic::obtain_apy_inverse_and_gima22i(run); });
}
APY_BENCHMARK(BM_inverse_stage);

// ---- ApyGi files -------------------------------------------------------------------
//
// Every write starts with no dirty pages (the writes stay in the page
// cache, below the kernel's write-back limits); every read finds its file
// in the page cache. Both sides see the same state.

void settle_dirty_pages() { sync(); }

void warm(const std::string& name) {
    std::vector<char> chunk(1 << 24);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    while (f && std::fread(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
    }
    if (f) std::fclose(f);
}

void BM_apygi_write_v1(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    settle_dirty_pages();
    timed(state, [&] { apysub::writeApyGBlocks(a, bench_file("v1"), true, "(*(X,f0.12))", 1.0, 1); });
}
APY_BENCHMARK(BM_apygi_write_v1);

void BM_apygi_write_v2(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    settle_dirty_pages();
    timed(state, [&] { apysub::writeApyGBlocks(a, bench_file("v2"), true, "(*(X,f0.12))", 1.0, 2); });
}
APY_BENCHMARK(BM_apygi_write_v2);

void BM_apygi_read_v1(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    warm(bench_file("v1"));
    timed(state, [&] { apysub::readApyGBlocks(a, bench_file("v1"), true, 1.0); });
}
APY_BENCHMARK(BM_apygi_read_v1);

void BM_apygi_read_v2(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    warm(bench_file("v2"));
    timed(state, [&] { apysub::readApyGBlocks(a, bench_file("v2"), true, 1.0); });
}
APY_BENCHMARK(BM_apygi_read_v2);

// The bytes of an ApyGi file's blocks written and read whole: Gpy, Gpp's
// lower triangle column by column, Gyy.
void BM_raw_write(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    settle_dirty_pages();
    timed(state, [&] {
        std::FILE* f = std::fopen(bench_file("raw").c_str(), "wb");
        std::fwrite(a.Gpy.data().data(), sizeof(double), a.Gpy.data().size(), f);
        for (std::int32_t j = 1; j <= a.nCore; ++j)
            std::fwrite(&a.Gpp(j, j), sizeof(double), static_cast<std::size_t>(a.nCore - j + 1), f);
        std::fwrite(a.Gyy.data().data(), sizeof(double), a.Gyy.data().size(), f);
        std::fclose(f);
    });
}
APY_BENCHMARK(BM_raw_write);

void BM_raw_read(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    warm(bench_file("raw"));
    timed(state, [&] {
        std::FILE* f = std::fopen(bench_file("raw").c_str(), "rb");
        std::size_t got = std::fread(a.Gpy.data().data(), sizeof(double), a.Gpy.data().size(), f);
        for (std::int32_t j = 1; j <= a.nCore; ++j)
            got += std::fread(&a.Gpp(j, j), sizeof(double), static_cast<std::size_t>(a.nCore - j + 1), f);
        got += std::fread(a.Gyy.data().data(), sizeof(double), a.Gyy.data().size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
    });
}
APY_BENCHMARK(BM_raw_read);

// ---- Blocked builders and block files ---------------------------------------------

// The blocked builders' inputs for the whole structure.
apysub::blocked_apyg_inputs inputs_of(const apy& a) {
    apysub::blocked_apyg_inputs in;
    in.nCore = a.nCore;
    in.nYoung = a.nYoung;
    in.nSNP = a.nSNP;
    in.nWords = a.nWords;
    in.Mp = {a.Mp.data().data(), a.nWords, a.nGen};
    in.freq = a.freq.data();
    in.c = a.inv_sum2pq;
    in.factors = a.wjj.data();
    in.block_width = 1024;
    in.verbosity = 0;
    in.threads = omp_get_max_threads();
    return in;
}

void BM_dense_apyg(benchmark::State& state) {
    apy& a = structure();
    timed(state, [&] {
        a.Gpp.allocate({a.nCore, a.nCore}, 0.0);
        a.Gpy.allocate({a.nCore, a.nYoung}, 0.0);
        a.Gyy.allocate({a.nYoung}, 0.0);
        apysub::COMPUTE_DENSE_APYG(inputs_of(a), a.Gpp.data(), a.Gpy.data(), a.Gyy.data());
    });
}
APY_BENCHMARK(BM_dense_apyg);

// The three block files on units of their own, replaced at the start.
struct block_files {
    apysub::apy_block_units units;
    explicit block_files(bool fresh) {
        const file_status status = fresh ? file_status::replace : file_status::old;
        units.Gpp = open_new_unit(spec(bench_file("Gpp"), status));
        units.Gpy = open_new_unit(spec(bench_file("Gpy"), status));
        units.Gyy = open_new_unit(spec(bench_file("Gyy"), status));
    }
    ~block_files() {
        for (const int unit : {units.Gpp, units.Gpy, units.Gyy}) close_unit(unit);
    }
    static open_spec spec(const std::string& name, file_status status) {
        return {.file = name, .form = file_form::unformatted, .access = file_access::stream, .status = status};
    }
    // The files written out and dropped from the page cache.
    static void evict() {
        for (const char* name : {"Gpp", "Gpy", "Gyy"}) {
            const int fd = open(bench_file(name).c_str(), O_RDONLY);
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
};

// range(0): 0 files left in the page cache, 1 written to disk and evicted.
void BM_newfile_apyg(benchmark::State& state) {
    apy& a = structure();
    const bool to_disk = state.range(0) == 1;
    timed(state, [&] {
        {
            const block_files files(true);
            apysub::COMPUTE_NEWFILE_APYG(inputs_of(a), files.units);
        }
        if (to_disk) block_files::evict();
    });
}
BENCHMARK(BM_newfile_apyg)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The synthetic blocks in the block files, in the page cache or evicted.
void BM_inverse_files(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    {
        const block_files files(true);
        stream_write(files.units.Gpp, as_bytes_of(a.Gpp.data()), 1);
        stream_write(files.units.Gpy, as_bytes_of(a.Gpy.data()), 1);
        stream_write(files.units.Gyy, as_bytes_of(a.Gyy.data()), 1);
    }
    if (state.range(0) == 1) block_files::evict();
    a.Gpy.release();
    timed(state, [&] {
        const block_files files(false);
        apysub::apy_inverse_kernel_v1_files(a.nCore, a.nYoung, files.units, 4096, 0);
    });
}
BENCHMARK(BM_inverse_files)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- Products with the block matrix -------------------------------------------------

void BM_times_matrix(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    const auto k = static_cast<std::int32_t>(state.range(0));
    dense::matrix<double> X(a.nGen, k, 1.0), Y(a.nGen, k, 0.0);
    timed(state, [&] { apysub::apy_times_matrix(1.0, a, X, 0.0, Y); });
}
BENCHMARK(BM_times_matrix)->Arg(1)->Arg(64)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

void BM_bare_times(benchmark::State& state) {
    apy& a = structure();
    fill_blocks(a);
    const int k = static_cast<int>(state.range(0)), c = a.nCore, y = a.nYoung, n = a.nGen;
    dense::matrix<double> X(n, k, 1.0), Y(n, k, 0.0);
    timed(state, [&] {
        const double one = 1.0, zero = 0.0;
        dsymm_("L", "L", &c, &k, &one, a.Gpp.data().data(), &c, X.data(), &n, &zero, Y.data(), &n, 1, 1);
        dgemm_("N", "N", &c, &k, &y, &one, a.Gpy.data().data(), &c, X.data() + c, &n, &one, Y.data(), &n, 1, 1);
        dgemm_("T", "N", &y, &k, &c, &one, a.Gpy.data().data(), &c, X.data(), &n, &zero, Y.data() + c, &n, 1, 1);
    });
}
BENCHMARK(BM_bare_times)->Arg(1)->Arg(64)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
