// The inverses of the genomic matrices and the opposing homozygotes, each
// beside its floor in the same run, on the same data and threads:
// - create_inverse method 9 (orders 5,000 and 10,000) and method 3 (5,000)
//   beside DPOTRF + DPOTRI called directly on the same matrix (the
//   Kac-Murdock-Szego matrix 0.5^|i-j|, positive definite at any order);
// - CALCULATE_OHM on animals x markers genotype codes beside one DGEMM
//   P Q' of the same shape (two distinct factors, as the indicators are);
// - CALCULATE_OHM on a .bed file set (TALLIX_OHM_BED names its stem), the
//   counts written to <stem>.ohm (doubles, column by column) for the
//   comparison with the IBS0 column of plink1.9 --genome full that
//   run_inverse_ohm_bench.sh makes.
// Each side runs in a child process of its own, so that its peak resident
// memory is its own; each keeps the shortest of two runs, the sides
// alternating.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/child_process.h"
#include "dense/blas_lapack.h"
#include "dense/matrix.h"
#include "genomic/grm/inverse.h"
#include "genomic/hinv_blocks/ohm.h"
#include "platform/console.h"
#include "sparse/sparsem.h"

namespace {

using namespace tallix;
using inverse_clock = std::chrono::steady_clock;

double seconds_since(inverse_clock::time_point t0) {
    return std::chrono::duration<double>(inverse_clock::now() - t0).count();
}

void fill_kms(double* a, std::int64_t n) {
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) a[i + j * n] = std::pow(0.5, static_cast<double>(std::abs(i - j)));
}

struct side_time {
    double seconds = 0.0, peak_mb = 0.0, check = 0.0;
};

// Element (n, 1) of the inverse, whose exact value is 0 for n > 2; its
// diagonal (1, 1) is 4/3.
side_time ours_inverse(std::int32_t n, std::int32_t method) {
    sparsem::densem S, R;
    sparsem::init_densem(S, n);
    fill_kms(S.a.data(), n);
    console_capture quiet;
    const auto t0 = inverse_clock::now();
    genomic::create_inverse(R, S, method);
    side_time t{seconds_since(t0), 0.0, R.a[0]};
    t.peak_mb = bench::peak_resident_mb();
    return t;
}

side_time lapack_inverse(std::int32_t n) {
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    fill_kms(a.data(), n);
    const auto t0 = inverse_clock::now();
    int info = 0;
    dpotrf_("L", &n, a.data(), &n, &info, 1);
    dpotri_("L", &n, a.data(), &n, &info, 1);
    side_time t{seconds_since(t0), 0.0, info == 0 ? a[0] : std::nan("")};
    t.peak_mb = bench::peak_resident_mb();
    return t;
}

// Runs of each side, the sides alternating, so that a passing load on the
// shared machine weighs on both alike; each side keeps its shortest time.
constexpr int runs_per_side = 2;

// Ours and the floor, each in a child process; a side that fails, or a
// check that does not hold, marks the run as failed.
template <class Ours, class Floor, class Check>
void run_beside_floor(benchmark::State& state, const char* floor_name, Ours ours_side, Floor floor_side, Check check) {
    side_time ours{1e300}, floor{1e300};
    for (auto _ : state) {
        for (int r = 0; r < runs_per_side; ++r) {
            const auto a = bench::in_child(ours_side);
            const auto b = bench::in_child(floor_side);
            if (!a || !b || !check(*a, *b)) {
                state.SkipWithError("a side failed or the sides disagree");
                return;
            }
            for (auto [best, run] : {std::pair{&ours, &*a}, std::pair{&floor, &*b}}) {
                best->seconds = std::min(best->seconds, run->seconds);
                best->peak_mb = std::max(best->peak_mb, run->peak_mb);
            }
        }
    }
    state.counters["ours_s"] = ours.seconds;
    state.counters[floor_name] = floor.seconds;
    state.counters["ratio"] = ours.seconds / floor.seconds;
    state.counters["ours_peak_MB"] = ours.peak_mb;
    state.counters["floor_peak_MB"] = floor.peak_mb;
}

void BM_create_inverse(benchmark::State& state) {
    const auto method = static_cast<std::int32_t>(state.range(0));
    const auto n = static_cast<std::int32_t>(state.range(1));
    run_beside_floor(
        state, "potrf_potri_s", [&] { return ours_inverse(n, method); }, [&] { return lapack_inverse(n); },
        [](const side_time& a, const side_time& b) {
            return std::abs(a.check - 4.0 / 3.0) < 1e-9 && std::abs(b.check - 4.0 / 3.0) < 1e-9;
        });
}

// Codes 0, 1, 2 and 5 spread over the animals and markers.
dense::matrix<double> genotype_codes(std::int64_t animals, std::int64_t markers) {
    dense::matrix<double> P(animals, markers);
    const double codes[] = {0.0, 1.0, 2.0, 1.0, 0.0, 2.0, 1.0, 5.0};
    for (std::int64_t k = 0; k < markers; ++k)
        for (std::int64_t a = 0; a < animals; ++a) P(a, k) = codes[(a * 131 + k * 17 + (a ^ k)) % 8];
    return P;
}

side_time ours_ohm(std::int64_t animals, std::int64_t markers) {
    const dense::matrix<double> P = genotype_codes(animals, markers);
    dense::matrix<double> ohm(animals, animals);
    const auto t0 = inverse_clock::now();
    genomic::CALCULATE_OHM(P, ohm);
    side_time t{seconds_since(t0), 0.0, ohm(0, 1)};
    t.peak_mb = bench::peak_resident_mb();
    return t;
}

// Two distinct factors, as X and Y are.
side_time dgemm_floor(std::int64_t animals, std::int64_t markers) {
    const dense::matrix<double> P = genotype_codes(animals, markers);
    dense::matrix<double> Q = P;
    for (double& q : Q.values()) q = 2.0 - q;
    dense::matrix<double> c(animals, animals);
    const int n = static_cast<int>(animals), k = static_cast<int>(markers);
    const double one = 1.0, zero = 0.0;
    const auto t0 = inverse_clock::now();
    dgemm_("N", "T", &n, &n, &k, &one, P.data(), &n, Q.data(), &n, &zero, c.data(), &n, 1, 1);
    side_time t{seconds_since(t0), 0.0, c(0, 1)};
    t.peak_mb = bench::peak_resident_mb();
    return t;
}

void BM_ohm(benchmark::State& state) {
    const std::int64_t animals = state.range(0), markers = state.range(1);
    run_beside_floor(
        state, "dgemm_s", [&] { return ours_ohm(animals, markers); }, [&] { return dgemm_floor(animals, markers); },
        [](const side_time&, const side_time&) { return true; });
}

std::int64_t line_count(const std::string& file) {
    std::ifstream in(file);
    std::int64_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// The .bed codes of one SNP-major file set as copies of the first allele
// (00 two, 10 one, 11 none, 01 missing as 5): P animals x markers.
dense::matrix<double> bed_codes(const std::string& stem) {
    const std::int64_t animals = line_count(stem + ".fam"), markers = line_count(stem + ".bim");
    const std::int64_t row_bytes = (animals + 3) / 4;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(3 + row_bytes * markers));
    std::FILE* f = std::fopen((stem + ".bed").c_str(), "rb");
    const bool read = f != nullptr && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) std::fclose(f);
    if (!read) return {};
    const double code_of[] = {2.0, 5.0, 1.0, 0.0};
    dense::matrix<double> P(animals, markers);
    for (std::int64_t k = 0; k < markers; ++k)
        for (std::int64_t a = 0; a < animals; ++a)
            P(a, k) = code_of[(bytes[static_cast<std::size_t>(3 + k * row_bytes + a / 4)] >> (2 * (a % 4))) & 3];
    return P;
}

side_time ours_ohm_bed(const std::string& stem) {
    const dense::matrix<double> P = bed_codes(stem);
    if (P.empty()) std::exit(1);
    dense::matrix<double> ohm(P.rows(), P.rows());
    const auto t0 = inverse_clock::now();
    genomic::CALCULATE_OHM(P, ohm);
    side_time t{seconds_since(t0), 0.0, 0.0};
    t.peak_mb = bench::peak_resident_mb();
    std::FILE* out = std::fopen((stem + ".ohm").c_str(), "wb");
    const bool written =
        out != nullptr && std::fwrite(ohm.data(), sizeof(double), ohm.values().size(), out) == ohm.values().size();
    if (out != nullptr) std::fclose(out);
    if (!written) std::exit(1);
    return t;
}

void BM_ohm_bed(benchmark::State& state) {
    const char* stem = std::getenv("TALLIX_OHM_BED");
    if (stem == nullptr) {
        state.SkipWithError("TALLIX_OHM_BED names no .bed file set");
        return;
    }
    side_time ours;
    for (auto _ : state) {
        const auto a = bench::in_child([&] { return ours_ohm_bed(stem); });
        if (!a) {
            state.SkipWithError("the run failed");
            return;
        }
        ours = *a;
    }
    state.counters["ours_s"] = ours.seconds;
    state.counters["ours_peak_MB"] = ours.peak_mb;
}

BENCHMARK(BM_create_inverse)
    ->Args({9, 5000})
    ->Args({9, 10000})
    ->Args({3, 5000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_ohm)->Args({2000, 10000})->Args({6000, 25000})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ohm_bed)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
