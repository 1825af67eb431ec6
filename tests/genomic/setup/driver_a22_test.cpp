// A22 of a set-up run on the synthetic herd: every building method against
// the tabular relationships of the genotyped animals, and A22 read back from
// its file.
#include <algorithm>
#include <string>
#include <vector>

#include "driver_stages_fixture.h"
#include "genomic/setup/driver_run.h"
#include "synthetic_herd.h"

namespace tallix::genomic::driver_a22 {

namespace herd = synthetic_herd;
using driver_stages::largest_difference;

// SetUp writes the herd's files after the base set-up, so every test here starts from them.
class DriverA22 : public driver_stages::DriverStage {
protected:
    void SetUp() override {
        DriverStage::SetUp();
        herd::write_herd_files(herd_);
    }
    // The pedigree and the genotype list of the herd, as the stages before
    // A22 leave them.
    static genomic_driver_run list_genotyped() {
        // Leaves the state that obtain_a22 expects: the genotype file and its cross-reference are
        // named, the pedigree is open, and the pedigree and genotype list have been read into the
        // returned run.
        genomic_options& o = genomic_opts();
        o.genotypes_given = true;
        o.SNP_file = "geno.txt";
        o.xref_file = "geno.txt_XrefID";
        herd::open_pedigree();
        genomic_driver_run run{.effect = 1, .pedigree_unit = herd::pedigree_unit};
        testing::capture_stdout([&] { EXPECT_TRUE(read_pedigree_and_genotype_list(run)); });
        return run;
    }

    static const herd::herd herd_;
    static const std::vector<double> tabular_;
};

using driver_stages::DriverStage;

// Built once for all tests. tabular_ holds the relationships among the herd's genotyped animals,
// in the same dense layout as A22.a with n 300.
const herd::herd DriverA22::herd_ = herd::make_herd();
const std::vector<double> DriverA22::tabular_ = herd::tabular_relationships(herd_, herd_.genotyped);

TEST_F(DriverA22, EveryMethodGivesTheTabularRelationships) {
    // The herd has inbred animals: some diagonals above 1.
    ASSERT_GT(*std::max_element(tabular_.begin(), tabular_.end()), 1.0);
    // Each building method starts from cleared state and a freshly read list, so no method reuses
    // another's A22.
    for (const std::int32_t which : {1, 2, 3, 4}) {
        clear();
        genomic_driver_run run = list_genotyped();
        genomic_opts().A22.make = true;
        genomic_opts().A22.which = which;
        const std::string printed = testing::capture_stdout([&] { obtain_a22(run); });
        // The first 16 characters are the heading, including its leading newline.
        EXPECT_EQ(printed.substr(0, 16), "\n Creating A22 \n") << which;
        ASSERT_EQ(genomic_mats().A22.n, 300) << which;
        EXPECT_LT(largest_difference(genomic_mats().A22.a, tabular_), 1e-12) << which;
    }
}

TEST_F(DriverA22, A22ReadFromItsFile) {
    genomic_driver_run run = list_genotyped();
    // The file holds the tabular values, so the read must reproduce them exactly, with no
    // tolerance.
    sparsem::densem written{.n = 300, .a = tabular_};
    write_matrix_file(written, "A22", "A22MATRIX");
    genomic_opts().A22.read = true;
    const std::string printed = testing::capture_stdout([&] { obtain_a22(run); });
    EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), " Reading A22 from file: \"A22\"\n");
    ASSERT_EQ(genomic_mats().A22.n, 300);
    EXPECT_EQ(genomic_mats().A22.a, tabular_);
}

// Uses the base fixture alone, with its own six-line pedigree instead of the herd.
TEST_F(DriverStage, GroupPedigreeOfTheEffect) {
    // Genotyped animal 6 of 3 x 4, grandchild of 1 and 2; animal 5 is outside
    // its ancestry. The founders descend from group 7.
    testing::write_text_file("ped.txt", "1 7 7\n2 7 7\n3 1 2\n4 1 2\n5 7 7\n6 3 4\n");
    struct group_case {
        const char* what;
        bool metafounders, a22star;
        std::int32_t nsub;
    };
    // With metafounders, the subpedigree keeps animal 6 and its ancestors 1 to 4, giving 5
    // animals; with A22star, all 6 animals are kept. In both cases newGenID lists the one
    // genotyped animal.
    for (const group_case& c : {group_case{"metafounders: the genotyped and their ancestors", true, false, 5},
                                group_case{"A22star: every animal", false, true, 6}}) {
        clear();
        // Unit 11 is the pedigree_unit passed to the run below.
        ASSERT_EQ(open_unit(11, {.file = "ped.txt", .status = file_status::old, .action = file_action::read}), 0);
        genomic_metafounders& mf = genomic_mf();
        mf.metafounders_on = c.metafounders;
        genomic_opts().A22star = c.a22star;
        mf.mfinfo.resize(1);
        mf.effect_subp.resize(1);
        // Six real animals and one metafounder, whose 1x1 gamma is 0.5.
        mf.mfinfo[0].nreal = 6;
        mf.mfinfo[0].nmf = 1;
        mf.mfinfo[0].gamma = dense::matrix<double>(1, 1, 0.5);
        mf.mfinfo[0].F.assign(8, 0.0);
        genomic_geno().genId = {6};
        genomic_driver_run run{.effect = 1, .pedigree_unit = 11};
        testing::capture_stdout([&] { obtain_a22(run); });
        EXPECT_EQ(mf.effect_subp[0].nsub, c.nsub) << c.what;
        EXPECT_EQ(mf.effect_subp[0].newGenID.size(), 1u) << c.what;
    }
}

}  // namespace tallix::genomic::driver_a22
