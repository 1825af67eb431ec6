// The genomic library's version banner and its settings' start values.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "genomic_state/genomic.h"
#include "platform/clocks.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// The banner must be exactly six lines; the thread count depends on the environment, so it is
// checked only to be all digits, and the stack size only by its width.
TEST(GenomicVersion, BannerLines) {
    const std::string out = testing::capture_stdout([] { SHOW_GENOMIC_VERSION(); });
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "Genomic module 1.308 with MKL");
    const std::string threads_head = "  OMP_NUM_THREADS=", threads_tail = " (supposed to be changed by options)";
    // Requiring the line to be longer than head plus tail makes the count non-empty and keeps the
    // substr ranges below valid.
    ASSERT_GT(lines[1].size(), threads_head.size() + threads_tail.size()) << lines[1];
    EXPECT_EQ(lines[1].substr(0, threads_head.size()), threads_head);
    EXPECT_EQ(lines[1].substr(lines[1].size() - threads_tail.size()), threads_tail);
    const std::string count =
        lines[1].substr(threads_head.size(), lines[1].size() - threads_head.size() - threads_tail.size());
    EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
    EXPECT_EQ(lines[2], "  MKL_MAX_THREADS=1");
    // The stack size value must take exactly eight characters after its label.
    EXPECT_EQ(lines[3].size(), std::string("  OMP_STACKSIZE=").size() + 8) << lines[3];
    EXPECT_EQ(lines[3].rfind("  OMP_STACKSIZE=", 0), 0u);
    EXPECT_EQ(lines[4], compiler_text());
    EXPECT_EQ(lines[5], "Compiled on " + build_date() + " " + build_time());
}

TEST(GenomicSettings, StartValues) {
    // The settings are shared state, so they are reset first and changes made by earlier tests
    // cannot leak into the start values checked here.
    reset_genomic_module_state();
    EXPECT_FALSE(genomic_opts().readOrigId);
    EXPECT_FALSE(genomic_opts().read_orig_inverse);
    EXPECT_EQ(genomic_opts().msg, 0);
    EXPECT_EQ(genomic_opts().A22.which, 3);
    EXPECT_EQ(genomic_ped().nanim, 0);
    EXPECT_FALSE(genomic_ped().ped_unordered);
}

}  // namespace
}  // namespace tallix::genomic
