// An allocator whose failure is a status, not a stop: the routines that
// report a failed allocation (Tier's pair store, the doubling of paired
// arrays) take their memory through it. It calls malloc directly, so the
// process's out-of-memory handler (which stops) never runs, and throws
// std::bad_alloc when no memory is left, for the routine to catch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tallix::pedigreesub {

// Tests: the allocations after the next `successes` fail (negative: none
// fails, the start value; reset_pedigree_state restores it).
void fail_allocations_after(std::int64_t successes);
// True when this allocation is to fail (counts it).
bool injected_allocation_failure();

template <class T>
struct fallible_allocator {
    using value_type = T;
    fallible_allocator() = default;
    template <class U>
    fallible_allocator(const fallible_allocator<U>&) {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T) || injected_allocation_failure())
            throw std::bad_alloc();
        void* p = std::malloc(count > 0 ? count * sizeof(T) : 1);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const fallible_allocator<U>&) const {
        return true;
    }
};

}  // namespace tallix::pedigreesub
