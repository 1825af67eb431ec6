// Linkage disequilibrium and the gene-content test of the genomic library on
// genotypes read from a .bed fileset, beside their floors. Files (simulated by
// run_marker_pairs_bench.sh):
//   TALLIX_GMARKERS_LD      prefix of the fileset of the LD run, map from its .bim
//   TALLIX_GMARKERS_LD_ALL  when set, every evaluated pair is written (agreement run)
//   TALLIX_GMARKERS_H2      prefix of the fileset of the gene-content test
// One iteration each; the genotypes are read before the timed work.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/blas_lapack.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/console.h"
#include "genotype_sets.h"

namespace {

using namespace tallix;
using namespace tallix::genomic;
using namespace tallix::genomic::bench_sets;

// The map of a .bim file in its own order (ranks 1, 2, ...).
void map_from_bim(const std::string& bim) {
    genomic_genotypes& geno = genomic_geno();
    geno.snp_map.assign(3 * static_cast<std::size_t>(geno.nsnp), 0);
    std::ifstream in(bim);
    std::string line, name;
    for (std::int32_t j = 1; j <= geno.nsnp && std::getline(in, line); ++j) {
        std::istringstream words(line);
        double cm = 0.0;
        words >> geno.map(j, 2) >> name >> cm >> geno.map(j, 3);
        geno.map(j, 1) = j;
    }
    genomic_opts().map_given = true;
}

bool read_set(benchmark::State& state, const char* variable) {
    const std::string prefix = env_or(variable, "/work/wt/data/gmarkers/sim5k");
    if (!prepare(state, prefix, true, false)) return false;
    read_genotypes();
    console_capture quiet;
    genomic_geno().freq.assign(static_cast<std::size_t>(genomic_geno().nsnp), 0.0);
    write_counted_frequencies(genomic_geno().freq);
    map_from_bim(prefix + ".bim");
    return true;
}

void BM_ld(benchmark::State& state) {
    if (!read_set(state, "TALLIX_GMARKERS_LD")) return;
    genomic_options& o = genomic_opts();
    o.calculate_LD = o.LD_by_chr = o.LD_by_pos = true;
    o.LD_window = 200000;
    if (std::getenv("TALLIX_GMARKERS_LD_ALL") != nullptr) o.thr_output_LD = -1.0;
    std::vector<std::int8_t> codes(static_cast<std::size_t>(genomic_geno().nsnp), 0);
    for (auto _ : state) {
        console_capture quiet;
        CALCULATELD(codes);
    }
}

// Relationships of pairs of full sibs: 0.5 within a pair.
sparsem::densem sib_pairs(std::int32_t n) {
    sparsem::densem a{n, std::vector<double>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0)};
    for (std::int64_t i = 0; i < n; ++i) {
        a.a[static_cast<std::size_t>(i + i * n)] = 1.0;
        const std::int64_t sib = i ^ 1;
        if (sib < n) a.a[static_cast<std::size_t>(i + sib * n)] = 0.5;
    }
    return a;
}

void BM_h2gc(benchmark::State& state) {
    if (!read_set(state, "TALLIX_GMARKERS_H2")) return;
    const sparsem::densem A22 = sib_pairs(genomic_geno().nGen);
    sparsem::densem A22i;
    std::vector<std::int8_t> codes(static_cast<std::size_t>(genomic_geno().nsnp), 0);
    for (auto _ : state) {
        console_capture quiet;
        H2GC(codes, A22, A22i);
    }
}

// Its floor: three Cholesky inverses (DPOTRF + DPOTRI) of order nGen + 1 and
// three products of that square with nGen + 1 by nSNP right-hand sides.
void BM_h2gc_floor(benchmark::State& state) {
    const std::string prefix = env_or("TALLIX_GMARKERS_H2", "/work/wt/data/gmarkers/sim5k");
    const std::int64_t m = count_lines(prefix + ".fam") + 1, markers = count_lines(prefix + ".bim");
    const sparsem::densem pairs = sib_pairs(static_cast<std::int32_t>(m));
    std::vector<double> c(pairs.a.size()), y(static_cast<std::size_t>(m * markers), 1.0), s(y.size());
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            c.assign(pairs.a.begin(), pairs.a.end());
            const char uplo = 'u';
            const int order = static_cast<int>(m);
            int info = 0;
            dpotrf_(&uplo, &order, c.data(), &order, &info, 1);
            dense::blas::potri('u', m, c.data(), m);
            dense::blas::gemm('n', 'n', m, markers, m, 1.0, c.data(), m, y.data(), m, 0.0, s.data(), m);
        }
    }
}

}  // namespace

BENCHMARK(BM_ld)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_h2gc)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_h2gc_floor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
