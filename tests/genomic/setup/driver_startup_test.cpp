// The start of a set-up run: the driver's banner (the module version in the
// title) and the thread count of the options.
#include <string>

#include "driver_stages_fixture.h"
#include "genomic/setup/driver_run.h"

namespace tallix::genomic::driver_startup {

using driver_stages::DriverStage;

// Each case first sets the thread count to 2 and then the on-disk thread option: an option of 0
// leaves the count at 2 and the banner shows " 2", while an option of 3 raises it and the banner
// shows " 3". The effect number is printed right-aligned in a three-character field, so effect 1
// gives "  1" and effect 7 gives "  7".
TEST_F(DriverStage, StartPrintsTheDriverBannerAndSetsTheThreads) {
    struct start_case {
        std::int32_t effect, thread_option;
        const char* threads;
        const char* effect_field;
    };
    for (const start_case& c : {start_case{1, 0, " 2", "  1"}, start_case{7, 3, " 3", "  7"}}) {
        omp_set_num_threads(2);
        genomic_opts().num_threads_ondrisk = c.thread_option;
        genomic_driver_run run{.effect = c.effect, .pedigree_unit = 11};
        const std::string printed = testing::capture_stdout([&] { start_driver_run(run); });
        EXPECT_EQ(printed, std::string(" \n"
                                       " *--------------------------------------------------------------*\n"
                                       " *                 Genomic Library:      Version 1.308          *\n"
                                       " *                                                              *\n"
                                       " *             Optimized OpenMP Version - ") +
                               c.threads +
                               " threads            *\n"
                               " *                                                              *\n"
                               " *  Modified relationship matrix (H) created for effect: " +
                               c.effect_field +
                               "    *\n"
                               " *--------------------------------------------------------------*\n"
                               " \n")
            << c.thread_option;
        // The count is recorded before the option changes it, so it is 2 in both cases.
        EXPECT_EQ(run.start_thread_count, 2);
        // A positive option replaces the count; zero keeps the caller's 2.
        EXPECT_EQ(omp_get_max_threads(), c.thread_option > 0 ? c.thread_option : 2);
    }
}

}  // namespace tallix::genomic::driver_startup
