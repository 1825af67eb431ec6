// Counts, call rates, minor-allele frequency, monomorphic markers, the
// recount after cleaning and the Hardy-Weinberg test on small genotype sets
// whose counts are worked by hand; the files are compared line by line.
#include <gtest/gtest.h>

#include <omp.h>

#include <string>
#include <tuple>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/text.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using snps_testing::genotype_rows;
using snps_testing::rows_of;

// Columns of markers 1..5 over 10 animals: marker 1 p = 0.5; marker 2 one
// missing (call rate 0.9, kept); marker 3 two missing (0.8, removed);
// marker 4 p = 0.05 exactly; marker 5 monomorphic. Animal 1 misses
// markers 2 and 3.
const std::vector<std::vector<double>> quality_columns = {{0, 1, 2, 1, 0, 1, 2, 1, 1, 1},
                                                          {5, 0, 0, 1, 1, 2, 0, 0, 1, 0},
                                                          {5, 5, 1, 1, 1, 1, 1, 1, 1, 1},
                                                          {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                                          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Original identifiers for the pedigree numbers 101.. of the genotyped animals.
void set_orig_ids(std::int32_t animals) {
    // Pedigree numbers 101 to 100 + animals carry the identifiers, so nanim is raised to the last
    // of them. The identifier buffer gets nanim + 1 fixed-width blank slots so that indices 0 to
    // nanim all fit: 10 animals give nanim 110 and 111 slots.
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = 100 + animals;
    ped.orig_ids.assign(static_cast<std::size_t>(ped.nanim + 1) * orig_id_length, ' ');
    for (std::int32_t a = 1; a <= animals; ++a) ped.set_OrigID(100 + a, "HOL" + i0(a));
}

// One run of the whole sequence. transposed picks the storage layout handed to set_genotypes.
// orig_ids decides whether reports print the identifiers from set_orig_ids or plain numbers.
struct quality_run {
    bool transposed;
    bool orig_ids;
};

class MarkerQualitySequence : public ::testing::TestWithParam<quality_run> {};

// The steps in the order of the quality control with the default switches,
// "hete" and "outcallrate" on.
TEST_P(MarkerQualitySequence, WritesTheCountFilesAndRemoves) {
    testing::scoped_work_dir dir;
    // rows_of turns the five marker columns into ten animal rows, so genotypes()[i][j] below is
    // animal i at marker j.
    snps_testing::set_genotypes(rows_of(quality_columns), GetParam().transposed);
    genomic_options& o = genomic_opts();
    o.hete = true;
    o.outcallrate = true;
    o.readOrigId = GetParam().orig_ids;
    if (o.readOrigId) set_orig_ids(10);
    const std::size_t nsnp = 5;
    // counted receives the frequencies from write_counted_frequencies, and qc receives those
    // picked by choose_frequencies, which then drive the MAF and monomorphic steps. A code of 0 in
    // snp_exclusion means the marker is kept.
    std::vector<double> counted(nsnp), from_file(nsnp), center(nsnp), qc(nsnp), scale(nsnp);
    std::vector<std::int8_t> snp_exclusion(nsnp, 0);
    // low starts at -1 so that the check on it below proves qc_animal_call_rate wrote it.
    std::int32_t low = -1;

    // The console output of the counting steps is thrown away; only their files and the filled
    // vectors are checked.
    testing::capture_stdout([&] {
        write_counted_frequencies(counted);
        write_heterozygosity_counts();
        choose_frequencies(2, counted, from_file, center, qc, scale);
    });
    // The animal call rate counts only markers still coded 0, so it has to follow the marker
    // removals. The recount after cleaning needs the animal exclusions it sets.
    const std::string printed = testing::capture_stdout([&] {
        qc_marker_call_rate(snp_exclusion);
        qc_minor_allele_frequency(qc, snp_exclusion);
        qc_monomorphic_markers(qc, snp_exclusion);
        qc_animal_call_rate(snp_exclusion, low);
        write_frequencies_after_cleaning(snp_exclusion, counted);
    });

    // Missing code 5 is left out of both sums. Marker 2 has 9 called genotypes summing to 5,
    // giving 5/18 = 0.277778. Marker 3 has 8 summing to 8, giving 8/16 = 0.5.
    EXPECT_EQ(testing::read_text_file("freqdata.count"),
              "         1  0.500000\n         2  0.277778\n         3  0.500000\n         4  0.050000\n"
              "         5  0.000000\n");
    // The columns are marker, missing, heterozygotes, called, and heterozygotes over called.
    // Marker 2 has 1 missing and three 1s among 9 called, giving 0.333333.
    EXPECT_EQ(testing::read_text_file("hete.count"),
              "         1         0         6        10  0.600000\n"
              "         2         1         3         9  0.333333\n"
              "         3         2         8         8  1.000000\n"
              "         4         0         1        10  0.100000\n"
              "         5         0         0        10  0.000000\n");
    // Animal 1's row 0,5,5,0,0 gives 2 missing, no heterozygote and 3 called. Lines are 66
    // characters with identifiers and 51 without, so substr keeps whole lines only.
    const std::string anim = testing::read_text_file("hete.count.anim");
    if (o.readOrigId)
        EXPECT_EQ(anim.substr(0, 2 * 66), "HOL1                              2         0         3  0.000000\n"
                                          "HOL2                              1         1         4  0.250000\n");
    else
        EXPECT_EQ(anim.substr(0, 3 * 51), "         1         2         0         3  0.000000\n"
                                          "         2         1         1         4  0.250000\n"
                                          "         3         0         1         5  0.200000\n");
    // Call rates print with 17 significant digits, so 0.9 shows as 0.90000000000000002. The last
    // two columns are the missing count and the number of animals.
    EXPECT_EQ(testing::read_text_file("callrate"),
              "           1   1.0000000000000000                0          10\n"
              "           2  0.90000000000000002                1          10\n"
              "           3  0.80000000000000004                2          10\n"
              "           4   1.0000000000000000                0          10\n"
              "           5   1.0000000000000000                0          10\n");
    // Only markers 1, 2 and 4, the ones still coded 0, count here. Animal 1 misses marker 2 of
    // those, giving 2/3 = 0.6667, which is below 0.90. Animal 2 has all three.
    EXPECT_EQ(testing::read_text_file("callrate_a").substr(0, 2 * 39),
              "           1  0.66666666666666663     \n           2   1.0000000000000000     \n");
    // The removed animal 1 is reported under pedigree number 101, together with HOL1 when
    // identifiers are read.
    EXPECT_EQ(testing::read_text_file("Gen_call_rate"),
              o.readOrigId ? " Genotyped Animal with low call rate         101 HOL1" + std::string(21 + 1, ' ') + " 0.67\n"
                           : " Genotyped Animal with low call rate REMOVED       101 0.67\n");
    // The recount leaves out removed animal 1: marker 1 sums 10 over 9 animals (10/18 = 0.555556)
    // and marker 4 gives 1/18 = 0.055556. Removed markers print 0 followed by the reason for their
    // code: 1 is Call Rate, 2 is MAF.
    EXPECT_EQ(testing::read_text_file("freqdata.count.after.clean"),
              "         1  0.555556                     \n"
              "         2  0.277778                     \n"
              "         3  0.000000 Call Rate           \n"
              "         4  0.055556                     \n"
              "         5  0.000000 MAF                 \n");
    // Marker 5 (p = 0) takes code 2 in the MAF step; the monomorphic step still counts it but
    // leaves its code at 2. The statistics cover the 3 kept markers: Mean is 0.888889/3 = 0.296,
    // and Var divides by n - 1, so squared deviations summing to 0.1255 give 0.1255/2 = 0.063.
    EXPECT_EQ(printed,
              "\n Quality Control - SNPs with Call Rate < callrate ( 0.90) will removed: 1\n"
              "\n Quality Control - SNPs with MAF < minfreq ( 0.05) will removed: 1\n"
              "\n Quality Control - Monomorphic SNPs will be removed: 1\n"
              "\n Quality Control - Removed Animals with Call rate < callrate ( 0.90): 1\n"
              "\n Number of effective SNPs (after QC): 3\n"
              "\n Number of effective Individuals (after QC): 9\n"
              "\n Statistics of alleles frequencies in the current population after\n"
              " Quality Control (MAF, monomorphic, call rate, HWE, Mendelian conflicts)\n"
              "    N:              3\n    Mean:       0.296\n    Min:        0.056\n    Max:        0.556\n"
              "    Var:        0.063\n");
    EXPECT_EQ(snp_exclusion, (std::vector<std::int8_t>{0, 0, 1, 0, 2}));
    EXPECT_EQ(genomic_geno().animal_exclusion, (std::vector<std::int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(low, 1);
    // Excluded markers are overwritten with 5 for every animal, while the removed animal's own
    // genotypes stay unchanged.
    std::vector<std::vector<double>> cleaned = quality_columns;
    cleaned[2].assign(10, 5);
    cleaned[4].assign(10, 5);
    EXPECT_EQ(snps_testing::genotypes(), rows_of(cleaned));
}

// Covers the plain layout with and without identifiers, and the transposed layout without them.
INSTANTIATE_TEST_SUITE_P(LayoutsAndIdentifiers, MarkerQualitySequence,
                         ::testing::Values(quality_run{false, false}, quality_run{true, false},
                                           quality_run{false, true}));

// Both markers carry non-zero codes, so each animal has no kept marker and its rate is 0/0,
// printed as NaN. NaN does not count as below 0.90, so no animal is removed, low is 0 and
// Gen_call_rate stays empty.
TEST(MarkerQuality, AnimalCallRateWithNoMarkerKeptIsNotANumber) {
    testing::scoped_work_dir dir;
    snps_testing::set_genotypes({{0, 1}, {5, 5}});
    genomic_opts().outcallrate = true;
    const std::vector<std::int8_t> codes = {1, 2};
    std::int32_t low = -1;
    EXPECT_EQ(testing::capture_stdout([&] { qc_animal_call_rate(codes, low); }),
              "\n Quality Control - Removed Animals with Call rate < callrate ( 0.90): 0\n");
    EXPECT_EQ(low, 0);
    EXPECT_EQ(testing::read_text_file("callrate_a"), "           1                       NaN\n           2                       NaN\n");
    EXPECT_EQ(testing::read_text_file("Gen_call_rate"), "");
    EXPECT_EQ(genomic_geno().animal_exclusion, (std::vector<std::int32_t>{0, 0}));
}

// Counts, removals and centring on a matrix large enough to run on several
// threads give the same results on one.
TEST(MarkerQuality, ThreadCountChangesNothing) {
    // A genotype is 5 where (i*7 + j*13 + i*j) % 6 is 3, otherwise (i + j*j) % 3. This gives a
    // fixed mix of missing values and all three genotypes across 600 animals and 2500 markers.
    snps_testing::genotype_rows rows(600, std::vector<double>(2500));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) rows[i][j] = static_cast<double>((i * 7 + j * 13 + i * j) % 6 == 3 ? 5 : (i + j * j) % 3);
    // Each run gets a fresh work directory and fresh genotypes, and the multi-threaded run also
    // uses the transposed layout. The tuple holds the frequencies, the per-animal denominators and
    // the centred matrix, which must match the one-thread run exactly, bit for bit.
    const auto run = [&](int threads) {
        testing::scoped_work_dir dir;
        snps_testing::set_genotypes(rows, threads > 1);
        omp_set_num_threads(threads);
        std::vector<double> counted(2500), variances(2500), denominators(600);
        // All codes are 0, so every marker is counted and centred.
        const std::vector<std::int8_t> codes(2500, 0);
        testing::capture_stdout([&] {
            write_counted_frequencies(counted);
            center_and_scale_genotypes(2, codes, counted, counted, variances, denominators);
        });
        return std::make_tuple(counted, denominators, snps_testing::genotypes());
    };
    // The previous thread count is saved here and restored after both runs so that later tests
    // keep it.
    const int threads = omp_get_max_threads();
    const auto one = run(1);
    EXPECT_EQ(run(4), one);
    omp_set_num_threads(threads);
}

// check_callrate and monomorphic choose between removing the flagged markers and only reporting
// them. codes and printed hold the expected codes and console text.
struct threshold_case {
    std::string name;
    double minfreq, callrate;
    bool check_callrate, monomorphic;
    std::vector<std::int8_t> codes;
    std::string printed;
};

class MarkerThresholds : public ::testing::TestWithParam<threshold_case> {};

// Markers 1 to 5 of the fixture, frequencies as counted; the call-rate,
// minor-allele and monomorphic tests in their order.
TEST_P(MarkerThresholds, DecideAtTheirLimits) {
    const threshold_case& c = GetParam();
    testing::scoped_work_dir dir;
    snps_testing::set_genotypes(rows_of(quality_columns));
    genomic_options& o = genomic_opts();
    o.minfreq = c.minfreq;
    o.callrate = c.callrate;
    o.check_callrate = c.check_callrate;
    o.monomorphic = c.monomorphic;
    // The frequencies are given as freqdata.count shows them, so this test does not depend on the
    // counting step.
    const std::vector<double> freq = {0.5, 5.0 / 18.0, 0.5, 0.05, 0.0};
    std::vector<std::int8_t> codes(5, 0);
    const genotype_rows before = snps_testing::genotypes();
    EXPECT_EQ(testing::capture_stdout([&] {
                  qc_marker_call_rate(codes);
                  qc_minor_allele_frequency(freq, codes);
                  qc_monomorphic_markers(freq, codes);
              }),
              c.printed);
    EXPECT_EQ(codes, c.codes);
    // Every marker with a non-zero code must be all 5, and every other marker left exactly as
    // before.
    for (std::size_t j = 0; j < 5; ++j)
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(snps_testing::genotypes()[i][j], codes[j] != 0 ? 5.0 : before[i][j]) << i << " " << j;
    // outcallrate is not turned on here, so the callrate file must be absent or empty.
    EXPECT_FALSE(testing::read_text_file("callrate").size() > 0) << "no \"callrate\" without \"outcallrate\"";
}

// Defaults: marker 3 (0.8) gets code 1, marker 4 at exactly 0.05 is kept, and marker 5 gets code
// 2. With the second case's minfreq, marker 4 is also removed. Zero thresholds flag nothing, so no
// call-rate or MAF line is printed. With check_callrate off, marker 3 is only reported, and marker
// 5, missed by minfreq 0, gets code 3 from the monomorphic step.
INSTANTIATE_TEST_SUITE_P(
    Limits, MarkerThresholds,
    ::testing::Values(
        threshold_case{"Defaults", 0.05, 0.9, true, true, {0, 0, 1, 0, 2},
                       "\n Quality Control - SNPs with Call Rate < callrate ( 0.90) will removed: 1\n"
                       "\n Quality Control - SNPs with MAF < minfreq ( 0.05) will removed: 1\n"
                       "\n Quality Control - Monomorphic SNPs will be removed: 1\n"},
        threshold_case{"MinfreqFromAnOptionLine", sp(0.05), 0.9, true, true, {0, 0, 1, 2, 2},
                       "\n Quality Control - SNPs with Call Rate < callrate ( 0.90) will removed: 1\n"
                       "\n Quality Control - SNPs with MAF < minfreq ( 0.05) will removed: 2\n"
                       "\n Quality Control - Monomorphic SNPs will be removed: 1\n"},
        threshold_case{"CallRateSkippedReportOnly", 0.0, 0.0, true, false, {0, 0, 0, 0, 0},
                       "\n Quality Control - Monomorphic SNPs Exist - NOT REMOVED: 1\n"},
        threshold_case{"CallRateReportOnly", 0.0, 0.85, false, true, {0, 0, 0, 0, 3},
                       "\n Quality Control - SNPs with Call Rate < callrate ( 0.85) Exist - NOT REMOVED: 1\n"
                       "\n Quality Control - Monomorphic SNPs will be removed: 1\n"}),
    [](const ::testing::TestParamInfo<threshold_case>& info) { return info.param.name; });

// 128 animals; each marker has h heterozygotes, the others split between
// 0 and 2, and `missing` of the homozygotes set missing.
std::vector<double> hwe_column(std::int32_t h, std::int32_t missing = 0) {
    // hwe_column(44) puts 1 at indices 0-43; the other 84 alternate between 0 at even and 2 at odd
    // indices, 42 each. So p = (44 + 2*42)/256 = 0.5. Ten missing entries replace indices 118-127,
    // five 0s and five 2s, so p stays 0.5.
    std::vector<double> c(128);
    for (std::int32_t i = 0; i < 128; ++i) c[static_cast<std::size_t>(i)] = i < h ? 1 : i % 2 == 0 ? 0 : 2;
    for (std::int32_t k = 0; k < missing; ++k) c[static_cast<std::size_t>(127 - k)] = 5;
    return c;
}

struct hwe_case {
    std::string name;
    bool hwe;
    // threshold is the largest allowed gap between observed heterozygosity and 2pq. At p = 0.5,
    // 2pq is 0.5.
    double threshold;
    std::vector<std::int8_t> codes;
    std::string reports, summary;
};

class HardyWeinberg : public ::testing::TestWithParam<hwe_case> {};

// Markers: 44 heterozygotes of 128 (|0.34375 - 0.5| = 0.15625 > 0.15),
// 48 (0.125), 44 already at code 2, 44 on the sex chromosome 30, 44 with
// 10 missing genotypes (still h / 128); p = 0.5 everywhere.
TEST_P(HardyWeinberg, RemovesOrReportsTheDeviatingMarkers) {
    const hwe_case& c = GetParam();
    snps_testing::set_genotypes(
        rows_of({hwe_column(44), hwe_column(48), hwe_column(44), hwe_column(44), hwe_column(44, 10)}));
    genomic_options& o = genomic_opts();
    o.hwe = c.hwe;
    o.hwe_max_diff = c.threshold;
    o.sex_chr = 30;
    o.map_given = true;
    // Three blocks of five: marker numbers, then chromosomes, then a third row. The chromosome
    // block puts marker 4 on chromosome 30.
    genomic_geno().snp_map = {1, 2, 3, 4, 5, 1, 1, 2, 30, 3, 10, 20, 30, 40, 50};
    // Marker 3 enters with code 2 and is skipped by the test, so it stays at 2 in every case.
    std::vector<std::int8_t> codes = {0, 0, 2, 0, 0};
    const std::vector<double> freq(5, 0.5);
    const std::string printed = testing::capture_stdout([&] { qc_hwe(freq, codes); });
    EXPECT_EQ(codes, c.codes);
    // Animal 0 is a heterozygote at every marker, so its entry becomes 5 exactly at the markers
    // that take code 6.
    for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(snps_testing::genotypes()[0][j] == 5.0, codes[j] == 6) << j;
    EXPECT_EQ(printed,
              "\n     SNPs from sex chr were MASKED for checks on Parentage conflicts or HWE:            1\n"
              "     SNPs from sex chr with no flags:            1\n" +
                  c.reports +
                  "\n     SNPs from sex chr were UNMASKED for checks on Parentage conflicts or HWE:            1\n"
                  "     SNPs from sex chr with no flags:            1\n" +
                  c.summary);
}

// At 0.15, markers 1 and 5 deviate by 0.15625 and get code 6, while marker 2 (0.125) stays. The
// larger option threshold keeps every marker. With hwe off, both markers are listed and counted as
// to be removed, but their codes stay 0. Marker 5 still reports 44/128 even though 10 of its
// genotypes are missing.
INSTANTIATE_TEST_SUITE_P(
    Switch, HardyWeinberg,
    ::testing::Values(hwe_case{"Removes", true, 0.15, {6, 0, 2, 0, 6}, "",
                               "\n  Quality control - HWE SNPs removed:            2\n"},
                      hwe_case{"OptionThreshold", true, sp(0.3), {0, 0, 2, 0, 0}, "",
                               "\n  Quality control - HWE SNPs removed:            0\n"},
                      hwe_case{"Reports", false, 0.15, {0, 0, 2, 0, 0},
                               "SNP 1 not in HWE    0.50000   0.50000        44   0.34375\n"
                               "SNP 5 not in HWE    0.50000   0.50000        44   0.34375\n",
                               "\n  Quality control - HWE SNPs should be REMOVED:            2\n"}),
    [](const ::testing::TestParamInfo<hwe_case>& info) { return info.param.name; });

}  // namespace
}  // namespace tallix::genomic
