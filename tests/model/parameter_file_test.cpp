// The parameter-file reader: a good file, and mutations of it that stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_desc.h"
#include "model/options.h"
#include "platform/process.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

// Each keyword line is followed by its values: the empty line after WEIGHT(S) means no weights,
// RANDOM_GROUP 3 puts effect 3 alone in a group, and its (co)variances have order traits times
// group effects, 2 here.
const std::string good_file =
    "DATAFILE\n"
    "data.txt\n"
    "NUMBER_OF_TRAITS\n"
    "2\n"
    "NUMBER_OF_EFFECTS\n"
    "3\n"
    "OBSERVATION(S)\n"
    "4 5\n"
    "WEIGHT(S)\n"
    "\n"
    "EFFECTS:\n"
    "1 1 20 cross\n"
    "2 0 5 cross\n"
    "3 3 900 cross\n"
    "RANDOM_RESIDUAL\n"
    "2.0 0.5\n"
    "0.5 3.0\n"
    "RANDOM_GROUP\n"
    "3\n"
    "RANDOM_TYPE\n"
    "add_animal\n"
    "FILE\n"
    "ped.txt\n"
    "(CO)VARIANCES\n"
    "1.0 0.2\n"
    "0.2 1.5\n"
    "OPTION c_val 0.5\n";

// A work directory holding the data and pedigree files the good file names.
class ParameterFile : public ::testing::Test {
protected:
    // The work directory member exists before SetUp runs, so the data and pedigree files the good
    // file names land in it; the reader checks that both exist.
    void SetUp() override {
        reset_model();
        testing::write_text_file("data.txt", "1 1 1 1 1\n");
        testing::write_text_file("ped.txt", "1 0 0\n");
    }
    // A finished or stopped read leaves units open, among them the parameter unit and the pedigree
    // unit.
    void TearDown() override { close_all_units(); }
    // Writes the text as model.par in the work directory and reads it with the given verbosity.
    static void read(const std::string& text, std::int32_t verbose = 0) {
        testing::write_text_file("model.par", text);
        read_parameter_file("model.par", verbose);
    }
    // Replaces the first occurrence only; absent text fails the test without ending it and returns
    // the text unchanged.
    static std::string replaced(std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
    testing::scoped_work_dir dir_;
};

TEST_F(ParameterFile, ReadsEveryMemberOfAGoodFile) {
    // Verbose 1 echoes only a blank line and the file name.
    const std::string out = testing::capture_stdout([] { read(good_file, 1); });
    EXPECT_EQ(out, "\nmodel.par\n");
    const model_desc& m = current_model();
    // File names are stored blank-padded to 250 characters.
    EXPECT_EQ(m.parfile.size(), 250U);
    EXPECT_EQ(m.datafile, std::string("data.txt") + std::string(242, ' '));
    EXPECT_EQ(m.ntrait, 2);
    EXPECT_EQ(m.neff, 3);
    EXPECT_EQ(m.obs_pos.data(), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(m.weight_pos.data(), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(m.effect_pos(2, 1), 2);
    EXPECT_EQ(m.effect_pos(2, 2), 0);
    EXPECT_EQ(m.nlev.data(), (std::vector<std::int32_t>{20, 5, 900}));
    EXPECT_EQ(m.effect_type.data(), (std::vector<std::int32_t>{0, 0, 0}));
    // Effects outside any group hold 1; effect 3 holds the add_animal code.
    EXPECT_EQ(m.random_type.data(), (std::vector<std::int32_t>{1, 1, add_animal}));
    // One effect in the group that starts at effect 3.
    EXPECT_EQ(m.random_group.data(), (std::vector<std::int32_t>{0, 0, 1}));
    EXPECT_EQ(m.random_file(3).substr(0, 8), "ped.txt ");
    EXPECT_EQ(m.random_aux_label(1), "matrix    ");
    EXPECT_EQ(m.residual_var.data(), (std::vector<double>{2.0, 0.5, 0.5, 3.0}));
    // Only the order-2 part is filled; entries beyond it stay 0.
    EXPECT_EQ(m.group_matrix(3), (std::vector<double>{1.0, 0.2, 0.2, 1.5}));
    EXPECT_EQ(m.random_var(3, 3, 3), 0.0);
    EXPECT_FALSE(m.aux_list.allocated());
    // Unit 40 stands after the line that ended the model; the pedigree is open.
    std::string line;
    EXPECT_NE(read_line(parameter_file_unit, line), 0);
    EXPECT_TRUE(unit_opened(53));
}

TEST_F(ParameterFile, AcceptedVariants) {
    // Weights: one number for every trait.
    read(replaced(good_file, "WEIGHT(S)\n\n", "WEIGHT(S)\n7\n"));
    EXPECT_EQ(current_model().weight_pos.data(), (std::vector<std::int32_t>{7, 7}));
    // A covariable with nested positions; unknown type words go on.
    const std::string out = testing::capture_stdout([&] {
        // "1 2 10 cov 3 3" gives positions 1 2, 10 levels, a covariable and nested positions 3 3;
        // the unknown word "fixed" is printed padded with 35 blanks and reading goes on.
        read(replaced(replaced(good_file, "1 1 20 cross", "1 2 10 cov 3 3"), "2 0 5 cross", "2 0 5 fixed"));
    });
    EXPECT_EQ(out, " Unknown type of effect: fixed" + std::string(35, ' ') + "\n");
    const model_desc& m = current_model();
    EXPECT_EQ(m.effect_type(1), 1);
    EXPECT_EQ(m.nested_pos(1, 2), 3);
    EXPECT_EQ(m.effect_type(2), unknown_effect_type);
    // A diagonal group need not name an existing file; comments may stand
    // between sections; a matrix may spread over lines, with r*v and '/'.
    read(replaced(replaced(replaced(good_file, "add_animal\nFILE\nped.txt", "diagonal\n# no file\nFILE\n"),
                           "1.0 0.2\n0.2 1.5\n", "1.0,0.2\n\n0.2 /\n"),
                  "2.0 0.5\n0.5 3.0\n", "2*1.5 2*2.5 # comment\n"));
    // Commas separate values and blank lines inside a matrix are skipped; '/' ends the matrix,
    // leaving its last entry 0; 2*1.5 stands for two values of 1.5. A diagonal group with an empty
    // FILE line is accepted.
    EXPECT_EQ(current_model().random_type(3), diagonal);
    EXPECT_EQ(current_model().group_matrix(3), (std::vector<double>{1.0, 0.2, 0.2, 0.0}));
    EXPECT_EQ(current_model().residual_var.data(), (std::vector<double>{1.5, 1.5, 2.5, 2.5}));
    // A long file name is taken whole, not cut at 40 characters.
    const std::string long_name(60, 'p');
    testing::write_text_file(long_name, "1 0 0\n");
    read(replaced(good_file, "ped.txt", long_name));
    // The 60-character name is followed by a blank, so it was stored whole.
    EXPECT_EQ(current_model().random_file(3).substr(0, 61), long_name + " ");
}

TEST_F(ParameterFile, RandomTypeWords) {
    // Each accepted type word with its code; add_an_exact gives the same code as add_an_auto.
    const std::pair<const char*, std::int32_t> words[] = {
        {"add_an_upginb", add_an_upgi}, {"add_an_metafounders", add_an_meta}, {"user_file_inv", user_file_i},
        {"add_an_bees_inb", add_an_bees_inb}, {"add_an_exact", add_an_auto}, {"add_an_bees", add_an_bees},
        {"add_an_upg", add_an_upg}, {"AR(1)", ar1}, {"add_sire", add_sire}, {"add_an_self", add_an_self},
    };
    for (const auto& [word, code] : words) {
        SCOPED_TRACE(word);
        read(replaced(good_file, "add_animal", word));
        EXPECT_EQ(current_model().random_type(3), code);
    }
}

TEST_F(ParameterFile, MutationsThatStop) {
    struct mutation {
        const char* from;
        const char* to;
        std::string output;
    };
    // Message for a type word not accepted; matching is case-sensitive, so "Add_animal" fails.
    const std::string unknown_type =
        " unknown RANDOM-TYPE: Add_animal" + std::string(30, ' ') +
        "\n  Should be diagonal, AR(1), add_animal, add_sire add_an_upg, add_an_upginb, add_an_usym, \n"
        "  add_an_metafounders, add_an_bees, add_an_bees_inb,\n  add_an_auto, add_an_exact,\n"
        "  user_file, user_file_inv, or par_domin\n";
    // Each case replaces one piece of the good file and gives the full stop output. Keywords must
    // match exactly; value counts on a line are checked; error line numbers count comment lines
    // (13 becomes 14); counts of 1000000 stop when the lines run short, before any array is sized
    // by them; an extra RANDOM_GROUPS line where the OPTION stood reports that only 1 effect was
    // read; a TAB or a bare carriage return stops before the model is read.
    const mutation cases[] = {
        {"DATAFILE\n", "Datafile\n", " DATAFILE not found\n"},
        {"data.txt", "none.txt", " There is no such data file: none.txt\n"},
        {"NUMBER_OF_TRAITS\n", "\n", " NUMBER_OF_TRAITS not found\n"},
        {"NUMBER_OF_EFFECTS", "NUMBER_OF_EFFECTS:", " NUMBER_OF_EFFECTS not found\n"},
        {"OBSERVATION(S)", "OBSERVATIONS", "  OBSERVATION(S) not found\n"},
        {"4 5", "4 5 6", "           2  numbers expected after OBSERVATION(S)\n"},
        {"WEIGHT(S)", "WEIGHTS", "  WEIGHT(S) not found\n"},
        {"WEIGHT(S)\n\n", "WEIGHT(S)\n6 7 8\n",
         " Values for WEIGHT can be 'empty line' (no weight), a single number (same weight for all lines)\n"
         " or 'ntrait' numbers (different weights for each trait)\n"},
        // A comment line after WEIGHT(S): EFFECTS: is taken as the weight line.
        {"WEIGHT(S)\n\n", "WEIGHT(S)\n# none\n", "  EFFECTS: not found\n"},
        {"EFFECTS:", "EFFECTS", "  EFFECTS: not found\n"},
        {"2 0 5 cross", "2 0 5", " too few or too many numbers for effect            2 . Was            3\n"},
        {"2 0 5 cross", "2 0 -5 cross",
         "ERROR: parameter file \"model.par\" line 13: negative number of levels -5 for effect 2\n"},
        {"1 1 20 cross\n2 0 5 cross", "1 1 20 cross\n# a comment line counts\n2 0 -5 cross",
         "ERROR: parameter file \"model.par\" line 14: negative number of levels -5 for effect 2\n"},
        // Counts far beyond what the file holds stop where their lines run
        // out, before anything is sized by them.
        {"NUMBER_OF_TRAITS\n2\n", "NUMBER_OF_TRAITS\n1000000\n",
         "     1000000  numbers expected after OBSERVATION(S)\n"},
        {"NUMBER_OF_EFFECTS\n3\n", "NUMBER_OF_EFFECTS\n1000000\n",
         " too few or too many numbers for effect            4 . Was            1\n"},
        {"RANDOM_RESIDUAL", "RANDOM_RESIDUALS", "  RANDOM_RESIDUAL not found\n"},
        {"2.0 0.5\n", "2.0 0.5\n# comment\n", " error reading RANDOM_RESIDUAL variances\n"},
        {"2.0 0.5\n", "2.0 x\n", " error reading RANDOM_RESIDUAL variances\n"},
        {"RANDOM_GROUP\n3\n", "RANDOM_GROUP\n\n", " line after RANDOM_GROUP has too few or too many numbers\n"},
        {"RANDOM_GROUP\n3\n", "RANDOM_GROUP\n4\n", " number            4  after RANDOM_GROUP out of range\n"},
        {"RANDOM_GROUP\n3\n", "RANDOM_GROUP\n1 3\n",
         "  correlated effects:           1           3  should be consecutive\n"},
        {"RANDOM_GROUP\n3\n", "RANDOM_GROUP\n2147483647 3\n",
         "  correlated effects:  2147483647           3  should be consecutive\n"},
        {"RANDOM_TYPE", "RANDOM-TYPE", "  RANDOM_TYPE not found\n"},
        {"add_animal", "Add_animal", unknown_type},
        {"add_animal", "add_an_mf", " add_an_mf is not well implemented\n use add_an_meta instead\n"},
        {"\nFILE\n", "\nFILES\n", "  FILE for random effect            3  not found\n"},
        {"ped.txt", "none.ped", " Error in the FILE statement:\n\n There is no such pedigree/user-supplied file: none.ped\n"},
        {"(CO)VARIANCES", "(CO)VARIANCE", "  (CO)VARIANCES not found\n"},
        {"1.0 0.2\n0.2 1.5\n", "1.0 0.2\n", " error reading variances for effect            3\n"},
        {"OPTION c_val 0.5\n", "RANDOM_GROUPS\n",
         "ERROR: The program could not read all RANDOM_GROUP in the parameter file - \n"
         "       just read the first 1 random effect(s) only.\n"
         "       There may be a mismatch between the number of effects in a RANDOM_GROUP\n"
         "       and the order of (CO)VARIANCES. Please make sure that all the correlated\n"
         "       effects are specified in each RANDOM_GROUP.\n"},
        {"DATAFILE\n", "DATAFILE\t\n",
         "\n TAB was found, Use spaces to separeate columns in file: \"model.par\"\n"
         " Convert to TAB to spaces, e.g. \"expand file > newfile\"\n"},
        {"DATAFILE\n", "DATAFILE\rdata.txt\r",
         "\n Mac old newline format detected in file: \"model.par\"\n"
         " Convert it to Unix newline format, e.g. \"flip -u <file>\"\n"},
    };
    // Closing the units after each stop lets the next case reopen model.par and the pedigree.
    for (const mutation& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const std::string text = replaced(good_file, c.from, c.to);
        EXPECT_EQ(testing::expect_stop([&] { read(text); }), c.output);
        close_all_units();
    }
}

TEST_F(ParameterFile, FilesThatStopBeforeTheModel) {
    // A file of comments only counts as empty, like a file with no bytes.
    EXPECT_EQ(testing::expect_stop([] { read("# only\n# comments\n"); }), " INPUT FILE EMPTY\n");
    EXPECT_EQ(testing::expect_stop([] { read(""); }), " INPUT FILE EMPTY\n");
    // The name is echoed before the missing file is reported.
    EXPECT_EQ(testing::expect_stop([] { read_parameter_file("missing.par"); }),
              "\nmissing.par\n There is no such parameter file.\"missing.par\"\n");
}

// Unlike a bare carriage return, CR LF line ends are read like plain ones.
TEST_F(ParameterFile, CarriageReturnLineFeedEndsPass) {
    std::string crlf;
    for (char c : good_file) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    read(crlf);
    EXPECT_EQ(current_model().nlev(3), 900);
}

TEST_F(ParameterFile, GroupOrderAbove70Stops) {
    // 36 traits and a group of two effects: order 72.
    std::string text = "DATAFILE\ndata.txt\nNUMBER_OF_TRAITS\n36\nNUMBER_OF_EFFECTS\n2\nOBSERVATION(S)\n";
    for (int t = 1; t <= 36; ++t) text += "1 ";
    text += "\nWEIGHT(S)\n\nEFFECTS:\n";
    for (int e = 1; e <= 2; ++e) {
        for (int t = 1; t <= 36; ++t) text += "1 ";
        text += "10 cross\n";
    }
    // The residual is given as 1296 zeros in one repeat; the stop comes at the group order check,
    // before the single value after (CO)VARIANCES matters.
    text += "RANDOM_RESIDUAL\n" + std::to_string(36 * 36) + "*0\nRANDOM_GROUP\n1 2\nRANDOM_TYPE\ndiagonal\nFILE\n\n"
            "(CO)VARIANCES\n1\n";
    // Orders above 70 stop; the message names the order needed, 36 * 2 = 72.
    EXPECT_EQ(testing::expect_stop([&] { read(text); }), " maxcorr should be increased to at least           72\n");
}

TEST_F(ParameterFile, GivenNameIsLeftAdjusted) {
    testing::write_text_file("model.par", good_file);
    // Leading blanks of the given name are dropped, both in the echo and in the stored name.
    EXPECT_EQ(testing::capture_stdout([] { read_parameter_file("  model.par"); }), "\nmodel.par\n");
    EXPECT_EQ(current_model().parfile.substr(0, 10), "model.par ");
}

TEST_F(ParameterFile, NameFromTheCommandLine) {
    testing::write_text_file("model.par", good_file);
    // Without a name argument the first command-line argument is used; the command line is set
    // back afterwards so later tests see no name.
    set_command_line({"nordeva", "model.par"});
    EXPECT_EQ(testing::capture_stdout([] { read_parameter_file(); }), "\nmodel.par\n");
    EXPECT_EQ(current_model().neff, 3);
    set_command_line({"nordeva"});
}

TEST_F(ParameterFile, SingleWeightCheck) {
    read(good_file);
    // With no weights both positions are 0 and thus equal, so the same-weight message is printed;
    // 6 and 7 differ and stop.
    EXPECT_EQ(testing::capture_stdout([] { check_single_weight(); }), " This program uses same weight for all traits\n");
    read(replaced(good_file, "WEIGHT(S)\n\n", "WEIGHT(S)\n6 7\n"));
    EXPECT_EQ(testing::expect_stop([] { check_single_weight(); }),
              " This program does not support separate weights per each trait\n"
              " Use a single weight or the same weight for all of them\n");
}

}  // namespace
}  // namespace tallix::model
