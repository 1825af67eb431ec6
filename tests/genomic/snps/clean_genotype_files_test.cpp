// The removal lists and the clean genotype and XrefID files on three animals
// by four markers: marker 2 removed for its allele frequency, animal 2 for
// its call rate, animal 1's missing genotype at marker 4 imputed in Z.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/units.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Units of the opened genotype and XrefID files, which the writer reads back.
constexpr int clean_genotype_unit = 51;
constexpr int clean_xref_unit = 52;

// Each case sets animal 1's identifier field, from which the start column and the padding follow,
// and whether the genotypes count as PLINK binary.
struct clean_case {
    std::string name;
    std::string first_id;  // identifier field of animal 1
    bool plink;
};

class CleanGenotypeFiles : public ::testing::TestWithParam<clean_case> {};

TEST_P(CleanGenotypeFiles, ListsAndCopiesWithoutTheRemovals) {
    const clean_case& c = GetParam();
    testing::scoped_work_dir dir;
    snps_testing::set_genotypes({{0, 1, 2, 1}, {2, 5, 0, 1}, {1, 1, 2, 0}});
    genomic_genotypes& geno = genomic_geno();
    // Animal 2 is excluded, so its genotype line and its XrefID entry must both vanish.
    geno.animal_exclusion = {0, 1, 0};
    genomic_opts().SNP_file = "geno";
    genomic_opts().plink_bed = c.plink;
    // Genotypes start one column past the identifier field, counted from 1: column 5 for "AN1 ".
    const auto column = static_cast<std::int32_t>(c.first_id.size() + 1);
    // Pads the other identifiers to the width of animal 1's field.
    const std::string pad(c.first_id.size() - 3, ' ');
    // Animal 1's line has 5 at marker 4 while Z holds 1, so the clean file shows that values are
    // taken from Z.
    testing::write_text_file("geno", c.first_id + "0125\nAN2" + pad + "2501\nAN3" + pad + "1120\n");
    testing::write_text_file("geno_XrefID", "101 AN1 more words\n102 AN2\n103 AN3\n");
    ASSERT_EQ(open_unit(clean_genotype_unit, {.file = "geno", .status = file_status::old}), 0);
    ASSERT_EQ(open_unit(clean_xref_unit, {.file = "geno_XrefID", .status = file_status::old}), 0);
    // Code 2 removes marker 2 and is listed with the reason MAF.
    const std::vector<std::int8_t> codes = {0, 2, 0, 0};
    const std::string printed =
        testing::capture_stdout([&] { write_clean_files(codes, clean_genotype_unit, clean_xref_unit, column, 0); });

    EXPECT_EQ(testing::read_text_file("geno_SNPs_removed"), "           2 MAF                 \n");
    EXPECT_EQ(testing::read_text_file("geno_Animals_removed"),
              "Animal removed         2       102 Call_Rate           \n");
    // The clean XrefID keeps only the first two fields of each kept line, with the number
    // right-aligned in 12 columns.
    EXPECT_EQ(testing::read_text_file("geno_clean_XrefID"), "         101 AN1\n         103 AN3\n");
    if (c.plink) {
        EXPECT_FALSE(std::filesystem::exists("geno_clean"));
        // PLINK input still gets the lists and the XrefID file but no clean genotype file, and the
        // warning is printed first.
        EXPECT_TRUE(printed.starts_with(" WARNING: clean genotype file is written only for text genotype files\n"));
    } else {
        // Marker 2 is dropped and marker 4 is written from Z: "0125" becomes "021" and "1120"
        // becomes "120".
        EXPECT_EQ(testing::read_text_file("geno_clean"), c.first_id + "021\nAN3" + pad + "120\n");
    }
    EXPECT_TRUE(printed.ends_with("\n Number of Animals to be excluded from analysis: 1\n"
                                  "\n    For calulations in the current analysis number\n"
                                  "    of genotyped animals are the same but:\n\n"
                                  "       Diagonals of G and A22 are set to 1\n"
                                  "       Off-Diagonals of G and A22 are set to 0\n"
                                  "\n List of Animals removed in: \"geno_Animals_removed\"\n"
                                  "\n List of SNPs removed in: \"geno_SNPs_removed\"\n"
                                  "\n Clean genotype file was created: \"geno_clean\"\n"
                                  "\n Cross reference ID file was created: \"geno_clean_XrefID\"\n"))
        << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CleanGenotypeFiles,
    ::testing::Values(clean_case{"Text", "AN1 ", false},
                      // An identifier field past 50 characters is carried whole.
                      clean_case{"LongIdentifier", "AN1" + std::string(60, 'x') + " ", false},
                      clean_case{"Plink", "AN1 ", true}),
    [](const auto& info) { return info.param.name; });

// Real genotypes keep their two decimals in the file's width.
TEST(CleanGenotypeFiles, RealGenotypes) {
    testing::scoped_work_dir dir;
    // One animal with real-valued genotypes, each taking four characters in the file.
    snps_testing::set_genotypes({{2.0, 0.25, 1.5}});
    genomic_genotypes& geno = genomic_geno();
    geno.real_genotypes = true;
    genomic_opts().SNP_file = "geno";
    testing::write_text_file("geno", "X 2.000.251.50\n");
    testing::write_text_file("geno_XrefID", "101 X\n");
    ASSERT_EQ(open_unit(clean_genotype_unit, {.file = "geno", .status = file_status::old}), 0);
    ASSERT_EQ(open_unit(clean_xref_unit, {.file = "geno_XrefID", .status = file_status::old}), 0);
    // Code 7 on marker 2 removes it, so "0.25" drops out of the line.
    const std::vector<std::int8_t> codes = {0, 7, 0};
    testing::capture_stdout([&] { write_clean_files(codes, clean_genotype_unit, clean_xref_unit, 3, 4); });
    EXPECT_EQ(testing::read_text_file("geno_clean"), "X 2.001.50\n");
    // No animal is excluded, so the removal list is empty.
    EXPECT_EQ(testing::read_text_file("geno_Animals_removed"), "");
}

}  // namespace
}  // namespace tallix::genomic
