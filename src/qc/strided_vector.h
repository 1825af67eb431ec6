// A read-only vector whose entries stand a fixed distance apart in memory
// (a row of a column-major matrix), or next to each other.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::qc {

template <class T>
class strided_vector {
public:
    strided_vector(std::span<const T> v) : data_(v.data()), size_(static_cast<std::int64_t>(v.size())) {}
    strided_vector(std::span<T> v) : strided_vector(std::span<const T>(v)) {}
    // Entry i is data[i * stride], i = 0..size-1.
    strided_vector(const T* data, std::int64_t size, std::int64_t stride)
        : data_(data), size_(size), stride_(stride) {}
    T operator[](std::int64_t i) const { return data_[i * stride_]; }
    const T* data() const { return data_; }
    std::int64_t size() const { return size_; }
    std::int64_t stride() const { return stride_; }

private:
    const T* data_;
    std::int64_t size_;
    std::int64_t stride_ = 1;
};

}  // namespace tallix::qc
