// The start of a set-up run: its stopwatch, the thread count and the banner.
#include <omp.h>

#include "dense/thread_rule.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/setup_driver.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

void start_driver_run(genomic_driver_run& run) {
    utilities::setup_stopwatch_start("start");
    run.start_thread_count = dense::default_team_size();
    const std::int32_t thread_option = genomic_opts().num_threads_ondrisk;
    if (thread_option >= 1) omp_set_num_threads(thread_option);
    // The driver's banner carries the module version in its title.
    print_genomic_library_banner(run.effect, genomic_library_version, std::nullopt, thread_option,
                                 run.start_thread_count);
}

}  // namespace tallix::genomic
