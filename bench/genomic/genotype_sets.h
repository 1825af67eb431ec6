// Genotype sets of the genomic benchmarks: the genomic state of a genotype
// text file or a .bed fileset, read by the library's own reader.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>

#include "apy/apysub.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/console.h"
#include "platform/units.h"

namespace tallix::genomic::bench_sets {

constexpr int genotype_unit = 40;

inline std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

inline std::int32_t count_lines(const std::string& file) {
    std::ifstream in(file);
    std::int32_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// The genomic state of a genotype file: text, or a .bed fileset given by
// its prefix; packed for APY blocks (core-first order = file order).
inline bool prepare(benchmark::State& state, const std::string& path, bool bed, bool packed) {
    reset_genomic_module_state();
    genomic_options& o = genomic_opts();
    const std::string genotypes = bed ? path + ".bed" : path;
    if (!inquire_file(genotypes).exists) {
        state.SkipWithError(("no genotype file " + genotypes).c_str());
        return false;
    }
    o.SNP_file = genotypes;
    o.plink_bed = bed;
    o.PLINK_bfile = bed ? path : "";
    o.apy_block = packed;
    genomic_geno().nGen = count_lines(bed ? path + ".fam" : path);
    if (packed) {
        apysub::apy& a = genomic_apy();
        a.perm.allocate({genomic_geno().nGen});
        std::iota(a.perm.data().begin(), a.perm.data().end(), 1);
    }
    return true;
}

inline void read_genotypes() {
    console_capture quiet;
    open_unit(genotype_unit, {.file = genomic_opts().SNP_file, .status = file_status::old});
    snp_read_formats formats;
    std::int32_t nsnp = 0, column = 0, width = 0;
    read_snp_file(genotype_unit, nsnp, column, width, formats);
    close_unit(genotype_unit);
}

}  // namespace tallix::genomic::bench_sets
