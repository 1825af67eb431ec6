// Whole text marker files read into packed 32-bit words, plain and
// gzip-compressed, next to their floors on the same files in the same run: a
// bare read() loop over the plain file and a bare gzread loop over the
// compressed one, both with the layer's block size.
//
// The files (20,000 animals x 50,000 markers, about 1 GB of text) are made
// once in /tmp/tallix-markers-text-bench, or the directory in
// TALLIX_MARKERS_TEXT_BENCH, and kept for later runs. Genotypes follow
// Hardy-Weinberg proportions at allele frequencies drawn per marker, with
// 0.5% missing.
#ifdef TALLIX_HAVE_ZLIB

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "markers/compressed_files.h"
#include "markers/marker_text_files.h"
#include "markers/packed_genotypes.h"

namespace {

using namespace tallix::markers;

constexpr std::int32_t bench_animals = 20000;
constexpr std::int32_t bench_markers = 50000;
constexpr std::int32_t bench_leading = 11;  // "A000000001" and one blank

struct text_files {
    std::string plain, gzip;
    std::int64_t plain_bytes = 0;
};

// One line per animal: identifier, blank, genotype characters.
void write_bench_files(const text_files& f) {
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> p(bench_markers);
    for (double& q : p) q = 0.05 + 0.9 * uniform(random);
    std::FILE* plain = std::fopen(f.plain.c_str(), "wb");
    gzFile gz = gzopen(f.gzip.c_str(), "wb6");
    gzbuffer(gz, 1 << 20);
    std::string line;
    for (std::int32_t a = 1; a <= bench_animals; ++a) {
        char id[16];
        std::snprintf(id, sizeof id, "A%09d ", a);
        line.assign(id);
        for (std::int32_t m = 0; m < bench_markers; ++m) {
            const double u = uniform(random), q = p[static_cast<std::size_t>(m)];
            line.push_back(u < 0.005 ? '5' : u < 0.005 + 0.995 * q * q ? '2' : u < 0.005 + 0.995 * (2 * q - q * q) ? '1' : '0');
        }
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), plain);
        gzwrite(gz, line.data(), static_cast<unsigned>(line.size()));
    }
    std::fclose(plain);
    gzclose(gz);
}

const text_files& files() {
    static const text_files f = [] {
        const char* dir = std::getenv("TALLIX_MARKERS_TEXT_BENCH");
        const std::filesystem::path root = dir != nullptr ? dir : "/tmp/tallix-markers-text-bench";
        std::filesystem::create_directories(root);
        text_files t{(root / "geno.txt").string(), (root / "geno.txt.gz").string()};
        if (!std::filesystem::exists(t.gzip)) write_bench_files(t);
        t.plain_bytes = static_cast<std::int64_t>(std::filesystem::file_size(t.plain));
        return t;
    }();
    return f;
}

void BM_floor_read_plain(benchmark::State& state) {
    std::vector<char> block(static_cast<std::size_t>(default_gzip_buffer_size()));
    for (auto _ : state) {
        const int fd = ::open(files().plain.c_str(), O_RDONLY);
        std::int64_t total = 0;
        for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) total += got;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * files().plain_bytes);
}
BENCHMARK(BM_floor_read_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_floor_gzread(benchmark::State& state) {
    std::vector<char> block(static_cast<std::size_t>(default_gzip_buffer_size()));
    for (auto _ : state) {
        gzFile gz = gzopen(files().gzip.c_str(), "rb");
        gzbuffer(gz, static_cast<unsigned>(default_gzip_buffer_size()));
        std::int64_t total = 0;
        for (int got; (got = gzread(gz, block.data(), static_cast<unsigned>(block.size()))) > 0;) total += got;
        gzclose(gz);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * files().plain_bytes);
}
BENCHMARK(BM_floor_gzread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void read_packed(benchmark::State& state, const std::string& file) {
    packed_genotype_matrix32 packed(words_for<std::uint32_t>(bench_markers), bench_animals);
    for (auto _ : state) {
        std::int32_t status = 0;
        gzip_read_genotypes_pack32(file, 'T', 'N', bench_leading, bench_markers, bench_animals, packed, status);
        if (status != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(state.iterations() * files().plain_bytes);
}

void BM_read_pack32_plain(benchmark::State& state) { read_packed(state, files().plain); }
BENCHMARK(BM_read_pack32_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_read_pack32_gzip(benchmark::State& state) { read_packed(state, files().gzip); }
BENCHMARK(BM_read_pack32_gzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

#endif
