/*
 * Tests qc_marker_step, which computes allele frequencies, Hardy-Weinberg statistics and call
 * rates, and gives each marker a code in marker_flags. The tests show codes 1 for call rate, 2 for
 * low MAF, 3 for monomorphic, 4 for excluded by the user, 6 for HWE and 11 for skipped. The step
 * writes freqdata.count, hwe.count and optionally callrate, and removes coded markers other than
 * skipped ones from whichever store is in use. loaded() returns a state after the input steps;
 * qc_additional_file_checks must run before the step so that the skip and exclude lists are
 * applied. The file writers and qc_recalculate_frequencies, which reruns frequencies after the
 * marker and animal steps, are tested too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "qc_program/crevol_runs.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_input_steps.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using testing::loaded;
using testing::sums_of;

// Six animals by six markers; by columns:
//   1  all 2                       skipped (and never removed)
//   2  0 1 2 0 1 2                 excluded (its HW statistic 1/6 would flag it)
//   3  0 1 2 1 - -                 call rate 4/6
//   4  1 0 0 0 0 0                 frequency 1/12
//   5  all 0                       monomorphic
//   6  all 1                       HW statistic |6 - 3| / 6 = 0.5
const std::string six_by_six = "A1 200101\nA2 211001\nA3 222001\nA4 201001\nA5 215001\nA6 225001\n";

// The step's lines without the elapsed times.
std::string without_times(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.find("elapsed time") == std::string::npos) kept += line + "\n";
        // A last line without a newline makes find return npos, so start jumps to the end rather
        // than wrapping.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
}

struct step_outcome {
    std::vector<std::int32_t> flags;
    std::vector<std::int32_t> unqualified;
    std::vector<double> maf;
    std::vector<std::uint32_t> mask;
    std::vector<std::int32_t> called_after;
    std::string lines;
    std::string freq_file;
    std::string hwe_file;
    std::string callrate_file;
};

// Marker 1 is skipped and marker 2 excluded by list, and the call rate file is asked for, so all
// three statistics files exist afterwards.
step_outcome marker_step_of(std::vector<std::string> args) {
    write_text_file("geno.txt", six_by_six);
    write_text_file("skip.txt", "1\n");
    write_text_file("exclude.txt", "2\n");
    args.insert(args.end(), {"--snpfile", "geno.txt", "--skip-marker-list", "skip.txt", "--exclude-marker-list",
                             "exclude.txt", "--outcallrate"});
    qc_state s = loaded(args);
    // The list checks are what turn the skip and exclude files into flags 11 and 4 before the step
    // runs.
    capture_stdout([&] { qc_additional_file_checks(s); });
    step_outcome r;
    r.lines = without_times(capture_stdout([&] { qc_marker_step(s); }));
    r.flags = *s.marker_flags;
    r.unqualified = *s.marker_unqualified;
    r.maf = *s.maf;
    // Only the pack32 store keeps a mask, so the other stores leave this empty.
    if (s.marker_mask_pack32) r.mask = *s.marker_mask_pack32;
    // The calls are read from the store after the step, so a removed marker shows 0.
    r.called_after = sums_of(s).called;
    r.freq_file = read_text_file("freqdata.count");
    r.hwe_file = read_text_file("hwe.count");
    r.callrate_file = read_text_file("callrate");
    return r;
}

struct coding_case {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::int32_t> flags;
    std::vector<std::string> lines;  // found in the step's output
};

class MarkerStepCodes : public ::testing::TestWithParam<coding_case> {
protected:
    tallix::testing::scoped_work_dir dir_;
};

TEST_P(MarkerStepCodes, EveryStorageGivesTheSameCodesFilesAndLines) {
    const coding_case& c = GetParam();
    std::vector<step_outcome> runs;
    // All three stores run in one directory, so each run's files overwrite the previous ones
    // before they are read.
    for (const std::string storage : {"pack", "int", "real"}) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--marker-storage", storage});
        runs.push_back(marker_step_of(args));
        const step_outcome& r = runs.back();
        EXPECT_EQ(r.flags, c.flags) << storage;
        for (std::size_t k = 0; k < c.flags.size(); ++k) {
            // marker_unqualified is non-zero exactly where a code was given.
            EXPECT_EQ(r.unqualified[k] != 0, c.flags[k] != 0) << storage << " marker " << k + 1;
            // Coded markers are removed, skipped ones stay.
            const bool removed = c.flags[k] != 0 && c.flags[k] != 11;
            // Kept markers have all 6 calls, except marker 3 with its two missing genotypes.
            EXPECT_EQ(r.called_after[k], removed ? 0 : (k == 2 ? 4 : 6)) << storage << " marker " << k + 1;
        }
        for (const std::string& line : c.lines) EXPECT_NE(r.lines.find(line + "\n"), std::string::npos) << line;
    }
    // pack32 alone keeps a mask: pair 11 for the kept markers 1 and (in the
    // monomorphic case) 4, 00 for the removed ones.
    const std::uint32_t kept = c.flags[3] == 0 ? 0b11000011u : 0b11u;
    EXPECT_EQ(runs[0].mask, std::vector<std::uint32_t>{kept});
    for (const step_outcome& r : runs) {
        // A mask is expected only from the pack32 run, which comes first.
        EXPECT_TRUE(r.mask.empty() || &r == &runs[0]);
        EXPECT_EQ(r.lines, runs[0].lines);
        EXPECT_EQ(r.maf, runs[0].maf);
        EXPECT_EQ(r.freq_file, runs[0].freq_file);
        EXPECT_EQ(r.hwe_file, runs[0].hwe_file);
        EXPECT_EQ(r.callrate_file, runs[0].callrate_file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerStepCodes,
    ::testing::Values(
        coding_case{"LowFrequencyBeforeMonomorphic",
                    {"--qc", "crm,maf,mono,hwe", "--maf", "0.1"},
                    {11, 4, 1, 2, 2, 6},
                    {"        skipped                = 1 (16.7 % of markers)",
                     "        excluded               = 1 (16.7 % of markers)",
                     "     QC for call rate: marker call rate <  0.9000",
                     "     QC for minor allele frequency: MAF or (1-MAF) <  0.1000",
                     "        unqualified            = 2 (33.3 % of markers)",
                     "     QC for monomorphic markers: MAF=1 or MAF=0",
                     "        unqualified            = 0 (0.0 % of markers)",
                     "     QC for HW test            = 1 (16.7 % of markers)",
                     "   Total unqualified markers   = 6 (100.0 % of markers)",
                     "   Total qualified markers     = 0 (0.0 % of markers)",
                     "   The unqualified markers will be excluded from the subsequent quality control."}},
        coding_case{"MonomorphicWithoutTheFrequencyRule",
                    {"--qc", "crm,mono,hwe"},
                    {11, 4, 1, 0, 3, 6},
                    {"        unqualified            = 1 (16.7 % of markers)",
                     "   Some monomorphic markers may be categozied as \"low MAF\".",
                     "   Total unqualified markers   = 5 (83.3 % of markers)",
                     "   Total qualified markers     = 1 (16.7 % of markers)"}}),
    [](const ::testing::TestParamInfo<coding_case>& info) { return info.param.name; });

// The p-values follow exp(-chi2 / 2): marker 6 with chi2 = 6 gives exp(-3) = 0.0498, in G14.4 with
// a four-digit exponent.
TEST(MarkerStep, StatisticsFilesAndReportLines) {
    tallix::testing::scoped_work_dir dir;
    const step_outcome r = marker_step_of({"--qc", "crm,maf,mono,hwe"});
    // From the counts of the fixture: p-values exp(-chi2 / 2) (2 degrees of
    // freedom), statistics |m - E1| / N, in G14.4 with four-digit exponents.
    EXPECT_EQ(r.hwe_file,
              "       SNP       p-value     statistic\n"
              "         1   0.000         0.000      \n"
              "         2  0.7165        0.1667      \n"
              "         3   1.000         0.000      \n"
              "         4  0.9755        0.1389E-0001\n"
              "         5   0.000         0.000      \n"
              "         6  0.4979E-0001  0.5000      \n");
    EXPECT_EQ(r.freq_file,
              "         1  1.000000\n         2  0.500000\n         3  0.500000\n"
              "         4  0.083333\n         5  0.000000\n         6  0.500000\n");
    // Frequencies are kept as computed, not folded, so marker 1 stays at 1.0 and marker 4 at 1/12.
    EXPECT_EQ(r.maf, (std::vector<double>{1.0, 0.5, 0.5, 1.0 / 12.0, 0.0, 0.5}));
    // Free format: the call rate in single precision, missing and genotyped.
    EXPECT_NE(r.callrate_file.find("           3  0.666666687               2           6\n"), std::string::npos);
    EXPECT_NE(r.callrate_file.find("           1   1.00000000               0           6\n"), std::string::npos);
    for (const char* line : {
             "   number of markers           = 6", "   number of genotyped animals = 6",
             "   call rate < 0.99            = 1 (16.7 % of markers)",
             // Markers 1 (p 1), 4 (1/12, over 0.05) and 5 (p 0).
             "   allele frequency < 0.05     = 2 (33.3 % of markers)",
             "   monomorphic markers         = 2 (33.3 % of markers)",
             "   Calculated allele frequency is seved to a file \"freqdata.count\".",
             // Markers 1 and 5 have p-value 0, marker 6 0.0498.
             "   HWE p < 0.05                = 3 (50.0 % of markers)",
             "   HWE p < 0.01                = 2 (33.3 % of markers)",
             "   HWE p < .10000E-08          = 2 (33.3 % of markers)",
             "  The threshold used is   0.150000",
             "   >  0.15  = 2 (33.3 % of markers)", "   >  0.50  = 0 (0.0 % of markers)"})
        EXPECT_NE(r.lines.find(std::string(line) + "\n"), std::string::npos) << line;
}

// A hundred animals: marker 1 with one genotype missing (call rate 0.99),
// marker 2 at frequency 0.95 and marker 3 at 0.05, both exactly.
std::string hundred_animals() {
    std::string text;
    for (int a = 1; a <= 100; ++a) {
        // 1000 + a gives a four-digit number, and dropping its first digit leaves a three-digit ID
        // from 001 to 100.
        const std::string id = std::to_string(1000 + a).substr(1);
        // Animal 1 has a 5 at marker 1, which is missing; markers 2 and 3 are heterozygous for
        // animals 1 to 10, so marker 2 has (10 + 180) / 200 = 0.95 and marker 3 has 10 / 200 =
        // 0.05.
        text += "A" + id + " " + (a == 1 ? "5" : "1") + (a <= 10 ? "1" : "2") + (a <= 10 ? "1" : "0") + "\n";
    }
    return text;
}

TEST(MarkerStep, CountLinesCompareWithDoubleLimitsAndCodesWithTheThresholds) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", hundred_animals());
    qc_state s = loaded({"--snpfile", "geno.txt"});
    const std::string out = capture_stdout([&] { qc_marker_step(s); });
    // A call rate of exactly 0.99 and frequencies of exactly 0.95 and 0.05
    // lie on the double limits of the count lines, not beyond them.
    for (const char* line : {"   call rate < 0.99            = 0 (0.0 % of markers)",
                             "   call rate < 0.95            = 0 (0.0 % of markers)",
                             "   allele frequency < 0.05     = 0 (0.0 % of markers)",
                             "   allele frequency < 0.01     = 0 (0.0 % of markers)"})
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line;
    // The frequency rule's threshold is 0.05 in single precision, widened:
    // 0.05 and 1 - 0.95 lie below it.
    EXPECT_EQ(*s.marker_flags, (std::vector<std::int32_t>{0, 2, 2}));
}

TEST(MarkerStep, WithoutRemovalTheStoreIsLeftAsLoaded) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", hundred_animals());
    // With --no-remove-markers the markers are coded but every call stays in the store.
    qc_state s = loaded({"--snpfile", "geno.txt", "--no-remove-markers"});
    const std::string out = capture_stdout([&] { qc_marker_step(s); });
    EXPECT_EQ(*s.marker_flags, (std::vector<std::int32_t>{0, 2, 2}));
    EXPECT_EQ(sums_of(s).called, (std::vector<std::int32_t>{99, 100, 100}));
    // The mask is left as a single zero word.
    EXPECT_EQ(*s.marker_mask_pack32, std::vector<std::uint32_t>{0u});
    EXPECT_NE(out.find("   Total unqualified markers   = 2 (66.7 % of markers)\n"
                       "   Total qualified markers     = 1 (33.3 % of markers)\n"
                       "   The unqualified markers are NOT REMOVED in this run. Just checking.\n"),
              std::string::npos);
}

TEST(MarkerStep, ADryRunOnlyDescribesItsSubSteps) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", six_by_six);
    // --qc all turns on every rule, so the description lists each sub-step.
    qc_state s = testing::parsed({"--snpfile", "geno.txt", "--qc", "all", "--dry-run", "--outcallrate"});
    s.log_unit = -1;
    capture_stdout([&] {
        qc_quick_checks(s);
        qc_genomic_checks(s);
        qc_genomic_read(s);
    });
    // The step sizes its flag and frequency vectors from n_markers, set here to the fixture's 6.
    s.n_markers = 6;
    EXPECT_EQ(capture_stdout([&] { qc_marker_step(s); }),
              "\nCompute statistics for quality-control step1: markers\n"
              "  (Dry run) Compute allele frequency.\n"
              "            Calculated allele frequency will be seved to a file \"freqdata.count\".\n"
              "  (Dry run) Compute Hardy-Weinberg statistics.\n"
              "            This test will use all available marker data.\n"
              "  (Dry run) Put flags to unqualified markers due to call rate.\n"
              "            Criterion: marker call rate <  0.9000\n"
              "  (Dry run) Put flags to unqualified markers due to low MAF.\n"
              "            Criterion: MAF or (1-MAF) <  0.0500\n"
              "  (Dry run) Put flags to unqualified markers due to monomorphic.\n"
              "            Criterion: MAF=1 or MAF=0 \n"
              "  (Dry run) Put flags to unqualified markers due to HWE.\n"
              "            Criterion: HW statistic > .15 or p-value < .000000001\n"
              "  (Dry run) Check and remove unqualified markers.\n"
              "            The unqualified markers will be excluded from the subsequent quality control.\n"
              "  (Dry run) Save call rate for markers to a file \"callrate\"\n");
    EXPECT_EQ(*s.marker_flags, std::vector<std::int32_t>(6, 0));
    EXPECT_EQ(*s.maf, std::vector<double>(6, 0.0));
    // Codes 1, 2, 3 and 6 are marked as checked even though a dry run codes nothing.
    for (const int code : {1, 2, 3, 6}) EXPECT_TRUE(s.marker_flag_checked[static_cast<std::size_t>(code)]) << code;
    EXPECT_FALSE(std::filesystem::exists("freqdata.count"));
}

TEST(MarkerStep, NoMarkersPrintZeroPercentages) {
    tallix::testing::scoped_work_dir dir;
    // A state with no markers and no pack words checks that the percentages print as 0.0 rather
    // than dividing by zero.
    qc_state s;
    s.log_unit = -1;
    s.marker_file_given = true;
    s.n_animals = 3;
    s.pack_words = 0;
    s.marker_chromosome.emplace();
    const std::string out = capture_stdout([&] { qc_marker_step(s); });
    EXPECT_NE(out.find("   monomorphic markers         = 0 (0.0 % of markers)\n"), std::string::npos);
    EXPECT_EQ(read_text_file("freqdata.count"), "");
    // With no markers the HWE file has only its header, and the frequency file is empty.
    EXPECT_EQ(read_text_file("hwe.count"), "       SNP       p-value     statistic\n");
}

TEST(MarkerStep, ACallRateFileThatCannotBeOpenedStopsNamingIt) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", six_by_six);
    // A directory with the call rate file's name cannot be opened for writing, so the step halts
    // and names it.
    std::filesystem::create_directory("rates");
    qc_state s = loaded({"--snpfile", "geno.txt", "--outcallrate"});
    s.marker_callrate_file = "rates";
    const std::string out = tallix::testing::expect_stop([&] { qc_marker_step(s); });
    EXPECT_NE(out.find("ERROR: cannot open file \"rates\""), std::string::npos) << out;
}

TEST(MarkerStep, SexChromosomesAreNeitherCountedNorCodedForHardyWeinberg) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", six_by_six);
    qc_state s = loaded({"--snpfile", "geno.txt", "--qc", "hwe"});
    // Marker 6 (statistic 0.5) on a sex chromosome, marker 2 (1/6) on none.
    *s.marker_chromosome = {1, 0, 1, 1, 1, -30};
    s.n_sex_chromosomes = 1;
    const std::string out = capture_stdout([&] { qc_marker_step(s); });
    EXPECT_EQ(*s.marker_flags, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0}));
    for (const char* line : {"   HWE p < 0.05                = 2 (33.3 % of markers)",
                             "   >  0.15  = 0 (0.0 % of markers)", "   Note: sex chromosomes excluded",
                             "     QC for HW test            = 0 (0.0 % of markers)"})
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line;
}

TEST(MarkerStep, FrequenciesFromAMafFileAreUsedAndNotWritten) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", six_by_six);
    qc_state s = loaded({"--snpfile", "geno.txt", "--qc", "maf"});
    s.maf_given = true;
    // Frequencies given by file replace the computed ones, so a rule reads these values.
    s.maf = std::vector<double>{0.5, 0.5, 0.5, 0.5, 0.02, 0.5};
    const std::string out = capture_stdout([&] { qc_marker_step(s); });
    // Marker 5 is monomorphic in the genotypes, rare only by the file.
    EXPECT_EQ(*s.marker_flags, (std::vector<std::int32_t>{0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(out.find("seved to a file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("freqdata.count"));
    EXPECT_EQ(*s.maf, (std::vector<double>{0.5, 0.5, 0.5, 0.5, 0.02, 0.5}));
}

TEST(MarkerStatisticsFiles, OutOfRangeNotANumberAndFlagNames) {
    tallix::testing::scoped_work_dir dir;
    qc_state s;
    s.n_markers = 5;
    s.marker_flags = std::vector<std::int32_t>{0, 1, 11, 6, 0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Out-of-range frequencies 1.5 and -0.1 print as 0.000000.
    qc_write_freq_count(s, std::vector<double>{1.5, -0.1, 0.0, 1.0, nan});
    // F10.6 of NaN: "NaN" right-adjusted in the field.
    EXPECT_EQ(read_text_file("freqdata.count"),
              "         1  0.000000\n         2  0.000000\n         3  0.000000\n         4  1.000000\n"
              "         5       NaN\n");
    // With the name flag, each line gets the name of its marker's code: 0 OK, 1 Call_Rate, 11
    // Skipped and 6 HWE.
    qc_write_freq_count(s, std::vector<double>{0.25, 0.5, 0.5, 0.5, 0.5}, "flagged.count", true);
    EXPECT_EQ(read_text_file("flagged.count"),
              "         1  0.250000 OK\n         2  0.500000 Call_Rate\n         3  0.500000 Skipped\n"
              "         4  0.500000 HWE\n         5  0.500000 OK\n");
    s.n_markers = 2;
    qc_write_hwe_count(s, std::vector<double>{0.0, 1e-120}, std::vector<double>{nan, 0.25});
    // (I10,2G14.4E4): zero in fixed form, 1e-120 with a four-digit exponent,
    // NaN right-adjusted.
    EXPECT_EQ(read_text_file("hwe.count"),
              "       SNP       p-value     statistic\n"
              "         1   0.000                 NaN\n"
              "         2  0.1000E-0119  0.2500      \n");
}

// The p-values and statistics as the two rows of a column-major matrix.
TEST(MarkerStatisticsFiles, StridedViewsGiveTheFileOfTheVectors) {
    tallix::testing::scoped_work_dir dir;
    qc_state s;
    s.n_markers = 3;
    const std::vector<double> rows = {0.0, 0.5, 1e-120, 0.25, 0.7165, 1.0 / 6.0};
    // A view given by its start, 3 and 2 reads three values two apart: p-values from index 0 and
    // statistics from index 1 of the interleaved rows.
    qc_write_hwe_count_strided(s, {rows.data(), 3, 2}, {rows.data() + 1, 3, 2});
    const std::string strided = read_text_file("hwe.count");
    EXPECT_EQ(strided,
              "       SNP       p-value     statistic\n"
              "         1   0.000        0.5000      \n"
              "         2  0.1000E-0119  0.2500      \n"
              "         3  0.7165        0.1667      \n");
    // The same values as plain vectors must rewrite an identical file.
    qc_write_hwe_count(s, std::vector<double>{0.0, 1e-120, 0.7165}, std::vector<double>{0.5, 0.25, 1.0 / 6.0});
    EXPECT_EQ(read_text_file("hwe.count"), strided);
}

TEST(FrequencyRecalculation, OnlyQualifiedMarkersAndAnimalsWithTheCodeNames) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", six_by_six);
    write_text_file("skip.txt", "1\n");
    write_text_file("exclude.txt", "2\n");
    write_text_file("animals.txt", "A2\n");
    for (const std::string storage : {"pack", "int", "real"}) {
        // Animal A2 is excluded by list, and the MAF rule is left out of --qc, so marker 4 stays
        // qualified.
        qc_state s = loaded({"--snpfile", "geno.txt", "--skip-marker-list", "skip.txt", "--exclude-marker-list",
                             "exclude.txt", "--exclude-animal-list", "animals.txt", "--qc", "crm,mono,hwe",
                             "--marker-storage", storage});
        const std::string out = capture_stdout([&] {
            qc_additional_file_checks(s);
            qc_marker_step(s);
            qc_animal_step(s);
            qc_recalculate_frequencies(s);
        });
        ASSERT_EQ(*s.animal_flags, (std::vector<std::int32_t>{0, 4, 0, 0, 0, 0})) << storage;
        EXPECT_NE(out.find("\nRecalculate allele freqency without unqualified markers and animals\n\n"
                           "* Allele frequency and call rate for markers:\n"
                           "   Calculated allele frequency is seved to a file \"freqdata.count.after.clean\".\n"),
                  std::string::npos)
            << out;
        // Marker 4 alone is qualified: one heterozygote among the five
        // animals left, 1 / 10.
        EXPECT_EQ(read_text_file("freqdata.count.after.clean"),
                  "         1  0.000000 Skipped\n         2  0.000000 Excluded_by_user\n"
                  "         3  0.000000 Call_Rate\n         4  0.100000 OK\n         5  0.000000 Monomorphic\n"
                  "         6  0.000000 HWE\n")
            << storage;
        // The first file keeps the frequencies over every animal.
        EXPECT_EQ(read_text_file("freqdata.count").substr(63, 20), "         4  0.083333");
    }
}

TEST(FrequencyRecalculation, ADryRunPrintsTheTitleAndOneLine) {
    tallix::testing::scoped_work_dir dir;
    qc_state s;
    s.log_unit = -1;
    s.marker_file_given = true;
    s.dry_run = true;
    // A dry run prints only its title and the file it would write, and writes nothing.
    EXPECT_EQ(capture_stdout([&] { qc_recalculate_frequencies(s); }),
              "\nRecalculate allele freqency without unqualified markers and animals\n"
              "  (Dry run) Recalculated MAF will be saved in \"freqdata.count.after.clean\"\n");
    EXPECT_FALSE(std::filesystem::exists("freqdata.count.after.clean"));
}

}  // namespace
}  // namespace tallix::qc_args
