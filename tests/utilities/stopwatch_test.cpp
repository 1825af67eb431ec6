/*
 * Tests named_stopwatch and the shared genomic stopwatches against a fake count clock whose value
 * each test sets by hand. A stopwatch keeps a start count, and the label passed to start or read
 * decides whether the call restarts it or reports elapsed seconds. The expected values imply 10000
 * counts per second. The fixture points the genomic stopwatches at the fake clock before each test
 * and resets them afterwards.
 */
#include "utilities/stopwatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallix::utilities {
namespace {

// This is global because fake_clock is passed as a plain function pointer and cannot capture
// state.
std::int32_t fake_count = 0;
std::int32_t fake_clock() { return fake_count; }

class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_count = 1000;
        reset_genomic_stopwatches(&fake_clock);
    }
    void TearDown() override { reset_genomic_stopwatches(); }
};

TEST_F(StopwatchTest, LabelsThatRestartAndLabelsThatRead) {
    struct label_case {
        std::string label;
        bool restarts;
    };
    // Every restart label here begins with lowercase "sta" or "begin", while changed case, a
    // leading space, "st" and the empty label only read; a read 25000 counts after the start gives
    // 2.5.
    const std::vector<label_case> cases = {
        {"start", true}, {"sta", true},    {"status", true}, {"stable", true}, {"begin", true},
        {"begins", true}, {"Start", false}, {"START", false}, {"Begin", false}, {"stop", false},
        {"st", false},    {"", false},      {" start", false},
    };
    for (const auto& c : cases) {
        named_stopwatch clock(&fake_clock);
        fake_count = 10000;
        clock.start("start");
        fake_count = 35000;
        double elapsed = -1;
        clock.read(c.label, &elapsed);
        EXPECT_EQ(elapsed, c.restarts ? 0.0 : 2.5) << c.label;
        EXPECT_EQ(clock.start_count(), c.restarts ? 35000 : 10000) << c.label;
    }
}

TEST_F(StopwatchTest, FirstCallStartsANeverStartedClock) {
    named_stopwatch reader(&fake_clock);
    fake_count = 500;
    double elapsed = -1;
    // A read on a never-started clock starts it at the current count and reports zero.
    reader.read("stop", &elapsed);
    EXPECT_EQ(elapsed, 0.0);
    EXPECT_EQ(reader.start_count(), 500);

    named_stopwatch starter(&fake_clock);
    starter.start("go");  // not a restart label, but the clock was never started
    EXPECT_EQ(starter.start_count(), 500);
    fake_count = 900;
    starter.start("go");
    EXPECT_EQ(starter.start_count(), 500);
}

TEST_F(StopwatchTest, ReadsGrowFromTheSameStartAndAcrossTheWrap) {
    named_stopwatch clock(&fake_clock);
    fake_count = 2147400000;
    clock.start("start");
    fake_count = 2147410000;
    double first = 0, second = 0;
    clock.read("stop", &first);
    clock.read("stop", nullptr);  // no elapsed: nothing changes
    fake_count = 100000;          // the count wrapped
    clock.read("stop", &second);
    EXPECT_EQ(first, 1.0);
    // The expected value is (2147483647 - 2147400000 + 100000) / 10000 = 18.3647, and the start
    // count is kept.
    EXPECT_DOUBLE_EQ(second, 18.3647);
    EXPECT_EQ(clock.start_count(), 2147400000);
}

TEST_F(StopwatchTest, ARestartAtCountZeroLeavesTheClockNeverStarted) {
    named_stopwatch clock(&fake_clock);
    fake_count = 0;
    clock.start("start");
    // A start count of zero acts as never started, so the next read starts the clock afresh.
    EXPECT_EQ(clock.start_count(), 0);
    fake_count = 700;
    double elapsed = -1;
    clock.read("stop", &elapsed);
    EXPECT_EQ(clock.start_count(), 700);
    EXPECT_EQ(elapsed, 0.0);
}

TEST_F(StopwatchTest, GenomicClocksAreIndependent) {
    fake_count = 10000;
    stopwatch_start("start");
    setup_stopwatch_start("start");
    fake_count = 30000;
    stopwatch_start("start");  // restarts only the general clock
    fake_count = 50000;
    double general = -1, setup = -1, untouched = -7;
    stopwatch("stop", &general);
    setup_stopwatch("stop", &setup);
    // A start call with a non-restart label on a running clock leaves elapsed unwritten.
    setup_stopwatch_start("stop", &untouched);
    EXPECT_EQ(general, 2.0);
    EXPECT_EQ(setup, 4.0);
    EXPECT_EQ(untouched, -7);
    setup_stopwatch("begin", &setup);
    EXPECT_EQ(setup, 0.0);
}

// This uses the default clock, so only loose bounds are checked.
TEST(Stopwatch, RealClockCountsWallTime) {
    named_stopwatch clock;
    clock.start("start");
    double elapsed = -1;
    clock.read("stop", &elapsed);
    EXPECT_GE(elapsed, 0.0);
    EXPECT_LT(elapsed, 5.0);
}

}  // namespace
}  // namespace tallix::utilities
