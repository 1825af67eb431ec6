// Internals shared by the ordering files: index widths, uninitialised work
// arrays, width copies and the removal of repeated neighbours (the 1-based
// views of one_based.h come with them).
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "supernodal/one_based.h"

namespace tallix::kivrapak::detail {

// Index widths of the work arrays: 4-byte and 8-byte signed integers.
template <class T>
concept index_width = std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t>;

template <index_width Int>
constexpr Int largest = std::numeric_limits<Int>::max();

// A work array left uninitialised: the kernels set every entry before they
// read it, and pages of a large workspace that are never used are never
// touched.
template <class T>
class scratch {
public:
    explicit scratch(std::size_t n) : data_(std::make_unique_for_overwrite<T[]>(n)), size_(n) {}
    std::span<T> span() const { return {data_.get(), size_}; }
    operator std::span<T>() const { return span(); }
    T& operator[](std::size_t k) const { return data_[k]; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_;
};

// Element-wise copies between widths (callers guarantee the values fit).
template <class To, class From>
void copy_widen(std::span<const From> from, std::span<To> to) {
    for (std::size_t k = 0; k < from.size(); ++k) to[k] = static_cast<To>(from[k]);
}

// Removes repeated neighbours from every list, keeping the first occurrence,
// and closes the gaps; xadj(n+1) - 1 becomes the new length and the
// freed tail of adj is cleared. `seen` is n entries of scratch. A graph
// without repeats is left as it was.
template <class PtrInt>
void drop_repeated_neighbours(std::int32_t n, one_based<PtrInt> ptr, one_based<std::int32_t> adj,
                              one_based<PtrInt> seen) {
    for (std::int64_t v = 1; v <= n; ++v) seen(v) = 0;
    PtrInt write = 1;
    PtrInt old_start = ptr(1);
    const PtrInt old_end_all = ptr(static_cast<std::int64_t>(n) + 1);
    for (std::int64_t v = 1; v <= n; ++v) {
        const PtrInt old_end = ptr(v + 1);
        ptr(v) = write;
        for (PtrInt p = old_start; p < old_end; ++p) {
            const std::int32_t c = adj(p);
            if (seen(c) != v) {
                seen(c) = static_cast<PtrInt>(v);
                adj(write++) = c;
            }
        }
        old_start = old_end;
    }
    ptr(static_cast<std::int64_t>(n) + 1) = write;
    for (PtrInt p = write; p < old_end_all; ++p) adj(p) = 0;
}

}  // namespace tallix::kivrapak::detail
