// Arrays indexed from 1 as users see them, stored column-major, for the
// records whose arrays are allocated or not (the model description, the APY
// structure). An allocated array may have extent 0.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/large_arrays.h"

namespace tallix::utilities {

template <class T, std::size_t Rank>
class indexed_array {
public:
    bool allocated() const { return allocated_; }
    std::int64_t extent(std::size_t dim) const { return extents_[dim]; }
    std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }

    // Allocates with the given extents (an extent below 1 gives an empty
    // array): every element T{} in fresh storage that no fill touches
    // (platform/large_arrays.h), or every element set to fill.
    void allocate(const std::array<std::int64_t, Rank>& extents) {
        data_ = large_vector<T>();
        data_.resize(static_cast<std::size_t>(set_extents(extents)));
        allocated_ = true;
    }
    void allocate(const std::array<std::int64_t, Rank>& extents, const T& fill) {
        data_.assign(static_cast<std::size_t>(set_extents(extents)), fill);
        allocated_ = true;
    }
    void release() {
        data_ = large_vector<T>();
        extents_.fill(0);
        allocated_ = false;
    }
    void fill(const T& value) { std::fill(data_.begin(), data_.end(), value); }

    template <class... I>
    T& operator()(I... index) { return data_[offset({static_cast<std::int64_t>(index)...})]; }
    template <class... I>
    const T& operator()(I... index) const { return data_[offset({static_cast<std::int64_t>(index)...})]; }

    // Elements in storage order (column-major).
    large_vector<T>& data() { return data_; }
    const large_vector<T>& data() const { return data_; }

private:
    // The extents kept, each at least 0; returns the element count.
    std::int64_t set_extents(const std::array<std::int64_t, Rank>& extents) {
        std::int64_t total = 1;
        for (std::size_t d = 0; d < Rank; ++d) {
            extents_[d] = std::max<std::int64_t>(extents[d], 0);
            total *= extents_[d];
        }
        return total;
    }

    std::size_t offset(const std::array<std::int64_t, Rank>& index) const {
        std::int64_t pos = 0;
        std::int64_t stride = 1;
        for (std::size_t d = 0; d < Rank; ++d) {
            pos += (index[d] - 1) * stride;
            stride *= extents_[d];
        }
        return static_cast<std::size_t>(pos);
    }

    large_vector<T> data_;
    std::array<std::int64_t, Rank> extents_{};
    bool allocated_ = false;
};

template <class T>
using array1 = indexed_array<T, 1>;
template <class T>
using array2 = indexed_array<T, 2>;
template <class T>
using array3 = indexed_array<T, 3>;

}  // namespace tallix::utilities
