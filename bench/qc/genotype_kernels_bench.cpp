// The genotype-level quality-control kernels on one simulated fileset
// (5,000 animals x 50,000 markers, the last 2,000 animals the progeny of
// genotyped parents; bench/markers/simulate_bed.py), read from its .bed
// file: the packed identity check on one thread and on all, the Mendelian
// check of the trios on int8 genotypes next to the packed check of the
// markers module, and the int8 counters next to one streaming pass over the
// int8 matrix (the memory-traffic floor). run_qc_bench.sh runs the PLINK
// anchors on the same fileset and prints the table.
//
// The fileset prefix is TALLIX_QC_KERNEL_BENCH (default
// /work/wt/data/qc-kernels/sim).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "markers/plink_files.h"
#include "platform/units.h"
#include "qc/qc_genomic.h"
#include "qc/unpacked_kernels.h"

namespace {

using namespace tallix;

// The environment variable, when set, overrides the default prefix; it is read again on every
// call, so the skip message in have_data names the same prefix that data() tried.
std::string kernel_prefix() {
    const char* p = std::getenv("TALLIX_QC_KERNEL_BENCH");
    return p != nullptr ? p : "/work/wt/data/qc-kernels/sim";
}

// Splits each line on single blanks or tabs, dropping empty words. For example, "a  b" gives "a"
// at i=0; at i=2 the separator sits at i itself, so nothing is pushed; at i=3 it gives "b". A
// missing file gives no lines, and a blank line gives an empty word list.
std::vector<std::vector<std::string>> words_of_lines(const std::string& file) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words;
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t j = line.find_first_of(" \t", i);
            if (j != i) words.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
            if (j == std::string::npos) break;
            i = j + 1;
        }
        lines.push_back(words);
    }
    return lines;
}

// Holds one fileset in two layouts: packed has one column of 32-bit words per animal, and codes
// has one int8 per marker per animal. In parents, row 0 holds the sire and row 1 the dam, each as
// the 1-based column of that parent in the fileset. ok turns true only after every step has
// succeeded.
struct kernel_data {
    std::int32_t markers = 0, animals = 0;
    dense::matrix<std::uint32_t> packed;    // words x animals
    dense::matrix<std::int8_t> codes;       // markers x animals
    dense::matrix<std::int32_t> parents;    // 2 x animals, 0 unknown
    bool ok = false;
};

const kernel_data& data() {
    static const kernel_data d = [] {
        kernel_data k;
        const std::string prefix = kernel_prefix();
        const auto fam = words_of_lines(prefix + ".fam");
        k.markers = static_cast<std::int32_t>(words_of_lines(prefix + ".bim").size());
        k.animals = static_cast<std::int32_t>(fam.size());
        if (k.markers == 0 || k.animals == 0) return k;
        k.packed = dense::matrix<std::uint32_t>(markers::words_for<std::uint32_t>(k.markers), k.animals);
        std::int32_t status = 0;
        markers::read_bed_pack32(prefix + ".bed", k.markers, k.animals, 'T', 'P', k.packed, status);
        if (status != 0) return k;
        k.codes = dense::matrix<std::int8_t>(k.markers, k.animals);
        // Unpacks the genotypes one animal column at a time, so codes holds exactly the genotypes
        // read into packed.
        for (std::int64_t a = 0; a < k.animals; ++a)
            markers::unpack_genotypes_32(k.markers, k.codes.ref().column(a), k.packed.ref().column(a));
        k.parents = dense::matrix<std::int32_t>(2, k.animals, 0);
        std::unordered_map<std::string, std::int32_t> column;
        // Maps each animal's ID, the second .fam word, to its 1-based column. With duplicate IDs,
        // the later line wins; .at throws on a line with fewer than two words.
        for (std::int32_t i = 0; i < k.animals; ++i) column[fam[static_cast<std::size_t>(i)].at(1)] = i + 1;
        for (std::int32_t i = 0; i < k.animals; ++i) {
            for (int r = 0; r < 2; ++r) {
                // Sire and dam are the third and fourth .fam words. An ID that is not in the
                // fileset, such as "0", leaves the entry 0.
                const auto it = column.find(fam[static_cast<std::size_t>(i)].at(2 + static_cast<std::size_t>(r)));
                if (it != column.end()) k.parents(r, i) = it->second;
            }
        }
        k.ok = true;
        return k;
    }();
    return d;
}

// Lets a benchmark return before timing anything when the fileset did not load, with the prefix in
// the message.
bool have_data(benchmark::State& state) {
    if (data().ok) return true;
    state.SkipWithError(("no fileset at " + kernel_prefix()).c_str());
    return false;
}

// Argument 1: one thread; 0: every thread of the run time.
std::int32_t threads_of(const benchmark::State& state) { return state.range(0) == 1 ? 1 : omp_get_max_threads(); }

// Compares the packed matrix with itself at the 0.95 threshold and writes pairs to a scratch unit.
// The unit is rewound before each pass so every pass writes from its start; the counter reports
// the count of the last pass.
void BM_identity_packed(benchmark::State& state) {
    if (!have_data(state)) return;
    const auto& d = data();
    open_spec spec;
    spec.file = unique_file_name("identity_bench");
    spec.status = file_status::scratch;
    const int unit = open_new_unit(spec);
    const std::int32_t threads = threads_of(state);
    std::int64_t count = 0;
    for (auto _ : state) {
        std::int32_t status = 0;
        rewind_unit(unit);
        qc_genomic::QC_CHECK_GENOMIC_IDENTITY_KERNEL_32(d.packed, d.packed, 'T', 'S', 0.95, count, unit, status, threads);
        if (status != 0) state.SkipWithError("identity failed");
    }
    close_unit(unit);
    state.counters["pairs_reported"] = static_cast<double>(count);
    state.counters["threads"] = threads;
}
// Arg(1) runs on one thread and Arg(0) on all. Real time is used because the work is
// multithreaded, and one iteration is enough for a pass of this length.
BENCHMARK(BM_identity_packed)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_mendel_int8(benchmark::State& state) {
    if (!have_data(state)) return;
    const auto& d = data();
    // The int8 check takes one int32 mask entry per marker. The packed check below takes one
    // all-ones word per row of packed words.
    const std::vector<std::int32_t> mask(static_cast<std::size_t>(d.markers), -1);
    dense::matrix<std::int32_t> conflicts(2, d.animals, 0);
    std::vector<std::int32_t> per_marker(static_cast<std::size_t>(d.markers));
    std::int32_t tests = 0;
    for (auto _ : state) {
        std::int32_t status = 0;
        qc::CHECK_MENDEL_INT8(d.codes, 'T', 'T', d.parents, mask, conflicts, per_marker, tests, status);
        // Keeps the per-marker result live so the call is not optimised away.
        benchmark::DoNotOptimize(per_marker.data());
    }
    state.counters["tests"] = tests;
}
// Repeats the check until at least two seconds of real time have passed.
BENCHMARK(BM_mendel_int8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_mendel_packed(benchmark::State& state) {
    if (!have_data(state)) return;
    const auto& d = data();
    const std::vector<std::uint32_t> mask(static_cast<std::size_t>(d.packed.rows()), ~0U);
    dense::matrix<std::int32_t> conflicts(2, d.animals, 0);
    std::vector<std::int32_t> per_marker(static_cast<std::size_t>(d.markers));
    std::int32_t tests = 0;
    for (auto _ : state) {
        std::int32_t status = 0;
        markers::CHECK_MENDEL_32(d.packed, 'T', 'T', d.parents, mask, conflicts, per_marker, tests, status, 1);
        benchmark::DoNotOptimize(per_marker.data());
    }
    state.counters["tests"] = tests;
}
BENCHMARK(BM_mendel_packed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_stream_floor_int8(benchmark::State& state) {
    if (!have_data(state)) return;
    const auto& d = data();
    // Every byte read once, eight at a time, OR-ed together.
    const std::int64_t bytes = d.codes.rows() * d.codes.cols();
    const auto* words = reinterpret_cast<const std::uint64_t*>(d.codes.data());
    for (auto _ : state) {
        std::uint64_t any = 0;
        for (std::int64_t k = 0; k < bytes / 8; ++k) any |= words[k];
        // Without this, the OR loop has no observable result and could be removed.
        benchmark::DoNotOptimize(any);
    }
    // Reports the same byte count as the int8 counters, so their throughputs compare directly with
    // this floor.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_stream_floor_int8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_allele_counts_int8(benchmark::State& state) {
    if (!have_data(state)) return;
    const auto& d = data();
    // Both outputs hold one entry per marker.
    std::vector<std::int32_t> called(static_cast<std::size_t>(d.markers)), sums(called.size());
    for (auto _ : state) {
        std::int32_t status = 0;
        qc::ALLELE_COUNTS_INT8(d.codes, 'T', called, sums, status);
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(d.codes.rows() * d.codes.cols()));
}
BENCHMARK(BM_allele_counts_int8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_heterozygosity_int8(benchmark::State& state) {
    if (!have_data(state)) return;
    const auto& d = data();
    std::vector<std::int32_t> het(static_cast<std::size_t>(d.markers));
    for (auto _ : state) {
        std::int32_t status = 0;
        qc::HETEROZYGOSITY_COUNTS_INT8(d.codes, 'T', het, status);
        benchmark::DoNotOptimize(het.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(d.codes.rows() * d.codes.cols()));
}
BENCHMARK(BM_heterozygosity_int8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_count_called_int8(benchmark::State& state) {
    if (!have_data(state)) return;
    const auto& d = data();
    // This counter's output holds one entry per animal, unlike the per-marker outputs above.
    std::vector<std::int32_t> called(static_cast<std::size_t>(d.animals));
    for (auto _ : state) {
        std::int32_t status = 0;
        qc::count_called_genotypes_int8(d.codes, 'T', called, status);
        benchmark::DoNotOptimize(called.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(d.codes.rows() * d.codes.cols()));
}
BENCHMARK(BM_count_called_int8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
