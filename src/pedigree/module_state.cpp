// The pedigree module's state: its stopwatch, shared by every routine that
// times itself, and the allocation failures tests inject.
#include "pedigree/fallible_allocator.h"
#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub {

namespace {

struct pedigree_state {
    utilities::named_stopwatch clock;
    std::int64_t allocations_left = -1;  // negative: no failure injected
};
pedigree_state g_pedigree;

}  // namespace

void ped_stopwatch_start(std::string_view label) { g_pedigree.clock.start(label); }

void ped_stopwatch(std::string_view label, double* elapsed) { g_pedigree.clock.read(label, elapsed); }

void reset_pedigree_state(utilities::named_stopwatch::clock_fn clock) {
    g_pedigree = pedigree_state{utilities::named_stopwatch(clock)};
}

void fail_allocations_after(std::int64_t successes) { g_pedigree.allocations_left = successes; }

bool injected_allocation_failure() {
    if (g_pedigree.allocations_left < 0) return false;
    if (g_pedigree.allocations_left == 0) return true;
    --g_pedigree.allocations_left;
    return false;
}

}  // namespace tallix::pedigreesub
