// The solver state's defaults, the parameter set rules, the info and task
// texts and the task report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text.h"
#include "support/testing.h"
#include "supernodal/info_codes.h"
#include "supernodal/solver_state.h"

namespace tallix::kivrapak {
namespace {

// Tests the solver's shared parameter state and its message texts. The fixture tests work on the
// one global state reached through solver_state() and initialised_state(), and reset it before and
// after each test so that no values carry over between tests. They cover the defaults set by the
// first getter call, how kivra_init releases arrays, the set rules for integer and real
// parameters, how the getter truncates values, the get-all and set-all round trip, and
// kivra_default_params, which fills caller tables without touching the state. The InfoCodes tests
// use no fixture and check the fixed-width texts, the task descriptions and the printing and
// stopping of the report and error-stop calls.
class SolverState : public ::testing::Test {
  protected:
    void SetUp() override { reset_solver_state(); }
    void TearDown() override { reset_solver_state(); }
};

TEST_F(SolverState, FirstGetterInitialisesWithTheDefaults) {
    // Status is 0 before any call; the kivra_get_ipar call below is what fills the defaults and
    // clears first_call.
    EXPECT_EQ(solver_state().status(), 0);
    std::int32_t value = 0, info = -1;
    kivra_get_ipar(12, &value, nullptr, &info);
    EXPECT_EQ(value, 2147483647);
    EXPECT_EQ(info, 0);
    const auto& st = solver_state();
    EXPECT_FALSE(is_set(st.first_call));
    // Only the non-zero integer defaults are listed; the loop expects 0 for every other code from
    // 1 to parameter_count.
    const std::pair<std::int32_t, std::int64_t> expected[] = {{1, 1},  {10, 256},  {11, 256}, {12, 2147483647}, {13, 1},
                                                              {15, 1}, {16, 8192}, {17, 256}, {19, 2},          {20, 2},
                                                              {21, 3}, {23, 1},    {48, -1},  {90, 1}};
    for (std::int32_t k = 1; k <= parameter_count; ++k) {
        std::int64_t want = 0;
        for (const auto& [code, v] : expected)
            if (code == k) want = v;
        EXPECT_EQ(st.IPAR(k), want) << "IPAR(" << k << ")";
    }
    for (std::int32_t k = 1; k <= parameter_count; ++k) {
        // Codes 10 and 11 default to 1e-10, code 12 to 1.0, and every other real parameter to 0.
        const double want = k == 10 || k == 11 ? 1e-10 : k == 12 ? 1.0 : 0.0;
        EXPECT_EQ(st.RPAR(k), want) << "RPAR(" << k << ")";
    }
    EXPECT_FALSE(st.perm.present());
    EXPECT_FALSE(st.ELNZ.present());
}

// kivra_init on a state that is already set up drops every array, even the zero-length BSUB,
// clears the IPAR entries and sets the status to STAT_INIT.
TEST_F(SolverState, InitialisationReleasesEveryArray) {
    auto& st = initialised_state();
    st.perm.allocate_or_stop(3);
    st.BSUB.allocate_or_stop(0);
    st.IPAR(ipar::neq) = 3;
    kivra_init();
    EXPECT_FALSE(st.perm.present());
    EXPECT_FALSE(st.BSUB.present());
    EXPECT_EQ(st.IPAR(ipar::neq), 0);
    EXPECT_EQ(st.status(), STAT_INIT);
}

struct ipar_case {
    std::int32_t code;
    std::int64_t value;
    std::int64_t after;       // IPAR(code) afterwards
    std::int64_t auto_panel;  // IPAR(3) afterwards
};

TEST_F(SolverState, IntegerSetRules) {
    // Refused values give info 0 too. For example, 10 <- 0 or -3 falls back to 256 and turns on
    // automatic panel size, so IPAR(3) becomes 1. 3 <- 5 is stored as 1. Methods 6, 7 and 10 leave
    // IPAR(13) at 1. Codes 1, 2, 41 and 128 keep their value.
    const ipar_case cases[] = {
        {3, 5, 1, 1},     {3, 0, 0, 0},   {4, 7, 7, 0},     {4, -5, 0, 0},   {10, 64, 64, 0},        {10, 0, 256, 1},
        {10, -3, 256, 1}, {11, 2, 2, 0},  {11, 1, 256, 0},  {12, 2, 2, 0},   {12, 1, 2147483647, 0}, {13, 11, 11, 0},
        {13, 6, 1, 0},    {13, 7, 1, 0},  {13, 10, 1, 0},   {13, 0, 0, 0},   {14, 0, 0, 0},          {14, -1, 0, 0},
        {15, 0, 0, 0},    {15, -1, 1, 0}, {16, 1, 8192, 0}, {18, 3, 3, 0},   {19, 1, 1, 0},          {19, 3, 2, 0},
        {20, -1, 2, 0},   {21, 4, 4, 0},  {22, 1, 1, 0},    {23, -7, -7, 0}, {29, -3, -3, 0},        {30, 2, 2, 0},
        {37, 1, 0, 0},    {37, 5, 5, 0},  {1, 30, 1, 0},    {2, 1, 0, 0},    {41, 9, 0, 0},          {90, 0, 1, 0},
        {128, 4, 0, 0},
    };
    for (const auto& c : cases) {
        // Each case needs fresh defaults, because the IPAR(3) check would otherwise see the result
        // of an earlier case.
        reset_solver_state();
        std::int32_t info = -1;
        // The value goes through the 64-bit argument, with no 32-bit value given.
        kivra_set_ipar(c.code, std::nullopt, c.value, &info);
        const auto& st = solver_state();
        EXPECT_EQ(info, 0) << c.code << " <- " << c.value;
        EXPECT_EQ(st.IPAR(c.code), c.after) << c.code << " <- " << c.value;
        EXPECT_EQ(st.IPAR(ipar::auto_panel), c.auto_panel) << c.code << " <- " << c.value;
    }
}

// After a panel size of -1 turns automatic detection on, setting code 3 to 0 no longer clears it,
// although on a fresh state 3 <- 0 gives 0.
TEST_F(SolverState, AutomaticPanelSizeStaysOnOnceSet) {
    kivra_set_ipar(10, -1, std::nullopt);
    kivra_set_ipar(3, 0, std::nullopt);
    EXPECT_EQ(solver_state().IPAR(3), 1);
    EXPECT_EQ(solver_state().IPAR(10), 256);
}

TEST_F(SolverState, SixtyFourBitValueWinsAndCodesOutsideTheTableAreRefused) {
    std::int32_t info = -1;
    // When both widths are given, the 64-bit value 2 is stored, not the 32-bit 3.
    kivra_set_ipar(13, 3, std::int64_t{2}, &info);
    EXPECT_EQ(solver_state().IPAR(13), 2);
    // Codes outside 1 to 128 give info 22 from the integer and real setters and from the getter,
    // and the getter leaves its output untouched.
    for (const std::int32_t code : {0, 129, -4}) {
        info = -1;
        kivra_set_ipar(code, 1, std::nullopt, &info);
        EXPECT_EQ(info, 22) << code;
        info = -1;
        kivra_set_rpar(code, 1.0, &info);
        EXPECT_EQ(info, 22) << code;
        info = -1;
        std::int32_t v = 123;
        kivra_get_ipar(code, &v, nullptr, &info);
        EXPECT_EQ(info, 22) << code;
        EXPECT_EQ(v, 123);
    }
    info = -1;
    // Giving neither value is also refused with info 22.
    kivra_set_ipar(13, std::nullopt, std::nullopt, &info);
    EXPECT_EQ(info, 22);
}

TEST_F(SolverState, RealSetRules) {
    const struct {
        std::int32_t code;
        double value, after;
    } cases[] = {{10, -1.0, 1e-10}, {10, 0.5, 0.5}, {11, std::nan(""), 1e-10},
                 {12, 0.0, 0.0},    {13, 5.0, 0.0}, {41, 2.0, 0.0}};
    for (const auto& c : cases) {
        reset_solver_state();
        std::int32_t info = -1;
        kivra_set_rpar(c.code, c.value, &info);
        EXPECT_EQ(info, 0) << c.code;
        double got = -1.0;
        kivra_get_rpar(c.code, got);
        EXPECT_EQ(got, c.after) << c.code;
    }
}

TEST_F(SolverState, GetterTruncatesToTheLowThirtyTwoBits) {
    auto& st = initialised_state();
    // The value is 2^32 + 5, so a 32-bit output keeps only the low part, 5.
    st.IPAR(ipar::nlnz) = (std::int64_t{1} << 32) + 5;
    std::int32_t low = 0;
    std::int64_t full = 0;
    kivra_get_ipar(ipar::nlnz, &low, &full);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(full, 0) << "ival8 is filled only without ival";
    kivra_get_ipar(ipar::nlnz, nullptr, &full);
    EXPECT_EQ(full, (std::int64_t{1} << 32) + 5);
    // IPAR(48), the method used, defaults to -1.
    kivra_get_ipar(ipar::method_used, &low, nullptr);
    EXPECT_EQ(low, -1);
}

TEST_F(SolverState, GetAllThenSetAllLeavesTheTablesUnchanged) {
    kivra_set_ipar(12, 5, std::nullopt);
    kivra_set_rpar(12, 2.5);
    const auto before = solver_state();
    std::array<std::int32_t, parameter_count> ipars4{};
    std::array<std::int64_t, parameter_count> ipars8{};
    std::array<double, parameter_count> rpars{};
    kivra_get_all_params(&ipars4, &rpars, &ipars8);
    kivra_set_all_params(&ipars4, &rpars, &ipars8, &rpars);
    EXPECT_EQ(solver_state().IPAR.entry, before.IPAR.entry);
    EXPECT_EQ(solver_state().RPAR.entry, before.RPAR.entry);
    // The tables are 0-based, so ipars8[11] holds IPAR(12), the 5 set above.
    EXPECT_EQ(ipars8[11], 5);
}

TEST_F(SolverState, SetAllAppliesTheRulesSilently) {
    std::array<std::int32_t, parameter_count> ipars4{};
    // Entry k-1 holds code k. Entries not assigned here stay 0, so this also checks how 0 is
    // handled for codes such as 15 and 19.
    ipars4[9] = 0;    // panel size 0: 256 and detection on
    ipars4[12] = 7;   // method 7 refused
    ipars4[40] = 99;  // a result: ignored
    kivra_set_all_params(&ipars4, nullptr);
    const auto& st = solver_state();
    EXPECT_EQ(st.IPAR(10), 256);
    EXPECT_EQ(st.IPAR(3), 1);
    EXPECT_EQ(st.IPAR(13), 1) << "method 7 refused";
    EXPECT_EQ(st.IPAR(15), 0) << "0 accepted for the Kachman switch";
    EXPECT_EQ(st.IPAR(19), 2) << "factor type 0 refused";
    EXPECT_EQ(st.IPAR(41), 0);
    EXPECT_EQ(st.IPAR(1), 1) << "status has no set rule";
}

TEST_F(SolverState, DefaultParamsFillCallerTablesOnly) {
    std::vector<std::int64_t> ipar_table(128, 77);
    std::vector<double> rpar_table(128, 77.0);
    // The defaults go into the caller's 0-based tables and overwrite the 77s; rpar_table[9] is
    // RPAR(10).
    kivra_default_params(128, ipar_table, rpar_table);
    EXPECT_EQ(ipar_table[0], 1);
    EXPECT_EQ(ipar_table[47], -1);
    EXPECT_EQ(ipar_table[89], 1);
    EXPECT_EQ(ipar_table[40], 0);
    EXPECT_EQ(rpar_table[9], 1e-10);
    EXPECT_EQ(rpar_table[11], 1.0);
    EXPECT_EQ(solver_state().status(), 0) << "the state is not touched";
}

TEST(InfoCodes, TextsAtTheirFixedWidth) {
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {0, "Completed successfully."},
        {3, "Invalid step of operation: ordering>symfac>numfac>sol>spinv."},
        {13, "A trouble in solution (unexpected modification on the factor"},
        {23, "A trouble in KIVRAPAK: unknwon task code."},
        {91, "INPUT ERROR: illegal format of input matrix (ia, ja, a)."},
        {18, "Unknown error --- please contact the author; code=18"},
        {-1, "Unknown error --- please contact the author; code=-1"},
        {93, "Unknown error --- please contact the author; code=93"},
        {std::numeric_limits<std::int32_t>::min(), "Unknown error --- please contact the author; code=-214748364"},
    };
    // Every text is padded or cut to 60 characters. Unknown codes get a fallback text with the
    // code. The fallback prefix is 50 characters, so INT_MIN's 11 digits reach 61 and the final 8
    // is cut off.
    for (const auto& c : cases) {
        const std::string text = kivra_info_message(c.code);
        EXPECT_EQ(text.size(), 60u) << c.code;
        EXPECT_EQ(text, fit(c.text, 60)) << c.code;
    }
}

TEST(InfoCodes, TaskDescriptions) {
    // Descriptions are 64 characters wide. Tasks 60 and 61 share one text, and unknown tasks such
    // as 8, 101, -3 and 99 get "something".
    EXPECT_EQ(kivra_task_description(60), kivra_task_description(61));
    EXPECT_EQ(kivra_task_description(50), fit("solution", 64));
    EXPECT_EQ(kivra_task_description(90), fit("multiply the inv(factor)^T with a vector [preperm,postperm]", 64));
    for (const std::int32_t task : {8, 101, -3, 99}) EXPECT_EQ(kivra_task_description(task), fit("something", 64));
}

TEST(InfoCodes, TaskReportPrintsByVerbosityAndStopsWhenNegative) {
    using tallix::testing::capture_stdout;
    using tallix::testing::expect_stop;
    const std::string line = " KIVRAPAK: [setpar] A trouble in KIVRAPAK: invalid parameter code.\n";
    // A non-zero info prints whenever the verbosity is non-zero. A negative verbosity prints and
    // then stops. Success prints only at a verbosity of magnitude 3 and does not stop even when
    // that verbosity is negative.
    EXPECT_EQ(capture_stdout([] { kivra_task_report(22, 1, "[setpar]"); }), line);
    EXPECT_EQ(expect_stop([] { kivra_task_report(22, -1, "[setpar]"); }), line);
    EXPECT_EQ(capture_stdout([] { kivra_task_report(22, 0, "[setpar]"); }), "");
    EXPECT_EQ(capture_stdout([] { kivra_task_report(0, 2, "[init  ]"); }), "");
    EXPECT_EQ(capture_stdout([] { kivra_task_report(0, -3, "[init  ]"); }),
              " KIVRAPAK: [init  ] Completed successfully.\n");
    EXPECT_EQ(capture_stdout([] { kivra_task_report(0, 3, "[load ]"); }),
              " KIVRAPAK: [load ] Completed successfully.\n");
    // Without a tag the line has just the prefix and the text, with the padding trimmed.
    EXPECT_EQ(capture_stdout([] { kivra_task_report(5, 1); }), " KIVRAPAK: Size mismatch.\n");
}

TEST(InfoCodes, ErrorStopPrintsTheMessageAndTheCodeText) {
    // Trailing blanks of the message are trimmed, and "ERROR: " plus the code's text follows.
    // Without a code only the message is printed.
    EXPECT_EQ(tallix::testing::expect_stop([] { kivra_error_stop("Something failed   ", 4); }),
              "Something failed\nERROR: Abnormal parameters or arguments.\n");
    EXPECT_EQ(tallix::testing::expect_stop([] { kivra_error_stop("Alone"); }), "Alone\n");
}

}  // namespace
}  // namespace tallix::kivrapak
