// The countdown of injected allocation failures and the fallible calloc.
#include "platform/fallible.h"

#include <atomic>
#include <cstdlib>

namespace tallix {
namespace {

std::atomic<std::int64_t> allocations_left{-1};  // negative: no failure injected

}  // namespace

void fail_allocations_after(std::int64_t successes) { allocations_left.store(successes); }

bool injected_allocation_failure() {
    std::int64_t left = allocations_left.load();
    while (left > 0 && !allocations_left.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

void* fallible_calloc(std::size_t count, std::size_t size) noexcept {
    if (injected_allocation_failure()) return nullptr;
    return std::calloc(count, size);
}

}  // namespace tallix
