// The quality control before G end to end on six animals by ten markers read
// from a text file: marker 4 misses two genotypes (call rate 0.67, below the
// 0.7 asked here) and animal 2, with two of the nine markers left missing,
// falls below the animal call rate 0.9.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/listread.h"
#include "platform/units.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Runs the quality control step PRECREATEG end to end on a fixture that read_fixture writes to
// disk and reads through read_snp_file, then checks what is removed and which files are left.
// read_fixture resets all module state, so each test starts from the same six founders. It leaves
// the genotype and cross-reference units open, named in the context that PRECREATEG receives.
// Rereading the clean files needs those units closed and the state reset first. Method numbers
// other than 1 stop before any file is written.
constexpr int driver_genotype_unit = 61;
constexpr int driver_xref_unit = 62;

// Marker 4 is the fourth character of each line: 0, 1, 5, 1, 5, 2. Two of six are code 5, a
// missing genotype, so 4/6 = 0.67 is below 0.7. Animal 2 has 5 at markers 2 and 8, which stay
// after marker 4 goes, leaving 7/9 = 0.78.
const std::vector<std::string> genotype_lines = {"0120121021", "1511201512", "2105210120",
                                                 "1211012102", "0125102210", "2102120011"};

// Six founders genotyped in file order, read from "geno" and "geno_XrefID".
precreateg_context read_fixture() {
    reset_genomic_module_state();
    std::string text, xref;
    for (std::size_t i = 0; i < genotype_lines.size(); ++i) {
        // Each genotype line is an identifier A1 to A6, a blank and ten one-digit codes; each
        // cross-reference line pairs the pedigree number with that identifier.
        text += "A" + std::to_string(i + 1) + " " + genotype_lines[i] + "\n";
        xref += std::to_string(i + 1) + " A" + std::to_string(i + 1) + "\n";
    }
    testing::write_text_file("geno", text);
    testing::write_text_file("geno_XrefID", xref);
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = 6;
    // Four columns for positions 0 to 6, all 0 except columns 1 and 4, where each animal points at
    // itself.
    ped.ped_cols.assign(4 * 7, 0);
    genomic_genotypes& geno = genomic_geno();
    geno.nGen = 6;
    for (std::int32_t i = 1; i <= 6; ++i) {
        ped.ped(i, 1) = ped.ped(i, 4) = i;
        geno.genId.push_back(i);
    }
    geno.animal_exclusion.assign(6, 0);
    genomic_opts().SNP_file = "geno";
    genomic_opts().callrate = 0.7;
    precreateg_context context;
    context.genotype_unit = driver_genotype_unit;
    context.xref_unit = driver_xref_unit;
    EXPECT_EQ(open_unit(driver_genotype_unit, {.file = "geno", .status = file_status::old}), 0);
    EXPECT_EQ(open_unit(driver_xref_unit, {.file = "geno_XrefID", .status = file_status::old}), 0);
    std::int32_t nsnp = 0;
    snp_read_formats formats;
    // The read fills Z and stores the first marker column and real width in the context passed on
    // to PRECREATEG.
    testing::capture_stdout(
        [&] { read_snp_file(driver_genotype_unit, nsnp, context.first_column, context.real_width, formats); });
    return context;
}

TEST(QualityControlDriver, RemovesAndWritesTheCleanFilesThatReadBack) {
    testing::scoped_work_dir dir;
    precreateg_context context = read_fixture();
    genomic_opts().saveCleanSNPs = true;
    // The one call runs the counts, the removals, the recount after cleaning and, with
    // saveCleanSNPs, the clean files.
    testing::capture_stdout([&] { PRECREATEG(1, 2, context); });

    // Only animal 2, at index 1, is flagged, and the context counts it as the single low call-rate
    // animal.
    EXPECT_EQ(genomic_geno().animal_exclusion, (std::vector<std::int32_t>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(context.low_callrate_animals, 1);
    for (const char* file : {"freqdata.count", "freqdata.count.after.clean", "Gen_conflicts"})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // Each removed marker or animal is listed with its reason in fixed-width fields; the animal
    // line carries two numbers, both 2 here.
    EXPECT_EQ(testing::read_text_file("geno_SNPs_removed"), "           4 Call Rate           \n");
    EXPECT_EQ(testing::read_text_file("geno_Animals_removed"),
              "Animal removed         2         2 Call_Rate           \n");
    for (std::int64_t i = 0; i < 6; ++i) EXPECT_EQ(Z_view()(i, 3), 0.0) << "removed marker, centred";

    // The clean files read back give the genotypes without marker 4 and animal 2.
    snps_testing::genotype_rows expected;
    // The expected rows are the kept animals 1, 3, 4, 5 and 6 with character index 3, marker 4,
    // dropped.
    for (std::size_t i : {0, 2, 3, 4, 5}) {
        std::vector<double> row;
        for (std::size_t j = 0; j < 10; ++j)
            if (j != 3) row.push_back(genotype_lines[i][j] - '0');
        expected.push_back(row);
    }
    // Closing every unit and resetting lets the clean file be read as a fresh genotype file of
    // five animals on the same unit numbers.
    close_all_units();
    reset_genomic_module_state();
    genomic_opts().SNP_file = "geno_clean";
    genomic_geno().nGen = 5;
    ASSERT_EQ(open_unit(driver_genotype_unit, {.file = "geno_clean", .status = file_status::old}), 0);
    std::int32_t nsnp = 0, column = 0, width = 0;
    snp_read_formats formats;
    testing::capture_stdout([&] { read_snp_file(driver_genotype_unit, nsnp, column, width, formats); });
    EXPECT_EQ(snps_testing::genotypes(), expected);
    ASSERT_EQ(open_unit(driver_xref_unit, {.file = "geno_clean_XrefID", .status = file_status::old}), 0);
    std::vector<std::int32_t> ids;
    std::vector<std::string> words;
    // Reads number and identifier pairs until read_list returns nonzero at the end of the file.
    for (;;) {
        std::int32_t id = 0;
        std::string word;
        if (read_list(driver_xref_unit, {&id, &word}) != 0) break;
        ids.push_back(id);
        words.push_back(word);
    }
    // The kept animals keep their original numbers rather than being renumbered 1 to 5.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3, 4, 5, 6}));
    EXPECT_EQ(words, (std::vector<std::string>{"A1", "A3", "A4", "A5", "A6"}));
}

// With every cleaning switch off the block after cleaning is skipped (no
// recount, no clean files) while the exports still run.
TEST(QualityControlDriver, GateOffSkipsTheBlockAfterCleaning) {
    testing::scoped_work_dir dir;
    precreateg_context context = read_fixture();
    genomic_options& o = genomic_opts();
    // With the call-rate, monomorphic, frequency and parentage checks all off, no animal is
    // flagged.
    o.check_callrate = o.check_callrateAnim = o.monomorphic = false;
    o.minfreq = 0.0;
    o.verify_parentage = 0;
    o.saveCleanSNPs = o.save_genotype_space = true;
    testing::capture_stdout([&] { PRECREATEG(1, 2, context); });
    // Both files come from the block after cleaning, which is skipped even though saveCleanSNPs
    // asks for clean files.
    EXPECT_FALSE(std::filesystem::exists("freqdata.count.after.clean"));
    EXPECT_FALSE(std::filesystem::exists("geno_clean"));
    // The genotype-space export requested by save_genotype_space still runs.
    EXPECT_TRUE(std::filesystem::exists("snps_sp"));
    EXPECT_EQ(genomic_geno().animal_exclusion, (std::vector<std::int32_t>(6, 0)));
}

class QualityControlDriverMethods : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(QualityControlDriverMethods, StopsBeforeAnyStepForAnotherMethod) {
    testing::scoped_work_dir dir;
    precreateg_context context = read_fixture();
    // Methods 0 and 6 both stop with their number in a fixed-width field.
    EXPECT_EQ(testing::expect_stop([&] { PRECREATEG(GetParam(), 2, context); }),
              " G method not implemented           " + std::to_string(GetParam()) + "\n");
    // No frequency file exists, so the stop comes before the first step writes anything.
    EXPECT_FALSE(std::filesystem::exists("freqdata.count"));
}

INSTANTIATE_TEST_SUITE_P(Methods, QualityControlDriverMethods, ::testing::Values(0, 6));

}  // namespace
}  // namespace tallix::genomic
