// The fixture of the genomic option reader's tests: a parameter file of
// given lines on the parameter unit, the reader run on it, what it printed.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/options.h"
#include "model/options.h"
#include "platform/units.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"

namespace tallix::genomic {

// The lines every run with the genotype file "g.txt" prints first.
inline const std::string options_snp_header =
    "\n"
    "\n"
    " Options read from parameter file for genomic\n"
    " * SNP format: TALLIX standard (text)\n"
    " * SNP file: g.txt\n"
    " * SNP Xref file: g.txt_XrefID\n";

class GenomicOptionsReader : public ::testing::Test {
protected:
    void SetUp() override { reset_genomic_module_state(); }
    void TearDown() override {
        set_genomic_options_clock({});
        sparseop::set_use_kivra(false);
    }

    static void open_parameter_file(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) bytes += line + "\n";
        testing::write_text_file("genomic.par", bytes);
        ASSERT_EQ(open_unit(model::parameter_file_unit,
                            {.file = "genomic.par", .status = file_status::old, .action = file_action::read}),
                  0);
    }
    // Runs the reader on a parameter file of these lines; what it printed.
    static std::string read(const std::vector<std::string>& lines,
                            std::optional<std::string_view> program = std::nullopt) {
        open_parameter_file(lines);
        return testing::capture_stdout([&] { read_genomic_options(program); });
    }
    // The same for a reader that must stop: all it printed ...
    static std::string read_until_stop(const std::vector<std::string>& lines,
                                       std::optional<std::string_view> program = std::nullopt) {
        open_parameter_file(lines);
        return testing::expect_stop([&] { read_genomic_options(program); });
    }
    // ... or the last line.
    static std::string read_stopping(const std::vector<std::string>& lines,
                                     std::optional<std::string_view> program = std::nullopt) {
        std::string out = read_until_stop(lines, program);
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    }

    testing::scoped_work_dir dir_;
};

}  // namespace tallix::genomic
