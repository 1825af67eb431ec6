// An array of zeros whose memory the system hands out page by page as
// entries are written: a run whose model declares far more levels than its
// solution files fill pays only for the pages that hold solutions.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "platform/process.h"

namespace tallix::app {

template <class T>
    requires std::is_trivial_v<T>
class zeroed_array {
public:
    // n entries, all 0; stops with the out-of-memory message when the
    // system cannot give the address space.
    void assign_zeros(std::size_t n) {
        data_.reset();
        size_ = 0;
        if (n == 0) return;
        // calloc takes large blocks as fresh zero pages from the system
        // without writing them.
        data_.reset(static_cast<T*>(std::calloc(n, sizeof(T))));
        if (!data_) stop_out_of_memory();
        size_ = n;
    }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    struct release {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], release> data_;
    std::size_t size_ = 0;
};

}  // namespace tallix::app
