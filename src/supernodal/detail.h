// Internals shared by the ordering files: 1-based views of the callers'
// arrays and small integer helpers.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <span>

namespace tallix::kivrapak::detail {

// A 1-based view of a contiguous array: v(1) is the first element. The
// ordering kernels follow their descriptions index by index, so they read
// and write through these views rather than shifting every subscript.
template <class T>
struct one_based {
    T* first = nullptr;
    one_based() = default;
    explicit one_based(std::span<T> s) : first(s.data()) {}
    explicit one_based(T* p) : first(p) {}
    T& operator()(std::int64_t i) const noexcept { return first[i - 1]; }
};

template <class T>
one_based<T> view(std::span<T> s) { return one_based<T>(s); }

// Index widths of the work arrays: 4-byte and 8-byte signed integers.
template <class T>
concept index_width = std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t>;

template <index_width Int>
constexpr Int largest = std::numeric_limits<Int>::max();

// Element-wise copies between widths (callers guarantee the values fit).
template <class To, class From>
void copy_widen(std::span<const From> from, std::span<To> to) {
    for (std::size_t k = 0; k < from.size(); ++k) to[k] = static_cast<To>(from[k]);
}

}  // namespace tallix::kivrapak::detail
