// Runs of the quality-control program inside the test process: the command
// line as the program gets it, its standard output and its exit status.
#pragma once

#include <string>
#include <vector>

#include "markers/packed_genotypes.h"
#include "model/cmd_options.h"
#include "platform/console.h"
#include "platform/process.h"
#include "qc_program/qc_args.h"
#include "qc_program/qc_input_steps.h"
#include "support/testing.h"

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

// A record for these options with no log, its input steps run up to the
// pedigree (their output swallowed).
inline qc_state loaded(const std::vector<std::string>& args) {
    qc_state s = testing::parsed(args);
    s.log_unit = -1;
    tallix::testing::capture_stdout([&] {
        qc_quick_checks(s);
        qc_genomic_checks(s);
        qc_genomic_read(s);
    });
    return s;
}

// The last line of a text that ends with a line feed.
inline std::string last_line(const std::string& text) {
    const std::string body = text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0));
    const std::size_t start = body.rfind('\n');
    return start == std::string::npos ? body : body.substr(start + 1);
}

// Called genotypes and their sum per marker, read from whichever store the
// record holds.
struct marker_sums {
    std::vector<std::int32_t> called, sum;
    friend bool operator==(const marker_sums&, const marker_sums&) = default;
};

inline marker_sums sums_of(const qc_state& s) {
    marker_sums r{std::vector<std::int32_t>(static_cast<std::size_t>(s.n_markers), 0),
                    std::vector<std::int32_t>(static_cast<std::size_t>(s.n_markers), 0)};
    const auto add = [&](std::int64_t m, double g) {
        if (g == 5.0) return;
        ++r.called[static_cast<std::size_t>(m)];
        r.sum[static_cast<std::size_t>(m)] += static_cast<std::int32_t>(g);
    };
    for (std::int64_t a = 0; a < s.n_animals; ++a) {
        std::vector<std::int8_t> column(static_cast<std::size_t>(s.n_markers));
        if (s.genotypes_pack32) {
            const auto ref = s.genotypes_pack32->ref();
            markers::unpack_genotypes_32(s.n_markers, column, {&ref(0, a), static_cast<std::size_t>(ref.rows())});
        }
        for (std::int64_t m = 0; m < s.n_markers; ++m) {
            if (s.genotypes_real64) add(m, s.genotypes_real64->ref()(a, m));
            if (s.genotypes_int8) add(m, s.genotypes_int8->ref()(m, a));
            if (s.genotypes_pack32) add(m, column[static_cast<std::size_t>(m)]);
        }
    }
    return r;
}

}  // namespace tallix::qc_args::testing
