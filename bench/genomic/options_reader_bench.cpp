// The genomic option reader on a parameter file of 1,000 model lines and 300
// OPTION lines (every keyword family, long lists), against the plain anchor:
// one buffered getline-and-split pass over the same file. The reader rescans
// the file once per lookup (about 250 lookups), so the aim is at most 300
// times the plain pass, and under 50 ms.
//
// Both sides run in the same process on the same file, each repeated and
// timed by its median; the reader's echo lines are captured, not printed.
// Counters: reader_ms, plain_ms, ratio, lines, peak_MB (the process).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "genomic_state/genomic.h"
#include "genomic/setup/options.h"
#include "model/options.h"
#include "platform/console.h"
#include "platform/units.h"

namespace {

using namespace tallix;
using options_clock = std::chrono::steady_clock;

// The OPTION lines: the keywords of every family that the reader takes,
// with values, then the keywords of the other families, then long lists
// until there are 300.
std::vector<std::string> option_lines() {
    std::vector<std::string> lines = {
        "SNP_file genotypes.txt genotypes.txt_XrefID", "tol_ginv 1d-12", "H_method 3", "wld 0.6",
        "map_file genotypes.map", "sort_chrinfo", "check_same_position", "maxsnp 800000", "CreateG",
        "createGInverse 1", "CreateA22", "CreateA22Inverse", "CreateGmA22", "CreateGimA22i",
        "SaveFinalZ", "SaveA22", "saveA22Inverse", "SaveG all", "SaveGInverse", "SaveGmA22Inverse",
        "SaveGmA22", "saveDiagG", "saveDiagGRen", "saveHinv", "saveHinvOrig", "saveDiagH", "saveDiagHOrig",
        "methodDiagH 1", "SaveM_mat", "saveGimA22iOrig", "saveGimA22iRen", "saveDiagGimA22iRen precise",
        "saveDiagApyG", "saveDiagApyGRen", "saveDiagApyGiRen", "saveDiagA22iRen", "saveAinv", "saveAinvOrig",
        "saveGOrig", "saveRawGOrig", "saveA22Orig", "saveGInverseOrig", "saveA22InverseOrig", "saveDiagGOrig",
        "saveDiagA22Orig", "readOrigId", "SaveGmA22stat", "whichG 1", "RegGonA", "weightedG weights.txt",
        "FreqFile freqdata", "whichfreq 4 0.5", "whichfreqScale 2", "whichScale 1", "whichA22iDiag 5 2000 32 4",
        "seedA22iDiag 11 22 33 44", "minfreq 0.01", "callrate 0.95", "outcallrate 1", "outparent_progeny 1",
        "whichsnpdiv 2", "monomorphic 1", "no_quality_control 0", "restart_after_quality_control 0",
        "stop_after_quality_control 0", "callrateAnim 0.9", "simpleImputation", "h2_gene_content",
        "excludeCHR 30 31 32", "includeCHR 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29",
        "verify_parentage 3", "missingAIPL", "sex_chr 30", "high_correlation 0.025 0.995", "output_high_correlation",
        "snp_effect_gebv", "snp_p_value", "calculate_LD", "LD_by_chr", "LD_by_pos 100000", "filter_by_LD 0.9",
        "thr_output_LD 0.2", "SNP_moving_average 20", "which_weight 3 4.5", "SNP_variance_limit 10",
        "windows_variance 25", "pelvaro_trt_eff 1 2", "windows_variance_type 1", "whichqtldiv 4",
        "testvarqtl 1", "hwe 0.15", "check_diagonal_GimA22i", "threshold_diagonal_g 1.6",
        "low_threshold_diagonal_g 0.7",
        // The families read after these.
        "exclusion_threshold_nb 2", "exclusion_threshold 1", "exclusion_threshold_snp 10",
        "number_parent_progeny_evaluations 100", "thrWarnCorAG 0.5", "thrStopCorAG 0.3",
        "threshold_duplicate_samples 0.9", "thrCorAG 0.02", "plotpca", "hete", "savePLINK clean", "tunedG 2",
        "tunedG_first", "tunedG_snp_effects", "select_ind_tunedG 1", "whichMatVecMult 2", "G_eigen", "wGi 1",
        "wA22i -1", "sameWeights 1", "alpha 0.95", "beta 0.05", "bandwidth 1.333", "whichEDM 2",
        "AlphaBeta 0.95 0.05", "TauOmega 1.0 1.0", "GammaDelta 0.0 0.0", "use_kivra", "whichA22 3",
        "whichA22i 9", "whichGi 9", "graphics 30", "plotsnp 2", "nthreads 4", "nthreadsiod 2", "msg 0",
        "binaries_files 1", "new_format", "full_binary", "CheckA22Inverse", "CheckGInverse",
    };
    for (int k = 0; lines.size() < 300; ++k) {
        std::string list = k % 2 == 0 ? "excludeSample" : "solutions_pelvaro";
        for (int j = 0; list.size() < 380; ++j) list.append(" ").append(std::to_string(100 + (k * 37 + j * 11) % 900));
        lines.push_back(list);
    }
    for (std::string& line : lines) line = "OPTION " + line;
    return lines;
}

// 1,000 model lines around the OPTION lines, as a large parameter file has
// them (data description, effects, covariances, comments).
std::string parameter_file() {
    const std::vector<std::string> options = option_lines();
    std::string text = "DATAFILE\nrecords.dat\nNUMBER_OF_TRAITS\n2\nNUMBER_OF_EFFECTS\n400\n";
    for (int k = 0; k < 990; ++k)
        text.append(std::to_string(k % 7 + 3)).append(" ").append(std::to_string(k % 7 + 4)).append(" ")
            .append(std::to_string(1000 + k)).append(" cross alpha # effect ").append(std::to_string(k + 1)).append("\n");
    for (const std::string& line : options) text += line + "\n";
    return text;
}

// One buffered getline-and-split pass: every word of every line seen once.
std::size_t plain_pass(const std::string& name) {
    std::ifstream in(name);
    std::string line;
    std::size_t words = 0;
    while (std::getline(in, line)) {
        std::size_t pos = 0;
        while (true) {
            pos = line.find_first_not_of(' ', pos);
            if (pos == std::string::npos) break;
            pos = line.find(' ', pos);
            ++words;
        }
    }
    return words;
}

double median_seconds(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void BM_genomic_option_reader(benchmark::State& state) {
    const std::filesystem::path dir = "/work/wt/data/gsetup";
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "options_bench.par").string();
    const std::string text = parameter_file();
    {
        std::ofstream out(name);
        out << text;
    }
    constexpr int repeats = 21;
    double reader_s = 0.0, plain_s = 0.0;
    std::size_t words = 0;
    for (auto _ : state) {
        std::vector<double> reader_t, plain_t;
        for (int r = 0; r < repeats; ++r) {
            genomic::reset_genomic_module_state();
            open_unit(model::parameter_file_unit, {.file = name, .status = file_status::old, .action = file_action::read});
            const auto t0 = options_clock::now();
            {
                console_capture quiet;
                genomic::read_genomic_options("bench");
            }
            reader_t.push_back(std::chrono::duration<double>(options_clock::now() - t0).count());
            close_unit(model::parameter_file_unit);

            const auto t1 = options_clock::now();
            words += plain_pass(name);
            plain_t.push_back(std::chrono::duration<double>(options_clock::now() - t1).count());
        }
        reader_s = median_seconds(reader_t);
        plain_s = median_seconds(plain_t);
    }
    benchmark::DoNotOptimize(words);
    state.counters["reader_ms"] = reader_s * 1e3;
    state.counters["plain_ms"] = plain_s * 1e3;
    state.counters["ratio"] = reader_s / plain_s;
    state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    state.counters["peak_MB"] = bench::peak_resident_mb();
}

BENCHMARK(BM_genomic_option_reader)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
