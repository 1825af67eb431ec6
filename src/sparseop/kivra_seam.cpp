// Binding of the factorisation interface to the supernodal solver. The
// solver's task dispatcher is not part of the build yet: every call that
// would reach it stops with an internal message, and connected() answers
// false, so that kivra_available() tells callers to stay on the compact
// engine.
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "sparseop/kivra_seam.h"

namespace tallix::sparseop::kivra {
namespace {

[[noreturn]] void not_connected() {
    print("MORVEL90: internal error: the supernodal engine is not part of this build");
    stop();
}

}  // namespace

struct state_copy {};

void state_copy_deleter::operator()(state_copy* s) const { delete s; }

state_holder new_state_copy() { return state_holder(new state_copy{}); }

bool connected() { return false; }

void KIVRAPAK(std::int32_t, const task_args<std::int32_t>&) { not_connected(); }

void KIVRAPAK8(std::int64_t, const task_args<std::int64_t>&) { not_connected(); }

void kivra_init() { not_connected(); }

std::string kivra_info_message(std::int32_t) { not_connected(); }

std::int32_t mult_sx2_matrix(std::int32_t, std::span<double>, bool, bool, bool, bool, std::int32_t) {
    not_connected();
}

void export_sx2_factor(std::span<std::int32_t>, std::span<std::int32_t>, std::span<double>, bool) {
    not_connected();
}

void export_sx2_factor8(std::span<std::int64_t>, std::span<std::int32_t>, std::span<double>, bool) {
    not_connected();
}

}  // namespace tallix::sparseop::kivra
