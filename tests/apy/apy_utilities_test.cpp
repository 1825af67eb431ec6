// The APY module's utilities: stopwatch, elapsed times, printing, free
// units, columns of the block matrix and the memory bookkeeping.
#include <gtest/gtest.h>

#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"
#include "platform/clocks.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// The fake clock returns whatever count a test last stored. SetUp installs it through
// reset_apysub_state, and TearDown restores the default.
std::int32_t g_fake_count = 0;
std::int32_t fake_clock() { return g_fake_count; }

class ApyUtilities : public ::testing::Test {
protected:
    void SetUp() override { reset_apysub_state(&fake_clock); }
    void TearDown() override { reset_apysub_state(); }
};

TEST_F(ApyUtilities, StopwatchStartsOnFirstUseAndRestartsOnItsLabels) {
    double seconds = -1.0;
    g_fake_count = 500;
    apy_stopwatch("stop", &seconds);
    EXPECT_EQ(seconds, 0.0);  // the first use started the clock
    g_fake_count = 25500;
    // From 500 to 25500 is 25000 counts, reported as 2.5 s, so the clock runs at 10000 counts per
    // second.
    apy_stopwatch("end", &seconds);
    EXPECT_EQ(seconds, 2.5);
    g_fake_count = 30500;
    apy_stopwatch("stop", &seconds);
    EXPECT_EQ(seconds, 3.0);  // a report does not restart
    // Each of these labels restarts the clock, so 10000 counts later the report reads 1.0 s.
    for (const char* label : {"start", "begin", "stat"}) {
        apy_stopwatch_start(label);
        g_fake_count += 10000;
        apy_stopwatch("stop", &seconds);
        EXPECT_EQ(seconds, 1.0) << label;
    }
    // Passed to apy_stopwatch, a restart label also restarts the clock, and so it reports zero.
    apy_stopwatch("begin", &seconds);
    EXPECT_EQ(seconds, 0.0);
}

TEST_F(ApyUtilities, ElapsedTimeAcrossAWrap) {
    // Across a wrap, the counts up to the maximum and the counts after zero add up: 5 + 5 = 10.
    // With the explicit rate 10 and maximum 100, going from 95 to 5 is also 10 counts, so 1.0 s.
    EXPECT_EQ(apy_elapsed_time(count_clock_max - 5, 5), 10.0 / count_clock_rate);
    EXPECT_EQ(apy_elapsed_time(100, 20100), 2.0);
    EXPECT_EQ(apy_elapsed_time_rate(95, 5, 10, 100), 1.0);
    EXPECT_EQ(apy_elapsed_time_rate(5, 25, 10), 2.0);
}

// At 12 characters a value and 100 values a line, each 150-value row takes one 1200-character line
// and one 600-character line. Two rows plus the trimmed title make five lines.
TEST_F(ApyUtilities, PrintsRowsAHundredValuesALine) {
    dense::matrix<double> A(2, 150, 1.0);
    const std::string out = testing::capture_stdout([&] { apy_print_matrix(2, 150, A, " - title   "); });
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], " - title");
    EXPECT_EQ(lines[1].size(), 1200u);
    EXPECT_EQ(lines[2].size(), 600u);
    EXPECT_EQ(lines[1].substr(0, 12), "  1.0000E+00");
    const std::vector<double> v = {0.5, -2.0};
    // With a title and a fixed format, each value goes on its own line. With the last flag set and
    // no title or format, the values share one line in 12-wide exponent form.
    EXPECT_EQ(testing::capture_stdout([&] { apy_print_vector(2, v, "Gyy", "(100F10.5)"); }),
              "Gyy\n   0.50000\n  -2.00000\n");
    EXPECT_EQ(testing::capture_stdout([&] { apy_print_vector(2, v, std::nullopt, std::nullopt, true); }),
              "  5.0000E-01 -2.0000E+00\n");
}

TEST_F(ApyUtilities, FreeUnits) {
    testing::scoped_work_dir dir;
    ASSERT_EQ(open_unit(10, {.file = "a"}), 0);
    ASSERT_EQ(open_unit(11, {.file = "b"}), 0);
    EXPECT_EQ(apy_free_unit(10), 12);
    EXPECT_EQ(apy_free_unit(10, 10), -1);
    EXPECT_EQ(apy_free_unit(10, 11), -1);
    EXPECT_EQ(apy_free_unit(9, 11, true), 9);
    EXPECT_EQ(apy_free_unit(12, 11), -1);
    // Closes both units so that they are free again.
    close_unit(10, false);
    close_unit(11, false);
}

// Only the add, remove, show and alloc calls print; new and the unrecognised action print nothing.
// Remove accepts the upper-case R8 and a padded name. The add line shows 1024 × 1024 × 8 = 8388608
// bytes as 0.008 GB, and max keeps that value after the removal drops current to zero.
TEST_F(ApyUtilities, MemoryLines) {
    const std::string out = testing::capture_stdout([] {
        apy_memory_usage("new", "r8", 1, {0, 0, 0}, "");
        apy_memory_usage("add", "r8", 2, {1024, 1024, 0}, "Gpp");
        apy_memory_usage("remove", "R8", 2, {1024, 1024, 0}, "Gpp ");
        apy_memory_usage("show", "", 0, {0, 0, 0}, "");
        apy_memory_usage("alloc", "xx", 4, {7, 2, 3}, "odd");
        apy_memory_usage("what", "r8", 1, {7, 0, 0}, "");
    });
    EXPECT_EQ(out,
              "# MEMORY alloc   max =    0.008 GB; current =    0.008 GB; this alloc   = 1024 x 1024 x 8 bytes =    "
              "0.008 GB as real(8): Gpp\n"
              "# MEMORY dealloc max =    0.008 GB; current =    0.000 GB; this dealloc = 1024 x 1024 x 8 bytes =    "
              "0.008 GB as real(8): Gpp\n"
              "# MEMORY         max =    0.008 GB; current =    0.000 GB\n"
              "# MEMORY alloc   max =    0.008 GB; current =    0.000 GB; this alloc   = 7 x 1 x 4 bytes =    "
              "0.000 GB as unknwon_ty: odd\n");
}

// Two core animals (indices 2, 4) and two young (1, 3).
apy small_blocks() {
    // Indices 2 and 4 are core, and 1 and 3 are young. Gpy is column-major with core rows and
    // young columns, so 0.3 pairs animals 2 and 1, and 0.6 pairs animals 4 and 3.
    apy a = fixtures::split_of({false, true, false, true});
    fixtures::set_blocks(a, {1.0, 0.2, -99.0, 1.5}, {0.3, 0.4, 0.5, 0.6}, {2.0, 3.0});  // Gpp(1,2) is not read
    return a;
}

TEST_F(ApyUtilities, ColumnsOfTheBlockMatrix) {
    const apy a = small_blocks();
    // The block matrix in index order, written out.
    const std::vector<std::vector<double>> G = {
        {2.0, 0.3, 0.0, 0.4}, {0.3, 1.0, 0.5, 0.2}, {0.0, 0.5, 3.0, 0.6}, {0.4, 0.2, 0.6, 1.5}};
    // Each column is the full column of G in index order, with zeros for pairs of distinct young
    // animals, as in G(1,3) = 0.
    for (std::int32_t i = 1; i <= 4; ++i) {
        std::vector<double> column(4, -1.0);
        apy_g_column(a, i, column);
        EXPECT_EQ(column, G[i - 1]) << i;
    }
    std::vector<double> column(4);
    // Indices below 1 or above the four animals stop with a range error.
    EXPECT_EQ(testing::expect_stop([&] { apy_g_column(a, 0, column); }), "index 0: out of range\n");
    EXPECT_EQ(testing::expect_stop([&] { apy_g_column(a, 5, column); }), "index 5: out of range\n");
}

}  // namespace
}  // namespace tallix::apysub
