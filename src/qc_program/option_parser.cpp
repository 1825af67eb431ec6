// The option parser of the quality-control program: the help and version
// answers, the script-file pass and the command-line pass, the two option
// readers and the echo of an option.
#include <algorithm>
#include <cmath>

#include "model/cmd_options.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// The unit of the script file while the script pass runs; 0 otherwise.
std::int32_t g_script_unit = 0;

// The script file open on its unit for the lifetime of the pass; closed
// and forgotten at its end, a stop included.
class script_pass {
public:
    script_pass(std::int32_t unit) { g_script_unit = unit; }
    ~script_pass() {
        close_unit(g_script_unit);
        g_script_unit = 0;
    }
    script_pass(const script_pass&) = delete;
    script_pass& operator=(const script_pass&) = delete;
};

// True when `name` stands among the arguments.
bool on_command_line(std::string_view name) {
    std::int32_t count = -1;
    model::get_cmd_option(name, count);
    return count >= 0;
}

// The pass over the script file named by "--script", when it is given.
void read_script_file(qc_state& state) {
    std::int32_t count = -1;
    std::vector<std::string> words(2, std::string(model::cmd_text_length, ' '));
    model::get_cmd_option("--script", count, {}, words);
    if (count < 0) return;
    if (count == 0) qc::qc_error_stop("--script : No script file supplied.");
    const std::string file(trim(words[0]));
    if (!inquire_file(file).exists) qc::qc_error_stop("--script " + file + " : Script file not found.");
    const std::int32_t unit = qc::qc_free_unit();
    open_spec spec;
    spec.file = file;
    spec.status = file_status::old;
    spec.action = file_action::read;
    if (unit < 0 || open_unit(unit, spec) != iostat_ok)
        qc::qc_error_stop("--script " + file + " : Script file not opened correctly.");
    const script_pass pass(unit);
    write_line(stdout_unit, "Options from the script file: " + file);
    std::int32_t found = 0;
    QC_GET_CMDARG_KERNEL(state, qc_read_script_file, found);
    if (found >= 1) {
        write_line(stdout_unit, "The above options may be overwritten by the command-line options.");
        write_line(stdout_unit, "");
    }
}

}  // namespace

void qc_get_cmdarg(qc_state& state) {
    if (on_command_line("--help")) {
        qc_print_usage();
        stop_on_request();
    }
    if (on_command_line("--long-help")) {
        qc_print_usage(true);
        stop_on_request();
    }
    if (on_command_line("--version")) {
        qc_print_build_banner();
        stop_on_request();
    }
    detail::check_known_options();
    read_script_file(state);
    write_line(stdout_unit, "Options from the command-line:");
    std::int32_t found = 0;
    QC_GET_CMDARG_KERNEL(state, qc_get_cmd_option, found);
    if (found == 0) {
        write_line(stdout_unit, "    No options specified.");
        write_line(stdout_unit, "");
    }
}

void qc_read_script_file(std::string_view name, std::int32_t& count, std::span<std::string> words) {
    for (std::string& w : words) w.assign(w.size(), ' ');
    count = -1;
    if (g_script_unit == 0 || rewind_unit(g_script_unit) != iostat_ok) return;
    std::string line;
    while (read_line(g_script_unit, line) == iostat_ok) {
        // Every word whole: the elements are as long as the line.
        std::vector<std::string> line_words((line.size() + 1) / 2 + 1, std::string(line.size(), ' '));
        std::int32_t n = 0;
        qc::qc_split(line, n, line_words);
        if (n == 0 || !equal_padded(trim(line_words[0]), trim(name))) continue;
        count = n - 1;
        for (std::int32_t j = 0; j < count && j < std::ssize(words); ++j)
            words[static_cast<std::size_t>(j)] = fit(trim(line_words[static_cast<std::size_t>(j + 1)]),
                                                     words[static_cast<std::size_t>(j)].size());
        return;
    }
}

void qc_get_cmd_option(std::string_view name, std::int32_t& count, std::span<std::string> words) {
    model::get_cmd_option(name, count, {}, words);
}

void qc_get_cmd_option_any(std::span<const std::string_view> names, std::int32_t& count, std::span<float> numbers,
                           std::span<std::string> words) {
    count = -1;
    for (const std::string_view name : names) {
        model::get_cmd_option(name, count, numbers, words);
        if (count >= 0) return;
    }
}

void qc_print_option(std::string_view name, std::int32_t n, std::span<const std::string> words,
                     std::optional<std::int32_t> unit) {
    if (unit && *unit >= 0) model::print_option(name, n, words, *unit);
    model::print_option(name, n, words);
}

namespace detail {

namespace {

// A word that a free-format read would take only in part: separators,
// repeat counts and the slash that ends the read.
bool reads_whole(std::string_view word) {
    return !word.empty() && word.find_first_of(" \t,/*") == std::string_view::npos;
}

}  // namespace

std::optional<float> real_reading(std::string_view word) {
    word = trim(word);
    float value = 0.0F;
    if (!reads_whole(word) || read_list_text(word, {&value}) != iostat_ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> integer_reading(std::string_view word) {
    word = trim(word);
    std::int32_t value = 0;
    if (!reads_whole(word) || read_list_text(word, {&value}) != iostat_ok) return std::nullopt;
    return value;
}

}  // namespace detail

}  // namespace tallix::qc_args
