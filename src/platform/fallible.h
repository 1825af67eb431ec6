// Allocations whose failure is a status, not a stop. The process's
// out-of-memory handler ends the run on a failed allocation (process.h);
// the routines that answer a shortage of memory with a code of their own
// (the supernodal solver's info 1, the pedigree routines' status) take
// their memory through this facility instead, so that the handler never
// runs for them. Tests make the allocations after a countdown fail, to
// reach every such answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace tallix {

// Tests: the allocations of this facility after the next `successes` fail
// (negative: none fails, the start value).
void fail_allocations_after(std::int64_t successes);
// True when this allocation is to fail; counts it.
bool injected_allocation_failure();

// count zeroed elements of `size` bytes (calloc: pages never touched cost
// nothing); nullptr when the memory cannot be had or the failure is
// injected. Release with std::free.
void* fallible_calloc(std::size_t count, std::size_t size) noexcept;

// Runs allocate(), which allocates through the standard allocator, so that
// a shortage makes it return false instead of reaching the out-of-memory
// stop; it counts as one allocation of the countdown. The handler is off
// for the whole process while allocate() runs: call it from one thread.
template <class F>
bool allocated_with_status(F&& allocate) {
    if (injected_allocation_failure()) return false;
    const std::new_handler handler = std::set_new_handler(nullptr);
    bool ok = true;
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::set_new_handler(handler);
    return ok;
}

// An allocator that throws std::bad_alloc on a shortage (or an injected
// failure) without calling the out-of-memory handler, for containers whose
// owner catches it.
template <class T>
struct fallible_allocator {
    using value_type = T;
    fallible_allocator() = default;
    template <class U>
    fallible_allocator(const fallible_allocator<U>&) {}

    T* allocate(std::size_t count) {
        if (count > PTRDIFF_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = fallible_calloc(count > 0 ? count : 1, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const fallible_allocator<U>&) const {
        return true;
    }
};

template <class T>
using fallible_vector = std::vector<T, fallible_allocator<T>>;

}  // namespace tallix
