// The end of the genotype stage: the user's stop, the restart that needs a
// quality control of this run, and the animals that quality control removed
// when A22 is not inverted directly.
#include <string>
#include <vector>

#include "driver_stages_fixture.h"
#include "genomic/setup/driver_run.h"

namespace tallix::genomic::driver_genotypes {

using driver_stages::DriverStage;

// The stage with the genotype file not to be read: no quality control runs.
bool run_stage_without_reading(bool& restart) {
    genomic_opts().read_snp = false;
    genomic_driver_run run{.effect = 1, .pedigree_unit = 11};
    return read_genotypes_and_check(run, restart);
}

TEST_F(DriverStage, GenotypeStageEnds) {
    // The box of removed animals is the last stage's helper; its line here.
    const std::string box = " ERROR: Animals with unqualified genotypes were found.\n";
    struct end_case {
        const char* what;
        bool user_stop, restart_asked;
        std::int32_t noA22directinv;
        std::vector<std::int32_t> exclusion;
        std::string printed;  // all of it; with a failure stop, one of its lines
        int status;           // of the stop; -1 none
        bool continues;       // the run goes on to G
    };
    const std::vector<end_case> cases = {
        {"the user's stop", true, true, 0, {}, "\nProgram stops due to the request by the user.\n\n", 0, false},
        {"restart without quality control", false, true, 0, {0, 0},
         " NOTE: restart_after_quality_control ignored: no quality control in this run\n", -1, true},
        {"removed animal, A22 inverted", false, false, 0, {0, 2, 0}, "", -1, true},
        {"removed animal without direct inversion", false, false, 1, {0, 2, 0}, box, 1, false},
        {"all kept without direct inversion", false, false, 1, {0, 0, 0}, "", -1, true},
    };
    for (const end_case& c : cases) {
        clear();
        genomic_options& o = genomic_opts();
        o.stop_after_quality_control = c.user_stop;
        o.restart_after_quality_control = c.restart_asked;
        o.noA22directinv = c.noA22directinv;
        genomic_geno().animal_exclusion = c.exclusion;
        bool restart = false, continues = false;
        const driver_stages::stopped_run r =
            driver_stages::run_until_stop([&] { continues = run_stage_without_reading(restart); });
        if (c.status == 1)
            EXPECT_NE(r.printed.find(c.printed), std::string::npos) << c.what << "\n" << r.printed;
        else
            EXPECT_EQ(r.printed, c.printed) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(continues, c.continues) << c.what;
        EXPECT_FALSE(restart) << c.what;
    }
}

}  // namespace tallix::genomic::driver_genotypes
