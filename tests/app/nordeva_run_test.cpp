// The program end to end on small fixtures: console and "nordeva".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/nordeva.h"
#include "genomic_state/genomic.h"
#include "model/model_desc.h"
#include "model/model_printer.h"
#include "platform/process.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::app {
namespace {

namespace fs = std::filesystem;

// Each test runs in its own scoped work directory (dir_, built before SetUp runs). Every module's
// state is reset before and after, so each run starts from nothing left by another test.
class NordevaRun : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override {
        reset_all();
        // The command line goes back to the bare program name, so no later test sees this test's
        // arguments.
        set_command_line({"nordeva"});
    }
    static void reset_all() {
        // Closes the units and clears the program, model, model printer and genomic module states,
        // as a new process would start.
        close_all_units();
        reset_nordeva_state();
        model::reset_model();
        model::reset_model_printer();
        genomic::reset_genomic_module_state();
    }
    // Copies the fixture's files (all but the expected outputs) into the
    // work directory.
    static void copy_fixture(const std::string& name) {
        // Files are copied by name into the current directory, which is the work directory.
        // copy_file with default options throws if the file is already there, so start_over
        // empties the directory first.
        for (const auto& entry : fs::directory_iterator(testing::data_file(name))) {
            const std::string file = entry.path().filename().string();
            if (!file.starts_with("expected_")) fs::copy_file(entry.path(), file);
        }
    }
    // A fresh start on the fixture's files alone (one case of a table).
    static void start_over(const std::string& fixture) {
        reset_all();
        // Empties the work directory, so files edited or written by an earlier case are gone.
        for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
        copy_fixture(fixture);
    }
    static std::string expected(const std::string& fixture, const std::string& file) {
        // Reads from the fixture's own directory, never from the copies a run may have changed.
        return testing::read_text_file(testing::data_file(fixture) / file);
    }
    // Runs the program as `nordeva <args>`.
    static std::string run(std::vector<std::string> args) {
        // args is taken by value, so putting the program name first leaves the caller's list
        // alone.
        args.insert(args.begin(), "nordeva");
        set_command_line(args);
        return testing::capture_stdout([] { nordeva_main(); });
    }
    static std::string run_stopping(std::vector<std::string> args) {
        args.insert(args.begin(), "nordeva");
        set_command_line(args);
        // Runs expecting the program to stop. The tests check the end of what this returns, where
        // the stop's message is.
        return testing::expect_stop([] { nordeva_main(); });
    }
    testing::scoped_work_dir dir_;
};

// The console and the output file "nordeva" must match the fixture's expected files byte for byte.
TEST_F(NordevaRun, OneTraitWithStandardErrors) {
    copy_fixture("one_trait");
    const std::string console = run({"model.par"});
    EXPECT_EQ(console, expected("one_trait", "expected_console"));
    EXPECT_EQ(testing::read_text_file("nordeva"), expected("one_trait", "expected_nordeva"));
}

TEST_F(NordevaRun, DirectMaternalWithAccuracies) {
    copy_fixture("maternal");
    const std::string console = run({"model.par"});
    EXPECT_EQ(console, expected("maternal", "expected_console"));
    EXPECT_EQ(testing::read_text_file("nordeva"), expected("maternal", "expected_nordeva"));
}

// Replaces the first occurrence of from by to in a file of the work directory.
void edit(const std::string& file, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced, so `from` must carry enough of a line, spacing
    // included, to name one place. The ASSERT below returns from edit alone, and the calling test
    // carries on.
    std::string text = testing::read_text_file(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    testing::write_text_file(file, text);
}

TEST_F(NordevaRun, FaultsInTheInputStopWithOneMessage) {
    struct change {
        const char* file;
        const char* from;
        const char* to;
    };
    struct fault {
        const char* name;
        std::vector<change> changes;
        std::string last_line;
    };
    // Each case lists the changes, applied in order to a fresh copy of one_trait, and the line the
    // run must end with. Example: "animal beyond the levels" cuts the animal effect to 7 levels
    // while the pedigree still holds animal 8.
    const fault cases[] = {
        {"solution level beyond the effect", {{"solutions", "   1   2        10 ", "   1   2        11 "}},
         "ERROR: \"solutions\" line 13: trait 1 effect 2 level 11 outside the model\n"},
        {"solution of an effect not in the model", {{"solutions", "   1   1         3 ", "   1   3         3 "}},
         "ERROR: \"solutions\" line 4: trait 1 effect 3 level 3 outside the model\n"},
        {"first solution line too short",
         {{"solutions", "   1   1         1          0.1500000000          0.4000000000",
           "   1   1         1          0.15"}},
         " Error in \"solutions\" file, expected fields: trt eff lev sol se           4\n"},
        {"animal beyond the levels", {{"model.par", "2 10 cross", "2 7 cross"}},
         "ERROR: pedigree \"ped.txt\" line 8: animal 8 sire 4 dam 3: animal 8 is beyond the 7 levels of the model's "
         "animal effect\n"},
        {"negative dam with original identifiers",
         {{"ped.txt", "8 4 3 ", "8 4 -3 "}, {"model.par", "OPTION c_val 0.3", "OPTION readOrigId"}},
         "ERROR: pedigree \"ped.txt\" line 8: animal 8 sire 4 dam -3: parent -3 is negative\n"},
        {"animal number 0", {{"ped.txt", "5 1 3 1 2002", "0 1 3 1 2002"}},
         "ERROR: pedigree \"ped.txt\" line 5: animal 0 outside 1..8\n"},
        {"negative number of levels", {{"model.par", "1 3 cross", "1 -5 cross"}},
         "ERROR: parameter file \"model.par\" line 13: negative number of levels -5 for effect 1\n"},
        {"no animal effect", {{"model.par", "add_an_upg", "diagonal"}},
         "ERROR: no animal effect (add_animal, add_an_upg, add_an_upgi or add_sire) in the model\n"},
        {"c_val not a number", {{"model.par", "OPTION c_val 0.3", "OPTION c_val high"}},
         "ERROR: OPTION c_val: value \"high\" is not a number\n"},
        {"type not a number", {{"model.par", "OPTION c_val 0.3", "OPTION type 1,5"}},
         "ERROR: OPTION type: value \"1,5\" is not a number\n"},
        {"type without meaning for accuracies",
         {{"model.par", "OPTION c_val 0.3", "OPTION type 0.75\nOPTION sol_type sol_and_acc"}},
         "ERROR: OPTION type: value \"0.75\" has no meaning with accuracies (\"sol_and_acc\"): use 1.0 (dairy) or 0.5 "
         "(BIF)\n"},
        {"mat not an integer", {{"model.par", "OPTION c_val 0.3", "OPTION mat 2.0"}},
         "ERROR: OPTION mat: value \"2.0\" is not an integer\n"},
        {"mat beyond the effects", {{"model.par", "OPTION c_val 0.3", "OPTION mat 3"}},
         " *** Check the option for maternal effect           3\n"},
        {"mat 0", {{"model.par", "OPTION c_val 0.3", "OPTION mat 0"}},
         " *** Check the option for maternal effect           0\n"},
        {"accuracies file missing", {{"model.par", "OPTION c_val 0.3", "OPTION sol_type acc"}},
         "ERROR: cannot open \"sol_and_acc\": no such file\n"},
    };
    for (const fault& f : cases) {
        SCOPED_TRACE(f.name);
        // start_over resets the state and restores the files, so no case sees the edits of the one
        // before.
        start_over("one_trait");
        for (const change& c : f.changes) edit(c.file, c.from, c.to);
        const std::string out = run_stopping({"model.par"});
        // This guards the substr below against a shorter output. As an ASSERT, its failure ends
        // the whole test, not just this case.
        ASSERT_GE(out.size(), f.last_line.size());
        EXPECT_EQ(out.substr(out.size() - f.last_line.size()), f.last_line);
        // A run that stops leaves no output file.
        EXPECT_FALSE(fs::exists("nordeva"));
    }
}

// A deregressed proof worked from the model of Garrick, Taylor and Fernando
// (2009): the information of the parent average, a, and the animal's own, b,
// are those for which the two equations
//   [a + 4 lambda, -2 lambda; -2 lambda, b + 2 lambda] [PA; EBV] = [y_pa; y_i]
// give the reliabilities known, lambda C11 = 0.5 - relPA and
// lambda C22 = 1 - rel (C the inverse of the left-hand side, rel raised to
// relPA when lower). With x = a + 4 lambda, p = 0.5 - relPA, q = 1 - rel:
// b + 2 lambda = x p / q and p x^2 - lambda x - 4 lambda^2 q = 0.
struct deregressed {
    // These are the three values the program writes for an animal, in this order.
    double dp, reldp, weight;
};
// Worked for the "no parents" deregression case: rel 0.5 and h2 0.25 give lambda 3, p = 0.5, q =
// 0.5, x = 3 + 3 sqrt5 ≈ 9.71 and b = x - 6 ≈ 3.71. Then y_i = (b + 6) × 2, dp = y_i / b = 3 +
// sqrt5, and reldp = 1 - 3/(b + 3) = 1 - 1/sqrt5.
deregressed garrick_deregression(double ebv, double rel, double ebv_sire, double rel_sire, double ebv_dam,
                                 double rel_dam, double h2, double c) {
    const double lambda = (1 - h2) / h2;
    const double p = 0.5 - (rel_sire + rel_dam) / 4;
    const double q = 1 - std::max(rel, (rel_sire + rel_dam) / 4);
    // This is the positive root of p x^2 - lambda x - 4 lambda^2 q = 0. q is taken after rel is
    // raised to relPA, so a parent average more reliable than the animal changes the root.
    const double x = (lambda + std::sqrt(lambda * lambda + 16 * lambda * lambda * p * q)) / (2 * p);
    // Follows from b + 2 lambda = x p / q.
    const double b = x * p / q - 2 * lambda;
    // Example: an animal without a solution whose parents are both groups, with h2 = 1/3, gives
    // lambda 2, p 0.5, q 1, x = (2 + 6)/1 = 8 and b = 8 × 0.5 - 4 = 0. All three values are then
    // expected as 0.
    if (std::fabs(b) < 1e-10) return {0, 0, 0};  // no information of its own
    // The second equation is solved for its right-hand side, with PA the mean of the parents'
    // proofs.
    const double y_i = (b + 2 * lambda) * ebv - 2 * lambda * (ebv_sire + ebv_dam) / 2;
    const double reldp = 1 - lambda / (b + lambda);
    // The weight is (1 - h2) / ((c + (1 - reldp)/reldp) h2), the same form the deregression table
    // checks.
    return {y_i / b, reldp, (1 - h2) / ((c + (1 - reldp) / reldp) * h2)};
}

// The pedigree and solutions are built from the table below, and each output line is checked
// against the helper above. The check runs once with animal numbers and once with the original
// identifiers.
TEST_F(NordevaRun, UnknownParentGroupsAboveTheLevels) {
    // Six animals, the animal effect's six levels; parents above 6 are
    // unknown-parent groups, whatever their number, and count as unknown.
    struct animal_line {
        int sire, dam;
        const char* id;
        double sol, se;  // se < 0: no solution
    };
    // Animal 3 has no solution line and two group parents. Animal 6's dam is the largest 32-bit
    // int.
    const animal_line animals[] = {
        {7, 8, "SIRE_ONE", 0.82, 0.61},      {0, 7, "DAM_TWO", -0.31, 0.70},
        {9, 20000000, "DAM_THREE", 0.12, -1}, {1, 2, "BULL_FOUR", 0.66, 0.50},
        {3, 7, "COW_FIVE", 0.24, 0.95},       {4, 2147483647, "CALF_SIX", 0.51, 0.85},
    };
    const int nanim = 6;
    const double var_a = 1.5;
    // h2 comes from the (CO)VARIANCES 1.5 and the RANDOM_RESIDUAL 3.0 of the model below: 1.5 /
    // 4.5 = 1/3.
    const double h2 = 1.5 / (1.5 + 3.0);
    const double c = 0.3;
    // Effect 1 has 2 levels and effect 2, the add_an_upg animal effect read with ped.txt, has 6.
    // c_val 0.3 matches c above.
    const std::string model =
        "DATAFILE\ndata.txt\nNUMBER_OF_TRAITS\n1\nNUMBER_OF_EFFECTS\n2\nOBSERVATION(S)\n3\nWEIGHT(S)\n\n"
        "EFFECTS:\n1 2 cross\n2 6 cross\nRANDOM_RESIDUAL\n3.0\nRANDOM_GROUP\n2\nRANDOM_TYPE\nadd_an_upg\nFILE\n"
        "ped.txt\n(CO)VARIANCES\n1.5\nOPTION c_val 0.3\n";
    std::string pedigree;
    // There is one solution for level 1 of effect 1, and the loop adds one for each animal that
    // has an se.
    std::string solutions = "trait/effect level  solution   s.e.\n   1   1   1   0.15   0.40\n";
    for (int a = 1; a <= nanim; ++a) {
        const animal_line& line = animals[a - 1];
        // Each pedigree line holds the animal, sire and dam, six more fields, and the identifier
        // last.
        pedigree += std::to_string(a) + " " + std::to_string(line.sire) + " " + std::to_string(line.dam) +
                    " 1 2001 0 0 0 0 " + line.id + "\n";
        // std::to_string writes 6 decimals, e.g. 0.820000, so the program reads back the table's
        // values.
        if (line.se >= 0)
            solutions += "   1   2   " + std::to_string(a) + "   " + std::to_string(line.sol) + "   " +
                         std::to_string(line.se) + "\n";
    }
    // Proof and reliability of pedigree number n (0 for an unknown parent,
    // a group or a number without a solution).
    const auto proof = [&](int n) { return n >= 1 && n <= nanim && animals[n - 1].se >= 0 ? animals[n - 1].sol : 0.0; };
    // proof and reliability give 0 for groups, unknown parents and animals without a solution. The
    // reliability is 1 - se^2 / var_a: for SIRE_ONE, 1 - 0.3721/1.5 ≈ 0.752.
    const auto reliability = [&](int n) {
        return n >= 1 && n <= nanim && animals[n - 1].se >= 0 ? 1 - animals[n - 1].se * animals[n - 1].se / var_a
                                                               : 0.0;
    };

    for (const bool original_ids : {false, true}) {
        SCOPED_TRACE(original_ids ? "original identifiers" : "animal numbers");
        reset_all();
        // Every file is written again after reset_all, so the two passes share no state and only
        // readOrigId differs.
        testing::write_text_file("model.par", model + (original_ids ? "OPTION readOrigId\n" : ""));
        testing::write_text_file("data.txt", "1 1 10.5\n");
        testing::write_text_file("ped.txt", pedigree);
        testing::write_text_file("solutions", solutions);
        const std::string console = run({"model.par"});
        // Both passes must report the pedigree's 6 animals and notice the groups.
        EXPECT_NE(console.find(" Read 6 animals from pedigree file: \"ped.txt\"\n\n"
                               " Pedigree with UPG - setting to zero to create A22\n"),
                  std::string::npos)
            << console;

        std::istringstream output(testing::read_text_file("nordeva"));
        int a = 0;
        // There is one line per animal in pedigree order, with the fields trait, effect,
        // identifier, dp, reldp and weight.
        for (std::string line; std::getline(output, line);) {
            ++a;
            // This is an ASSERT, so a seventh line ends the test before animals is indexed past
            // its end.
            ASSERT_LE(a, nanim);
            SCOPED_TRACE(line);
            const animal_line& animal = animals[a - 1];
            std::istringstream fields(line);
            int trait = 0;
            int effect = 0;
            std::string id;
            deregressed got{};
            fields >> trait >> effect >> id >> got.dp >> got.reldp >> got.weight;
            EXPECT_EQ(trait, 1);
            EXPECT_EQ(effect, 2);
            // With readOrigId the identifier is the pedigree's last field; otherwise it is the
            // animal number.
            EXPECT_EQ(id, original_ids ? animal.id : std::to_string(a));
            const deregressed want =
                garrick_deregression(proof(a), reliability(a), proof(animal.sire), reliability(animal.sire),
                                     proof(animal.dam), reliability(animal.dam), h2, c);
            // Written with 8 decimals.
            EXPECT_NEAR(got.dp, want.dp, 1e-8);
            EXPECT_NEAR(got.reldp, want.reldp, 1e-8);
            EXPECT_NEAR(got.weight, want.weight, 1e-8);
        }
        // Every animal must get a line, animal 3 without a solution included.
        EXPECT_EQ(a, nanim);
    }
}

// Three runs share one work directory with only reset_all between them: the file removed, a header
// alone, then an empty file. Each must stop with its own message.
TEST_F(NordevaRun, SolutionsFileMissing) {
    copy_fixture("one_trait");
    fs::remove("solutions");
    const std::string out = run_stopping({"model.par"});
    EXPECT_TRUE(out.ends_with("ERROR: cannot open \"solutions\": no such file\n")) << out;
    EXPECT_FALSE(fs::exists("nordeva"));
    reset_all();
    // Only the solutions file is written again; the other fixture files stay as copied.
    testing::write_text_file("solutions", "trait/effect level  solution   s.e.\n");
    EXPECT_TRUE(run_stopping({"model.par"}).ends_with("ERROR: \"solutions\" has no solution line after its header\n"));
    reset_all();
    testing::write_text_file("solutions", "");
    EXPECT_TRUE(run_stopping({"model.par"}).ends_with("ERROR: \"solutions\" is empty: no header line\n"));
}

// A bad line followed by more data stops the run. A bad line after which nothing more reads is
// only warned about, and the lines before it are used.
TEST_F(NordevaRun, UnreadableSolutionLines) {
    const std::string warning_end = "; the reading ends there\n";
    struct unreadable_case {
        const char* name;
        const char* fixture;
        const char* file;
        const char* from;
        const char* to;
        std::string message;  // the stop's message, or the warning
        bool stops;
    };
    const unreadable_case cases[] = {
        {"real in an integer column, data after it", "one_trait", "solutions", "   1   2         4 ",
         "   1   2       4.0 ",
         "ERROR: \"solutions\" line 8: \"1   2       4.0          0.6600000000          0.8100000000\" does not read "
         "as trt eff lev sol se\n",
         true},
        {"word in a real column, data after it", "maternal", "sol_and_acc", "1 2 5 1.5 0.30 ", "1 2 5 1.5 high ",
         "ERROR: \"sol_and_acc\" line 10: \"1 2 5 1.5 high 0.1 0.20\" does not read as trt eff lev sol acc sol2 acc2\n",
         true},
        {"trailing text", "one_trait", "solutions", "   1   2        10          0.2000000000          1.1800000000\n",
         "   1   2        10          0.2000000000          1.1800000000\n\n   end of solutions   \n  \n",
         "WARNING: \"solutions\" line 15: \"end of solutions\" does not read as trt eff lev sol se" + warning_end,
         false},
        {"last line cut", "one_trait", "solutions", "   1   2        10          0.2000000000          1.1800000000\n",
         "   1   2        10          0.2000000000          1.1800000000\n   1   2        11\n",
         "WARNING: \"solutions\" line 14: \"1   2        11\" does not read as trt eff lev sol se" + warning_end,
         false},
    };
    for (const unreadable_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_over(c.fixture);
        edit(c.file, c.from, c.to);
        if (c.stops) {
            const std::string out = run_stopping({"model.par"});
            EXPECT_TRUE(out.ends_with(c.message)) << out;
            EXPECT_FALSE(fs::exists("nordeva"));
        } else {
            // Every solution before the trailing text is read.
            const std::string out = run({"model.par"});
            // The warning must come right before the count of solutions read, 12, the same count
            // as with no edit.
            EXPECT_NE(out.find(c.message + " Solutions read from file: \"solutions\"          12\n"), std::string::npos)
                << out;
            // The output is unchanged, since none of the fixture's solutions is lost.
            EXPECT_EQ(testing::read_text_file("nordeva"), expected("one_trait", "expected_nordeva"));
        }
    }
}

TEST_F(NordevaRun, LinesOfBlanksArePassedOver) {
    copy_fixture("one_trait");
    // Three lines hold only blanks or a tab, and they go before one solution line and one pedigree
    // line.
    const std::string blanks = "    \n\t\n \n";
    edit("solutions", "   1   2         1 ", blanks + "   1   2         1 ");
    edit("ped.txt", "5 1 3 ", blanks + "5 1 3 ");
    const std::string out = run({"model.par"});
    EXPECT_NE(out.find(" Solutions read from file: \"solutions\"          12\n"), std::string::npos) << out;
    EXPECT_EQ(testing::read_text_file("nordeva"), expected("one_trait", "expected_nordeva"));
    // A bad line after them is named by its own number.
    reset_all();
    edit("solutions", "   1   2         3 ", "   1   2         x ");
    EXPECT_TRUE(run_stopping({"model.par"}).ends_with(
        "ERROR: \"solutions\" line 10: \"1   2         x          0.1200000000          0.9000000000\" does not read "
        "as trt eff lev sol se\n"));
}

TEST_F(NordevaRun, MaternalFileNeedsSevenFields) {
    copy_fixture("maternal");
    // Drops the last field of one line of the maternal file.
    edit("sol_and_acc", "1 1 1 100.0 0.99 0 0", "1 1 1 100.0 0.99 0");
    const std::string out = run_stopping({"model.par"});
    EXPECT_TRUE(out.ends_with(" Error in \"sol_and_acc\" file           6\n")) << out;
}

TEST_F(NordevaRun, GroupOfThreeEffectsIsNotSupported) {
    copy_fixture("maternal");
    edit("model.par", "NUMBER_OF_EFFECTS\n3", "NUMBER_OF_EFFECTS\n4");
    // Adds a fourth effect, a copy of the line before, and puts it in the random group with
    // effects 2 and 3.
    edit("model.par", "2 2 6 cross\nRANDOM_RESIDUAL", "2 2 6 cross\n2 2 6 cross\nRANDOM_RESIDUAL");
    edit("model.par", "RANDOM_GROUP\n2 3", "RANDOM_GROUP\n2 3 4");
    // A 6 x 6 identity for the three effects.
    std::string text = testing::read_text_file("model.par");
    // 14 is the length of "(CO)VARIANCES\n". Everything from there up to the first OPTION is
    // replaced.
    const std::size_t begin = text.find("(CO)VARIANCES\n") + 14;
    const std::size_t end = text.find("OPTION");
    text.replace(begin, end - begin, "1 0 0 0 0 0\n0 1 0 0 0 0\n0 0 1 0 0 0\n0 0 0 1 0 0\n0 0 0 0 1 0\n0 0 0 0 0 1\n");
    testing::write_text_file("model.par", text);
    const std::string out = run_stopping({"model.par"});
    EXPECT_TRUE(out.ends_with(" Not supported for random correlated effects\n")) << out;
    EXPECT_FALSE(fs::exists("nordeva"));
}

TEST_F(NordevaRun, UnimplementedRandomTypesAreReportedThreeTimes) {
    copy_fixture("one_trait");
    edit("model.par", "NUMBER_OF_EFFECTS\n2", "NUMBER_OF_EFFECTS\n3");
    edit("model.par", "2 10 cross\n", "2 10 cross\n1 3 cross\n");
    edit("model.par", "OPTION", "RANDOM_GROUP\n3\nRANDOM_TYPE\nuser_file\nFILE\nuser.txt\n(CO)VARIANCES\n0.5\nOPTION");
    testing::write_text_file("user.txt", "1 1 1.0\n");
    // The run still finishes normally; the message is only repeated.
    const std::string out = run({"model.par"});
    std::size_t count = 0;
    // The first match needs the full message. Each later search starts one past the previous find
    // and matches the message text alone.
    for (std::size_t at = out.find(" unimplemented random type           8\n"); at != std::string::npos;
         at = out.find(" unimplemented random type", at + 1))
        ++count;
    EXPECT_EQ(count, 3U);
    // The user_file effect adds its variance to the total: h2 = 1.5 / 5.0.
    EXPECT_NE(out.find(" trait,eff h2:vara/varp vara varp          1         1      0.3000      1.5000      5.0000\n"),
              std::string::npos);
    EXPECT_EQ(testing::read_text_file("nordeva").size(), 8U * 67U);
}

TEST_F(NordevaRun, TraitWithoutAnimalVarianceGetsNoLines) {
    copy_fixture("one_trait");
    // Sets the animal variance to 0.
    edit("model.par", "(CO)VARIANCES\n1.5", "(CO)VARIANCES\n0.0");
    const std::string out = run({"model.par"});
    // No heritability line is printed, and the output file is written but empty.
    EXPECT_EQ(out.find("trait,eff h2"), std::string::npos);
    EXPECT_EQ(testing::read_text_file("nordeva"), "");
}

TEST_F(NordevaRun, VersionAnywhereOnTheCommandLine) {
    // --version is honoured even after the parameter file, and the version text comes first.
    const std::string out = run({"model.par", "--version"});
    EXPECT_TRUE(out.starts_with("NORDEVA 1.4 \nGenomic module 1.308 with MKL\n")) << out;
    EXPECT_NE(out.find("Compiled on "), std::string::npos);
    // find_first_not_of gives npos for an empty or all-blank name, so the parameter file name was
    // never set.
    EXPECT_EQ(model::current_model().parfile.find_first_not_of(' '), std::string::npos);
}

TEST_F(NordevaRun, OutputIsReplaced) {
    copy_fixture("one_trait");
    // The file holds 10000 bytes of x before the run; afterwards it must hold exactly the expected
    // output, with none of the old bytes left.
    testing::write_text_file("nordeva", std::string(10000, 'x'));
    run({"model.par"});
    EXPECT_EQ(testing::read_text_file("nordeva"), expected("one_trait", "expected_nordeva"));
}

}  // namespace
}  // namespace tallix::app
