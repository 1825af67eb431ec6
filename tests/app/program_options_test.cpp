// The program's own OPTION lines.
#include <gtest/gtest.h>

#include <string>

#include "app/nordeva.h"
#include "genomic_state/genomic.h"
#include "model/model_desc.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::app {
namespace {

// Parameter file for one trait and two effects with 3 and 10 levels, effect 2 random with an
// animal pedigree and variance 1.5; each test appends its OPTION lines after the variance line.
const std::string model_lines =
    "DATAFILE\ndata.txt\nNUMBER_OF_TRAITS\n1\nNUMBER_OF_EFFECTS\n2\nOBSERVATION(S)\n3\nWEIGHT(S)\n\nEFFECTS:\n"
    "1 3 cross\n2 10 cross\nRANDOM_RESIDUAL\n3.0\nRANDOM_GROUP\n2\nRANDOM_TYPE\nadd_animal\nFILE\nped.txt\n"
    "(CO)VARIANCES\n1.5\n";

class ProgramOptions : public ::testing::Test {
protected:
    // The model names data.txt as its DATAFILE and ped.txt as its FILE, so both must exist before
    // read_parameter_file runs.
    void SetUp() override {
        testing::write_text_file("data.txt", "1\n");
        testing::write_text_file("ped.txt", "1 0 0\n");
    }
    // Units and every module state are reset so the next test starts from the defaults that the
    // Defaults test checks.
    void TearDown() override {
        close_all_units();
        reset_nordeva_state();
        model::reset_model();
        genomic::reset_genomic_module_state();
    }
    // Reads a model with these OPTION lines and then the program's options.
    static std::string read_options(const std::string& options) {
        // State is reset here as well because one test calls read_options several times in a row.
        reset_nordeva_state();
        genomic::reset_genomic_module_state();
        testing::write_text_file("model.par", model_lines + options);
        model::read_parameter_file("model.par", 0);
        // Run arrays are sized from the model just read, so for this model sol holds 3 + 10 = 13
        // levels before the options are read.
        allocate_run_arrays();
        // Only what read_program_options prints is returned; an empty string means no option was
        // echoed.
        return testing::capture_stdout([] { read_program_options(); });
    }
    testing::scoped_work_dir dir_;
};

TEST_F(ProgramOptions, Defaults) {
    // With no OPTION lines nothing is printed. Entry 2 of solution_pos is 3, which equals the 3
    // levels of effect 1.
    EXPECT_EQ(read_options(""), "");
    const run_state& s = nordeva_state();
    EXPECT_EQ(s.c_val, 0.5);
    EXPECT_EQ(s.sol_type, "sol_se");
    EXPECT_EQ(s.acc_type, 1.0);
    EXPECT_FALSE(s.has_maternal);
    EXPECT_FALSE(genomic::genomic_opts().readOrigId);
    EXPECT_EQ(s.sol.size(), 13U);
    EXPECT_EQ(s.solution_pos[2], 3);
}

TEST_F(ProgramOptions, ValuesAndTheirLines) {
    struct option_case {
        const char* lines;
        const char* output;
        double c_val;
        const char* sol_type;
        double acc_type;
        bool orig_ids;
    };
    // Case notes: an OPTION without a value keeps the default and prints nothing. A long c_val
    // ends up as 0.12345678, both printed and stored. sol_type keeps only its first six
    // characters, so sol_acc becomes sol_ac. OPTION type changes acc_type only. An earlier end
    // line does not stop a later c_val. The echoed texts, typos included, must match byte for
    // byte.
    const option_case cases[] = {
        {"OPTION c_val\n", "", 0.5, "sol_se", 1.0, false},
        {"OPTION c_val 0.123456789012\n", " * c parameter to calculete weights (default=0.5):  0.12345678000000000     \n",
         0.12345678, "sol_se", 1.0, false},
        {"OPTION c_val 2\n", " * c parameter to calculete weights (default=0.5):   2.0000000000000000     \n", 2.0, "sol_se",
         1.0, false},
        {"OPTION sol_type sol_se_x\n", "", 0.5, "sol_se", 1.0, false},
        {"OPTION sol_type sol_acc\n", "", 0.5, "sol_ac", 1.0, false},
        {"OPTION type 0.75\n", " * Type 1.0 for dairy or 0.5 for BIF (default=1.0):  0.75000000000000000     \n", 0.5,
         "sol_se", 0.75, false},
        {"OPTION readOrigId\n", " * Reads Origignal ID from kestraddxx.ped\n", 0.5, "sol_se", 1.0, true},
        {"OPTION end 1\nOPTION c_val 3\n", " * c parameter to calculete weights (default=0.5):   3.0000000000000000     \n", 3.0,
         "sol_se", 1.0, false},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(read_options(c.lines), c.output);
        const run_state& s = nordeva_state();
        EXPECT_EQ(s.c_val, c.c_val);
        EXPECT_EQ(s.sol_type, c.sol_type);
        EXPECT_EQ(s.acc_type, c.acc_type);
        EXPECT_EQ(genomic::genomic_opts().readOrigId, c.orig_ids);
        // Units are closed between cases so that each read starts again on fresh files.
        close_all_units();
    }
}

TEST_F(ProgramOptions, MaternalEffect) {
    // The maternal effect number is echoed, and it both sets the flag and stores the effect.
    EXPECT_EQ(read_options("OPTION mat 2\n"), " * Effect number for maternal  effect:           2\n");
    EXPECT_TRUE(nordeva_state().has_maternal);
    EXPECT_EQ(nordeva_state().maternal_effect, 2);
}

TEST_F(ProgramOptions, ReliabilitiesFromAccuracies) {
    struct accuracy_case {
        const char* options;
        double accuracy;
        double reliability;
    };
    // Worked numbers: with acc and type 1 the reliability is the accuracy itself. With type 0.5 an
    // accuracy of 0.1 gives 1 - (1 - 0.1)^2 = 0.19. With the default sol_se a standard error of
    // 0.6 gives 1 - 0.36 / 1.5 = 0.76, where 1.5 is the model's variance.
    const accuracy_case cases[] = {
        {"OPTION sol_type acc\n", 0.81, 0.81},
        {"OPTION sol_type acc\nOPTION type 0.5\n", 0.1, 1 - 0.81},
        {"OPTION sol_type acc\nOPTION type 1\n", 0.9, 0.9},  // a whole number without its point
        {"", 0.6, 1 - 0.36 / 1.5},  // standard error
    };
    for (const accuracy_case& c : cases) {
        SCOPED_TRACE(c.options);
        read_options(c.options);
        genomic::genomic_pedigree& p = genomic::genomic_ped();
        p.nanim = 1;
        p.ped_cols = {0, 1, 0, 0, 0, 0, 0, 0};
        run_state& s = nordeva_state();
        // This is the slot that the reliability_from_solution call below reads back as the first
        // animal's value, as the expected ebv of 2.5 shows.
        const auto at = static_cast<std::size_t>(solution_index(1, 2, 1));
        s.sol[at] = 2.5;
        s.sol_acc[at] = c.accuracy;
        s.sol_present[at] = 1;
        std::array<double, 3> ebv{}, rel{};
        reliability_from_solution(2, 0, 1, 1, ebv, rel);
        EXPECT_EQ(ebv[0], 2.5);
        EXPECT_NEAR(rel[0], c.reliability, 1e-15);
        // A level no solution line named gives 0, whatever the file kind.
        s.sol_present[at] = 0;
        reliability_from_solution(2, 0, 1, 1, ebv, rel);
        EXPECT_EQ(ebv[0], 0.0);
        EXPECT_EQ(rel[0], 0.0);
        close_all_units();
    }
}

}  // namespace
}  // namespace tallix::app
