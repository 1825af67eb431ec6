// The thread rule: grains of work per thread and the scope of a BLAS call.
#include "dense/thread_rule.h"

#include <omp.h>

#include <algorithm>
#include <optional>

#include "platform/process.h"

namespace tallix::dense {

namespace {

// The least work that pays for one more thread, from eight threads against
// one at load 3 on 8 cores (bench/dense/thread_rule_bench.cpp, figures in
// docs/dense.md): DPOTRF and DPOTRI break even near 5·10^7 flops, DSYEV near
// 7·10^8, a loop over a matrix near 2·10^4 elements. On a busy machine the
// idle processors bound the count.
constexpr double blocked_grain = 5.0e7;  // flops
constexpr double level2_grain = 2.0e8;   // flops
constexpr double loop_grain = 5.0e4;     // element operations

// Whether available_threads() counts the other programs' load.
bool g_load_counted = true;

}  // namespace

double work_grain(work_kind kind) {
    switch (kind) {
        case work_kind::blocked: return blocked_grain;
        case work_kind::level2: return level2_grain;
        case work_kind::loop: return loop_grain;
    }
    return blocked_grain;
}

std::int32_t available_threads() {
    if (omp_in_parallel()) return 1;
    const std::int32_t setting = std::max(1, omp_get_max_threads());
    if (setting == 1 || !g_load_counted) return setting;
    const std::optional<int> idle = idle_processors();
    return idle ? std::clamp<std::int32_t>(*idle, 1, setting) : setting;
}

machine_load_ignored::machine_load_ignored() : saved_(g_load_counted) { g_load_counted = false; }
machine_load_ignored::~machine_load_ignored() { g_load_counted = saved_; }

std::int32_t threads_for(work_kind kind, double work) {
    const double per_grain = work / work_grain(kind);
    if (!(per_grain >= 2.0)) return 1;
    const std::int32_t limit = available_threads();
    return per_grain >= limit ? limit : static_cast<std::int32_t>(per_grain);
}

std::int32_t default_team_size() {
    if (omp_get_active_level() >= omp_get_max_active_levels()) return 1;
    return std::max(1, std::min(omp_get_max_threads(), omp_get_thread_limit()));
}

blas_thread_scope::blas_thread_scope(std::int32_t count) {
    if (count < 1) return;
    const std::int32_t current = omp_get_max_threads();
    if (current == count) return;
    saved_ = current;
    omp_set_num_threads(count);
}

blas_thread_scope::~blas_thread_scope() {
    if (saved_ > 0) omp_set_num_threads(saved_);
}

}  // namespace tallix::dense
