// The model printer: its layout and the checks of the (co)variance matrices.
#include <gtest/gtest.h>

#include <string>

#include "model/model_desc.h"
#include "model/model_printer.h"
#include "platform/text.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

// Two traits, three effects (the second a covariable nested in column 1),
// a direct-maternal group on effects 2 and 3 of type add_an_upg.
model_desc& two_trait_model() {
    // Resets before taking the shared model, so each call starts from an empty description; the
    // returned reference lets a test change the model further before printing.
    reset_model();
    model_desc& m = current_model();
    m.parfile = fit("model.par", file_name_length);
    m.datafile = fit("data.txt", file_name_length);
    // Sizes the arrays for 2 traits and 3 effects; every index below is 1-based.
    m.allocate(2, 3);
    m.obs_pos(1) = 4;
    m.obs_pos(2) = 5;
    // One row per effect, one column per trait; the 0 for effect 2 and trait 2 marks that effect
    // as missing for trait 2, as remark (2) of the printed text says.
    const std::int32_t columns[3][2] = {{1, 1}, {2, 0}, {3, 3}};
    const std::int32_t levels[3] = {20, 5, 900};
    for (std::int32_t e = 1; e <= 3; ++e) {
        m.effect_pos(e, 1) = columns[e - 1][0];
        m.effect_pos(e, 2) = columns[e - 1][1];
        m.nlev(e) = levels[e - 1];
        m.effect_type(e) = 0;
    }
    // Type 1 prints as covariable, and its nested position 1 shows as "1   0" in the bracketed
    // column of the header.
    m.effect_type(2) = 1;
    m.nested_pos(2, 1) = 1;
    // Symmetric and positive definite (determinant 2*3 - 0.5*0.5 = 5.75), so the unchanged model
    // passes the residual checks.
    m.residual_var.data() = {2.0, 0.5, 0.5, 3.0};
    // The group starting at effect 2 spans 2 effects, printed as "correlated random effects 2 3";
    // with 2 traits its (co)variance matrix has order 4.
    m.random_group(2) = 2;
    m.random_type(2) = add_an_upg;
    m.random_file(2) = fit("ped.txt", file_name_length);
    // Rows run trait within effect: traits 1 and 2 of effect 2, then of effect 3. Each diagonal
    // exceeds the sum of its row's other entries, e.g. 1.5 > 0.2 + 0.1, so this symmetric matrix
    // is positive definite.
    const double g[4][4] = {{1.0, 0.2, 0.1, 0.0}, {0.2, 1.5, 0.0, 0.1}, {0.1, 0.0, 0.5, 0.0}, {0.0, 0.1, 0.0, 0.4}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) m.random_var(2, i, j) = g[i - 1][j - 1];
    return m;
}

// The printer keeps state between calls, so it is reset before and after each test; the model is
// reset afterwards as well.
class ModelPrinter : public ::testing::Test {
protected:
    void SetUp() override { reset_model_printer(); }
    void TearDown() override {
        reset_model_printer();
        reset_model();
    }
};

// Expected text of everything up to the residual matrix, shared by the tests below.
const std::string header =
    "     NORDEVA ver. 1.4\n"
    "\n"
    " Parameter file:             model.par\n"
    " Data file:                  data.txt\n"
    " Number of Traits             2\n"
    " Number of Effects            3\n"
    " Position of Observations      4  5\n"
    " Position of Weights           0  0\n"
    " Value of Missing Trait/Observation           0\n"
    "\n"
    "EFFECTS\n"
    " #  type                position (2)        levels   [positions for nested]\n"
    "    1  cross-classified       1    1        20\n"
    "    2  covariable             2    0         5     1   0\n"
    "    3  cross-classified       3    3       900\n"
    "\n"
    " Residual (co)variance Matrix\n";

// The remarks close the output, also when the model has no effects.
const std::string remarks =
    "\n"
    " REMARKS\n"
    "  (1) Weight position 0 means no weights utilized\n"
    "  (2) Effect positions of 0 for some effects and traits means that such\n"
    "      effects are missing for specified traits\n"
    "\n";

TEST_F(ModelPrinter, PrintsTheWholeModel) {
    two_trait_model();
    const std::string out = testing::capture_stdout([] { print_model("NORDEVA ver. 1.4"); });
    // The residual and group matrices use different number formats; the pedigree file name is
    // printed at its full stored width, 7 characters plus 243 blanks.
    EXPECT_EQ(out, header +
                       "  2.0000     0.50000    \n"
                       " 0.50000      3.0000    \n"
                       "\n"
                       " correlated random effects     2  3\n"
                       " Type of Random Effect:      additive animal with unknown parent groups\n"
                       " Pedigree File:              ped.txt" + std::string(243, ' ') + "\n"
                       " trait   effect    (CO)VARIANCES\n"
                       "  1       2     1.000      0.2000      0.1000       0.000    \n"
                       "  2       2    0.2000       1.500       0.000      0.1000    \n"
                       "  1       3    0.1000       0.000      0.5000       0.000    \n"
                       "  2       3     0.000      0.1000       0.000      0.4000    \n" +
                       remarks);
}

TEST_F(ModelPrinter, SkippedMatricesStaySkipped) {
    two_trait_model();
    // The second argument 1 replaces both matrices by "skipped" lines and leaves
    // model_matrices_logged false.
    const std::string out = testing::capture_stdout([] { print_model("NORDEVA ver. 1.4", 1); });
    EXPECT_NE(out.find(" Residual (co)variance Matrix\n Residual matrix skipped from log\n"), std::string::npos);
    EXPECT_NE(out.find(" trait   effect    (CO)VARIANCES\n G Matrix skipped from log\n"), std::string::npos);
    EXPECT_FALSE(model_matrices_logged());
    // A later call without the argument still skips the G matrix, which is why the fixture resets
    // the printer around every test.
    const std::string again = testing::capture_stdout([] { print_model("x"); });
    EXPECT_NE(again.find("G Matrix skipped from log"), std::string::npos);
}

TEST_F(ModelPrinter, NoEffects) {
    model_desc& m = current_model();
    reset_model();
    // One trait and no effects: the effects table stays empty and, with no random group, the 1x1
    // residual matrix is followed directly by the remarks.
    m.allocate(1, 0);
    m.residual_var(1, 1) = 1.0;
    const std::string out = testing::capture_stdout([] { print_model("t"); });
    EXPECT_NE(out.find("EFFECTS\n #  type                position (2)        levels   [positions for nested]\n\n"
                       " Residual (co)variance Matrix\n  1.0000    \n\n REMARKS\n"),
              std::string::npos)
        << out;
}

// Each case changes the good model so that printing stops; only the tail of the output, ending
// with the stop message, is compared.
TEST_F(ModelPrinter, FailedChecksStop) {
    struct check_case {
        const char* name;
        void (*mutate)(model_desc&);
        std::string last_lines;
    };
    // The first value differs from 0.5 by one unit in the last place and still counts as not
    // symmetric. {1, 2, 2, 1} has eigenvalues 3 and -1; a diagonal of -0.4 makes the group
    // indefinite; not_random stops right after the correlated-effects line, before any type text.
    const check_case cases[] = {
        {"residual not symmetric", [](model_desc& m) { m.residual_var(1, 2) = 0.5000000000000001; },
         " Residual (co)variance Matrix\n R Matrix not symmetric\n"},
        {"residual not positive definite", [](model_desc& m) { m.residual_var.data() = {1.0, 2.0, 2.0, 1.0}; },
         " Residual (co)variance Matrix\n R  Matrix not positive definite\n"},
        {"group not symmetric", [](model_desc& m) { m.random_var(2, 1, 2) = 0.3; },
         "additive animal with unknown parent groups\n Pedigree File:              ped.txt" + std::string(243, ' ') +
             "\n G Matrix not symmetric\n"},
        {"group not positive definite", [](model_desc& m) { m.random_var(2, 4, 4) = -0.4; },
         std::string(243, ' ') + "\n G  Matrix not positive definite\n"},
        {"group of a type without description", [](model_desc& m) { m.random_type(2) = not_random; },
         " correlated random effects     2  3\n unknown RANDOM-TYPE\n"},
    };
    // two_trait_model resets the model, so each mutation applies to a fresh model and none carries
    // over to the next case.
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.mutate(two_trait_model());
        // expect_stop returns what was printed up to and including the stop message.
        const std::string out = testing::expect_stop([] { print_model("t"); });
        // Guards the substr below against output shorter than the expected tail.
        ASSERT_GE(out.size(), c.last_lines.size());
        EXPECT_EQ(out.substr(out.size() - c.last_lines.size()), c.last_lines);
    }
}

// Row and column 2 of the group matrix become all zero, leaving it singular; printing must still
// complete, which needs that trait set aside before the eigenvalue test.
TEST_F(ModelPrinter, AllZeroTraitIsSetAsideBeforeTheEigenvalueTest) {
    model_desc& m = two_trait_model();
    m.random_var(2, 2, 2) = 0.0;
    m.random_var(2, 1, 2) = m.random_var(2, 2, 1) = 0.0;
    m.random_var(2, 2, 4) = m.random_var(2, 4, 2) = 0.0;
    EXPECT_NO_THROW(testing::capture_stdout([] { print_model("t"); }));
}

}  // namespace
}  // namespace tallix::model
