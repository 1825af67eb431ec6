// The interface's state: one record per interface width for the life of the
// process, the engine flag and thread count, and the reset for tests.
#include <algorithm>

#include "sparseop/interface_detail.h"

namespace tallix::sparseop {
namespace interface_detail {
namespace {

morvel90_state g_state4;
tracker g_state8;
const tracker* g_solver_owner = nullptr;

}  // namespace

morvel90_state& state4() { return g_state4; }
tracker& state8() { return g_state8; }

void claim_solver(const tracker& t) { g_solver_owner = &t; }

void follow_solver(tracker& t) {
    if (g_solver_owner != nullptr && g_solver_owner != &t) t.fact_state = std::min(t.fact_state, 0);
}

}  // namespace interface_detail

void kivra_set_threads(std::int32_t n) { interface_detail::state4().kivra_threads = std::max(1, n); }

void set_use_kivra(bool on) { interface_detail::state4().use_kivra = on; }

bool use_kivra() { return interface_detail::state4().use_kivra; }

void reset_morvel90_state() {
    interface_detail::state4() = interface_detail::morvel90_state{};
    interface_detail::state8() = interface_detail::tracker{};
    interface_detail::g_solver_owner = nullptr;
    reset_morvel_package_state();
}

}  // namespace tallix::sparseop
