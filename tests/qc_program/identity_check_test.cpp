/*
 * Runs the whole crevol program on a six-animal fixture with --check-identity and reads the
 * Identical_genotypes report it writes. The tests check that a planted duplicate is found for each
 * thread count and marker store, and that the threshold is compared strictly. They also cover a
 * second file named after the option, whose animals are numbered in the second ID column, and a
 * random marker subset that comes out the same in repeated runs. run_crevol returns the exit
 * status and the captured output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qc_program/crevol_runs.h"
#include "qc_program/qc_output_steps.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using testing::run_crevol;

// Six animals by eight markers; A2 and A5 agree wherever both are called
// (A5 misses marker 8), A3 differs from A6 at one marker of eight.
const std::string identity_fixture =
    "A1 01201201\nA2 12022101\nA3 20001120\nA4 01012201\nA5 12022105\nA6 20001121\n";

// A5's eighth genotype is 5, which is not called, so A2 and A5 are compared on 7 markers and agree
// on all 7, a ratio of 1.0.
TEST(IdentityCheck, APlantedDuplicateIsFoundAtAnyThreadCount) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", identity_fixture);
    struct row {
        std::vector<std::string> options;
        std::string report;
    };
    // The header line ends in a blank before its newline, as the program writes it.
    const std::string head = "GenID1 GenID2 OrigID1 OrigID2 #match #compared ratio \n";
    const std::vector<row> rows = {
        {{"--num-threads", "1"}, head + "2 5 A2 A5 7 7 1.00000\n"},
        {{"--num-threads", "4"}, head + "2 5 A2 A5 7 7 1.00000\n"},
        {{"--marker-storage", "int"}, head + "2 5 A2 A5 7 7 1.00000\n"},
        // 7 of 8 is above 0.8.
        {{"--threshold-identity", "0.8", "--marker-storage", "real"}, head + "2 5 A2 A5 7 7 1.00000\n3 6 A3 A6 7 8 0.87500\n"}};
    // Every row runs in the same directory, so each run overwrites the report read after it.
    for (const row& r : rows) {
        std::vector<std::string> args = {"--snpfile", "geno.txt", "--check-identity", "--no-qc"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        const auto run = run_crevol(args);
        ASSERT_EQ(run.status, 0) << run.output;
        // The first option labels which row failed.
        EXPECT_EQ(read_text_file("Identical_genotypes"), r.report) << r.options[0];
    }
}

// A2 and A5 agree at a ratio of exactly 1.0, yet with threshold 1 no pair is reported, so only
// ratios above the threshold count.
TEST(IdentityCheck, AThresholdOfOneReportsNothing) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", identity_fixture);
    const auto run = run_crevol({"--snpfile", "geno.txt", "--check-identity", "--threshold-identity", "1", "--no-qc"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("   number of identical pairs   = 0\n"), std::string::npos) << run.output;
    // When no pair passes, no report file is created at all.
    EXPECT_FALSE(std::filesystem::exists("Identical_genotypes"));
}

TEST(IdentityCheck, BetweenTwoFilesTheSecondColumnsNameTheSecondFile) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", identity_fixture);
    write_text_file("other.txt", "B1 00000000\nB2 20001120\n");
    // The file after --check-identity is compared against geno.txt instead of comparing geno.txt
    // with itself.
    const auto run = run_crevol({"--snpfile", "geno.txt", "--check-identity", "other.txt", "--no-qc"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_text_file("Identical_genotypes"),
              "GenID1 GenID2 OrigID1 OrigID2 #match #compared ratio \n3 2 A3 B2 8 8 1.00000\n");
    EXPECT_NE(run.output.find("   number of genotyped animals = 6 vs 2\n"), std::string::npos);
}

TEST(IdentityCheck, TheRandomSubsetIsTheSameInEveryRun) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", identity_fixture);
    const std::vector<std::string> args = {"--snpfile", "geno.txt", "--check-identity", "--random-markers-identity",
                                           "4", "--save-markers-identity", "--no-qc"};
    // Both runs write the subset file; the first copy is kept so it can be compared with the
    // second.
    ASSERT_EQ(run_crevol(args).status, 0);
    const std::string first = read_text_file("Subset_markers_used_in_identity_checks");
    const auto second = run_crevol(args);
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(read_text_file("Subset_markers_used_in_identity_checks"), first);
    // Four positions in ascending order, one a line.
    std::vector<int> positions;
    // Each line ends in a newline, so after the last line at equals first.size() and the loop
    // stops; stoi reads the leading number of each line.
    for (std::size_t at = 0; at < first.size(); at = first.find('\n', at) + 1) positions.push_back(std::stoi(first.substr(at)));
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_NE(second.output.find("   using only random samples (4 markers)\n"), std::string::npos);
}

}  // namespace
}  // namespace tallix::qc_args
