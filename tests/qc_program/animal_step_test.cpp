/*
 * Tests for the animal step of quality control, qc_animal_step, run on small genotype files in a
 * scratch directory. Each test builds a qc_state with the helpers loaded or parsed. Where marker
 * checks are not run, it fills marker_unqualified itself. It then captures the report printed to
 * standard output and checks the per-animal flag and unqualified arrays, plus the call-rate file
 * and the low-call-rate log written to disk. Where a test loops over the pack, int and real marker
 * storages, all three must give the same counts and files.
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
using testing::loaded;

// Four animals by 100 markers with 99, 95, 90 and 89 genotypes called.
std::string called_99_95_90_89() {
    std::string text;
    const int called[] = {99, 95, 90, 89};
    // Each line is the key, a blank, the uncalled genotypes written as '5', then the called ones
    // as '1'. A4 gets 11 fives and 89 ones, a call rate of 89/100 = 0.89.
    for (int a = 0; a < 4; ++a)
        text += "A" + std::to_string(a + 1) + " " + std::string(static_cast<std::size_t>(100 - called[a]), '5') +
                std::string(static_cast<std::size_t>(called[a]), '1') + "\n";
    return text;
}

TEST(AnimalStep, CallRateLimitsLogAndFileInEveryStorage) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", called_99_95_90_89());
    for (const std::string storage : {"pack", "int", "real"}) {
        qc_state s = loaded({"--snpfile", "geno.txt", "--marker-storage", storage, "--outcallrate"});
        s.marker_unqualified.emplace(100, 0);  // every marker qualified
        const std::string out = capture_stdout([&] { qc_animal_step(s); });
        // 0.99 < 0.99f, 0.95 > 0.95f, 0.90 > 0.90f (the default limit too).
        for (const char* line : {"   number of effective markers = 100",
                                 "   call rate < 0.99            = 4 (100.0 % of animals)",
                                 "   call rate < 0.95            = 2 (50.0 % of animals)",
                                 "   call rate < 0.90            = 1 (25.0 % of animals)",
                                 "     QC for animal call rate: <  0.9000",
                                 "        unqualified            = 1 (25.0 % of animals)",
                                 "   The unqualified animals will be excluded from the subsequent quality control.",
                                 "   Animal call rate file       = \"callrate_a\"",
                                 "   Log for low call-rate       = \"Gen_call_rate\""})
            EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << storage << ": " << line;
        // Only A4, at 0.89, lies under the default limit of 0.90, so it alone gets flag 1 and is
        // marked -1 in animal_unqualified; the other three keep 0.
        EXPECT_EQ(*s.animal_flags, (std::vector<std::int32_t>{0, 0, 0, 1})) << storage;
        EXPECT_EQ(*s.animal_unqualified, (std::vector<std::int32_t>{0, 0, 0, -1})) << storage;
        // Index 1 of animal_flag_checked matches the flag value given for low call rate, so the
        // step records that this check ran.
        EXPECT_TRUE(s.animal_flag_checked[1]);
        // F5.2 of 0.89; free format of an int32 (12 columns) and a real(4) (9
        // significant digits, trailing blanks).
        EXPECT_EQ(read_text_file("Gen_call_rate"), " Genotyped Animal with low call rate REMOVED A4  0.89\n");
        // Every animal is listed by its order number, removed ones included; the rates are printed
        // from single precision, hence 0.990000010 for 0.99.
        EXPECT_EQ(read_text_file("callrate_a"),
                  "           1  0.990000010    \n           2  0.949999988    \n"
                  "           3  0.899999976    \n           4  0.889999986    \n");
    }
}

TEST(AnimalStep, SkippedMarkersDoNotRaiseTheRateAboveOne) {
    tallix::testing::scoped_work_dir dir;
    // Marker 1 is skipped and every genotype is present. The rate must therefore be 3 called over
    // 3 effective markers = 1.0. Counting the skipped marker's genotype over three markers would
    // give 4/3.
    write_text_file("geno.txt", "A1 0000\nA2 1111\nA3 2222\nA4 1111\n");
    write_text_file("skip.txt", "1\n");
    for (const std::string storage : {"pack", "int", "real"}) {
        qc_state s = loaded({"--snpfile", "geno.txt", "--skip-marker-list", "skip.txt", "--marker-storage", storage,
                             "--outcallrate"});
        // The file checks read the skip list and the marker step flags marker 1 before the animal
        // step runs, so call rates are computed with those marker flags in place.
        capture_stdout([&] {
            qc_additional_file_checks(s);
            qc_marker_step(s);
            qc_animal_step(s);
        });
        // Flag 11 is on the listed marker only; the three others pass the marker step unflagged.
        ASSERT_EQ(*s.marker_flags, (std::vector<std::int32_t>{11, 0, 0, 0})) << storage;
        EXPECT_EQ(read_text_file("callrate_a"),
                  "           1   1.00000000    \n           2   1.00000000    \n"
                  "           3   1.00000000    \n           4   1.00000000    \n")
            << storage;
    }
}

TEST(AnimalStep, ASkippedAnimalKeepsItsCodeButIsLogged) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", called_99_95_90_89());
    write_text_file("skip.txt", "A4\n");
    qc_state s = loaded({"--snpfile", "geno.txt", "--skip-animal-list", "skip.txt"});
    // Only the file checks run here, which read the skip list and give A4 its skip flag before any
    // rate is computed.
    capture_stdout([&] { qc_additional_file_checks(s); });
    s.marker_unqualified.emplace(100, 0);
    const std::string out = capture_stdout([&] { qc_animal_step(s); });
    EXPECT_NE(out.find("        skipped                = 1 (25.0 % of animals)\n"), std::string::npos) << out;
    // A4 keeps flag 6 from the skip list instead of the call-rate flag 1. Its 0.89 rate is still
    // written to the low-call-rate log and reported under skipped.
    EXPECT_EQ(*s.animal_flags, (std::vector<std::int32_t>{0, 0, 0, 6}));
    EXPECT_EQ(read_text_file("Gen_call_rate"), " Genotyped Animal with low call rate REMOVED A4  0.89\n");
}

TEST(AnimalStep, WithoutEffectiveMarkersNoAnimalIsCountedFlaggedOrLogged) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", called_99_95_90_89());
    qc_state s = loaded({"--snpfile", "geno.txt"});
    // Marking all 100 markers -1 leaves zero effective markers, so the step reports 0 for each
    // limit, leaves every flag at 0 and writes an empty log.
    s.marker_unqualified.emplace(100, -1);
    const std::string out = capture_stdout([&] { qc_animal_step(s); });
    EXPECT_NE(out.find("   call rate < 0.99            = 0 (0.0 % of animals)\n"), std::string::npos) << out;
    EXPECT_EQ(*s.animal_flags, std::vector<std::int32_t>(4, 0));
    EXPECT_EQ(read_text_file("Gen_call_rate"), "");
}

TEST(AnimalStep, TheLogNamesTheRenumberedIdWithAnXrefIdFile) {
    tallix::testing::scoped_work_dir dir;
    // Animal 11 has one missing genotype of four, a call rate of 0.75, under the 0.90 limit;
    // animal 12 is fully called.
    write_text_file("geno.txt", "11 5111\n12 1111\n");
    write_text_file("xref.txt", "11 ORIGINAL_ONE\n12 ORIGINAL_TWO\n");
    qc_state s = loaded({"--snpfile", "geno.txt", "--xrefid", "xref.txt"});
    s.marker_unqualified.emplace(4, 0);
    capture_stdout([&] { qc_animal_step(s); });
    // The log names the animal by the key 11 from the genotype file, not by ORIGINAL_ONE from the
    // XrefID file.
    EXPECT_EQ(read_text_file("Gen_call_rate"), " Genotyped Animal with low call rate  11 11  0.75\n");
    // The identifier is padded to the given width of 4; index 3 lies past the two loaded animals
    // and gives blanks only.
    EXPECT_EQ(qc_xrefid_id_text(s, 2, 4), "12  ");
    EXPECT_EQ(qc_xrefid_id_text(s, 3, 4), "    ");
}

TEST(AnimalStep, ADryRunCreatesTheArraysAndOnlyDescribes) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", called_99_95_90_89());
    write_text_file("skip.txt", "A1\n");
    write_text_file("exclude.txt", "A2\n");
    qc_state s = testing::parsed({"--snpfile", "geno.txt", "--skip-animal-list", "skip.txt", "--exclude-animal-list",
                                  "exclude.txt", "--outcallrate", "--dry-run"});
    // parsed only reads the options, so the test sets the fields the step needs: no log unit, four
    // animals and a marker file marked as given.
    s.log_unit = -1;
    s.n_animals = 4;
    s.marker_file_given = true;
    EXPECT_EQ(capture_stdout([&] { qc_animal_step(s); }),
              "\nCompute statistics for quality-control step2: animals\n"
              "  (Dry run) Put flags to skipped animals due to list.\n"
              "            The animals will be temporarily excluded from the subsequent QC.\n"
              "  (Dry run) Put flags to animals due to list.\n"
              "            Criterion: user-supplied\n"
              "  (Dry run) Compute call rate for animals.\n"
              "            Criterion: call rate <  0.9000\n"
              "  (Dry run) Save call rate for animals to a file \"callrate_a\"\n"
              "  (Dry run) Logging removed animals due to low call rate in \"Gen_call_rate\"\n");
    // In a dry run the flag array is still sized to the four animals, but every flag stays 0 and
    // no call-rate file is written.
    EXPECT_EQ(*s.animal_flags, std::vector<std::int32_t>(4, 0));
    EXPECT_TRUE(s.animal_flag_checked[1]);
    EXPECT_TRUE(s.animal_flag_checked[4]);
    EXPECT_FALSE(std::filesystem::exists("callrate_a"));
}

}  // namespace
}  // namespace tallix::qc_args
