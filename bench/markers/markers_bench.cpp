// The packed genotype kernels on a PLINK fileset (default
// /tmp/tallix-markers-bench/sim.{bed,bim,fam}, or the prefix in
// TALLIX_MARKERS_BENCH): reading the .bed into a packed matrix, allele
// counts and call counts, Mendelian conflicts of the trios the .fam names,
// and the raw G of the first 5,000 animals against the DGEMM rate of the
// same product in doubles (centred genotypes, DSYRK).
//
// A thread argument of 1 runs the serial paths; 0 runs the parallel paths
// on the run time's default number of threads (OMP_NUM_THREADS).
// run_markers_bench.sh runs these beside PLINK on the same files.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "dense/blas_lapack.h"
#include "markers/bitwise_markers_core.h"
#include "markers/plink_files.h"

namespace {

using namespace tallix::markers;

// The three fileset names are this prefix plus ".bed", ".bim" and ".fam".
std::string bench_prefix() {
    const char* p = std::getenv("TALLIX_MARKERS_BENCH");
    return p != nullptr ? p : "/tmp/tallix-markers-bench/sim";
}

// Each line is split at spaces and tabs, and runs of separators give no empty words: "a  b" yields
// "a" at i=0, skips the empty word at i=2, then takes "b" up to the end. Every line read is kept,
// a blank one as an empty vector, and a file that cannot be opened gives no lines.
std::vector<std::vector<std::string>> read_words(const std::string& file) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < line.size()) {
            const std::size_t j = line.find_first_of(" \t", i);
            if (j != i) words.push_back(line.substr(i, j - i));
            if (j == std::string::npos) break;
            i = j + 1;
        }
        lines.push_back(words);
    }
    return lines;
}

struct fileset {
    std::string bed;
    std::int32_t markers = 0, samples = 0;
    tallix::dense::matrix<std::int32_t> parents;  // 2 x samples, 1-based columns, 0 unknown
    bool ok = false;
};

// Built once per process: markers is the line count of the .bim, samples that of the .fam. Each
// .fam line's second word maps to its 1-based column, and the third and fourth words are looked up
// in that map. Any parent not found, such as "0", stays 0. A repeated identifier keeps its last
// column. A line of fewer than four words throws std::out_of_range from at().
const fileset& files() {
    static const fileset f = [] {
        fileset s;
        const std::string prefix = bench_prefix();
        s.bed = prefix + ".bed";
        const auto fam = read_words(prefix + ".fam");
        s.markers = static_cast<std::int32_t>(read_words(prefix + ".bim").size());
        s.samples = static_cast<std::int32_t>(fam.size());
        s.parents = tallix::dense::matrix<std::int32_t>(2, s.samples, 0);
        std::unordered_map<std::string, std::int32_t> column;
        for (std::int32_t i = 0; i < s.samples; ++i) column[fam[i].at(1)] = i + 1;
        for (std::int32_t i = 0; i < s.samples; ++i)
            for (int r = 0; r < 2; ++r)
                if (const auto it = column.find(fam[i].at(2 + r)); it != column.end()) s.parents(r, i) = it->second;
        // Absent files read as zero lines, so ok is false and have_files skips every benchmark.
        s.ok = s.markers > 0 && s.samples > 0;
        return s;
    }();
    return f;
}

// Read once, on first call. Callers reach this only after have_files, and a failed read ends the
// process rather than timing an empty matrix.
const packed_genotype_matrix32& genotypes() {
    static const packed_genotype_matrix32 g = [] {
        const fileset& f = files();
        packed_genotype_matrix32 m(words_for<std::uint32_t>(f.markers), f.samples);
        std::int32_t status = 0;
        read_bed_pack32(f.bed, f.markers, f.samples, 'T', 'P', m, status);
        if (status != 0) std::abort();
        return m;
    }();
    return g;
}

// An argument of 1 takes the serial path. Any other argument passes at least 2, so the parallel
// path runs even when OMP_NUM_THREADS is 1, although the threads counter then reports 1.
std::int32_t threads_of(const benchmark::State& state) {
    return state.range(0) == 1 ? 1 : std::max(2, omp_get_max_threads());
}

bool have_files(benchmark::State& state) {
    if (files().ok) return true;
    state.SkipWithError(("no fileset at " + bench_prefix()).c_str());
    return false;
}

void BM_read_bed_pack32(benchmark::State& state) {
    if (!have_files(state)) return;
    const fileset& f = files();
    packed_genotype_matrix32 m(words_for<std::uint32_t>(f.markers), f.samples);
    for (auto _ : state) {
        std::int32_t status = 0;
        read_bed_pack32(f.bed, f.markers, f.samples, 'T', 'P', m, status);
        if (status != 0) state.SkipWithError("read_bed_pack32 failed");
    }
    // Throughput is measured against the .bed size the layer computes for these counts, not the
    // size on disk.
    state.SetBytesProcessed(state.iterations() * bed_file_size8(f.markers, f.samples, true));
}

void BM_allele_counts(benchmark::State& state) {
    if (!have_files(state)) return;
    const auto& g = genotypes();
    std::vector<std::int32_t> called(static_cast<std::size_t>(files().markers)), sum(called.size());
    const std::int32_t threads = threads_of(state);
    for (auto _ : state) {
        std::int32_t status = 0;
        ALLELE_COUNTS_32(g, 'T', called, sum, status, threads);
        benchmark::DoNotOptimize(sum.data());
    }
    state.counters["threads"] = threads == 1 ? 1 : omp_get_max_threads();
}

void BM_count_called(benchmark::State& state) {
    if (!have_files(state)) return;
    const auto& g = genotypes();
    std::vector<std::int32_t> counts(static_cast<std::size_t>(files().samples));
    for (auto _ : state) {
        std::int32_t status = 0;
        count_called_genotypes_32(g, 'T', counts, status);
        benchmark::DoNotOptimize(counts.data());
    }
}

void BM_check_mendel(benchmark::State& state) {
    if (!have_files(state)) return;
    const fileset& f = files();
    const auto& g = genotypes();
    // Every mask bit is set, so all markers take part in the check. Comparisons holds the count of
    // the last iteration.
    const std::vector<std::uint32_t> mask(static_cast<std::size_t>(g.rows()), ~0U);
    tallix::dense::matrix<std::int32_t> animal(2, f.samples, 0);
    std::vector<std::int32_t> markers(static_cast<std::size_t>(f.markers));
    const std::int32_t threads = threads_of(state);
    std::int32_t comparisons = 0;
    for (auto _ : state) {
        std::int32_t status = 0;
        CHECK_MENDEL_32(g, 'T', 'T', f.parents, mask, animal, markers, comparisons, status, threads);
        benchmark::DoNotOptimize(markers.data());
    }
    state.counters["comparisons"] = comparisons;
    state.counters["threads"] = threads == 1 ? 1 : omp_get_max_threads();
}

// The first n animals, frequencies from their genotypes, weights
// 1/(2p(1-p)) over the markers used, as a standardised G.
struct g_inputs {
    std::int32_t n;
    std::vector<double> p, w, s;
};
// A view over the first n columns of the packed matrix with the same leading dimension, so n must
// not exceed the sample count.
g_inputs raw_g_inputs(std::int32_t n) {
    const auto& all = genotypes();
    const tallix::dense::matrix_ref<const std::uint32_t> g(all.data(), all.rows(), n);
    std::vector<std::int32_t> called(static_cast<std::size_t>(files().markers)), sum(called.size());
    std::int32_t status = 0;
    ALLELE_COUNTS_32(g, 'T', called, sum, status);
    g_inputs in{n, {}, {}, std::vector<double>(static_cast<std::size_t>(n), 1.0)};
    for (std::size_t k = 0; k < called.size(); ++k) {
        // Worked example: called 100 and sum 60 give p = 0.3 and 2p(1-p) = 0.42. With 50,000
        // markers the weight is 1/21,000. Markers that are uncalled or fixed (p of 0 or 1) get
        // weight 0 but still count in the divisor.
        const double p = called[k] > 0 ? 0.5 * sum[k] / called[k] : 0.0;
        in.p.push_back(p);
        in.w.push_back(p > 0 && p < 1 ? 1.0 / (2 * p * (1 - p) * static_cast<double>(called.size())) : 0.0);
    }
    return in;
}

void BM_raw_gmatrix(benchmark::State& state) {
    if (!have_files(state)) return;
    // The frequencies and weights are made before the timed loop, so only the G product is
    // measured.
    const g_inputs in = raw_g_inputs(static_cast<std::int32_t>(state.range(0)));
    const auto& all = genotypes();
    const tallix::dense::matrix_ref<const std::uint32_t> g(all.data(), all.rows(), in.n);
    tallix::dense::matrix<double> G(in.n, in.n);
    for (auto _ : state) {
        std::int32_t status = 0;
        COMPUTE_RAW_GMATRIX_32(g, 'T', in.p, in.w, in.s, G, status);
        benchmark::DoNotOptimize(G.data());
    }
    state.counters["threads"] = omp_get_max_threads();
}

// The same product in doubles: X (markers x animals, centred and scaled by
// sqrt(w)) then G = X'X by DSYRK (upper triangle).
void BM_dsyrk_same_product(benchmark::State& state) {
    if (!have_files(state)) return;
    const g_inputs in = raw_g_inputs(static_cast<std::int32_t>(state.range(0)));
    const auto& all = genotypes();
    const tallix::dense::matrix_ref<const std::uint32_t> g(all.data(), all.rows(), in.n);
    const int m = files().markers, n = in.n;
    tallix::dense::matrix<double> X(m, n), G(n, n);
    std::int32_t status = 0;
    centre_scale_genotypes_32(g, 'T', in.p, in.s, X, status);
    // Scaling each marker row by sqrt(w_k) makes X'X sum w_k times each product of centred
    // genotypes, the same weighting the packed kernel gets from w. Zero-weight markers add
    // nothing.
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t k = 0; k < m; ++k) X(k, j) *= std::sqrt(in.w[static_cast<std::size_t>(k)]);
    const double one = 1.0, zero = 0.0;
    for (auto _ : state) {
        // DSYRK writes only the upper triangle of G, the n x n product X'X, and leaves the strict
        // lower triangle untouched.
        dsyrk_("U", "T", &n, &m, &one, X.data(), &m, &zero, G.data(), &n, 1, 1);
        benchmark::DoNotOptimize(G.data());
    }
    // n*n*m approximates the multiply-adds of the update; at 5,000 animals and 50,000 markers that
    // is 1,250 GFLOP per iteration. The counter multiplies this by the iterations and divides by
    // the elapsed time.
    state.counters["GFLOP/s"] =
        benchmark::Counter(static_cast<double>(n) * n * m * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// MinTime(2.0) repeats the short kernels until two seconds have passed, steadying their rates.
BENCHMARK(BM_read_bed_pack32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_allele_counts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_count_called)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_check_mendel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// One pass of the raw G is enough at this size. The DSYRK gets two so that its first touch of G is
// not the only timing.
BENCHMARK(BM_raw_gmatrix)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_dsyrk_same_product)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
