// The entries of the genomic set-up: the library banner, the thread counts
// from the options and from OMP_NUM_THREADS, the guard on the group records,
// the restart on the clean files and a second run in one process.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Each test starts and ends with the genomic module, genomic and metafounder state reset. It also
// gets back the OpenMP thread maximum and the OMP_NUM_THREADS variable it found, because the tests
// below change both for the whole process.
class SetupEntries : public ::testing::Test {
protected:
    void SetUp() override {
        clear();
        // Saved before any test changes it, so TearDown can put the caller's maximum back.
        threads_ = omp_get_max_threads();
        const char* env = std::getenv("OMP_NUM_THREADS");
        // When the variable is unset, env_ stays empty and TearDown unsets it again rather than
        // setting it to an empty string.
        if (env != nullptr) env_ = env;
    }
    void TearDown() override {
        clear();
        omp_set_num_threads(threads_);
        if (env_) setenv("OMP_NUM_THREADS", env_->c_str(), 1);
        else unsetenv("OMP_NUM_THREADS");
    }
    // Resets all three state groups the set-up reads. The guard test calls it for each case so
    // that one case's metafounder records and options do not leak into the next.
    static void clear() {
        reset_genomic_module_state();
        reset_genomic_state();
        reset_genomic_metafounders();
    }

private:
    int threads_ = 1;
    std::optional<std::string> env_;
};

// Builds the expected banner with the two fields spliced in. thread_field must be two characters
// wide and effect_field three for the box edges to line up, as in the cases below.
std::string banner(const std::string& thread_field, const std::string& effect_field) {
    return " \n"
           " *--------------------------------------------------------------*\n"
           " *                 Genomic Library:      Version 1.900          *\n"
           " *                         Legacy Module Version 1.308          *\n"
           " *                                                              *\n"
           " *             Optimized OpenMP Version - " + thread_field + " threads            *\n"
           " *                                                              *\n"
           " *  Modified relationship matrix (H) created for effect: " + effect_field + "    *\n"
           " *--------------------------------------------------------------*\n"
           " \n";
}

TEST_F(SetupEntries, BannerFields) {
    struct banner_case {
        std::int32_t effect, thread_option, thread_count;
        const char* threads;
        const char* effect_field;
    };
    // Effect 1 with thread option 0 shows the thread count 6, while option 8 wins over the count.
    // Option 100 and effect 1000 are too wide for their two- and three-character fields and print
    // as stars.
    for (const banner_case& c : {banner_case{1, 0, 6, " 6", "  1"}, banner_case{12, 8, 6, " 8", " 12"},
                                 banner_case{3, 100, 6, "**", "  3"}, banner_case{1000, 0, 16, "16", "***"}}) {
        EXPECT_EQ(testing::capture_stdout([&] {
                      print_genomic_library_banner(c.effect, "1.900", "1.308", c.thread_option, c.thread_count);
                  }),
                  banner(c.threads, c.effect_field))
            << c.effect << " " << c.thread_option;
    }
}

TEST_F(SetupEntries, SetupWithoutDriverShowsTheThreadOptionAndSetsIt) {
    genomic_opts().num_threads_ondrisk = 3;
    // The option 3 appears in the banner and becomes the OpenMP maximum; effect 2 fills the effect
    // field.
    EXPECT_EQ(testing::capture_stdout([] { SETUP_GENOMIC2(2); }), banner(" 3", "  2"));
    EXPECT_EQ(omp_get_max_threads(), 3);
}

TEST_F(SetupEntries, NumberOfThreadsReportsTheCountBeforeTheChange) {
    omp_set_num_threads(2);
    std::int32_t count = 0;
    // count receives the maximum from before the call (2), and the maximum then becomes 5.
    SET_NUMBER_OF_THREADS(5, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(omp_get_max_threads(), 5);
    // A request of 0 leaves the maximum at 5 and still reports it through count.
    SET_NUMBER_OF_THREADS(0, count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(omp_get_max_threads(), 5);
}

TEST_F(SetupEntries, DefaultThreadsFromTheEnvironment) {
    omp_set_num_threads(6);
    const std::string by_env = "\n * The default number of OpenMP threads by \"OMP_NUM_THREADS\" = ";
    struct env_case {
        std::optional<std::string> value;
        std::int32_t threads;
        std::string printed;
    };
    // With the variable unset, the maximum is limited to 4. "0" and "abc" keep the current 6 and
    // print it with the environment wording. The 17-digit value gives the same result as unset,
    // and "8" is taken as given.
    const std::vector<env_case> cases = {
        {std::nullopt, 4, "\n * The limited number of OpenMP threads = 4\n\n"},
        {"0", 6, by_env + "6\n\n"},
        {"abc", 6, by_env + "6\n\n"},
        {"12345678901234567", 4, "\n * The limited number of OpenMP threads = 4\n\n"},
        {"8", 8, by_env + "8\n\n"},
    };
    for (const env_case& c : cases) {
        // Set back to 6 for each case, since earlier cases change the maximum.
        omp_set_num_threads(6);
        if (c.value) setenv("OMP_NUM_THREADS", c.value->c_str(), 1);
        else unsetenv("OMP_NUM_THREADS");
        EXPECT_EQ(testing::capture_stdout([] { SET_DEFAULT_OMP_NUM_THREADS(std::nullopt, 1); }), c.printed)
            << c.value.value_or("(unset)");
        EXPECT_EQ(omp_get_max_threads(), c.threads) << c.value.value_or("(unset)");
    }
    omp_set_num_threads(6);
    // An explicit 0 reports the current maximum without the environment wording and without the
    // limit of 4.
    EXPECT_EQ(testing::capture_stdout([] { SET_DEFAULT_OMP_NUM_THREADS(0, 1); }),
              "\n * The default number of OpenMP threads = 6\n\n");
    // A positive request prints nothing and becomes the maximum.
    EXPECT_EQ(testing::capture_stdout([] { SET_DEFAULT_OMP_NUM_THREADS(3); }), "");
    EXPECT_EQ(omp_get_max_threads(), 3);
}

// The text setup_genomic_run prints before stopping when the group records do not cover the
// effect.
const std::string developers_note =
    "For developers: the structure of metafounders must be initialized\n"
    "before calling setup_genomic().\n";

TEST_F(SetupEntries, GroupRecordsMustBeSetUpForTheEffect) {
    struct guard_case {
        const char* what;
        bool metafounders, a22star;
        std::int32_t records, effect;
    };
    // With metafounders on, both a default record for effect 1 and effect 2 with only one record
    // stop the run. With A22star on, both no records and effect 0 stop it.
    for (const guard_case& c : {guard_case{"metafounders, record empty", true, false, 1, 1},
                                guard_case{"metafounders, effect past the records", true, false, 1, 2},
                                guard_case{"A22star, no records", false, true, 0, 1},
                                guard_case{"A22star, effect 0", false, true, 1, 0}}) {
        clear();
        genomic_mf().metafounders_on = c.metafounders;
        genomic_opts().A22star = c.a22star;
        genomic_mf().mfinfo.resize(static_cast<std::size_t>(c.records));
        bool ran = false;
        // The callback only records whether it was reached; in every case the stop must come
        // first.
        EXPECT_EQ(testing::expect_stop([&] { setup_genomic_run(c.effect, 10, [&](std::int32_t, std::int32_t, bool&) { ran = true; }); }),
                  developers_note)
            << c.what;
        EXPECT_FALSE(ran) << c.what;
    }
}

// With metafounders on, whichfreq 2 and tunedG 2 each cause a warning but keep their values, and
// the run still goes ahead exactly once.
TEST_F(SetupEntries, MetafounderWarningsLeaveTheOptions) {
    genomic_mf().metafounders_on = true;
    genomic_mf().mfinfo.resize(2);
    // The record at index 1, used for effect 2, gets two metafounders so that the guard tested
    // above lets the run through.
    genomic_mf().mfinfo[1].nmf = 2;
    genomic_opts().whichfreq = 2;
    genomic_opts().tunedG = 2;
    int runs = 0;
    const std::string out = testing::capture_stdout(
        [&] { setup_genomic_run(2, 10, [&](std::int32_t, std::int32_t, bool&) { ++runs; }); });
    EXPECT_EQ(out,
              " \n"
              "WARNING: Allele frequencies should be 0.5 with metafounders, but\n"
              "         this is not the current option. Use \"OPTION whichfreq 1\"\n"
              "         to change the behavior.\n"
              " \n"
              " \n"
              "WARNING: Tuning should be off with metafounders, but this is not\n"
              "         the current option. Use \"OPTION tunedG 0\"\n"
              "         to change the behavior.\n"
              " \n");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(genomic_opts().whichfreq, 2);
    EXPECT_EQ(genomic_opts().tunedG, 2);
}

// What a first run leaves: a pedigree, genotypes with names, matrices.
void leave_run_state() {
    genomic_ped().nanim = 3;
    genomic_ped().ped_cols.assign(16, 1);
    genomic_geno().nGen = 2;
    genomic_geno().genId = {1, 3};
    // Two genotyped animals by four markers, matching nGen, genId and the four snp_names.
    genomic_geno().Z = dense::matrix<double>(2, 4);
    genomic_geno().snp_names = {"m1", "m2", "m3", "m4"};
    sparsem::init_densem(genomic_mats().A22, 2);
    sparsem::init_densem(genomic_mats().GimA22i, 2);
}

// What a run callback saw. empty_state is true only when Z, the pedigree columns and both matrices
// are all empty; names_kept is true when the four marker names survived.
struct run_seen {
    std::string snp_file, xref_file, map_file;
    std::int32_t nGen = -1;
    bool empty_state = false;
    bool names_kept = false;
    bool no_quality_control = false;
};

// Takes a snapshot of the options and state at the moment of the call, which is from inside the
// run callback.
run_seen seen_now() {
    const genomic_options& o = genomic_opts();
    return {o.SNP_file, o.xref_file, o.map_file, genomic_geno().nGen,
            genomic_geno().Z.empty() && genomic_ped().ped_cols.empty() && genomic_mats().A22.a.empty() &&
                genomic_mats().GimA22i.a.empty(),
            genomic_geno().snp_names.size() == 4, o.no_quality_control};
}

TEST_F(SetupEntries, RestartRunsAgainOnTheCleanFiles) {
    // Runs once with a map file and once without, since the map file name is changed only when a
    // map is given.
    for (const bool with_map : {true, false}) {
        clear();
        genomic_options& o = genomic_opts();
        o.SNP_file = "geno.txt";
        o.xref_file = "geno.txt_XrefID";
        o.map_given = with_map;
        o.map_file = with_map ? "chip.map" : "";
        o.restart_after_quality_control = true;
        o.saveCleanSNPs = true;
        std::vector<run_seen> runs;
        // The callback raises the maximum on every run, and the test later checks that
        // setup_genomic_run restores this value after both runs.
        const int caller_threads = omp_get_max_threads();
        const std::string out = testing::capture_stdout([&] {
            setup_genomic_run(1, 10, [&](std::int32_t effect, std::int32_t unit, bool& restart) {
                EXPECT_EQ(effect, 1);
                EXPECT_EQ(unit, 10);
                runs.push_back(seen_now());
                omp_set_num_threads(caller_threads + 1);
                // Only the first run asks for a restart. The second run sees
                // restart_after_quality_control cleared and returns without one, so exactly two
                // runs are expected.
                if (genomic_opts().restart_after_quality_control) {
                    leave_run_state();
                    restart = true;
                }
            });
        });
        const std::string stars = " " + std::string(74, '*') + "\n";
        // Printed once, between the two runs. The new SNP file name gets "_clean" appended, the
        // XrefID name is built on that clean SNP name, and the map name gets "_clean" too.
        EXPECT_EQ(out, " \n" + stars +
                           " RESTART!\n"
                           " The program perfroms the genomic computations again using the clean files.\n"
                           "    New SNP file:    geno.txt_clean\n"
                           "    New XrefID file: geno.txt_clean_XrefID\n" +
                           (with_map ? "    New map file:    chip.map_clean\n" : "") +
                           " In the next round, the quality control is not applied.\n"
                           " All the resulting files will be from the clean files.\n" +
                           stars + " \n");
        // In the second run the files are renamed, the state from the first run is emptied, the
        // marker names are kept and quality control is off. After the runs, all the
        // quality-control options stay off.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].snp_file, "geno.txt_clean");
        EXPECT_EQ(runs[1].xref_file, "geno.txt_clean_XrefID");
        EXPECT_EQ(runs[1].map_file, with_map ? "chip.map_clean" : "");
        EXPECT_EQ(runs[1].nGen, 0);
        EXPECT_TRUE(runs[1].empty_state);
        EXPECT_TRUE(runs[1].names_kept);
        EXPECT_TRUE(runs[1].no_quality_control);
        EXPECT_FALSE(o.saveCleanSNPs);
        EXPECT_FALSE(o.monomorphic);
        EXPECT_FALSE(o.check_callrate);
        EXPECT_FALSE(o.check_callrateAnim);
        EXPECT_EQ(o.verify_parentage, 0);
        EXPECT_EQ(o.minfreq, 0.0);
        EXPECT_FALSE(o.restart_after_quality_control);
        EXPECT_EQ(omp_get_max_threads(), caller_threads);
    }
}

// Without any restart, a new run still starts with an empty state and nGen 0, yet keeps options
// such as SNP_file.
TEST_F(SetupEntries, SecondRunInOneProcessStartsClean) {
    leave_run_state();
    genomic_opts().SNP_file = "geno.txt";
    run_seen second;
    setup_genomic_run(2, 11, [&](std::int32_t, std::int32_t, bool&) { second = seen_now(); });
    EXPECT_TRUE(second.empty_state);
    EXPECT_EQ(second.nGen, 0);
    EXPECT_EQ(second.snp_file, "geno.txt");
}

}  // namespace
}  // namespace tallix::genomic
