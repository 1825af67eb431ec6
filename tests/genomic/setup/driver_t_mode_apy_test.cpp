// The T-factor mode (options switched for single-step with T) and the core
// and young animals of APY read from the XrefID list.
#include <string>
#include <vector>

#include "driver_stages_fixture.h"
#include "genomic/setup/driver_run.h"
#include "genomic_state/fixed_units.h"

namespace tallix::genomic::driver_t_mode_apy {

using driver_stages::DriverStage;
using driver_stages::free_line;

// One run of the stage for effect 1 on pedigree unit 11; every option and state it reads is set by
// the test beforehand.
void run_stage() {
    genomic_driver_run run{.effect = 1, .pedigree_unit = 11};
    set_up_t_mode_or_apy(run);
}

// All the options T mode must turn off are switched on before the stage runs, so each can be seen
// cleared; the cases differ only in beta, gamma, noA22directinv and whether A22i is read.
TEST_F(DriverStage, TModeSwitchesTheOptions) {
    struct t_case {
        const char* what;
        double beta, gamma;
        std::int32_t noA22directinv;
        bool a22i_read;
        bool a22_make, a22i_make, a22i_read_after;
    };
    // From these expectations, A22 is made only when beta is nonzero and direct inversion is
    // allowed. A22i is made only when it is not read. A read of A22i is kept only while direct
    // inversion is allowed, and with gamma alone nothing of A22 or A22i is made or read.
    for (const t_case& c : {t_case{"defaults", 0.05, 0.0, 0, false, true, true, false},
                            t_case{"A22i read", 0.05, 0.0, 0, true, true, false, true},
                            t_case{"without direct inversion", 0.05, 0.0, 1, true, false, false, false},
                            t_case{"gamma only", 0.0, 0.1, 0, false, false, false, false}}) {
        clear();
        genomic_options& o = genomic_opts();
        o.T.make = true;
        o.beta = c.beta;
        o.gamma = c.gamma;
        o.noA22directinv = c.noA22directinv;
        o.A22i.read = c.a22i_read;
        o.apy_on = o.apy_block = o.A22star = o.snp_svd = o.snp_eigen = true;
        genomic_mf().metafounders_on = true;
        o.delta = 0.5;
        for (matrix_spec* spec : {&o.G, &o.Gi, &o.ApyG, &o.ApyGi, &o.GmA22, &o.GimA22i}) spec->make = spec->read = true;
        // With exactly one of beta and gamma nonzero the stage prints nothing.
        EXPECT_EQ(testing::capture_stdout(run_stage), "") << c.what;
        EXPECT_FALSE(o.apy_on || o.apy_block || o.A22star || o.snp_svd || o.snp_eigen) << c.what;
        EXPECT_FALSE(genomic_mf().metafounders_on) << c.what;
        EXPECT_TRUE(o.transpose_markers) << c.what;
        EXPECT_EQ(o.tunedG, 0) << c.what;
        EXPECT_EQ(o.delta, 0.0) << c.what;
        for (const matrix_spec* spec : {&o.G, &o.Gi, &o.ApyG, &o.ApyGi, &o.GmA22, &o.GimA22i})
            EXPECT_FALSE(spec->make || spec->read) << c.what << " " << spec->name;
        EXPECT_EQ(o.A22.make, c.a22_make) << c.what;
        EXPECT_EQ(o.A22i.make, c.a22i_make) << c.what;
        EXPECT_EQ(o.A22i.read, c.a22i_read_after) << c.what;
    }
}

// Both zero and both nonzero are refused alike: the same two lines, exit status 1.
TEST_F(DriverStage, TModeNeedsExactlyOneOfBetaAndGamma) {
    for (const auto& [beta, gamma] : {std::pair{0.0, 0.0}, std::pair{0.05, 0.1}}) {
        clear();
        genomic_opts().T.make = true;
        genomic_opts().beta = beta;
        genomic_opts().gamma = gamma;
        const driver_stages::stopped_run r = driver_stages::run_until_stop(run_stage);
        EXPECT_EQ(r.printed,
                  free_line("Beta or gamma must be non-zero") + free_line("Use the options AlphaBeta and GammaDelta"));
        EXPECT_EQ(r.status, 1);
    }
}

// Four genotyped animals; the third column of their XrefID lines is 0 for
// the core animals (lines 1 and 3) and 1 for the young.
class DriverApyCoreYoung : public DriverStage {
protected:
    // The list is opened on the XrefID unit for reading, and nGen matches its four lines. Position
    // 3 picks the third column, and with the "eq" operator an animal counts as young when that
    // column equals the case's cond_value.
    void SetUp() override {
        DriverStage::SetUp();
        testing::write_text_file("g.txt_XrefID", "5 A5 0\n2 A2 1\n7 A7 0\n1 A1 1\n");
        ASSERT_EQ(open_unit(xref_file_unit, {.file = "g.txt_XrefID", .status = file_status::old,
                                             .action = file_action::read}),
                  0);
        genomic_geno().nGen = 4;
        genomic_opts().apy_on = true;
        apysub::apy& a = genomic_apy();
        a.pos = 3;
        a.cond_subject = "y ";
        a.cond_op = "eq";
    }
};

TEST_F(DriverApyCoreYoung, CoreAndYoungFromTheXrefIdList) {
    struct apy_case {
        const char* what;
        std::int32_t young_value;
        bool block, keep_gpy;
        std::string printed;
        int status;
    };
    const std::string condition = " Algorithm P&Y (APY) condition = non-core.eq.1; position=3\n";
    const std::string counts = "   core/proven animals    =         2\n   non-core/young animals =         2\n";
    const std::vector<apy_case> cases = {
        {"dense", 1, false, true, condition + counts, -1},
        {"blocks, Gpy held", 1, true, true, condition + counts, -1},
        {"blocks, Gpy not held", 1, true, false, condition + counts + " NOTE: Gpy will not be loaded in memory.\n", -1},
        {"no young animal", 9, false, true,
         " Algorithm P&Y (APY) condition = non-core.eq.9; position=3\n"
         "   core/proven animals    =         4\n   non-core/young animals =         0\n" +
             free_line("ERROR: No core (or noncore) animals found."),
         1},
    };
    for (const apy_case& c : cases) {
        // A value of 9 matches no line, so all four animals are core, none young, and the stage
        // stops with status 1.
        genomic_apy().cond_value = c.young_value;
        genomic_opts().apy_block = c.block;
        setup_switches().keep_gpy_in_memory = c.keep_gpy;
        const driver_stages::stopped_run r = driver_stages::run_until_stop(run_stage);
        EXPECT_EQ(r.printed, c.printed) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        // A stopped run leaves nothing further to check.
        if (c.status >= 0) continue;
        const apysub::apy& a = genomic_apy();
        EXPECT_EQ(a.nGen, 4) << c.what;
        EXPECT_EQ(a.is_proven.data(), (std::vector<std::uint8_t>{1, 0, 1, 0})) << c.what;
        // Core animals first, each group in list order.
        EXPECT_EQ(a.iperm.data(), (std::vector<std::int32_t>{1, 3, 2, 4})) << c.what;
        // The block matrices exist only with apy_block, and Gpy only when it is also kept in
        // memory.
        EXPECT_EQ(a.Gpp.allocated(), c.block) << c.what;
        EXPECT_EQ(a.Gyy.allocated(), c.block) << c.what;
        EXPECT_EQ(a.Gpy.allocated(), c.block && c.keep_gpy) << c.what;
        if (c.block) {
            // Gpp is sized by the two core animals.
            EXPECT_EQ(a.Gpp.extent(0), 2) << c.what;
        }
    }
}

}  // namespace tallix::genomic::driver_t_mode_apy
