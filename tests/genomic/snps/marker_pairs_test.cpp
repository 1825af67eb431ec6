// Correlations of genotype vectors, highly correlated markers, linkage
// disequilibrium and markers at one position, on small sets whose shares,
// r² and groups are worked by hand; "ld_results" compared byte for byte.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using snps_testing::genotype_rows;
using snps_testing::rows_of;

// Map rows (chromosome, position) in rank order, the ranks in file order.
void set_map(const std::vector<std::pair<std::int32_t, std::int32_t>>& places) {
    genomic_genotypes& geno = genomic_geno();
    geno.snp_map.assign(3 * places.size(), 0);
    for (std::size_t j = 0; j < places.size(); ++j) {
        const auto k = static_cast<std::int64_t>(j + 1);
        geno.map(k, 1) = static_cast<std::int32_t>(k);
        geno.map(k, 2) = places[j].first;
        geno.map(k, 3) = places[j].second;
    }
    genomic_opts().map_given = true;
}

TEST(MarkerCorrelation, CorrAndItsLengthRules) {
    const std::vector<double> x = {1, 2, 3}, constant = {4, 4, 4};
    double r = -1.0;
    corr(x, std::vector<double>{3, 5, 7}, r);
    EXPECT_NEAR(r, 1.0, 1e-14);
    corr(x, std::vector<double>{-1, -2, -3}, r);
    EXPECT_NEAR(r, -1.0, 1e-14);
    corr(constant, x, r);
    EXPECT_EQ(r, 0.0);
    corr({}, {}, r);
    EXPECT_EQ(r, 0.0);
    // A longer y: its mean is the sum of all of y over the length of x, so
    // e = (-103, -100, -97)/3 and r = 2 / sqrt(2 * 30018/9).
    EXPECT_EQ(testing::capture_stdout([&] { corr(x, std::vector<double>{1, 2, 3, 100}, r); }),
              " lengths of x and y differ, corr\n");
    EXPECT_NEAR(r, 6.0 / std::sqrt(60036.0), 1e-14);
    r = 0.5;
    EXPECT_EQ(testing::capture_stdout([&] { corr(x, std::vector<double>{1, 2}, r); }),
              " lengths of x and y differ, corr\n");
    EXPECT_EQ(r, 0.0);
}

TEST(MarkerCorrelation, PrintCorrelationGuardsZeroVariances) {
    reset_genomic_module_state();
    const std::vector<double> x = {1, 2}, y = {1, 3};
    EXPECT_NEAR(print_correlation(x, y), 1.0, 1e-14);
    genomic_opts().msg = 1;
    double r = -1.0;
    const std::string printed = testing::capture_stdout([&] { r = print_correlation(x, y, 0.0, 2.0); });
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(printed,
              " Correlation \n"
              "     Mean, Var x  -9999999.0000000000        0.0000000000000000     \n"
              "     Mean, Var y  -9999999.0000000000        2.0000000000000000     \n"
              "     Variance of X is Zero !!\n"
              "     corr(x,y)   0.0000000000000000     \n");
}

struct high_correlation_case {
    std::string name;
    std::vector<std::vector<double>> columns;
    std::vector<double> freq;
    std::vector<std::int8_t> codes_in, codes_out;
    std::int32_t deleted;
};

std::vector<double> pattern(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i % 3);
    return v;
}
std::vector<double> with_first(std::vector<double> v, double first) {
    v[0] = first;
    return v;
}
std::vector<double> mirrored(std::vector<double> v) {
    for (double& g : v) g = 2.0 - g;
    return v;
}

class HighCorrelation : public ::testing::TestWithParam<high_correlation_case> {};

TEST_P(HighCorrelation, RemovesTheLaterMarkerOfEachPair) {
    const high_correlation_case& c = GetParam();
    snps_testing::set_genotypes(rows_of(c.columns));
    std::vector<std::int8_t> codes = c.codes_in;
    const std::string printed = testing::capture_stdout([&] { qc_high_correlated_snps(c.freq, codes); });
    EXPECT_EQ(codes, c.codes_out);
    EXPECT_TRUE(printed.ends_with(" Quality Control - High Correlations SNPs - deleted:            " +
                                  std::to_string(c.deleted) + "\n"))
        << printed;
    const genotype_rows z = snps_testing::genotypes();
    for (std::size_t j = 0; j < codes.size(); ++j)
        for (std::size_t i = 0; i < z.size(); ++i)
            EXPECT_EQ(z[i][j], codes[j] == 7 ? 5.0 : c.columns[j][i]) << "marker " << j + 1 << " animal " << i + 1;
}

// 199 of 200 alike is below the threshold 0.995 held in single precision
// (0.9950000047683716); 200 of 200 reach it.
INSTANTIATE_TEST_SUITE_P(
    Pairs, HighCorrelation,
    ::testing::Values(
        high_correlation_case{"OneOfTwoHundredDiffers", {pattern(200), with_first(pattern(200), 1)}, {0.5, 0.5},
                              {0, 0}, {0, 0}, 0},
        high_correlation_case{"AllAlike", {pattern(200), pattern(200)}, {0.5, 0.5}, {0, 0}, {0, 7}, 1},
        high_correlation_case{"Mirrored", {pattern(6), mirrored(pattern(6))}, {0.5, 0.5}, {0, 0}, {0, 7}, 1},
        high_correlation_case{"MirroredOutsideTheRange", {pattern(6), mirrored(pattern(6))}, {0.3, 0.7}, {0, 0},
                              {0, 0}, 0},
        high_correlation_case{"ThreeIdentical", {pattern(6), pattern(6), pattern(6)}, {0.5, 0.5, 0.5}, {0, 0, 0},
                              {0, 7, 7}, 2},
        high_correlation_case{"ExcludedEarlierTakesNoPart", {pattern(6), pattern(6), pattern(6)}, {0.5, 0.5, 0.5},
                              {4, 0, 0}, {4, 0, 7}, 1},
        // A value without a cell in the table (3, 7) counts as missing.
        high_correlation_case{"OtherValuesAreMissing", {{0, 1, 2, 1}, {0, 1, 2, 3}, {7, 1, 2, 1}}, {0.5, 0.5, 0.5},
                              {0, 0, 0}, {0, 7, 7}, 2}),
    [](const auto& info) { return info.param.name; });

TEST(HighCorrelation, CheckLinesAtMessageLevelEleven) {
    testing::scoped_work_dir dir;
    // same = 3/4 (below), opposite = 1/4: a CHECK line with its table.
    snps_testing::set_genotypes(rows_of({{0, 1, 2, 1}, {0, 1, 2, 0}}));
    genomic_opts().msg = 11;
    std::vector<std::int8_t> codes = {0, 0};
    testing::capture_stdout([&] { qc_high_correlated_snps(std::vector<double>{0.5, 0.5}, codes); });
    EXPECT_TRUE(genomic_opts().output_high_correlation);
    EXPECT_EQ(testing::read_text_file("high_correlated_snps"),
              "SNPs HIGH Correlation i,j,n allele freqs - CHECK         1         2         4   0.50000   0.50000"
              "   0.75000   0.25000\n"
              "           1           0           0\n"
              "           1           1           0\n"
              "           0           0           1\n");
}

TEST(HighCorrelation, ReportLineOfARemovedPair) {
    testing::scoped_work_dir dir;
    snps_testing::set_genotypes(rows_of({pattern(200), with_first(pattern(200), 1), pattern(200)}));
    genomic_opts().output_high_correlation = true;
    std::vector<std::int8_t> codes = {0, 0, 0};
    testing::capture_stdout([&] { qc_high_correlated_snps(std::vector<double>{0.5, 0.5, 0.5}, codes); });
    // 67 of the 200 animals are heterozygous: opposite = 0.335.
    EXPECT_EQ(testing::read_text_file("high_correlated_snps"),
              "SNPs HIGH Correlation i,j,n allele freqs         1         3       200   0.50000   0.50000   1.00000"
              "   0.33500\n");
}

// ---------------------------------------------------------------------------
// Linkage disequilibrium
// ---------------------------------------------------------------------------

const std::vector<double> ld_column = {0, 1, 2, 1, 0, 2};

void set_ld_markers(const std::vector<std::vector<double>>& columns) {
    snps_testing::set_genotypes(rows_of(columns));
    genomic_geno().freq.assign(columns.size(), 0.5);
    genomic_opts().calculate_LD = true;
}

std::string run_ld(std::vector<std::int8_t>& codes, int threads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    testing::capture_stdout([&] { CALCULATELD(codes); });
    omp_set_num_threads(before);
    return std::filesystem::exists("ld_results") ? testing::read_text_file("ld_results") : "<none>";
}

class LinkageDisequilibriumThreads : public ::testing::TestWithParam<int> {};

// Three markers in perfect LD with the filter: (1, 2) removes rank 1, (1, 3)
// is skipped, (2, 3) removes rank 2.
TEST_P(LinkageDisequilibriumThreads, PerfectLdFiltersTheEarlierMarker) {
    testing::scoped_work_dir dir;
    // A stale per-thread file of an earlier run takes no part.
    testing::write_text_file("fort.7778", "stale\n");
    set_ld_markers({ld_column, ld_column, ld_column});
    set_map({{1, 100}, {1, 200}, {1, 300}});
    genomic_opts().filter_by_LD = true;
    std::vector<std::int8_t> codes = {0, 0, 0};
    EXPECT_EQ(run_ld(codes, GetParam()),
              "           1           1         100 0.50           2           1         200 0.50          100 1.00\n"
              "           2           1         200 0.50           3           1         300 0.50          100 1.00\n");
    EXPECT_EQ(codes, (std::vector<std::int8_t>{9, 9, 0}));
    EXPECT_EQ(testing::read_text_file("fort.7778"), "stale\n");
}

// Without a map every marker sits on chromosome 1 at position 1.
TEST_P(LinkageDisequilibriumThreads, WithoutAMapTheDistanceIsZero) {
    testing::scoped_work_dir dir;
    set_ld_markers({ld_column, ld_column});
    genomic_opts().LD_by_chr = genomic_opts().LD_by_pos = true;
    std::vector<std::int8_t> codes = {0, 0};
    EXPECT_EQ(run_ld(codes, GetParam()),
              "           1           1           1 0.50           2           1           1 0.50            0 1.00\n");
    EXPECT_EQ(genomic_geno().map(2, 1), 2);
    EXPECT_EQ(codes, (std::vector<std::int8_t>{0, 0}));
}

// 600 markers of 24 animals in blocks of near copies, every pair
// evaluated (enough work to share among the threads), with the filter at r²
// 0.5: "ld_results" and the codes are those of one thread.
TEST_P(LinkageDisequilibriumThreads, SameResultAsOneThread) {
    testing::scoped_work_dir dir;
    constexpr std::size_t markers = 600, animals = 24;
    std::vector<std::vector<double>> columns;
    for (std::size_t j = 0; j < markers; ++j) {
        std::vector<double> column(animals);
        for (std::size_t i = 0; i < animals; ++i)
            column[i] = static_cast<double>((i * (j / 4 % 9 + 1) + (i == j % animals ? 1 : 0)) % 3);
        if (j % 7 == 0) column[j % 5] = 5.0;
        columns.push_back(column);
    }
    const auto run = [&](int threads) {
        set_ld_markers(columns);
        genomic_opts().filter_by_LD = true;
        genomic_opts().filter_LD_threshold = 0.5;
        std::vector<std::int8_t> codes(markers, 0);
        const std::string text = run_ld(codes, threads);
        return std::pair{text, codes};
    };
    const auto one = run(1), many = run(GetParam());
    EXPECT_NE(one.first, "<none>");
    EXPECT_GT(std::count(one.second.begin(), one.second.end(), 9), 0);
    EXPECT_EQ(many.first, one.first);
    EXPECT_EQ(many.second, one.second);
}

INSTANTIATE_TEST_SUITE_P(Threads, LinkageDisequilibriumThreads, ::testing::Values(1, 2, 8));

// Chromosome 1 at 1000, 201000 and 401001, chromosome 2 at 1000, all alike:
// only (1, 2), 200000 apart, is in the window; every evaluated pair is
// written with a negative output threshold.
TEST(LinkageDisequilibrium, WindowBoundsAndChromosomes) {
    testing::scoped_work_dir dir;
    set_ld_markers({ld_column, ld_column, ld_column, ld_column});
    set_map({{1, 1000}, {1, 201000}, {1, 401001}, {2, 1000}});
    genomic_opts().LD_by_chr = genomic_opts().LD_by_pos = true;
    genomic_opts().thr_output_LD = -1.0;
    std::vector<std::int8_t> codes(4, 0);
    EXPECT_EQ(run_ld(codes, 2),
              "           1           1        1000 0.50           2           1      201000 0.50       200000 1.00\n");
}

// An animal missing at either marker is left out of the pair; a pair of r²
// 0 (animals 1-4 only: (0,1,2,1) against (1,0,1,2) gives r = 0) is
// evaluated but not written; a monomorphic marker takes part in no pair.
TEST(LinkageDisequilibrium, CompleteCasesAndThresholds) {
    testing::scoped_work_dir dir;
    set_ld_markers({{0, 1, 2, 1, 5}, {1, 0, 1, 2, 2}, {1, 1, 1, 1, 1}});
    std::vector<std::int8_t> codes(3, 0);
    EXPECT_EQ(run_ld(codes, 1), "");
    EXPECT_TRUE(std::filesystem::exists("ld_results"));
}

TEST(LinkageDisequilibrium, NoFileWithoutAPair) {
    testing::scoped_work_dir dir;
    testing::write_text_file("ld_results", "old\n");
    set_ld_markers({ld_column});
    std::vector<std::int8_t> codes = {0};
    const std::string printed = testing::capture_stdout([&] { CALCULATELD(codes); });
    EXPECT_EQ(printed,
              " Calculating LD\n     Getting variances\n      Getting R2\n LD done\n"
              " LD information stored in file: ld_results\n");
    EXPECT_FALSE(std::filesystem::exists("ld_results"));
}

// ---------------------------------------------------------------------------
// Markers at one position
// ---------------------------------------------------------------------------

// (1, 500) twice, (2, 500) alone, (1, 700) three times with one excluded
// earlier: the excluded one still counts towards its group.
TEST(SamePosition, EveryMarkerOfAGroupIsRemoved) {
    snps_testing::set_genotypes(rows_of({ld_column, ld_column, ld_column, ld_column, ld_column, ld_column}));
    set_map({{1, 500}, {1, 500}, {2, 500}, {1, 700}, {1, 700}, {1, 700}});
    std::vector<std::int8_t> codes = {0, 0, 0, 0, 4, 0};
    genomic_opts().msg = 6;
    const std::string printed = testing::capture_stdout([&] { remove_same_position_snps(codes); });
    EXPECT_EQ(codes, (std::vector<std::int8_t>{8, 8, 0, 8, 4, 8}));
    EXPECT_EQ(printed,
              " SNP at same position           2\n           1           1         500\n"
              " SNP at same position           2\n           2           1         500\n"
              " SNP at same position           3\n           4           1         700\n"
              " SNP at same position           3\n           6           1         700\n"
              " Removed SNP at same position: 4\n");
    genomic_opts().msg = 0;
    std::vector<std::int8_t> apart = {0, 0, 0, 0, 0, 0};
    set_map({{1, 500}, {2, 500}, {1, 501}, {3, 500}, {1, 499}, {4, 500}});
    EXPECT_EQ(testing::capture_stdout([&] { remove_same_position_snps(apart); }), "");
    EXPECT_EQ(apart, (std::vector<std::int8_t>(6, 0)));
}

// Keys of the largest chromosome and position numbers (23 characters) are
// kept whole, so they stay apart.
TEST(SamePosition, LongKeysStayApart) {
    snps_testing::set_genotypes(rows_of({ld_column, ld_column}));
    set_map({{2147483647, 2147483646}, {2147483647, 2147483647}});
    std::vector<std::int8_t> codes = {0, 0};
    EXPECT_EQ(testing::capture_stdout([&] { remove_same_position_snps(codes); }), "");
    EXPECT_EQ(codes, (std::vector<std::int8_t>{0, 0}));
}

TEST(SamePosition, StopsWithoutAMap) {
    snps_testing::set_genotypes(rows_of({ld_column}));
    std::vector<std::int8_t> codes = {0};
    EXPECT_EQ(testing::expect_stop([&] { remove_same_position_snps(codes); }),
              " Map file not given, no information to check same position of SNPS\n");
}

}  // namespace
}  // namespace tallix::genomic
