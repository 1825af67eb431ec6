// Internals of the dispatcher shared by its two files: one call's
// verbosity, info store and reports, and the step tasks.
#pragma once

#include <cstdint>
#include <string_view>

#include "supernodal/driver/dispatcher.h"
#include "supernodal/info_codes.h"

namespace tallix::kivrapak::detail {

// What one dispatcher call needs at every turn.
struct dispatch_call {
    std::int32_t verbose = 0;
    std::int32_t* info_out = nullptr;
    std::int32_t index_width = 4;  // bytes of the row starts, for the statistics

    bool talkative() const { return verbosity(verbose) >= 2; }
    void store(std::int32_t info) const {
        if (info_out) *info_out = info;
    }
    void report(std::int32_t info, std::string_view label) const { kivra_task_report(info, verbose, label); }
    void progress(std::string_view text) const { kivra_verbose_message(verbose, text); }
};

// The step tasks (ordering, symbolic and numeric factorisation and the
// tasks that use a factor): the new-matrix rule, the argument check, the
// missing steps and the task's own operation. method and status are those
// the call found.
bool is_step_task(std::int64_t code);
template <class IaInt>
void run_step_task(kivra_task task, const kivrapak_args<IaInt>& args, const dispatch_call& call,
                   std::int32_t method, std::int32_t status);

}  // namespace tallix::kivrapak::detail
