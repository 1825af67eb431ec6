/*
 * Exercises the run log: the text from qc_date_text and the sequence qc_log_start,
 * qc_echo_options, qc_log_end and qc_finish, with screen text captured and the log file read back.
 * For each test the RunLog fixture swaps in a fixed clock inside a scratch working directory, so
 * stamps and files repeat exactly. Later tests show qc_finish writing into a log that is still
 * open and releasing arrays, and that a log unit of 0 or below, or a dry run, writes no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/units.h"
#include "qc_program/qc_args.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;

// A fixed date and time so the stamps in screen and log text can be compared exactly.
date_time fixed_clock() { return {2022, 6, 5, 9, 3, 7, 0}; }

class RunLog : public ::testing::Test {
protected:
    // The destructor passes nullptr to go back to the default clock, so tests outside this fixture
    // are not affected.
    RunLog() { set_qc_log_clock(fixed_clock); }
    ~RunLog() override { set_qc_log_clock(nullptr); }
    tallix::testing::scoped_work_dir dir_;
};

TEST(DateText, MonthDayYearAndTwoDigitTimes) {
    // The flag puts a space after the comma; the day is not padded, while hours, minutes and
    // seconds take two digits.
    EXPECT_EQ(qc_date_text({2022, 6, 5, 9, 3, 7, 0}, true), "Jun 5, 2022 09:03:07");
    EXPECT_EQ(qc_date_text({2022, 6, 5, 9, 3, 7, 0}, false), "Jun 5,2022 09:03:07");
    EXPECT_EQ(qc_date_text({2023, 12, 31, 23, 59, 9, 0}, true), "Dec 31, 2023 23:59:09");
    // The year is padded to four digits: 987 gives 0987.
    EXPECT_EQ(qc_date_text({987, 1, 10, 0, 0, 0, 0}, false), "Jan 10,0987 00:00:00");
}

TEST_F(RunLog, StampsEchoesAndClosesTheLog) {
    // Script lines are echoed with two spaces of indent and trailing blanks dropped; leading
    // blanks stay, and the empty line is echoed as an empty line.
    write_text_file("opts.txt", "--crm 0.95   \n\n   --maf 0.01\n");
    set_command_line({"crevol", "--script", "opts.txt", "--pedfile", "ped.txt"});
    qc_state s;
    const std::string screen = capture_stdout([&] {
        // The version line goes only to the log; the start stamp goes to both screen and log.
        qc_log_start(s, "1.4");
        qc_echo_options(s);
        qc_log_end(s);
        qc_finish(s);
    });
    EXPECT_EQ(screen,
              "\nStart saving logs to a file = \"crevol.log\" on Jun 5, 2022 09:03:07\n"
              "\nEnd logs on Jun 5,2022 09:03:07\n"
              "\nFinalizing the program.\nDone.\n");
    // The end stamp uses the form without a space after the comma.
    EXPECT_EQ(read_text_file("crevol.log"),
              "CREVOL version 1.4\n"
              "\nStart saving logs to a file = \"crevol.log\" on Jun 5, 2022 09:03:07\n"
              "\nCommand line option:\n"
              "crevol --script opts.txt --pedfile ped.txt\n"
              "\nOptions in script file: opts.txt\n"
              "  --crm 0.95\n"
              "\n"
              "     --maf 0.01\n"
              "The above options may be overwritten by the command-line options.\n"
              "\nEnd logs on Jun 5,2022 09:03:07\n");
    // No file under a default name for unit 9 is left behind.
    EXPECT_FALSE(std::filesystem::exists("fort.9"));
}

TEST_F(RunLog, FinishBeforeTheEndOfTheLogWritesToItAndReleasesTheArrays) {
    // A --script with no file name echoes only the command line.
    set_command_line({"crevol", "--script"});
    qc_state s;
    s.screen_level = 0;
    s.maf.emplace(3, 0.5);
    s.genotyped_parents.emplace(2, 4);
    qc_log_start(s, "1.4");
    qc_echo_options(s);
    // With the log still open, qc_finish writes its lines into it before the end stamp.
    qc_finish(s);
    qc_log_end(s);
    // qc_finish released both optional arrays.
    EXPECT_FALSE(s.maf.has_value());
    EXPECT_FALSE(s.genotyped_parents.has_value());
    EXPECT_EQ(read_text_file("crevol.log"),
              "CREVOL version 1.4\n"
              "\nStart saving logs to a file = \"crevol.log\" on Jun 5, 2022 09:03:07\n"
              "\nCommand line option:\n"
              "crevol --script\n"
              "\nFinalizing the program.\nDone.\n"
              "\nEnd logs on Jun 5,2022 09:03:07\n");
}

TEST_F(RunLog, NoLogUnitWritesNothingAndADryRunOnlyDescribes) {
    set_command_line({"crevol"});
    // A unit of 0 or -1 turns logging off completely: even a dry run prints nothing.
    for (const std::int32_t unit : {0, -1}) {
        qc_state s;
        s.log_unit = unit;
        s.dry_run = true;
        EXPECT_EQ(capture_stdout([&] {
                      qc_log_start(s, "1.4");
                      qc_echo_options(s);
                      qc_log_end(s);
                  }),
                  "");
    }
    // With the default unit, a dry run only prints what it would do, creates no file and leaves
    // qc_finish's arrays in place.
    qc_state dry;
    dry.dry_run = true;
    dry.maf.emplace(2, 0.1);
    EXPECT_EQ(capture_stdout([&] {
                  qc_log_start(dry, "1.4");
                  qc_echo_options(dry);
                  qc_log_end(dry);
                  qc_finish(dry);
              }),
              "  (Dry run) Start saving logs to a file = \"crevol.log\"\n"
              "  (Dry run) End logging\n"
              "\nFinalizing the program.\n"
              "  (Dry run) Done.\n");
    EXPECT_TRUE(dry.maf.has_value());
    // The scratch directory is still empty.
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
}  // namespace tallix::qc_args
