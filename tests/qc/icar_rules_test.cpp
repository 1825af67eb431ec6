/*
 * Tests the ICAR parentage rules. It covers verdicts at each panel class's conflict limits, the
 * class chosen from a SNP count, small helpers, the call-rate test, and the rule tables icar_setup
 * prints or the stops it raises. The rules live in global state, so the fixture resets it before
 * and after every test, and the tests set it through set_icar_active and set_icar_panel. Printed
 * output and stop messages are captured and compared exactly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qc/icar_rules.h"
#include "support/testing.h"

namespace tallix::qc {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

class IcarRules : public ::testing::Test {
protected:
    void SetUp() override { reset_icar_state(); }
    void TearDown() override { reset_icar_state(); }
};

// The verdict is 1, 2 or 3, matching the Accepted, Doubtful and Excluded rows that icar_setup
// prints. "pair" follows the one-parent rows and "trio" the both-parents rows.
struct verdict_case {
    const char* test;
    std::int32_t panel_class, conflicts, compared, verdict;
};

TEST_F(IcarRules, VerdictsAtTheClassLimits) {
    // Class 1 pair limits are 0-1 and 2-3, matching the printed 100-SNP rules. Class 2 allows pair
    // 0-2 and 3-5, and trio 0-3 and 4-7. A comparison of zero markers gives verdict 3.
    const std::vector<verdict_case> cases = {
        {"pair", 1, 0, 100, 1}, {"pair", 1, 1, 100, 1}, {"pair", 1, 2, 100, 2}, {"pair", 1, 3, 100, 2},
        {"pair", 1, 4, 100, 3}, {"pair", 2, 2, 200, 1}, {"pair", 2, 3, 200, 2}, {"pair", 2, 5, 200, 2},
        {"pair", 2, 6, 200, 3}, {"trio", 1, 2, 100, 1}, {"trio", 1, 3, 100, 2}, {"trio", 1, 4, 100, 2},
        {"trio", 1, 5, 100, 3}, {"trio", 2, 3, 200, 1}, {"trio", 2, 4, 200, 2}, {"trio", 2, 7, 200, 2},
        {"trio", 2, 8, 200, 3},
        // Shares in single precision: 6/600 is 1 %, 18/600 3 %.
        {"pair", 3, 6, 600, 1}, {"pair", 3, 7, 600, 2}, {"pair", 3, 18, 600, 2}, {"pair", 3, 19, 600, 3},
        {"trio", 3, 9, 600, 1}, {"trio", 3, 10, 600, 2}, {"trio", 3, 24, 600, 2}, {"trio", 3, 25, 600, 3},
        {"pair", 3, 0, 0, 3}, {"trio", 4, 0, 0, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(icar_verdict(c.conflicts, c.compared, c.test, c.panel_class), c.verdict)
            << c.test << " class " << c.panel_class << " conflicts " << c.conflicts;
    }
    // The test name is matched case-sensitively, so "Pair" stops with this message.
    EXPECT_EQ(expect_stop([] { icar_verdict(1, 100, "Pair", 1); }), " wrong typePair\n");
    EXPECT_EQ(expect_stop([] { icar_verdict_one_parent(1, 100, 0); }), " wrong class           0\n");
}

TEST_F(IcarRules, ClassesLevelsAndSmallHelpers) {
    // The class rises past 120 and past 220 SNP, and the second argument caps it. With a cap of 2,
    // 221 SNP stays in class 2.
    EXPECT_EQ(icar_panel_class(120, 4), 1);
    EXPECT_EQ(icar_panel_class(121, 4), 2);
    EXPECT_EQ(icar_panel_class(220, 4), 2);
    EXPECT_EQ(icar_panel_class(221, 4), 3);
    EXPECT_EQ(icar_panel_class(221, 2), 2);
    // By default only verdict 3 is rejected. With 'd', verdict 2 is rejected as well, and with 'x'
    // not even 3 is.
    EXPECT_TRUE(icar_rejected(3));
    EXPECT_FALSE(icar_rejected(2));
    EXPECT_TRUE(icar_rejected(2, 'd'));
    EXPECT_FALSE(icar_rejected(1, 'd'));
    EXPECT_FALSE(icar_rejected(3, 'x'));
    EXPECT_EQ(icar_verdict_of_flag(true), 3);
    EXPECT_EQ(icar_verdict_of_flag(false), 1);
    // The chosen text is padded to ten characters.
    EXPECT_EQ(icar_pick_text("accepted", "excluded", true), "excluded  ");
    EXPECT_EQ(icar_pick_text("accepted", "excluded", false), "accepted  ");
}

TEST_F(IcarRules, CallRateTest) {
    std::int32_t result = 0, minimum = 0;
    // 95 % of 100 is 95 calls. With a fourth argument of 2 the minimum is 90, so 90 calls pass and
    // 89 give result 2.
    icar_call_rate_test(100, 90, 0.95f, 2, result, minimum);
    EXPECT_EQ(minimum, 90);
    EXPECT_EQ(result, 1);
    icar_call_rate_test(100, 89, 0.95f, 2, result, minimum);
    EXPECT_EQ(result, 2);
    // With a fourth argument of 3 the minimum drops to 85. The trailing 1 turns on the printout,
    // in which 0.95 appears as its single-precision value.
    const std::string out = capture_stdout([&] { icar_call_rate_test(100, 85, 0.95f, 3, result, minimum, 1); });
    EXPECT_EQ(minimum, 85);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out,
              " Number total SNP:         100\n"
              " Call Rate thr:  0.949999988    \n"
              " Number of call (by thr):          95\n"
              " Number of min call in test (pair or trio)           3          85\n"
              " Number of call rate test:          85\n");
}

TEST_F(IcarRules, SetupChecksAndPrintsTheRules) {
    float call_rate = -1.0f;
    // With ICAR inactive nothing is printed and the call rate is left alone.
    EXPECT_EQ(capture_stdout([&] { icar_setup(100, call_rate); }), "");
    EXPECT_EQ(call_rate, -1.0f);

    set_icar_active(true);
    // A panel value of 150 ends up as panel 1 with count rules, and setup sets the call rate to
    // 0.95.
    set_icar_panel(150);
    EXPECT_EQ(capture_stdout([&] { icar_setup(100, call_rate); }),
              "\n - ICAR Parameters -\n  Call Rate: 0.95\n"
              "\n  ICAR Rules - 100 SNP\n   One parent\n     Accepted: 0 - 1\n     Doubtful: 2 - 3\n"
              "     Excluded: > 3\n\n   Both parents\n     Accepted: 0 - 2\n     Doubtful: 3 - 4\n"
              "     Excluded: > 4\n");
    EXPECT_EQ(icar_state().icar_panel, 1);
    EXPECT_TRUE(icar_state().icar_count_rules);
    EXPECT_EQ(call_rate, 0.95f);

    const std::string fractions =
        "   One parent\n     Accepted 0.0 - 1.0\n     Doubtful 1.0 - 3.0\n     Excluded > 3.0\n\n"
        "   Both parents\n     Accepted 0.0 - 1.5\n     Doubtful 1.5 - 4.0\n     Excluded > 4.0\n";
    // Panel 3 prints its limits as percentages and turns the count rules off.
    set_icar_panel(3);
    EXPECT_EQ(capture_stdout([&] { icar_setup(554, call_rate); }),
              "\n - ICAR Parameters -\n  Call Rate: 0.95\n"
              "\n  ICAR Rules Parent Verification- >200 SNP (Percentage)\n" + fractions);
    EXPECT_FALSE(icar_state().icar_count_rules);

    // Panel 4 prints the tables of all three classes.
    set_icar_panel(4);
    const std::string all = capture_stdout([&] { icar_setup(10, call_rate); });
    EXPECT_NE(all.find("\n  ICAR Rules Parent Verification - 100 SNP\n"), std::string::npos);
    EXPECT_NE(all.find("\n  ICAR Rules Parent Verification - 200 SNP\n   One parent\n     Accepted: 0 - 2\n"),
              std::string::npos);
    EXPECT_NE(all.find("\n  ICAR Rules Parent Verification - >200 SNP (Percentage)\n" + fractions), std::string::npos);

    // Panel 40 prints only the parameters, without a rules table.
    set_icar_panel(40);
    EXPECT_EQ(capture_stdout([&] { icar_setup(1, call_rate); }), "\n - ICAR Parameters -\n  Call Rate: 0.95\n");
}

TEST_F(IcarRules, PanelsThatDoNotFitStop) {
    float call_rate = 0.0f;
    set_icar_active(true);
    struct stop_case {
        std::int32_t panel, snp;
        std::string line;
    };
    // Each panel refuses the SNP count given here, and the stop line names the panel's count and
    // the count it got. Panel 0 stops outright.
    for (const auto& c : std::vector<stop_case>{{0, 100, " ICAR 0 !!!\n"},
                                                {1, 94, " ICAR 1 =  100 SNP          94\n"},
                                                {2, 211, " ICAR 2 =  200 SNP         211\n"},
                                                {3, 553, " ICAR 3 =  554 SNP         553\n"}}) {
        set_icar_panel(c.panel);
        EXPECT_EQ(expect_stop([&] { icar_setup(c.snp, call_rate); }), c.line);
    }
}

}  // namespace
}  // namespace tallix::qc
