// The relationship module's state: its stopwatch, which the Q2 builders'
// timing lines share with outside callers of a22_stopwatch.
#include "relationship/a22matrix.h"

namespace tallix::a22matrix {

namespace {

struct a22matrix_state {
    utilities::named_stopwatch clock;
};
a22matrix_state g_a22matrix;

}  // namespace

void a22_stopwatch(std::string_view label, double* elapsed) { g_a22matrix.clock.read(label, elapsed); }

void reset_a22matrix_state(utilities::named_stopwatch::clock_fn clock) {
    g_a22matrix = a22matrix_state{utilities::named_stopwatch(clock)};
}

}  // namespace tallix::a22matrix
