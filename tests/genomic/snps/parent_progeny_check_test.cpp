// The parent-progeny check end to end on six animals and 200 markers with
// one wrong sire: animals 4, 5 and 6 are recorded as progeny of sire 1 and
// dam 2; animal 6 is in truth the progeny of animal 3. At markers 1-10 the
// sire 1 and the siblings 4 and 5 carry 0, the dam 1, animals 3 and 6 carry
// 2; markers 11-20 are heterozygous everywhere, 21-200 carry 0 everywhere.
// So animal 6 shows 10 opposing homozygotes with sire 1 (rate 0.05) and none
// with anybody else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Pedigree numbers equal the genotype ids 1-6. ped has four columns for indices 0-6: columns 1 and
// 4 hold the animal's own number, and columns 2 and 3 hold sire 1 and dam 2 for animals 4-6 only.
void start_family(bool orig_ids) {
    snps_testing::genotype_rows rows(6, std::vector<double>(200, 0.0));
    const double at_first_markers[] = {0, 1, 2, 0, 0, 2};
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 20; ++j) rows[i][j] = j < 10 ? at_first_markers[i] : 1;
    snps_testing::set_genotypes(rows);
    genomic_geno().genId = {1, 2, 3, 4, 5, 6};
    genomic_opts().readOrigId = orig_ids;
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = 6;
    ped.ped_cols.assign(4 * 7, 0);
    // Index 0 of both vectors is unused. Animals 1-3 are born 2010 and the progeny 2015. Animals 1
    // and 3 share role 1, and animal 2 has role 2; these values reappear as "2010 1" on the match
    // line in Ambrisels.
    ped.birth_key = {0, 2010, 2010, 2010, 2015, 2015, 2015};
    ped.parent_role = {0, 1, 2, 1, 0, 0, 0};
    for (std::int32_t i = 1; i <= 6; ++i) {
        ped.ped(i, 1) = i;
        ped.ped(i, 4) = i;
        if (i >= 4) {
            ped.ped(i, 2) = 1;
            ped.ped(i, 3) = 2;
        }
    }
    if (!orig_ids) return;
    ped.orig_ids.assign(7 * orig_id_length, ' ');
    // Slot 0 gets "0" so that an unknown parent prints as 0.
    ped.set_OrigID(0, "0");
    for (std::int32_t i = 1; i <= 6; ++i) ped.set_OrigID(i, "ANIMAL_" + std::to_string(i));
}

// Each of the three progeny is paired with both recorded parents, giving 3 sire pairs, 3 dam pairs
// and 3 trios.
const std::string census =
    " Quality Control - Check Parent-Progeny Mendelian  conflicts\n"
    "\n"
    "    Total animals: 6 - Genotyped animals: 6 - Effective: 6\n"
    "\n"
    "    Number of pairs Individual - Sire: 3\n"
    "    Number of pairs Individual - Dam: 3\n"
    "    Number of trios Individual - Sire - Dam: 3\n";

struct check_case {
    // Across the modes, only mode 3 excludes animal 6 (code 2), and only mode 2 searches for a new
    // parent and writes Ambrisels, fort.878 and fort.879.
    std::int32_t verify_parentage;
    bool orig_ids;
};

class ParentProgenyCheck : public ::testing::TestWithParam<check_case> {};

TEST_P(ParentProgenyCheck, FindsTheWrongSire) {
    const check_case& c = GetParam();
    testing::scoped_work_dir dir;
    start_family(c.orig_ids);
    std::vector<std::int8_t> codes(200, 0);
    const std::string printed =
        testing::capture_stdout([&] { qc_parent_progeny_conflicts(c.verify_parentage, codes); });

    const std::string conflict = c.orig_ids ? "   Animal - Sire Conflict            ANIMAL_6             ANIMAL_1         10    0.0500\n"
                                            : "   Animal - Sire Conflict         6         1        10    0.0500\n";
    // Sire 1 has 1 conflicting progeny out of 3, and animal 6 has 1 conflicting parent out of its
    // 2 parent links. Animals with no conflict get no row.
    const std::string table =
        c.orig_ids ? "       #_Gen    Kestr_Id       OrigId      #_sire  tot_#_sire       #_dam   tot_#_dam       #_ind   tot_#_ind\n"
                     "           1           1     ANIMAL_1           1           3           0           0           0           0\n"
                     "           6           6     ANIMAL_6           0           0           0           0           1           2\n"
                   : "       #_Gen    Kestr_Id      #_sire  tot_#_sire       #_dam   tot_#_dam       #_ind   tot_#_ind\n"
                     "           1           1           1           3           0           0           0           0\n"
                     "           6           6           0           0           0           0           1           2\n";
    EXPECT_EQ(testing::read_text_file("Gen_conflicts"),
              census + "    Total number of effective SNP for checks on Animals: 200\n\n" + conflict +
                  "\n   Number of Parent-Progeny Mendelian Conflicts: 1\n \n" + table);
    // Each marker has only 6 evaluations (3 sire pairs plus 3 dam pairs), fewer than the default
    // minimum, so no marker gets a code.
    EXPECT_EQ(codes, std::vector<std::int8_t>(200, 0)) << "too few evaluations to exclude markers";
    EXPECT_EQ(genomic_geno().animal_exclusion,
              (std::vector<std::int32_t>{0, 0, 0, 0, 0, c.verify_parentage == 3 ? 2 : 0}));
    EXPECT_NE(printed.find("    SNPs not masked, low # parent-progeny evaluations: 6\n"), std::string::npos);
    EXPECT_NE(printed.find("\n    Number of Parent-Progeny Mendelian Conflicts: 1\n    Output stored in \"Gen_conflicts\"\n"),
              std::string::npos)
        << printed;
    // Modes 1 and 3 stop here, with no Ambrisels written.
    if (c.verify_parentage != 2) {
        EXPECT_FALSE(testing::read_text_file("Ambrisels").size() > 0);
        return;
    }
    // The search for another sire of animal 6.
    const std::string new_row = testing::read_text_file("fort.878");
    // Identifiers in fort.878 are left-aligned in 25-character fields.
    const auto padded = [](const std::string& id) { return id + std::string(25 - id.size(), ' '); };
    // With identifiers, only ANIMAL_3 is listed, with 0 conflicts. It is taken as the new sire, so
    // the new row reads 6 3 2.
    if (c.orig_ids) {
        EXPECT_EQ(testing::read_text_file("Ambrisels"),
                  "Seek for parent: 1 ANIMAL_6 ANIMAL_1 ANIMAL_2 2015\n"
                  "    Match: ANIMAL_3 0 0 0    0.0000 2010 1\n");
        EXPECT_NE(printed.find("assign parent  ANIMAL_6 ANIMAL_3 6 3 2 0 2147483647\n"), std::string::npos) << printed;
        EXPECT_NE(new_row.find("6 3 2 6 0 2147483647 " + padded("ANIMAL_6") + " " + padded("ANIMAL_3") + " " +
                               padded("ANIMAL_2") + "\n"),
                  std::string::npos)
            << new_row;
        EXPECT_NE(testing::read_text_file("fort.879").find("ANIMAL_6 ANIMAL_3 ANIMAL_2\n"), std::string::npos);
    } else {
        EXPECT_EQ(testing::read_text_file("Ambrisels"),
                  " Seek for parent:            1           6           1           2\n"
                  "    Match:            2           0           0           0   0.00000000    \n"
                  "    Match:            3           0           0           0   0.00000000    \n");
        EXPECT_NE(printed.find("assign parent  6 2 6 2 2 0 2147483647\n"
                               "can not assign parent both same # conflicts 6 3 2 1 0 0\n"
                               "           6 6           2 Parent found but can not be assigned\n"),
                  std::string::npos)
            << printed;
        EXPECT_NE(new_row.find("6 0 2 6 2147483647 2147483647 " + padded("6") + " " + padded("0") + " " + padded("2") +
                               "\n"),
                  std::string::npos)
            << new_row;
        EXPECT_NE(testing::read_text_file("fort.879").find("\n6 0 2\n"), std::string::npos);
    }
}

// All three modes, each with and without identifiers.
INSTANTIATE_TEST_SUITE_P(ModesAndIdentifiers, ParentProgenyCheck,
                         ::testing::Values(check_case{1, false}, check_case{2, false}, check_case{3, false},
                                           check_case{1, true}, check_case{2, true}, check_case{3, true}));

// No map is given, so the sex-chromosome warning is printed. Mode 3 ends with the box announcing
// removal of conflicting progeny.
TEST(ParentProgenyCheck, ReportsBoxesAndConsoleLines) {
    testing::scoped_work_dir dir;
    start_family(false);
    std::vector<std::int8_t> codes(200, 0);
    EXPECT_EQ(testing::capture_stdout([&] { qc_parent_progeny_conflicts(3, codes); }),
              "\n Quality Control - Check Parent-Progeny Mendelian conflicts\n"
              "\n    Total animals: 6 - Genotyped animals: 6 - Effective: 6\n"
              "\n    Number of pairs Individual - Sire: 3\n"
              "    Number of pairs Individual - Dam: 3\n"
              "    Number of trios Individual - Sire - Dam: 3\n"
              "\n     No sex Chromosome information is available !!\n"
              "     QC for parent-progeny conflicts, HWE or heritability of gene content, could eliminate SNPs in sex Chr\n"
              "     Provide map information and sex Chr to perform QC using autosomes\n"
              "\n Checking SNPs for Mendelian conflicts\n"
              "    SNPs not masked, low # parent-progeny evaluations: 6\n"
              "\n Checking Animals for Mendelian conflicts\n"
              "\n    Total number of effective SNP for checks on Animals: 200\n"
              "\n    Number of Parent-Progeny Mendelian Conflicts: 1\n"
              "    Output stored in \"Gen_conflicts\"\n"
              "  \n"
              "    ****************************************************************\n"
              "    **      ALL PROGENY with conflicts will be removed !!!!       **\n"
              "    **                                                            **\n"
              "    **     Use ambrisel program to correct conflicts !!      **\n"
              "    ****************************************************************\n");
}

// With six evaluations enough, markers 1-10 (one conflict in six
// evaluations, 0.1667) reach the 10 % limit: in mode 3 they are excluded and
// the animal check then finds no conflict.
TEST(ParentProgenyCheck, ExcludesMarkersWithTooManyConflicts) {
    testing::scoped_work_dir dir;
    start_family(false);
    // Lowering the minimum to 6 evaluations lets markers 1-10 be judged.
    // out_snp_exclusion_error_rate makes the per-marker rates go to SNP_Mendelian_error_rate.
    genomic_opts().number_parent_progeny_evaluations = 6;
    genomic_opts().out_snp_exclusion_error_rate = true;
    std::vector<std::int8_t> codes(200, 0);
    // Marker 151 is already coded 2: it leaves 199 effective markers, 189 remain after the 10
    // conflicts, and its code stays 2.
    codes[150] = 2;
    testing::capture_stdout([&] { qc_parent_progeny_conflicts(3, codes); });
    std::vector<std::int8_t> expected(200, 0);
    std::fill(expected.begin(), expected.begin() + 10, 5);
    expected[150] = 2;
    EXPECT_EQ(codes, expected);
    // Markers that get code 5 are set missing, as here for animal 6 at marker 1.
    EXPECT_EQ(snps_testing::genotypes()[5][0], 5.0);
    // With markers 1-10 gone, animal 6 agrees with both recorded parents at the rest, so no
    // conflict is found and no animal is excluded.
    EXPECT_EQ(testing::read_text_file("Gen_conflicts"),
              census +
                  "    Total number of effective SNP: 199\n"
                  "    Number of SNPs with Mendelian conflicts: 10\n"
                  "    Total number of effective SNP for checks on Animals: 189\n\n"
                  "\n   Number of Parent-Progeny Mendelian Conflicts: 0\n");
    // Each line gives the marker, its conflicts, its evaluations and their ratio. Marker 200 shows
    // 0 of 6.
    const std::string rates = testing::read_text_file("SNP_Mendelian_error_rate");
    EXPECT_EQ(rates.substr(0, 2 * 46), " Snp          1         1         6    0.1667\n"
                                       " Snp          2         1         6    0.1667\n");
    EXPECT_NE(rates.find(" Snp        200         0         6    0.0000\n"), std::string::npos);
    EXPECT_EQ(genomic_geno().animal_exclusion, std::vector<std::int32_t>(6, 0));
}

}  // namespace
}  // namespace tallix::genomic
