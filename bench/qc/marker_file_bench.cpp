// The quality-control checks of a whole text marker file and its loading
// into "pack32" and "int8" with the ID table, plain and gzip-compressed,
// next to their floors in the same run: a bare read() loop over the plain
// file and a bare gzread loop over the compressed one, both with 131072-byte
// blocks. Each benchmark runs its work in a child process and reports the
// child's peak resident memory (MB) as a counter.
//
// The files (20,000 animals x 50,000 markers, about 1 GB of text, and the
// same genotypes as a PLINK .ped/.map pair for run_marker_file_bench.sh) are
// made once in the directory TALLIX_QC_BENCH_DIR (default
// /work/wt/data/qc-marker-files) and kept. Genotypes follow Hardy-Weinberg
// proportions at frequencies drawn per marker, with 0.5% missing ('5').
#ifdef TALLIX_HAVE_ZLIB

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "markers/packed_genotypes.h"
#include "qc/qc_genomic.h"
#include "child_runs.h"

namespace {

using namespace tallix::qc_genomic;
using tallix::bench::child_outcome;
using tallix::bench::read_bytes;
using tallix::bench::run_in_child;

constexpr std::int32_t bench_animals = 20000;
constexpr std::int32_t bench_markers = 50000;
constexpr int block_bytes = 131072;

struct bench_files {
    std::string plain, gzip, ped, map;
    std::int64_t plain_bytes = 0;
    std::int32_t animals = 0;  // lines of the plain file
};

// One line per animal: a 10-character identifier, a blank, the genotypes;
// the .ped line carries the same genotypes as allele pairs.
void write_files(const bench_files& f) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> p(bench_markers);
    for (double& q : p) q = 0.05 + 0.9 * uniform(random);
    std::FILE* plain = std::fopen(f.plain.c_str(), "wb");
    std::FILE* ped = std::fopen(f.ped.c_str(), "wb");
    gzFile gz = gzopen(f.gzip.c_str(), "wb6");
    gzbuffer(gz, 1 << 20);
    std::string line, ped_line;
    for (std::int32_t a = 1; a <= bench_animals; ++a) {
        char id[16];
        std::snprintf(id, sizeof id, "A%09d", a);
        line.assign(id).push_back(' ');
        ped_line.assign("F ").append(id).append(" 0 0 0 -9");
        for (std::int32_t m = 0; m < bench_markers; ++m) {
            const double u = uniform(random), q = p[static_cast<std::size_t>(m)];
            const char g = u < 0.005 ? '5' : u < 0.005 + 0.995 * q * q ? '2' : u < 0.005 + 0.995 * (2 * q - q * q) ? '1' : '0';
            line.push_back(g);
            ped_line.append(g == '0' ? " C C" : g == '1' ? " A C" : g == '2' ? " A A" : " 0 0");
        }
        line.push_back('\n');
        ped_line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), plain);
        std::fwrite(ped_line.data(), 1, ped_line.size(), ped);
        gzwrite(gz, line.data(), static_cast<unsigned>(line.size()));
    }
    std::fclose(plain);
    std::fclose(ped);
    gzclose(gz);
    std::FILE* map = std::fopen(f.map.c_str(), "wb");
    for (std::int32_t m = 1; m <= bench_markers; ++m) std::fprintf(map, "1 snp%d 0 %d\n", m, 1000 * m);
    std::fclose(map);
}

const bench_files& files() {
    static const bench_files f = [] {
        const char* dir = std::getenv("TALLIX_QC_BENCH_DIR");
        const std::filesystem::path root = dir != nullptr ? dir : "/work/wt/data/qc-marker-files";
        std::filesystem::create_directories(root);
        bench_files b{(root / "geno.txt").string(), (root / "geno.txt.gz").string(), (root / "geno.ped").string(),
                      (root / "geno.map").string()};
        if (!std::filesystem::exists(b.map)) write_files(b);
        b.plain_bytes = static_cast<std::int64_t>(std::filesystem::file_size(b.plain));
        std::FILE* in = std::fopen(b.plain.c_str(), "rb");
        std::vector<char> block(block_bytes);
        for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), in)) > 0;)
            b.animals += static_cast<std::int32_t>(std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), '\n'));
        std::fclose(in);
        return b;
    }();
    return f;
}

int floor_read_plain() { return read_bytes(files().plain) == files().plain_bytes ? 0 : 1; }

int floor_gzread() {
    std::vector<char> block(block_bytes);
    gzFile gz = gzopen(files().gzip.c_str(), "rb");
    gzbuffer(gz, block_bytes);
    std::int64_t total = 0;
    for (int got; (got = gzread(gz, block.data(), block_bytes)) > 0;) total += got;
    gzclose(gz);
    return total == files().plain_bytes ? 0 : 1;
}

int check(const std::string& file, bool gzip) {
    marker_line_format f;
    std::int32_t status = 0, lines = 0;
    if (gzip) {
        qc_genomic_parse_gzip_text_quick(file, f, 0, status);
        if (status == 0) qc_genomic_parse_gzip_text_all(file, f, lines, 0, false, status);
    } else {
        qc_genomic_parse_text_quick(file, f, 0, status);
        if (status == 0) qc_genomic_parse_text_all(file, f, lines, 0, false, status);
    }
    return status == 0 && lines == files().animals ? 0 : 1;
}

// The loading alone: the first-line check and the storage, which the caller
// of the loader allocates, are left out of the timing.
int load(const std::string& file, bool gzip, bool packed, child_outcome& out) {
    marker_line_format f;
    std::int32_t status = 0;
    if (gzip)
        qc_genomic_parse_gzip_text_quick(file, f, 0, status);
    else
        qc_genomic_parse_text_quick(file, f, 0, status);
    if (status != 0) return status;
    genotype_storages storage;
    tallix::dense::matrix<std::uint32_t> words;
    tallix::dense::matrix<std::int8_t> codes;
    if (packed) {
        words = tallix::dense::matrix<std::uint32_t>(tallix::markers::words_for<std::uint32_t>(f.markers), files().animals);
        storage.pack32 = words.ref();
    } else {
        codes = tallix::dense::matrix<std::int8_t>(f.markers, files().animals);
        storage.int8 = codes.ref();
    }
    out.restart();
    tallix::utilities::Hashtable ids;
    qc_genomic_read_text_markers(file, ids, f, files().animals, 0, status, storage, gzip);
    return status;
}

// Runs work(outcome) in a child; the bytes processed are the plain file's.
// The files are made, measured and read once before, so that every side
// reads them from the page cache and no child counts their lines.
template <class Work>
void run_over_file(benchmark::State& state, Work&& work) {
    [[maybe_unused]] static const std::int64_t warmed = read_bytes(files().gzip);
    run_in_child(state, work);
    state.SetBytesProcessed(state.iterations() * files().plain_bytes);
}

void BM_floor_read_plain(benchmark::State& state) { run_over_file(state, [](child_outcome&) { return floor_read_plain(); }); }
void BM_floor_gzread(benchmark::State& state) { run_over_file(state, [](child_outcome&) { return floor_gzread(); }); }
void BM_check_plain(benchmark::State& state) { run_over_file(state, [](child_outcome&) { return check(files().plain, false); }); }
void BM_check_gzip(benchmark::State& state) { run_over_file(state, [](child_outcome&) { return check(files().gzip, true); }); }
void BM_load_pack32_plain(benchmark::State& state) { run_over_file(state, [](child_outcome& o) { return load(files().plain, false, true, o); }); }
void BM_load_int8_plain(benchmark::State& state) { run_over_file(state, [](child_outcome& o) { return load(files().plain, false, false, o); }); }
void BM_load_pack32_gzip(benchmark::State& state) { run_over_file(state, [](child_outcome& o) { return load(files().gzip, true, true, o); }); }
void BM_load_int8_gzip(benchmark::State& state) { run_over_file(state, [](child_outcome& o) { return load(files().gzip, true, false, o); }); }

BENCHMARK(BM_floor_read_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_check_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_load_pack32_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_load_int8_plain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_floor_gzread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_check_gzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_load_pack32_gzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_load_int8_gzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

#endif
