// Reading genotype files with the genomic library's reader, into packed
// columns (APY blocks) and into Z, the marker counts on each store, and the
// floor of a plain read of the same bytes. Files (simulated by
// run_gmarkers_bench.sh):
//   TALLIX_GMARKERS_PACKED  prefix of the .bed/.bim/.fam read into packed columns
//   TALLIX_GMARKERS_Z       prefix of the .bed/.bim/.fam read into Z
//   TALLIX_GMARKERS_TEXT    the genotype text file of the same animals as _Z
// One iteration each: the runs take seconds and the script times them with
// their peak memory, one process per benchmark. The touch floors time the
// first write of fresh memory of the size of each store (page faults and
// zeroing by the system), which every reader pays once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "apy/apysub.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "markers/bitwise_markers_core.h"
#include "platform/console.h"
#include "platform/huge_pages.h"
#include "platform/large_arrays.h"
#include "platform/units.h"
#include "genotype_sets.h"

namespace {

using namespace tallix;
using namespace tallix::genomic;
using namespace tallix::genomic::bench_sets;

void run_reading(benchmark::State& state, const std::string& path, bool bed, bool packed) {
    if (!prepare(state, path, bed, packed)) return;
    for (auto _ : state) read_genotypes();
    state.counters["animals"] = genomic_geno().nGen;
    state.counters["markers"] = genomic_geno().nsnp;
}

void BM_bed_to_packed(benchmark::State& state) {
    run_reading(state, env_or("TALLIX_GMARKERS_PACKED", "/work/wt/data/gmarkers/sim100k"), true, true);
}
void BM_bed_to_Z(benchmark::State& state) {
    run_reading(state, env_or("TALLIX_GMARKERS_Z", "/work/wt/data/gmarkers/sim20k"), true, false);
}
void BM_text_to_packed(benchmark::State& state) {
    run_reading(state, env_or("TALLIX_GMARKERS_TEXT", "/work/wt/data/gmarkers/sim20k.txt"), false, true);
}
void BM_text_to_Z(benchmark::State& state) {
    run_reading(state, env_or("TALLIX_GMARKERS_TEXT", "/work/wt/data/gmarkers/sim20k.txt"), false, false);
}

// Counts on Z as the quality control writes them: "freqdata.count",
// "hete.count", "hete.count.anim" and the marker call rates ("callrate").
void BM_counts_Z(benchmark::State& state) {
    if (!prepare(state, env_or("TALLIX_GMARKERS_Z", "/work/wt/data/gmarkers/sim20k"), true, false)) return;
    read_genotypes();
    genomic_opts().outcallrate = true;
    genomic_opts().check_callrate = false;
    std::vector<double> freq(static_cast<std::size_t>(genomic_geno().nsnp));
    std::vector<std::int8_t> codes(freq.size(), 0);
    for (auto _ : state) {
        console_capture quiet;
        write_counted_frequencies(freq);
        write_heterozygosity_counts();
        qc_marker_call_rate(codes);
    }
}

// The same counts on the packed columns: called genotypes and allele sums
// per marker, heterozygotes per marker, called genotypes per animal; the
// per-marker counts go to "packed.count" (marker, called, allele sum,
// heterozygotes) after the timing.
void BM_counts_packed(benchmark::State& state) {
    if (!prepare(state, env_or("TALLIX_GMARKERS_PACKED", "/work/wt/data/gmarkers/sim100k"), true, true)) return;
    read_genotypes();
    const apysub::apy& a = genomic_apy();
    const dense::matrix_ref<const std::uint32_t> packed(a.Mp.data().data(), a.nWords, genomic_geno().nGen);
    std::vector<std::int32_t> called(static_cast<std::size_t>(a.nSNP)), sum(called.size()), het(called.size());
    std::vector<std::int32_t> animal_called(static_cast<std::size_t>(genomic_geno().nGen));
    const std::int32_t threads = omp_get_max_threads();
    for (auto _ : state) {
        std::int32_t status = 0;
        markers::ALLELE_COUNTS_32(packed, 'T', called, sum, status, threads);
        markers::HETEROZYGOSITY_COUNTS_32(packed, 'T', het, status, threads);
        markers::count_called_genotypes_32(packed, 'T', animal_called, status);
        benchmark::DoNotOptimize(animal_called.data());
    }
    state.counters["threads"] = threads;
    std::ofstream out("packed.count");
    for (std::size_t j = 0; j < called.size(); ++j)
        out << j + 1 << ' ' << called[j] << ' ' << sum[j] << ' ' << het[j] << '\n';
}

// The preparation of the packed genotypes for APY (frequencies, sum 2pq,
// denominators, missing-genotype factors), beside its floor: one pass of the
// allele counts over the same words.
void BM_precreateg_apy(benchmark::State& state) {
    if (!prepare(state, env_or("TALLIX_GMARKERS_PACKED", "/work/wt/data/gmarkers/sim100k"), true, true)) return;
    read_genotypes();
    precreateg_context context;
    for (auto _ : state) {
        console_capture quiet;
        precreateg_apy(genomic_apy(), 1, 2, context);
    }
}
void BM_apy_allele_counts_floor(benchmark::State& state) {
    if (!prepare(state, env_or("TALLIX_GMARKERS_PACKED", "/work/wt/data/gmarkers/sim100k"), true, true)) return;
    read_genotypes();
    const apysub::apy& a = genomic_apy();
    const dense::matrix_ref<const std::uint32_t> packed(a.Mp.data().data(), a.nWords, genomic_geno().nGen);
    std::vector<std::int32_t> called(static_cast<std::size_t>(a.nSNP)), sum(called.size());
    for (auto _ : state) {
        std::int32_t status = 0;
        markers::ALLELE_COUNTS_32(packed, 'T', called, sum, status, omp_get_max_threads());
        benchmark::DoNotOptimize(sum.data());
    }
}

// Fresh memory of the size of Z (animals x markers doubles of the _Z
// fileset) or of the packed columns (32-bit words of 16 markers of the
// packed fileset), written once: on 4 KB pages (a zeroed std::vector), or
// in the storage Z is taken from (large_arrays.h), advised to huge pages.
void BM_touch_floor(benchmark::State& state, const char* variable, const char* fallback, bool packed) {
    const std::string prefix = env_or(variable, fallback);
    const std::int64_t animals = count_lines(prefix + ".fam"), markers = count_lines(prefix + ".bim");
    const std::int64_t bytes = packed ? ((markers - 1) / 16 + 1) * animals * 4 : animals * markers * 8;
    for (auto _ : state) {
        std::vector<char> fresh(static_cast<std::size_t>(bytes));
        benchmark::DoNotOptimize(fresh.data());
    }
    state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
}
void BM_touch_floor_huge_pages(benchmark::State& state) {
    const std::string prefix = env_or("TALLIX_GMARKERS_Z", "/work/wt/data/gmarkers/sim20k");
    const std::int64_t cells = count_lines(prefix + ".fam") * count_lines(prefix + ".bim");
    for (auto _ : state) {
        large_vector<double> fresh(static_cast<std::size_t>(cells));
        advise_huge_pages(fresh.data(), fresh.size() * sizeof(double));
        std::fill(fresh.begin(), fresh.end(), 1.0);
        benchmark::DoNotOptimize(fresh.data());
    }
    state.counters["MB"] = static_cast<double>(cells * 8) / (1 << 20);
}

// The floor: every byte of the file read once, 8 MB at a time.
void BM_plain_read(benchmark::State& state, const char* variable, const char* fallback) {
    const std::string file = env_or(variable, fallback);
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError(("no file " + file).c_str());
        return;
    }
    std::vector<char> buffer(std::size_t{8} << 20);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) bytes += got;
    }
    close(fd);
    state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_bed_to_packed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_bed_to_Z)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_text_to_packed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_text_to_Z)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_counts_Z)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_precreateg_apy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_apy_allele_counts_floor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_counts_packed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_touch_floor, Z, "TALLIX_GMARKERS_Z", "/work/wt/data/gmarkers/sim20k", false)
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_touch_floor_huge_pages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_touch_floor, packed, "TALLIX_GMARKERS_PACKED", "/work/wt/data/gmarkers/sim100k", true)
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_plain_read, text, "TALLIX_GMARKERS_TEXT", "/work/wt/data/gmarkers/sim20k.txt")
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_plain_read, bed_packed, "TALLIX_GMARKERS_PACKED_BED", "/work/wt/data/gmarkers/sim100k.bed")
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_plain_read, bed_Z, "TALLIX_GMARKERS_Z_BED", "/work/wt/data/gmarkers/sim20k.bed")
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
