// The APY module's state: its stopwatch, the counting clock its timing
// lines read, the totals of the memory bookkeeping; and the reset of the
// APY structure.
#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/clocks.h"

namespace tallix::apysub {

namespace {
struct apysub_state {
    utilities::named_stopwatch clock;
    utilities::named_stopwatch::clock_fn counts = &count_clock;
    detail::memory_totals memory;
};
apysub_state g_apysub;
}  // namespace

void reset_apy(apy& a) { a = apy{}; }

void apy_stopwatch_start(std::string_view label) { g_apysub.clock.start(label); }
void apy_stopwatch(std::string_view label, double* seconds) { g_apysub.clock.read(label, seconds); }

namespace detail {
memory_totals& apy_memory_totals() { return g_apysub.memory; }
std::int32_t apy_clock_count() { return g_apysub.counts(); }
}  // namespace detail

void reset_apysub_state(utilities::named_stopwatch::clock_fn clock) {
    g_apysub = apysub_state{utilities::named_stopwatch(clock), clock ? clock : &count_clock, {}};
}

}  // namespace tallix::apysub
