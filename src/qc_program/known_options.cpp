// The check that every option of a run is one the program knows, made
// before any option is applied: a misspelt option would otherwise be passed
// over and its check silently left out of the run.
//
// Known names are those the option list looks up (aliases and "--no-" forms
// included) and the documented ones. On the command line every argument
// that begins with "--" must be such a name, and every other argument must
// follow one (it is one of its values). In the script file every line that
// is not empty or a comment (its first word begins with "#") must begin
// with a known name; the options that only the command line answers
// ("--help", "--long-help", "--version", "--script") are no script options.
#include <algorithm>
#include <array>
#include <vector>

#include "model/cmd_options.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/input_files.h"
#include "qc_program/detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

constexpr std::array<std::string_view, 4> command_line_only = {"--help", "--long-help", "--version", "--script"};

class option_names {
public:
    // The names the option list looks up: the list run once against a
    // source that holds no option.
    option_names() {
        qc_state probe;
        std::int32_t found = 0;
        QC_GET_CMDARG_KERNEL(
            probe,
            [&](std::string_view name, std::int32_t& count, std::span<std::string>) {
                listed_.emplace_back(trim(name));
                count = -1;
            },
            found);
    }

    bool on_command_line(std::string_view name) const {
        return std::find(listed_.begin(), listed_.end(), name) != listed_.end() || detail::is_documented_option(name);
    }
    bool in_script(std::string_view name) const {
        return on_command_line(name) &&
               std::find(command_line_only.begin(), command_line_only.end(), name) == command_line_only.end();
    }

private:
    std::vector<std::string> listed_;
};

// The faults of the command line: options not known, values before the
// first option.
void check_command_line(const option_names& names, std::vector<std::string>& faults) {
    bool after_option = false;
    for (int i = 1; i <= command_argument_count(); ++i) {
        const std::string argument(trim(command_argument(i)));
        if (argument.starts_with("--")) {
            after_option = true;
            if (!names.on_command_line(argument)) faults.push_back(argument + " : unknown option.");
        } else if (!after_option) {
            faults.push_back(argument + " : value before the first option.");
        }
    }
}

// The faults of the script file named by "--script", when it can be read
// (the script pass reports a file that cannot).
void check_script_file(const option_names& names, std::vector<std::string>& faults) {
    std::int32_t count = -1;
    std::vector<std::string> value(1, std::string(model::cmd_text_length, ' '));
    model::get_cmd_option("--script", count, {}, value);
    if (count < 1) return;
    const std::string file(trim(value[0]));
    std::int32_t iostat = 0;
    const std::int32_t unit = qc::open_old_file(file, iostat);
    if (unit < 0) return;
    unit_closer guard(unit);
    std::array<std::string, 1> first;
    std::string line;
    for (std::int32_t n = 1; read_line(unit, line) == iostat_ok; ++n) {
        if (qc::split_whole_words(line, first) == 0) continue;
        const std::string_view name = qc::word_at(first, 1);
        if (name.starts_with('#') || names.in_script(name)) continue;
        faults.push_back(std::string(name) + " : unknown option in line " + i0(n) + " of the script file " + file +
                         ".");
    }
}

}  // namespace

void detail::check_known_options() {
    const option_names names;
    std::vector<std::string> faults;
    check_command_line(names, faults);
    check_script_file(names, faults);
    if (faults.empty()) return;
    for (std::size_t k = 0; k + 1 < faults.size(); ++k) write_line(stdout_unit, "ERROR: " + faults[k]);
    qc::qc_error_stop(faults.back());
}

}  // namespace tallix::qc_args
