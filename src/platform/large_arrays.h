// Storage of large arrays that a routine fills itself (dense matrices and
// densem, so Z, the packed genotype stores, G, A22 and their inverses; the
// APY blocks; compressed rows): touched once, by the routine that writes
// them.
//
// The memory comes through the fallible funnel (fallible_calloc), so that it
// reads zero without being written: fresh pages of a large block cost
// nothing until their first write. They are not advised to huge pages: on
// the machine measured a huge page's first write took from half to five
// times as long as the 4 KB pages' (docs/platform.md), so written-once
// arrays keep the system's default pages. The container does not fill what
// it allocates: an element it adds without a value is default-initialised,
// which leaves the zero of fresh memory. A resize that regrows into capacity
// the array used before keeps what was there; assign values to reset an
// array.
//
// A block that cannot be had goes to the process's out-of-memory handler,
// as operator new's would (the run stops with "ERROR: out of memory"), or,
// with no handler (allocated_with_status), throws std::bad_alloc.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tallix {

// count zeroed elements of `size` bytes; release with std::free. Never
// nullptr: a shortage is answered as above.
void* allocate_large_array(std::size_t count, std::size_t size);

template <class T>
struct large_array_allocator {
    using value_type = T;
    large_array_allocator() = default;
    template <class U>
    large_array_allocator(const large_array_allocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(allocate_large_array(count, sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    // Default-initialisation: no fill of what allocate() returned zeroed.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const large_array_allocator<U>&) const {
        return true;
    }
};

// A std::vector on that allocator. It is made from the elements of a vector
// of another allocator (a copy) where a caller has one, and compares equal
// to it when the elements are equal.
template <class T>
class large_vector : public std::vector<T, large_array_allocator<T>> {
    using base = std::vector<T, large_array_allocator<T>>;

public:
    using base::base;
    large_vector() = default;
    template <class Alloc>
        requires(!std::is_same_v<Alloc, large_array_allocator<T>>)
    large_vector(const std::vector<T, Alloc>& v) : base(v.begin(), v.end()) {}
};

template <class T, class Alloc>
    requires(!std::is_same_v<Alloc, large_array_allocator<T>>)
bool operator==(const large_vector<T>& a, const std::vector<T, Alloc>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace tallix
