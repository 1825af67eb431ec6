// The genotype set-up of the metafounder relationship estimation: the XrefID
// list matched with a five-animal pedigree and the genotype lines in Z.
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/units.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Five animals: 3 and 4 are offspring of 1 and 2, and 5 is the offspring of 3 and 4.
constexpr int pedigree_unit = 31;
const std::string pedigree = "1 0 0\n2 0 0\n3 1 2\n4 1 2\n5 3 4\n";

// name labels each instance. An empty xref means no XrefID file is written.
struct gamma_case {
    std::string name;
    std::string xref, genotypes;
    std::string stop_line;  // empty: the set-up succeeds
};

// Writes the three files and runs the set-up: what it printed.
std::string run_setup(const gamma_case& c) {
    testing::write_text_file("ped.txt", pedigree);
    testing::write_text_file("geno", c.genotypes);
    // An empty xref leaves no XrefID file, for the case that must fail to open it.
    if (!c.xref.empty()) testing::write_text_file("geno_XrefID", c.xref);
    genomic_opts().SNP_file = "geno";
    // The set-up reads the pedigree from this already opened unit.
    EXPECT_EQ(open_unit(pedigree_unit, {.file = "ped.txt", .status = file_status::old}), 0);
    // A success is captured as plain output; a stop goes through expect_stop, which also returns
    // what was printed.
    if (c.stop_line.empty()) return testing::capture_stdout([] { SETUP_GENOMIC_GAMMA(pedigree_unit); });
    return testing::expect_stop([] { SETUP_GENOMIC_GAMMA(pedigree_unit); });
}

class GammaSetupStops : public ::testing::TestWithParam<gamma_case> {};

TEST_P(GammaSetupStops, ExplainsAndStops) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    const std::string printed = run_setup(GetParam());
    // Only the presence of the stop message is checked, since earlier output varies from case to
    // case.
    EXPECT_NE(printed.find(GetParam().stop_line), std::string::npos) << printed;
}

// Cases: XrefID 3 appears twice; identifiers 0 and 6 fall outside 1 to 5; one genotype line for
// two XrefIDs, or two lines for one, mismatch; the digit 3 is refused while missingAIPL is off;
// and a missing XrefID file stops at open.
INSTANTIATE_TEST_SUITE_P(
    Files, GammaSetupStops,
    ::testing::Values(
        gamma_case{"RepeatedIdentifier", "3\n1\n3\n", "A 0\nB 1\nC 2\n",
                   " Genotype repeated - level: 3 - # of genotypes: 3 1\n Number of Genotyped Animals: 3\n"
                   " duplicated genotypes           1\n"},
        gamma_case{"IdentifierBelowOne", "4\n0\n", "A 0\nB 1\n",
                   "  ERROR: ID in XrefID is smaller than 1.\n         Inconsistent ID between pedigree and XrefID.\n"},
        gamma_case{"IdentifierAboveThePedigree", "6\n", "A 0\n",
                   "  ERROR: ID in XrefID is bigger than the number of animals in pedigree.\n"
                   "         Inconsistent ID between pedigree and XrefID.\n"},
        gamma_case{"OneGenotypeLineShort", "4\n2\n", "A 0125\n", "ERROR: lines mismatch: snp_file and XrefID"},
        gamma_case{"OneGenotypeLineTooMany", "4\n", "A 0125\nB 2101\n", "ERROR: lines mismatch: snp_file and XrefID"},
        gamma_case{"CodeThreeWithoutRecoding", "4\n", "A 0132\n", " Genotypes should only contain 0, 1, 2 and 5\n"},
        gamma_case{"NoXrefIDFile", "", "A 0\n", "Error in open \"geno_XrefID\" file not exist\n"}),
    [](const auto& info) { return info.param.name; });

class GammaSetupLayouts : public ::testing::TestWithParam<bool> {};

// XrefID 4, 2 in a pedigree of five: genId (4, 2), the others (1, 3, 5);
// a second set-up starts again from an empty genotype record. Above message
// level 0 the configuration is printed after the pedigree.
TEST_P(GammaSetupLayouts, MatchesTheListAndReadsTheLines) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    genomic_opts().transpose_markers = GetParam();
    // missingAIPL turns codes 3 and 4 into 5, so "0135" and "2104" read as 0, 1, 5, 5 and 2, 1, 0,
    // 5.
    genomic_opts().missingAIPL = true;
    const gamma_case c{"", "4\n2\n", "A 0135\nB 2104\n", ""};
    // Two set-ups in a row, at msg 0 and then 1: the options block must print only on the second,
    // and the record must come out the same both times.
    for (int call = 0; call < 2; ++call) {
        genomic_opts().msg = call;
        const std::string printed = run_setup(c);
        EXPECT_EQ(printed.find("\n Current OPTIONS \n") != std::string::npos, call > 0) << printed;
        EXPECT_NE(printed.find(" Number of Genotyped Animals: 2\n number of non genotyped animals           3\n"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("    Number of Genotyped animals: 2\n"), std::string::npos) << printed;
    }
    const genomic_genotypes& geno = genomic_geno();
    EXPECT_EQ(geno.nGen, 2);
    EXPECT_EQ(geno.nNonGen, 3);
    EXPECT_EQ(geno.genId, (std::vector<std::int32_t>{4, 2}));
    EXPECT_EQ(geno.nonGenId, (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(geno.animal_exclusion, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(geno.freq.size(), 4u);
    // Pedigree column 4 holds each animal's position in the genotype list, or 0 if it is not
    // genotyped. Element 0 is skipped so the vector reads animals 1 to 5: animal 4 is first and
    // animal 2 second.
    const auto positions = genomic_ped().ped_column(4);
    EXPECT_EQ(std::vector<std::int32_t>(positions.begin() + 1, positions.end()),
              (std::vector<std::int32_t>{0, 2, 0, 1, 0}));
    // The transposed layout keeps markers as rows (4); the other keeps animals as rows (2).
    EXPECT_EQ(geno.Z.rows(), GetParam() ? 4 : 2);
    EXPECT_EQ(snps_testing::genotypes(), (snps_testing::genotype_rows{{0, 1, 5, 5}, {2, 1, 0, 5}}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, GammaSetupLayouts, ::testing::Bool());

// The library's thread count, when given, holds for later parallel regions;
// without it the caller's count stays.
TEST(GammaSetup, SetsTheLibraryThreadCount) {
    testing::scoped_work_dir dir;
    const int caller = omp_get_max_threads();
    const gamma_case c{"", "4\n2\n", "A 0120\nB 2101\n", ""};
    // 0 leaves the count unset; caller + 2 differs from the caller's count, so a change shows.
    for (const std::int32_t threads : {0, caller + 2}) {
        reset_genomic_module_state();
        // Reset before each run so the first run's setting cannot pass for the second.
        omp_set_num_threads(caller);
        genomic_opts().num_threads_ondrisk = threads;
        run_setup(c);
        EXPECT_EQ(omp_get_max_threads(), threads > 0 ? threads : caller);
    }
    // Restores the caller's count for later tests.
    omp_set_num_threads(caller);
}

}  // namespace
}  // namespace tallix::genomic
