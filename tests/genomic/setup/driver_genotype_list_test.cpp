// The pedigree and genotype list of a set-up run: the XrefID list matched
// with the pedigree, the lists of genotyped and non-genotyped animals, the
// identity of H method 5 and the run without genotypes.
#include <string>
#include <vector>

#include "driver_stages_fixture.h"
#include "genomic/setup/driver_run.h"
#include "genomic_state/fixed_units.h"

namespace tallix::genomic::driver_genotype_list {

using driver_stages::DriverStage;
using driver_stages::free_line;

// Six animals: 1 and 2 founders, 3 and 4 their progeny, 5 and 6 of 3 x 4.
const std::string six_animals = "1 0 0\n2 0 0\n3 1 2\n4 1 2\n5 3 4\n6 3 4\n";
// The same unit number is used to open the pedigree and is passed to the stage through the run.
constexpr int pedigree_unit = 11;

class DriverGenotypeList : public DriverStage {
protected:
    // The pedigree file is written and opened on its unit before each test. ASSERT ends the test
    // if the open fails, since nothing can be read without it.
    void SetUp() override {
        DriverStage::SetUp();
        testing::write_text_file("ped.txt", six_animals);
        ASSERT_EQ(open_unit(pedigree_unit, {.file = "ped.txt", .status = file_status::old, .action = file_action::read}), 0);
    }
    // The SNP file is left empty; the lists under test come only from the XrefID file. Both file
    // names and genotypes_given are set in the options.
    static void name_genotype_files(const std::string& xref) {
        testing::write_text_file("g.txt", "");
        testing::write_text_file("g.txt_XrefID", xref);
        genomic_options& o = genomic_opts();
        o.genotypes_given = true;
        o.SNP_file = "g.txt";
        o.xref_file = "g.txt_XrefID";
    }
    static bool run_stage() {
        // Returns what the stage returns, which the tests expect to be true with genotypes and
        // false without.
        genomic_driver_run run{.effect = 1, .pedigree_unit = pedigree_unit};
        return read_pedigree_and_genotype_list(run);
    }
};

TEST_F(DriverGenotypeList, XrefIdListAgainstThePedigree) {
    // Each of the two ID range errors prints this line after its own error line.
    const std::string inconsistent = free_line("        Inconststent ID between pedigree and XrefID.");
    struct xref_case {
        const char* what;
        std::string xref;
        std::string printed;  // after the pedigree reader's line
        int status;           // exit status of the stop; -1 none
        std::vector<std::int32_t> genId, nonGenId;
    };
    // In the first case "x5" ends the list, so 6, 2, 4 and 1 are genotyped. The non-genotyped
    // animals are 3 and 5, listed in ascending pedigree order. An empty line, unlike a letter, is
    // skipped and reading goes on.
    const std::vector<xref_case> cases = {
        {"a letter on line 5 ends the list", "6\n2\n4\n1\nx5\n3\n", " Number of Genotyped Animals: 4\n", -1,
         {6, 2, 4, 1}, {3, 5}},
        {"every animal genotyped", "3\n1\n2\n6\n5\n4\n", " Number of Genotyped Animals: 6\n", -1,
         {3, 1, 2, 6, 5, 4}, {}},
        {"an empty line is passed over", "4\n\n1\n", " Number of Genotyped Animals: 2\n", -1, {4, 1}, {2, 3, 5, 6}},
        {"an animal twice", "2\n4\n2\n5\n",
         " Genotype repeated - level: 2 - # of genotypes: 3 1\n Number of Genotyped Animals: 4\n" +
             free_line("duplicated genotypes           1"),
         1, {}, {}},
        {"an ID above the pedigree", "2\n7\n3\n",
         free_line(" ERROR: ID in XrefID is bigger than the number of animals in pedigree.") + inconsistent, 1, {}, {}},
        {"ID 0", "2\n0\n3\n", free_line(" ERROR: ID in XrefID is smaller than 1.") + inconsistent, 1, {}, {}},
    };
    for (const xref_case& c : cases) {
        clear();
        name_genotype_files(c.xref);
        bool genotypes = false;
        // Runs the stage until it stops or returns, and gives back the printed text and the stop's
        // status, or -1.
        const driver_stages::stopped_run r = driver_stages::run_until_stop([&] { genotypes = run_stage(); });
        EXPECT_EQ(driver_stages::after_first_line(r.printed), c.printed) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        // A case that stopped is checked only by its output and status.
        if (c.status >= 0) continue;
        EXPECT_TRUE(genotypes) << c.what;
        const genomic_genotypes& g = genomic_geno();
        EXPECT_EQ(g.genId, c.genId) << c.what;
        EXPECT_EQ(g.nonGenId, c.nonGenId) << c.what;
        EXPECT_EQ(g.nNonGen, static_cast<std::int32_t>(c.nonGenId.size())) << c.what;
        EXPECT_EQ(g.animal_exclusion, std::vector<std::int32_t>(c.genId.size(), 0)) << c.what;
        // Column 4 of each genotyped animal's pedigree row holds its 1-based place in the XrefID
        // list. In the first case animal 6 gets 1, 2 gets 2, 4 gets 3 and 1 gets 4.
        for (std::size_t k = 0; k < c.genId.size(); ++k)
            EXPECT_EQ(genomic_ped().ped(c.genId[k], 4), static_cast<std::int32_t>(k + 1)) << c.what;
        // Both genotype units are expected to remain open after a run that did not stop.
        EXPECT_TRUE(unit_opened(genotype_file_unit) && unit_opened(xref_file_unit)) << c.what;
    }
}

TEST_F(DriverGenotypeList, DuplicateKeepsTheFirstLine) {
    name_genotype_files("2\n4\n2\n5\n");
    driver_stages::run_until_stop([] { run_stage(); });
    EXPECT_EQ(genomic_ped().ped(2, 4), 1);
    EXPECT_EQ(genomic_ped().ped(5, 4), 4);
}

TEST_F(DriverGenotypeList, MissingGenotypeFilesStop) {
    for (const char* missing : {"g.txt", "g.txt_XrefID"}) {
        clear();
        name_genotype_files("1\n");
        // Both files are written, then one is removed, so each pass checks the message and status
        // 1 for one missing file.
        std::filesystem::remove(missing);
        const driver_stages::stopped_run r = driver_stages::run_until_stop([] { run_stage(); });
        EXPECT_EQ(driver_stages::after_first_line(r.printed),
                  std::string("Error in open \"") + missing + "\" file not exist\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(DriverGenotypeList, HMethod5HoldsTheIdentityOfTheGenotyped) {
    name_genotype_files("4\n1\n6\n");
    genomic_opts().H_method = 5;
    const std::string printed = testing::capture_stdout([] { EXPECT_TRUE(run_stage()); });
    EXPECT_EQ(driver_stages::after_first_line(printed),
              " Number of Genotyped Animals: 3\n" + free_line("Creation of I matrix for H Method 5 "));
    const sparsem::densem& X = genomic_mats().Xeye;
    ASSERT_EQ(X.n, 3);
    // The identity of order 3, one per genotyped animal, laid out row by row.
    EXPECT_EQ(X.a, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(DriverGenotypeList, WithoutGenotypesEveryAnimalIsNonGenotyped) {
    // No genotype file exists and none is looked for.
    genomic_opts().genotypes_given = false;
    genomic_opts().SNP_file = "absent.txt";
    genomic_opts().xref_file = "absent.txt_XrefID";
    // The stage returns false, and the only line after the pedigree reader's is the note about
    // G-A22.
    const std::string printed = testing::capture_stdout([] { EXPECT_FALSE(run_stage()); });
    EXPECT_EQ(driver_stages::after_first_line(printed),
              free_line("setting G-A22 = 0 for compatibility with naive approach"));
    const genomic_genotypes& g = genomic_geno();
    EXPECT_EQ(g.nGen, 0);
    EXPECT_EQ(g.nNonGen, 6);
    // All six pedigree animals, in ascending order, become non-genotyped.
    EXPECT_EQ(g.nonGenId, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(g.genId.empty());
    EXPECT_FALSE(unit_opened(genotype_file_unit));
    EXPECT_FALSE(unit_opened(xref_file_unit));
}

}  // namespace tallix::genomic::driver_genotype_list
