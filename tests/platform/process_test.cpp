/*
 * Tests the process-level layer. stop prints its lines and throws, and run_program wraps a program
 * body, turning each way of ending into a status and flushing and closing the numbered units.
 * Other tests cover command-line and environment access, a count of idle processors, clocks and
 * build stamps, running outside programs from an argument vector, the out-of-memory handler and
 * quoting for gnuplot. expect_stop from the test support returns what a stop printed.
 */
#include "platform/clocks.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/stop.h"
#include "platform/units.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/testing.h"

namespace tallix {
namespace {

TEST(Stop, PrintsItsLinesAndThrows) {
    // Each line is printed in the given order, each followed by a newline.
    const std::string printed = testing::expect_stop([] { stop({"ERROR: first", " second"}); });
    EXPECT_EQ(printed, "ERROR: first\n second\n");
}

TEST(Stop, WithoutMessagePrintsNothing) {
    EXPECT_EQ(testing::expect_stop([] { stop(); }), "");
}

TEST(RunProgram, EveryEndFlushesAndClosesTheUnits) {
    testing::scoped_work_dir dir;
    // The control and status register is restored after the loop so later tests do not run with
    // flush-to-zero set.
    const unsigned fp_state = _mm_getcsr();  // run_program sets flush-to-zero for the thread
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    struct Case { const char* how; std::function<int()> end; int status; bool throws; };
    // A stop ends with status 1 and stop_on_request with status 0, while any other exception
    // passes out of run_program.
    const Case cases[] = {
        {"normal", [] { return 0; }, 0, false},
        {"stop", []() -> int { stop("ERROR: stopped"); }, 1, false},
        {"requested end", []() -> int { stop_on_request({"usage"}); }, 0, false},
        {"exception", []() -> int { throw std::runtime_error("not a stop"); }, 0, true},
    };
    for (const Case& c : cases) {
        const auto body = [&c] {
            // The file must later read back as the text plus a newline, so every ending, including
            // the exception, has to complete the open record and close unit 80.
            write_line(80, c.how, false);  // a record left open, still in the unit's buffer
            return c.end();
        };
        int status = -1;
        testing::capture_stdout([&] {
            if (c.throws) {
                EXPECT_THROW(run_program(1, argv, body), std::runtime_error);
            } else {
                status = run_program(1, argv, body);
            }
        });
        if (!c.throws) {
            EXPECT_EQ(status, c.status) << c.how;
        }
        EXPECT_FALSE(unit_opened(80)) << c.how;
        EXPECT_EQ(testing::read_text_file("fort.80"), std::string(c.how) + "\n") << c.how;
    }
    _mm_setcsr(fp_state);
}

TEST(CommandLine, ArgumentsAndJoinedLine) {
    // The count excludes the program name, an index past the count yields an empty string, and the
    // joined line puts single blanks between all words.
    set_command_line({"prog", "model.par", "--version"});
    EXPECT_EQ(command_argument_count(), 2);
    EXPECT_EQ(command_argument(1), "model.par");
    EXPECT_EQ(command_argument(3), "");
    EXPECT_EQ(command_line_joined(), "prog model.par --version");
}

TEST(Environment, ReportsExistenceAndFit) {
    setenv("TALLIX_TEST_ENV", "abcdef", 1);
    // The value is cut or blank-padded to the requested length. fits is false when text was cut,
    // and a missing variable gives all blanks with exists false.
    const env_value v = get_environment("TALLIX_TEST_ENV", 4);
    EXPECT_TRUE(v.exists);
    EXPECT_FALSE(v.fits);
    EXPECT_EQ(v.value, "abcd");
    const env_value w = get_environment("TALLIX_TEST_ENV", 8);
    EXPECT_TRUE(w.fits);
    EXPECT_EQ(w.value, "abcdef  ");
    unsetenv("TALLIX_TEST_ENV");
    const env_value missing = get_environment("TALLIX_TEST_ENV", 3);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.value, "   ");
}

// Read from the kernel's counts: a number of processors, at most the online
// ones, also while threads of this process keep cores busy.
TEST(IdleProcessors, WithinTheOnlineProcessorsWhileOwnThreadsRun) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    std::atomic<bool> stop_spinning{false};
    std::vector<std::thread> spinners;
    for (int k = 0; k < 2; ++k)
        spinners.emplace_back([&] {
            while (!stop_spinning.load()) {
            }
        });
    const std::optional<int> idle = idle_processors();
    stop_spinning = true;
    // The threads are joined before the ASSERT, since an early return with joinable threads would
    // destroy them and call std::terminate.
    for (std::thread& t : spinners) t.join();
    ASSERT_TRUE(idle.has_value());
    EXPECT_GE(*idle, 0);
    EXPECT_LE(*idle, online);
}

TEST(Clocks, CountingClockElapsedAllowsOneWrap) {
    EXPECT_EQ(elapsed_counts(100, 250), 150);
    // When the end count is below the start, one wrap is assumed: from count_clock_max - 10 to 5
    // counts as 15.
    EXPECT_EQ(elapsed_counts(count_clock_max - 10, 5), 15);
    const std::int32_t t = count_clock();
    EXPECT_GE(t, 0);
}

TEST(Clocks, BuildStampWidths) {
    // The date is 11 characters and the time 8, and the compiler text is "g++ " followed by digits
    // only.
    EXPECT_EQ(build_date().size(), 11u);
    EXPECT_EQ(build_time().size(), 8u);
    const std::string compiler = compiler_text();
    EXPECT_EQ(compiler.rfind("g++ ", 0), 0u);
    EXPECT_EQ(compiler.find_first_not_of("0123456789", 4), std::string::npos);
    const date_time now = local_date_time();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(cpu_seconds(), 0.0);
}

TEST(OutsidePrograms, RunsByArgumentVectorWithoutShell) {
    // The result is the program's exit status, or -1 when the program cannot be started.
    EXPECT_EQ(run_program_argv({"true"}), 0);
    EXPECT_EQ(run_program_argv({"false"}), 1);
    EXPECT_EQ(run_program_argv({"no-such-program-tallix"}), -1);
    // A shell would expand this; an argument vector passes it through unchanged.
    EXPECT_EQ(run_program_argv({"test", "$HOME", "=", "$HOME"}), 0);
}

TEST(OutsidePrograms, StartSeesEverythingWrittenToUnitsBefore) {
    testing::scoped_work_dir dir;
    // grep finds the line, so buffered unit data is flushed before an outside program starts.
    write_line(90, "set title 'x'");  // still in the unit's buffer
    EXPECT_EQ(run_program_argv({"grep", "-q", "set title", "fort.90"}), 0);
    close_unit(90);
}

TEST(OutOfMemory, TheHandlerStopsWithItsMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports a failed allocation itself";
#else
    install_out_of_memory_handler();
    // volatile keeps the request near the largest ptrdiff_t from being folded away, so the
    // allocation really fails and the handler stops with its message. The new handler is reset
    // afterwards so later allocations fail normally.
    volatile std::size_t too_much = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    EXPECT_EQ(testing::expect_stop([&] { ::operator delete(::operator new(too_much)); }), "ERROR: out of memory\n");
    std::set_new_handler(nullptr);
#endif
}

TEST(OutsidePrograms, GnuplotQuotingDoublesQuotesAndDropsControls) {
    // An apostrophe is doubled, and control characters such as newline and tab are removed.
    EXPECT_EQ(gnuplot_quote("it's"), "it''s");
    EXPECT_EQ(gnuplot_quote("a\nb\tc"), "abc");
}

}  // namespace
}  // namespace tallix
