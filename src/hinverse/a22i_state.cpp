// The components of the A22-inverse that the genomic library keeps, and the
// timing and team helpers of the A22-inverse files.
#include <omp.h>

#include "platform/format.h"
#include "hinverse/detail.h"
#include "hinverse/genomic_a22i.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {
genomic_a22i_components g_a22i;
}  // namespace

genomic_a22i_components& genomic_a22i() { return g_a22i; }

void reset_genomic_a22i() { g_a22i = genomic_a22i_components{}; }

namespace a22i_detail {

int team_limit(std::int32_t threads) { return threads >= 2 ? omp_get_max_threads() : 1; }

void print_elapsed(bool blank_after) {
    double seconds = 0.0;
    utilities::stopwatch("stop", &seconds);
    print_formatted(blank_after ? "(a,f8.1,/)" : "(a,f8.1)", {"       elapsed time=", seconds});
}

void print_team_banner(std::string_view text) {
    print_formatted("(a,2i4)", {text, omp_get_num_procs(), omp_get_num_threads()});
}

}  // namespace a22i_detail

}  // namespace tallix::genomic
