// The centring and scale frequency rules, the frequency file, the statistics
// blocks and the simple imputation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Frequencies as counted from genotypes, handed to every rule; they differ from the file's values,
// so each case shows which source filled which vector.
const std::vector<double> counted_three = {0.2, 0.4, 0.9};
const std::vector<double> file_three = {0.3, 0.5, 0.7};

// Each case pairs a centring rule (whichfreq) with a scale rule (whichfreqScale) and gives the
// three vectors expected back; reads_file says whether the frequency file must be read and echoed.
struct rule_case {
    std::int32_t whichfreq, whichfreqScale;
    std::vector<double> center, qc, scale;
    bool reads_file;
};

class FrequencyRules : public ::testing::TestWithParam<rule_case> {};

TEST_P(FrequencyRules, FillTheCentringAndScaleFrequencies) {
    const rule_case& c = GetParam();
    testing::scoped_work_dir dir;
    // Options are reset first so settings from earlier tests cannot leak; 0.3 and 0.25 are the
    // constants that rule 4 of each kind copies.
    reset_genomic_module_state();
    genomic_opts().whichfreqScale = c.whichfreqScale;
    genomic_opts().freq_center_value = 0.3;
    genomic_opts().freq_scale_value = 0.25;
    // The three records are separated by a space, a comma and a run of spaces, and all three must
    // parse.
    testing::write_text_file("freqdata", "1 0.3\n2,0.5\n3    0.7\n");
    // from_file starts at -1, so a rule that reads the file visibly overwrites it.
    std::vector<double> from_file(3, -1), center(3), qc(3), scale(3);
    const std::string printed = testing::capture_stdout(
        [&] { choose_frequencies(c.whichfreq, counted_three, from_file, center, qc, scale); });
    EXPECT_EQ(center, c.center);
    EXPECT_EQ(qc, c.qc);
    EXPECT_EQ(scale, c.scale);
    if (c.reads_file) {
        EXPECT_EQ(from_file, file_three);
        EXPECT_EQ(printed,
                  "\n Reading alleles frequencies from file:freqdata\n"
                  "         1  0.300000\n         2  0.500000\n         3  0.700000\n"
                  "           3  records of allele frequencies read\n");
    } else {
        // Rules that never touch the file print nothing.
        EXPECT_EQ(printed, "");
    }
}

// (0.2 + 0.4 + 0.9) / 3 is about 0.5; rule 3 of either kind fills every marker with this mean.
const double third_mean = (0.2 + 0.4 + 0.9) / 3.0;
// The cases show this mapping for either rule: 0 takes the file, 1 gives 0.5, 2 the counted
// values, 3 their mean and 4 the option value; whichfreq 5 gives 0. qc takes the file only under
// whichfreq 0 and the counted values otherwise.
INSTANTIATE_TEST_SUITE_P(
    WhichfreqAndScale, FrequencyRules,
    ::testing::Values(rule_case{0, 0, file_three, file_three, file_three, true},
                      rule_case{1, 2, {0.5, 0.5, 0.5}, counted_three, counted_three, false},
                      rule_case{2, 0, counted_three, counted_three, file_three, true},
                      rule_case{3, 3, {third_mean, third_mean, third_mean}, counted_three,
                                {third_mean, third_mean, third_mean}, false},
                      rule_case{4, 4, {0.3, 0.3, 0.3}, counted_three, {0.25, 0.25, 0.25}, false},
                      rule_case{5, 1, {0, 0, 0}, counted_three, {0.5, 0.5, 0.5}, false}));

struct refusal {
    std::int32_t whichfreq, whichfreqScale;
    std::string file;
    std::string message;
};

TEST(FrequencyRules, RefuseWrongRulesAndFiles) {
    // Out-of-range rule values stop first. The read errors report records read, then records
    // expected: "2 3" for a two-line file, "4 3" for one line too many, and "0 3" when a header
    // line stops the read at once.
    const refusal cases[] = {
        {6, 2, "", " Wrong value estfreq           6\n"},
        {2, 5, "", " Wrong value estfreq           5\n"},
        {0, 2, "1 0.3\n2 0.5\n4 0.7\n", " frequency file not in order\n"},
        {0, 2, "1 0.3\n2 0.5\n", " Error reading alle frequencies           2           3\n"},
        {0, 2, "1 0.3\n2 0.5\n3 0.7\n4 0.1\n", " Error reading alle frequencies           4           3\n"},
        {0, 2, "freq\n1 0.3\n2 0.5\n3 0.7\n", " Error reading alle frequencies           0           3\n"},
        {0, 2, "-", "Error in open \"freqdata\" file not exist\n"},
    };
    for (const refusal& c : cases) {
        // A fresh directory and a fresh state for each case, so one case's file or options cannot
        // affect the next.
        testing::scoped_work_dir dir;
        reset_genomic_module_state();
        genomic_opts().whichfreqScale = c.whichfreqScale;
        // "-" means no file is written, so the open error is the one checked.
        if (c.file != "-") testing::write_text_file("freqdata", c.file);
        std::vector<double> from_file(3), center(3), qc(3), scale(3);
        const std::string printed = testing::expect_stop(
            [&] { choose_frequencies(c.whichfreq, counted_three, from_file, center, qc, scale); });
        // Only the ending is compared, since the stop may print more before its message.
        EXPECT_TRUE(printed.ends_with(c.message))
            << printed;
    }
}

TEST(FrequencyStatistics, BlocksOfOneAndNoMarker) {
    const std::string_view heading[] = {" Statistics of alleles frequencies in the current population"};
    const std::vector<double> one = {0.25}, none;
    // With one value the sample variance divides by n - 1 = 0, so Var prints NaN.
    EXPECT_EQ(testing::capture_stdout([&] { print_frequency_statistics(one, heading); }),
              "\n Statistics of alleles frequencies in the current population\n"
              "    N:              1\n    Mean:       0.250\n    Min:        0.250\n    Max:        0.250\n"
              "    Var:          NaN\n");
    // With no values, mean and variance print as 0 and min and max print as a row of asterisks.
    EXPECT_EQ(testing::capture_stdout([&] { print_frequency_statistics(none, heading); }),
              "\n Statistics of alleles frequencies in the current population\n"
              "    N:              0\n    Mean:       0.000\n    Min:   **********\n    Max:   **********\n"
              "    Var:        0.000\n");
}

TEST(FrequencyStatistics, SampleVariance) {
    // Empty gives 0 and one value gives NaN; for {0, 1, 2} the mean is 1, the squared deviations
    // sum to 2, and 2 / (n - 1) = 1.
    EXPECT_EQ(vector_variance(std::vector<double>{}), 0.0);
    EXPECT_TRUE(std::isnan(vector_variance(std::vector<double>{3.0})));
    EXPECT_DOUBLE_EQ(vector_variance(std::vector<double>{0.0, 1.0, 2.0}), 1.0);
}

TEST(SimpleImputation, FillsKeptMissingGenotypesWithTheTruncatedTwoP) {
    for (const bool transposed : {false, true}) {
        // Animal 1 misses every marker, animal 2 only marker 4, and animal 3 two markers; both
        // layouts must give the same result.
        snps_testing::set_genotypes({{5, 5, 5, 5}, {0, 1, 2, 5}, {5, 1, 5, 2}}, transposed);
        // Animal 3 is excluded, so its missing genotypes stay 5.
        genomic_geno().animal_exclusion = {0, 0, 1};
        // Marker 4 has a nonzero code, so genotypes missing there are not filled, even for kept
        // animals.
        const std::vector<std::int8_t> codes = {0, 0, 0, 3};
        // 2p truncated gives 1.0 to 1, 0.98 to 0 and 2.0 to 2, so animal 1 becomes 1, 0, 2 and
        // keeps 5 at marker 4.
        const std::vector<double> freq = {0.5, 0.49, 1.0, 0.8};
        simple_imputation(codes, freq);
        EXPECT_EQ(snps_testing::genotypes(),
                  (snps_testing::genotype_rows{{1, 0, 2, 5}, {0, 1, 2, 5}, {5, 1, 5, 2}}));
    }
}

}  // namespace
}  // namespace tallix::genomic
