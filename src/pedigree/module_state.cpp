// The pedigree module's state: its stopwatch, shared by every routine that
// times itself.
#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub {

namespace {

struct pedigree_state {
    utilities::named_stopwatch clock;
};
pedigree_state g_pedigree;

}  // namespace

void ped_stopwatch_start(std::string_view label) { g_pedigree.clock.start(label); }

void ped_stopwatch(std::string_view label, double* elapsed) { g_pedigree.clock.read(label, elapsed); }

void reset_pedigree_state(utilities::named_stopwatch::clock_fn clock) {
    g_pedigree = pedigree_state{utilities::named_stopwatch(clock)};
}

}  // namespace tallix::pedigreesub
