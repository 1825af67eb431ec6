/*
 * Checks the parentage step that counts Mendelian conflicts between genotyped parents and progeny,
 * using tiny genotype and pedigree files written into a scoped work directory. Each test builds
 * its record with linked, then runs qc_animal_step (or qc_mendelian_conflicts) with stdout
 * captured. It then compares the printed summary lines, the animal and marker flag vectors, the
 * genotyped-parent links and the report files Gen_conflicts, Gen_conflicts_all and
 * SNP_Mendelian_error_rate. Most tests repeat the same check under each storage keyword in
 * mendel_storages, so a result that depends on genotype storage fails with that storage named in
 * the message.
 */
#include <gtest/gtest.h>

#include <filesystem>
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

// A record loaded with genotypes and pedigree, the genotyped parents linked
// and every marker qualified, as step 1 leaves it without a finding.
qc_state linked(std::vector<std::string> options) {
    // The genotype and pedigree files are named ahead of the caller's options, so every test reads
    // geno.txt and ped.txt from its work directory and only adds the options that vary.
    options.insert(options.begin(), {"--snpfile", "geno.txt", "--pedfile", "ped.txt"});
    qc_state s = testing::loaded(options);
    // The console text of the two pedigree steps is captured and dropped, so a test's own capture
    // holds only the animal step's lines.
    capture_stdout([&] {
        qc_pedigree_step(s);
        qc_marker_pedigree_consistency(s);
    });
    // Both marker vectors start with one zero per marker, the all-qualified state the animal step
    // reads and updates; a test that wants a skipped marker overwrites an entry after this
    // returns.
    s.marker_flags.emplace(static_cast<std::size_t>(s.n_markers), 0);
    s.marker_unqualified.emplace(static_cast<std::size_t>(s.n_markers), 0);
    return s;
}

// Keywords passed to --marker-storage; the option tests show "int" held as int8 and "real" as
// real64.
const std::vector<std::string> mendel_storages = {"pack", "int", "real"};

// The sire S1 is homozygous 0 and the dam D1 homozygous 2 at 100 markers;
// P1 opposes its sire at one marker, P3 at two, P2 (the progeny of another
// sire) at 50.
void write_wrong_sire() {
    // Each genotype line is an identifier followed by one digit per marker. A progeny coded 2
    // cannot take an allele from a sire homozygous 0, so P1 conflicts at marker 1 only, P3 at
    // markers 1 and 2, and P2 at its 50 leading markers. The code 1 elsewhere fits a 0 sire and a
    // 2 dam.
    write_text_file("geno.txt", "S1 " + std::string(100, '0') + "\nD1 " + std::string(100, '2') + "\nP1 2" +
                                    std::string(99, '1') + "\nP2 " + std::string(50, '2') + std::string(50, '1') +
                                    "\nP3 22" + std::string(98, '1') + "\n");
    // S1 and D1 have 0 0 as parents, so they are founders and each of the three progeny is linked
    // to both.
    write_text_file("ped.txt", "S1 0 0\nD1 0 0\nP1 S1 D1\nP2 S1 D1\nP3 S1 D1\n");
}

TEST(MendelianConflicts, AWrongSireIsReportedAndItsProgenyCoded) {
    tallix::testing::scoped_work_dir dir;
    write_wrong_sire();
    for (const std::string& storage : mendel_storages) {
        // Each pass rebuilds the record, so no flag or link left by the previous storage carries
        // over; --outparent_progeny is given in every test that reads Gen_conflicts_all.
        qc_state s = linked({"--outparent_progeny", "--marker-storage", storage});
        const std::string out = capture_stdout([&] { qc_animal_step(s); });
        // Six duos are below the 100 comparisons the marker pass needs.
        for (const char* line : {"   Number of compared markers  = 100", "   Comparison mode             = Duo",
                                 "   Marker conflicts are not checked because of few comparisons.",
                                 "   Number of compared trios    = 3", "   Number of conflict pairs    = 2",
                                 "     QC for animal Mendelian conflicts: >  0.0100",
                                 "        unqualified            = 2 (40.0 % of all animals)",
                                 "   Number of effective animals = 3"})
            EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << storage << ": " << line;
        // Flags follow the genotype file's order. P2 and P3, at positions 3 and 4, get code 2 for
        // rates 0.5 and 0.02, while P1 at 1/100 = 0.01 stays 0. Two of five animals gives the 40.0
        // % printed above.
        EXPECT_EQ(*s.animal_flags, (std::vector<std::int32_t>{0, 0, 0, 2, 2})) << storage;
        EXPECT_EQ(*s.marker_flags, std::vector<std::int32_t>(100, 0)) << storage;
        // The marker pass did not run, so its code-5 check stays unset while the animal code-2
        // check is set.
        EXPECT_FALSE(s.marker_flag_checked[5]);
        EXPECT_TRUE(s.animal_flag_checked[2]);
        // P2's links are hidden from later comparisons.
        EXPECT_EQ((*s.genotyped_parents)(0, 3), -1);
        EXPECT_EQ((*s.genotyped_parents)(1, 3), -2);
        // 1 conflict in 100 is not above 0.01f; 2 and 50 are.
        EXPECT_EQ(read_text_file("Gen_conflicts"),
                  " Quality Control - Check Parent-Progeny Mendelian  conflicts\n"
                  "\n"
                  "    Total animals: 5 - Genotyped animals: 5 - Effective: 5\n"
                  "\n"
                  "    Number of pairs Individual - Sire: 3\n"
                  "    Number of pairs Individual - Dam: 3\n"
                  "    Number of trios Individual - Sire - Dam: 3\n"
                  "    Total number of effective SNP for checks on Animals: 100\n"
                  "\n"
                  "   Animal - Sire Conflict                  P2                   S1         50    0.5000 No_Match  \n"
                  "   Animal - Sire Conflict                  P3                   S1          2    0.0200 No_Match  \n"
                  "\n"
                  "   Number of Parent-Progeny Mendelian Conflicts: 2\n"
                  " \n"
                  "       #_Gen             Orig_Id      #_sire  tot_#_sire       #_dam   tot_#_dam       #_ind   tot_#_ind\n"
                  "           1                  S1           2           3           0           0           0           0\n"
                  "           4                  P2           0           0           0           0           1           2\n"
                  "           5                  P3           0           0           0           0           1           2\n")
            << storage;
        // The listing has every sire and dam pair in pedigree order, each with its conflict count
        // and its rate over the 100 markers. This includes the P1 sire pair, whose rate 0.0100
        // still counts as a match.
        EXPECT_EQ(read_text_file("Gen_conflicts_all"),
                  "Animal - Sire                   P1                   S1          1    0.0100 Match     \n"
                  "Animal - Dam                    P1                   D1          0    0.0000 Match     \n"
                  "Animal - Sire                   P2                   S1         50    0.5000 No_Match  \n"
                  "Animal - Dam                    P2                   D1          0    0.0000 Match     \n"
                  "Animal - Sire                   P3                   S1          2    0.0200 No_Match  \n"
                  "Animal - Dam                    P3                   D1          0    0.0000 Match     \n")
            << storage;
    }
}

TEST(MendelianConflicts, WithoutRemovalPairsAreReportedButNoAnimalIsCoded) {
    tallix::testing::scoped_work_dir dir;
    write_wrong_sire();
    // Only --no-remove-animals differs from the first test's options, so the same two pairs are
    // found.
    qc_state s = linked({"--no-remove-animals"});
    const std::string out = capture_stdout([&] { qc_animal_step(s); });
    EXPECT_NE(out.find("   Number of conflict pairs    = 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("        unqualified            = 0 (0.0 % of all animals)\n"
                       "   The animals are NOT REMOVED in this run. Just checking.\n"),
              std::string::npos)
        << out;
    // No animal is coded, and P2's sire link keeps the positive animal number 1 that the first
    // test saw negated.
    EXPECT_EQ(*s.animal_flags, std::vector<std::int32_t>(5, 0));
    EXPECT_EQ((*s.genotyped_parents)(0, 3), 1);
}

// A heterozygous progeny of two parents homozygous 0 at the first of ten
// markers: no duo conflicts there, the trio does, in both of its pairs.
TEST(MendelianConflicts, AHeterozygoteOfEqualHomozygotesConflictsOnlyAsATrio) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "S 0000000000\nD 0222222222\nP 1111111111\n");
    write_text_file("ped.txt", "S 0 0\nD 0 0\nP S D\n");
    struct row {
        std::string mode;
        std::string sire_line, dam_line;
        std::vector<std::int32_t> flags;
    };
    // With --trio each of P's pairs gets the one conflict at marker 1, rate 1/10 = 0.1, above the
    // default animal threshold of 0.01 printed in the first test, so P at position 3 is coded 2.
    // With --no-trio both pairs stay at 0 and nothing is coded.
    const std::vector<row> rows = {
        {"--no-trio",
         "Animal - Sire                    P                    S          0    0.0000 Match     \n",
         "Animal - Dam                     P                    D          0    0.0000 Match     \n",
         {0, 0, 0}},
        {"--trio",
         "Animal - Sire                    P                    S          1    0.1000 No_Match  \n",
         "Animal - Dam                     P                    D          1    0.1000 No_Match  \n",
         {0, 0, 2}}};
    for (const row& r : rows)
        for (const std::string& storage : mendel_storages) {
            qc_state s = linked({r.mode, "--outparent_progeny", "--marker-storage", storage});
            capture_stdout([&] { qc_animal_step(s); });
            EXPECT_EQ(read_text_file("Gen_conflicts_all"), r.sire_line + r.dam_line) << r.mode << " " << storage;
            EXPECT_EQ(*s.animal_flags, r.flags) << r.mode << " " << storage;
        }
    // The trio's progeny counts both of its conflict pairs.
    EXPECT_NE(read_text_file("Gen_conflicts").find("           3                   P           0           0"
                                                   "           0           0           2           2\n"),
              std::string::npos);
}

// Five progeny of S1 x D1 on ten markers: ten duos, one of which conflicts
// at marker 1 (rate 0.1, not above 0.1f) and two at marker 2 (0.2).
TEST(MendelianConflicts, TheMarkerPassCodesAboveTheRateOnlyWithEnoughComparisons) {
    tallix::testing::scoped_work_dir dir;
    // P1 has a 2 against the 0 sire at marker 1, P2 and P3 at marker 2; every other progeny code
    // is 1, which fits. The pedigree file has no lines of their own for S1 and D1, yet they serve
    // as the parents of all five.
    write_text_file("geno.txt",
                    "S1 0000000000\nD1 2222222222\nP1 2111111111\nP2 1211111111\nP3 1211111111\n"
                    "P4 1111111111\nP5 1111111111\n");
    write_text_file("ped.txt", "P1 S1 D1\nP2 S1 D1\nP3 S1 D1\nP4 S1 D1\nP5 S1 D1\n");
    struct row {
        std::string minimum;
        std::int32_t code;
        bool effective_lines;
    };
    // With a minimum of 10 the ten duos are enough and marker 2, at 2/10, gets code 5. With 11 the
    // marker pass is skipped, so marker 2 stays 0 and the effective-SNP lines are missing from the
    // report.
    for (const row& r : {row{"10", 5, true}, row{"11", 0, false}})
        for (const std::string& storage : mendel_storages) {
            qc_state s = linked({"--number_parent_progeny_evaluations", r.minimum, "--out_snp_exclusion_error_rate",
                                 "--marker-storage", storage});
            const std::string out = capture_stdout([&] { qc_animal_step(s); });
            const std::string trace = r.minimum + " " + storage;
            EXPECT_EQ((*s.marker_flags)[0], 0) << trace;
            EXPECT_EQ((*s.marker_flags)[1], r.code) << trace;
            EXPECT_EQ(s.marker_flag_checked[5], r.code == 5) << trace;
            const std::string rates = read_text_file("SNP_Mendelian_error_rate");
            // Each rate line gives the marker, its conflicts, its comparisons and their ratio. The
            // lines are 46 characters each, so the first 92 hold markers 1 and 2, and marker 1 at
            // 1/10 is written though not coded.
            EXPECT_EQ(rates.substr(0, 92),
                      " Snp          1         1        10    0.1000\n"
                      " Snp          2         2        10    0.2000\n")
                << trace;
            const std::string report = read_text_file("Gen_conflicts");
            EXPECT_EQ(report.find("    Total number of effective SNP: 10\n"
                                  "    Number of SNPs with Mendelian conflicts: 1\n") != std::string::npos,
                      r.effective_lines)
                << trace;
            // Recalculated on the nine markers left, P1 still has 1 conflict, about 0.11, and
            // stays coded 2 at position 2, while P2 and P3 return to 0.
            if (r.code == 5) {
                // Marker 2 leaves the store: P2 and P3 no longer conflict.
                EXPECT_NE(out.find("        unqualified            = 1 (10.0 % of all markers)\n"), std::string::npos)
                    << out;
                EXPECT_NE(out.find("   Recalculate conflicts after removing unqualified markers.\n"),
                          std::string::npos);
                EXPECT_NE(report.find("    Total number of effective SNP for checks on Animals: 9\n"), std::string::npos);
                EXPECT_EQ(*s.animal_flags, (std::vector<std::int32_t>{0, 0, 2, 0, 0, 0, 0})) << trace;
            } else {
                // With no marker removed, P1, P2 and P3 each have one conflict in 10, rate 0.1,
                // above 0.01, so positions 2 to 4 are coded.
                EXPECT_EQ(*s.animal_flags, (std::vector<std::int32_t>{0, 0, 2, 2, 2, 0, 0})) << trace;
            }
        }
}

TEST(MendelianConflicts, SexChromosomesAndSkippedMarkersAreNotCompared) {
    tallix::testing::scoped_work_dir dir;
    // P is 2 against the 0 sire at markers 1 to 3 and a fitting 1 at marker 4.
    write_text_file("geno.txt", "S 0000\nD 2222\nP 2221\n");
    write_text_file("ped.txt", "P S D\n");
    // The second column puts marker 3 on chromosome 30, which --sex-chr below excludes.
    write_text_file("map.txt", "1 1 100\n2 1 200\n3 30 300\n4 1 400\n");
    // Marker 1 is then hand-marked as flagged and unqualified, so only markers 2 and 4 are
    // compared and the single conflict is listed with rate 0.2500.
    qc_state s = linked({"--mapfile", "map.txt", "--sex-chr", "30", "--outparent_progeny"});
    (*s.marker_flags)[0] = 11;
    (*s.marker_unqualified)[0] = -1;
    const std::string out = capture_stdout([&] { qc_animal_step(s); });
    EXPECT_NE(out.find("   The sex chromosomes will be excluded; markers = 1\n"
                       "   Number of compared markers  = 2\n"),
              std::string::npos)
        << out;
    // Only marker 2 of the three opposing markers conflicts.
    EXPECT_NE(read_text_file("Gen_conflicts_all").find("          1    0.2500 No_Match  \n"), std::string::npos);
}

TEST(MendelianConflicts, NoComparisonGivesNotANumberRates) {
    tallix::testing::scoped_work_dir dir;
    // A and B are both founders, so no pair exists and every marker has 0 conflicts in 0
    // comparisons; the 0/0 rate is printed as NaN.
    write_text_file("geno.txt", "A 012\nB 210\n");
    write_text_file("ped.txt", "A 0 0\nB 0 0\n");
    qc_state s = linked({"--out_snp_exclusion_error_rate"});
    capture_stdout([&] { qc_animal_step(s); });
    EXPECT_EQ(read_text_file("SNP_Mendelian_error_rate"),
              " Snp          1         0         0       NaN\n"
              " Snp          2         0         0       NaN\n"
              " Snp          3         0         0       NaN\n");
}

TEST(MendelianConflicts, ARunWithoutParentageChecksPrintsNothing) {
    tallix::testing::scoped_work_dir dir;
    write_wrong_sire();
    // --no-qc turns every QC item off, as the option tests check, so qc_mendelian_conflicts
    // neither prints a line nor writes Gen_conflicts.
    qc_state s = linked({"--no-qc"});
    const std::string out = capture_stdout([&] { qc_mendelian_conflicts(s); });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(std::filesystem::exists("Gen_conflicts"));
}

}  // namespace
}  // namespace tallix::qc_args
