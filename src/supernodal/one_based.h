// 1-based views of contiguous arrays: v(1) is the first element. Kernels
// that follow their descriptions index by index (the orderings, the
// elimination trees, the symbolic structures, the compact package's
// factorisation) read and write through these views rather than shifting
// every subscript.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::kivrapak::detail {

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

}  // namespace tallix::kivrapak::detail
