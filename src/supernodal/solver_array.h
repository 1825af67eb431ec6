// The arrays of the supernodal solver: each is either absent or present
// with a fixed number of elements (zero included), and is allocated zeroed,
// with a status (the platform's fallible allocation), so that a step can
// answer a shortage of memory with its info code instead of ending the
// program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <type_traits>

#include "platform/fallible.h"

namespace tallix::kivrapak {

// 4-byte logicals of the solver (iszero, constraint marks, first_call):
// written as all bits set (true) or 0, tested on the lowest bit.
using logical4 = std::int32_t;
inline constexpr logical4 true4 = -1;
inline constexpr logical4 false4 = 0;
constexpr bool is_set(logical4 v) { return (v & 1) != 0; }

template <class T>
class solver_array {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    solver_array() = default;  // absent
    solver_array(const solver_array& other) { *this = other; }
    solver_array(solver_array&& other) noexcept { swap(other); }
    solver_array& operator=(const solver_array& other) {
        if (this == &other) return *this;
        if (!other.present_) {
            release();
        } else {
            allocate_or_stop(other.size_);
            std::copy_n(other.data_, other.size_, data_);
        }
        return *this;
    }
    solver_array& operator=(solver_array&& other) noexcept {
        solver_array gone(std::move(*this));
        swap(other);
        return *this;
    }
    ~solver_array() { release(); }

    bool present() const noexcept { return present_; }
    std::int64_t size() const noexcept { return size_; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::span<T> span() noexcept { return {data_, static_cast<std::size_t>(size_)}; }
    std::span<const T> span() const noexcept { return {data_, static_cast<std::size_t>(size_)}; }
    // 0-based element access; the values held keep their own (1-based) meaning.
    T& operator[](std::int64_t k) noexcept { return data_[k]; }
    const T& operator[](std::int64_t k) const noexcept { return data_[k]; }

    // Replaces the content by n zeroed elements through the fallible
    // allocation of the platform. Returns false, leaving the array absent,
    // when n < 0 or the memory cannot be obtained.
    bool allocate(std::int64_t n) noexcept { return take(n, fallible_calloc); }
    // The same, where a shortage of memory ends the program through the
    // out-of-memory handler (an allocation without a status).
    void allocate_or_stop(std::int64_t n) {
        if (take(n, [](std::size_t count, std::size_t size) noexcept { return std::calloc(count, size); })) return;
        if (std::new_handler handler = std::get_new_handler()) handler();
        throw std::bad_alloc();
    }
    // Present with a copy of the values.
    void assign(std::span<const T> values) {
        allocate_or_stop(static_cast<std::int64_t>(values.size()));
        std::copy(values.begin(), values.end(), data_);
    }
    void release() noexcept {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
        present_ = false;
    }
    void swap(solver_array& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(present_, other.present_);
    }

  private:
    template <class Calloc>
    bool take(std::int64_t n, Calloc&& zeroed) noexcept {
        release();
        if (n < 0) return false;
        if (n > 0) {
            data_ = static_cast<T*>(zeroed(static_cast<std::size_t>(n), sizeof(T)));
            if (data_ == nullptr) return false;
        }
        size_ = n;
        present_ = true;
        return true;
    }

    T* data_ = nullptr;
    std::int64_t size_ = 0;
    bool present_ = false;
};

}  // namespace tallix::kivrapak
