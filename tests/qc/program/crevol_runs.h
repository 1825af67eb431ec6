// Runs of the quality-control program inside the test process: the command
// line as the program gets it, its standard output and its exit status.
#pragma once

#include <string>
#include <vector>

#include "model/cmd_options.h"
#include "platform/console.h"
#include "platform/process.h"
#include "qc/program/qc_args.h"

namespace tallix::qc_args::testing {

struct crevol_result {
    int status = -1;
    std::string output;
};

// crevol with these arguments, from process start to its end (the option
// list starts empty, as in a new process).
inline crevol_result run_crevol(const std::vector<std::string>& args) {
    std::vector<std::string> text = {"crevol"};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    model::reset_cmd_option_table();
    crevol_result r;
    console_capture capture;
    r.status = run_program(static_cast<int>(argv.size()), argv.data(), [] { return crevol_run("test"); });
    r.output = capture.text();
    return r;
}

// The record as the option parser leaves it for this command line.
inline qc_state parsed(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"crevol"};
    line.insert(line.end(), args.begin(), args.end());
    set_command_line(line);
    qc_state state;
    console_capture quiet;
    qc_get_cmdarg(state);
    return state;
}

// The last line of a text that ends with a line feed.
inline std::string last_line(const std::string& text) {
    const std::string body = text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0));
    const std::size_t start = body.rfind('\n');
    return start == std::string::npos ? body : body.substr(start + 1);
}

}  // namespace tallix::qc_args::testing
