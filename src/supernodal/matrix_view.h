// A two-dimensional array of any strides, read and written 1-based: the
// right-hand sides and results of the solutions and products that take a
// matrix laid out by the caller.
#pragma once

#include <cstdint>

namespace tallix::kivrapak {

// Entries (i, j) 1-based.
template <class T>
struct matrix_view {
    T* data = nullptr;
    std::int64_t rows = 0, cols = 0;
    std::int64_t row_inc = 1, col_inc = 0;  // distance between (i, j) and (i+1, j), and (i, j+1)
    T& operator()(std::int64_t i, std::int64_t j) const { return data[(i - 1) * row_inc + (j - 1) * col_inc]; }
};
// Column-major rows x cols with leading dimension ld.
template <class T>
matrix_view<T> column_major(T* data, std::int64_t rows, std::int64_t cols, std::int64_t ld) {
    return {data, rows, cols, 1, ld};
}

}  // namespace tallix::kivrapak
