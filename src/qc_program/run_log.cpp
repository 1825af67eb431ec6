// The log of a quality-control run, the echo of its options and the finish.
#include <array>

#include "model/cmd_options.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// The clock of the date lines.
date_time (*g_log_clock)() = nullptr;

// Characters kept of the logged command line and of each script line.
constexpr std::size_t logged_line_length = 1024;

void echo_script_file(std::int32_t log) {
    // The count goes in as -1, with one blank word of command-text length to receive the file
    // name; a count below 1 means --script was not given.
    std::int32_t count = -1;
    std::vector<std::string> words(1, std::string(model::cmd_text_length, ' '));
    model::get_cmd_option("--script", count, {}, words);
    if (count < 1) return;
    const std::string file(trim(words[0]));
    qc::qc_message("Options in script file: " + file, 0, log, 1);
    const std::int32_t unit = qc::qc_free_unit();
    open_spec spec;
    spec.file = file;
    spec.status = file_status::old;
    spec.action = file_action::read;
    // When no unit is free or the file does not open, no lines are echoed, but the closing note is
    // still written.
    if (unit >= 0 && open_unit(unit, spec) == iostat_ok) {
        std::string line;
        while (read_line(unit, line) == iostat_ok)
            qc::qc_message("  " + std::string(trim_right(line.substr(0, logged_line_length))), 0, log);
        close_unit(unit);
    }
    qc::qc_message("The above options may be overwritten by the command-line options.", 0, log);
}

}  // namespace

// Uses the clock installed by set_qc_log_clock when there is one, otherwise local time.
date_time detail::clock_now() { return g_log_clock ? g_log_clock() : local_date_time(); }

std::string qc_date_text(const date_time& when, bool comma_blank) {
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months 1 to 12 pick their three-letter names; comma_blank chooses ", " or "," after the day,
    // then comes the year with at least four digits and the time as zero-padded hh:mm:ss.
    return std::string(months[static_cast<std::size_t>(when.month - 1)]) + " " + i0(when.day) +
           (comma_blank ? ", " : ",") + fmt("(I0.4,1X,I2.2,':',I2.2,':',I2.2)", when.year, when.hour, when.minute,
                                            when.second);
}

// Passing a null clock restores local time.
void set_qc_log_clock(date_time (*clock)()) { g_log_clock = clock; }

void qc_log_start(qc_state& state, std::string_view version) {
    // A log unit of zero or below means there is no log file.
    if (state.log_unit <= 0) return;
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) Start saving logs to a file = " + quoted(state.log_file));
        return;
    }
    // The time is taken before the file is opened, so the start line carries it.
    const std::string now = qc_date_text(detail::clock_now(), true);
    detail::open_new_text_file(state.log_unit, state.log_file);
    write_line(state.log_unit, "CREVOL version " + std::string(trim_right(version)));
    qc::qc_message("Start saving logs to a file = " + quoted(state.log_file) + " on " + now, state.screen_level,
                   state.log_unit, 1);
}

void qc_echo_options(qc_state& state) {
    const std::int32_t log = detail::step_log(state);
    if (log < 0) return;
    qc::qc_message("Command line option:", 0, log, 1);
    qc::qc_message(command_line_joined().substr(0, logged_line_length), 0, log);
    echo_script_file(log);
}

void qc_log_end(qc_state& state) {
    if (state.log_unit <= 0) return;
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) End logging");
        return;
    }
    const std::string now = qc_date_text(detail::clock_now(), false);
    // A unit that was never opened is neither written to nor closed.
    if (!unit_opened(state.log_unit)) return;
    qc::qc_message("End logs on " + now, state.screen_level, state.log_unit, 1);
    close_unit(state.log_unit);
}

void qc_finish(qc_state& state) {
    const std::int32_t log = detail::step_log(state);
    qc::qc_message("Finalizing the program.", state.screen_level, log, 1);
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) Done.");
        return;
    }
    // State arrays are released only in a real run; "Done." goes to the log unit fetched before
    // the release.
    qc_free_state(state);
    qc::qc_message("Done.", state.screen_level, log);
}

}  // namespace tallix::qc_args
