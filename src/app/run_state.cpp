// The program's run state.
#include "app/nordeva.h"

namespace tallix::app {

namespace {
run_state g_state;
}  // namespace

run_state& nordeva_state() { return g_state; }

void reset_nordeva_state() {
    g_state = run_state{};
    reset_deregress_c();
}

}  // namespace tallix::app
