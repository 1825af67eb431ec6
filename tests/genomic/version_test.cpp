// The genomic library's version banner and its settings' start values.
#include <gtest/gtest.h>

#include <regex>

#include "genomic/genomic.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// The banner goes to standard output, so it is captured and matched whole; regex_match must cover
// every character, so an extra or missing line fails the test.
TEST(GenomicVersion, BannerLines) {
    const std::string out = testing::capture_stdout([] { SHOW_GENOMIC_VERSION(); });
    // Thread count, stack size and build stamp vary by machine and build, so they are matched only
    // by shape: digits for counts, any eight characters for the stack size, and a month
    // abbreviation, space-padded day, year and clock time for the stamp.
    const std::regex expected(
        "Genomic module 1\\.308 with MKL\n"
        "  OMP_NUM_THREADS=[0-9]+ \\(supposed to be changed by options\\)\n"
        "  MKL_MAX_THREADS=1\n"
        "  OMP_STACKSIZE=.{8}\n"
        "g\\+\\+ [0-9]+\n"
        "Compiled on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n");
    EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(GenomicSettings, StartValues) {
    // Earlier tests change the shared settings, so the state is reset before its start values are
    // read.
    reset_genomic_state();
    EXPECT_FALSE(genomic_opts().readOrigId);
    EXPECT_FALSE(genomic_opts().lorigid_db);
    EXPECT_EQ(genomic_opts().msg, 0);
    EXPECT_EQ(genomic_opts().whichA22, 3);
    EXPECT_EQ(genomic_ped().nanim, 0);
    EXPECT_FALSE(genomic_ped().ped_unordered);
}

}  // namespace
}  // namespace tallix::genomic
