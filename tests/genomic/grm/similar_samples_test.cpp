/*
 * Runs detect_similar_samples on a fixed 5 x 5 G and compares the console report after cutting out
 * the elapsed-time lines, which vary between runs. Each test first sets up five genotyped samples
 * with identifiers 11 to 15, a threshold of 0.5, and an exclusion code on sample 5. A qualifying
 * pair is listed once, later sample first, with its indices, identifiers, three G entries and r.
 * Options then add original identifiers or flag more samples.
 */
#include <gtest/gtest.h>

#include "genomic/grm/diagnostics.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Samples 1 and 3 identical (r = 1); 2 and 4 at r = 0.5 exactly; sample 5
// identical to 1 but flagged.
sparsem::densem duplicates_g() {
    // Rows 1, 3 and 5 are identical. Samples 2 and 4 have G(2,4) = 1 against diagonals of 2.
    sparsem::densem G;
    G.n = 5;
    G.a = {1.0, 0.1, 1.0, 0.0, 1.0,  //
           0.1, 2.0, 0.1, 1.0, 0.1,  //
           1.0, 0.1, 1.0, 0.0, 1.0,  //
           0.0, 1.0, 0.0, 2.0, 0.0,  //
           1.0, 0.1, 1.0, 0.0, 1.0};
    return G;
}

void set_duplicate_samples() {
    reset_genomic_module_state();
    genomic_geno().nGen = 5;
    genomic_geno().genId = {11, 12, 13, 14, 15};
    // Sample 5 gets code 3; the only pair reported is then 3-1.
    genomic_geno().animal_exclusion = {0, 0, 0, 0, 3};
    genomic_opts().threshold_duplicate_samples = 0.5;
}

// Deletes each line from "    elapsed time=" through its newline.
std::string duplicates_without_elapsed_lines(std::string out) {
    for (std::size_t at; (at = out.find("    elapsed time=")) != std::string::npos;)
        out.erase(at, out.find('\n', at) + 1 - at);
    return out;
}

const std::string duplicates_banner =
    "\n Detecting samples with similar genotypes\n"
    "\n"
    " *****************************************\n"
    " *  Possible genotype duplicates samples *\n"
    " *****************************************\n"
    "\n";

// Pair 3-1 is printed with 3 first and identifiers 13 then 11. Pair 2-4, sitting exactly at the
// 0.5 threshold, is not listed.
TEST(SimilarSamples, ReportsPairsAboveTheThresholdOnceLaterSampleFirst) {
    set_duplicate_samples();
    const std::string out = testing::capture_stdout([] { detect_similar_samples(duplicates_g()); });
    EXPECT_EQ(duplicates_without_elapsed_lines(out),
              duplicates_banner +
                  "    i-j number of sample , i-j renumber Id, G(i,j), G(i,i), G(j,j), r(i,j) \n"
                  "           3       1      13      11  1.0000  1.0000  1.0000  1.0000\n");
}

TEST(SimilarSamples, OriginalIdentifiersAreWrittenUntrimmed) {
    set_duplicate_samples();
    genomic_opts().readOrigId = true;
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = 15;
    // Room for 16 identifiers of orig_id_length blank characters; only animals 11 and 13 are given
    // names.
    ped.orig_ids.assign(16 * orig_id_length, ' ');
    ped.set_OrigID(11, "HOL11");
    ped.set_OrigID(13, "HOL13");
    const std::string out = testing::capture_stdout([] { detect_similar_samples(duplicates_g()); });
    // Each name is five letters followed by 20 blanks, and it is printed with the blanks kept.
    const std::string id11 = "HOL11" + std::string(20, ' '), id13 = "HOL13" + std::string(20, ' ');
    EXPECT_EQ(duplicates_without_elapsed_lines(out),
              duplicates_banner +
                  "    i-j number of sample , i-j renumber Id, i-j original Id,  G(i,j), G(i,i),G(j,j), r(i,j) \n"
                  "       3       1      13      11 " + id13 + " " + id11 + "   1.0000  1.0000  1.0000  1.0000\n");
}

TEST(SimilarSamples, NoPairAboveTheThresholdPrintsTheHeadingAndOneTime) {
    set_duplicate_samples();
    // With sample 3 also given a code, pair 3-1 drops out. The banner and column heading are then
    // not printed at all.
    genomic_geno().animal_exclusion = {0, 0, 3, 0, 3};
    const std::string out = testing::capture_stdout([] { detect_similar_samples(duplicates_g()); });
    EXPECT_EQ(duplicates_without_elapsed_lines(out), "\n Detecting samples with similar genotypes\n");
    // The elapsed-time line still appears even when no pair is found.
    EXPECT_NE(out.find("    elapsed time="), std::string::npos);
}

}  // namespace
}  // namespace tallix::genomic
