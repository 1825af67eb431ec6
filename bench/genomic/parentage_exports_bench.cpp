// The parent-progeny check and the exports of the genomic library on a
// simulated fileset read into Z (not timed): the pedigree is the .fam file
// (pedigree number = line, every animal genotyped in that order).
//   TALLIX_GMARKERS_TRIOS   prefix of the fileset of the parent-progeny check
//   TALLIX_GMARKERS_EXPORT  prefix of the fileset of the exports
//   TALLIX_GMARKERS_WRITE_BYTES  bytes of the plain write (the floor of an
//                                export of that size)
// run_parentage_bench.sh runs these beside plink1.9 --mendel on the same
// trios, fed with the toPlink export.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/console.h"
#include "platform/units.h"
#include "genotype_sets.h"

namespace {

using namespace tallix;
using namespace tallix::genomic;
using namespace tallix::genomic::bench_sets;

constexpr int fileset_unit = 41;

// Reads the .bed into Z and the .fam into the genomic pedigree. False when
// the files are missing.
bool load_fileset(benchmark::State& state, const std::string& prefix) {
    reset_genomic_module_state();
    std::ifstream fam(prefix + ".fam");
    if (!fam || !inquire_file(prefix + ".bed").exists) {
        state.SkipWithError(("no fileset " + prefix).c_str());
        return false;
    }
    std::vector<std::string> ids, sires, dams;
    for (std::string line; std::getline(fam, line);) {
        std::istringstream words(line);
        std::string family, id, sire, dam;
        words >> family >> id >> sire >> dam;
        ids.push_back(id);
        sires.push_back(sire);
        dams.push_back(dam);
    }
    std::unordered_map<std::string, std::int32_t> number;
    for (std::size_t i = 0; i < ids.size(); ++i) number[ids[i]] = static_cast<std::int32_t>(i + 1);
    const auto n = static_cast<std::int32_t>(ids.size());
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = n;
    ped.ped_cols.assign(4 * static_cast<std::size_t>(n + 1), 0);
    ped.birth_key.assign(static_cast<std::size_t>(n + 1), 0);
    ped.parent_role.assign(static_cast<std::size_t>(n + 1), 0);
    genomic_genotypes& geno = genomic_geno();
    geno.nGen = n;
    for (std::int32_t i = 1; i <= n; ++i) {
        const auto at = static_cast<std::size_t>(i - 1);
        ped.ped(i, 1) = i;
        ped.ped(i, 2) = number.contains(sires[at]) ? number[sires[at]] : 0;
        ped.ped(i, 3) = number.contains(dams[at]) ? number[dams[at]] : 0;
        ped.ped(i, 4) = i;
        geno.genId.push_back(i);
    }
    geno.animal_exclusion.assign(static_cast<std::size_t>(n), 0);
    genomic_options& o = genomic_opts();
    o.SNP_file = prefix + ".bed";
    o.PLINK_bfile = prefix;
    o.plink_bed = true;
    console_capture quiet;
    open_unit(fileset_unit, {.file = o.SNP_file, .status = file_status::old});
    snp_read_formats formats;
    std::int32_t nsnp = 0, column = 0, width = 0;
    read_snp_file(fileset_unit, nsnp, column, width, formats);
    close_unit(fileset_unit);
    geno.freq.assign(static_cast<std::size_t>(nsnp), 0.5);
    return true;
}

void run_check(benchmark::State& state, bool trio) {
    if (!load_fileset(state, env_or("TALLIX_GMARKERS_TRIOS", "/work/wt/data/gmarkers/trio22k"))) return;
    genomic_opts().trio = trio;
    genomic_opts().out_snp_exclusion_error_rate = true;
    std::vector<std::int8_t> codes(static_cast<std::size_t>(genomic_geno().nsnp), 0);
    for (auto _ : state) {
        console_capture quiet;
        qc_parent_progeny_conflicts(1, codes);
    }
    state.counters["animals"] = genomic_geno().nGen;
}
void BM_parent_progeny_pairs(benchmark::State& state) { run_check(state, false); }
void BM_parent_progeny_trios(benchmark::State& state) { run_check(state, true); }

template <class Export>
void run_export(benchmark::State& state, Export&& work) {
    if (!load_fileset(state, env_or("TALLIX_GMARKERS_EXPORT", "/work/wt/data/gmarkers/sim5k"))) return;
    const std::vector<std::int8_t> codes(static_cast<std::size_t>(genomic_geno().nsnp), 0);
    for (auto _ : state) {
        console_capture quiet;
        work(codes);
    }
}
void BM_export_plink(benchmark::State& state) {
    run_export(state, [](std::span<const std::int8_t> c) { export_plink(1, c); });
}
void BM_export_cervus(benchmark::State& state) {
    run_export(state, [](std::span<const std::int8_t> c) { export_cervus(c); });
}
void BM_export_space_delimited(benchmark::State& state) {
    run_export(state, [](std::span<const std::int8_t>) { export_space_delimited(); });
}
void BM_export_gensel(benchmark::State& state) {
    run_export(state, [](std::span<const std::int8_t> c) { export_gensel(c); });
}
void BM_export_hsphase(benchmark::State& state) {
    run_export(state, [](std::span<const std::int8_t> c) { export_hsphase(c); });
}

// The floor of an export: the same number of bytes written in 8 MB pieces
// to a new file.
void BM_plain_write(benchmark::State& state) {
    const char* bytes_text = std::getenv("TALLIX_GMARKERS_WRITE_BYTES");
    const std::int64_t bytes = bytes_text != nullptr ? std::atoll(bytes_text) : std::int64_t{1} << 30;
    std::vector<char> buffer(std::size_t{8} << 20, '1');
    for (auto _ : state) {
        const int fd = open("plain_write.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::int64_t left = bytes; left > 0;) {
            const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
            if (write(fd, buffer.data(), piece) != static_cast<ssize_t>(piece)) state.SkipWithError("write failed");
            left -= static_cast<std::int64_t>(piece);
        }
        close(fd);
    }
    unlink("plain_write.out");
    state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_parent_progeny_pairs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_parent_progeny_trios)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_export_plink)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_export_cervus)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_export_space_delimited)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_export_gensel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_export_hsphase)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_plain_write)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
