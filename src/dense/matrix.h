// Dense column-major matrices: an owning matrix and non-owning views.
// The owning matrix keeps its elements in the storage of large arrays.
//
// Element (i, j) is addressed with 0-based indices here; routines that print
// or report a row or column number give it 1-based. Sizes and offsets are
// 64-bit, so matrices with more than 2^31 elements index correctly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/large_arrays.h"

namespace tallix::dense {

// A view of a column-major block of rows x cols elements; element (i, j) is
// data[i + j*ld]. A view into a larger matrix has ld greater than rows.
// matrix_ref<const T> reads through the view, matrix_ref<T> also writes.
template <class T>
class matrix_ref {
public:
    using value_type = std::remove_const_t<T>;

    matrix_ref() = default;
    matrix_ref(T* data, std::int64_t rows, std::int64_t cols, std::int64_t ld)
        : data_(data), rows_(rows), cols_(cols), ld_(ld) {}
    matrix_ref(T* data, std::int64_t rows, std::int64_t cols)
        : matrix_ref(data, rows, cols, std::max<std::int64_t>(1, rows)) {}
    // A writable view converts to a read-only one.
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<const U, T>)
    matrix_ref(const matrix_ref<U>& m) : matrix_ref(m.data(), m.rows(), m.cols(), m.ld()) {}

    T* data() const { return data_; }
    std::int64_t rows() const { return rows_; }
    std::int64_t cols() const { return cols_; }
    std::int64_t ld() const { return ld_; }
    bool empty() const { return rows_ == 0 || cols_ == 0; }

    T& operator()(std::int64_t i, std::int64_t j) const { return data_[i + j * ld_]; }
    std::span<T> column(std::int64_t j) const { return {data_ + j * ld_, static_cast<std::size_t>(rows_)}; }
    // The r x c block whose first element is (i, j).
    matrix_ref block(std::int64_t i, std::int64_t j, std::int64_t r, std::int64_t c) const {
        return {data_ + i + j * ld_, r, c, ld_};
    }

private:
    T* data_ = nullptr;
    std::int64_t rows_ = 0;
    std::int64_t cols_ = 0;
    std::int64_t ld_ = 1;
};

// An owning, contiguous column-major matrix (leading dimension = rows).
template <class T>
class matrix {
public:
    using value_type = T;

    matrix() = default;
    // Zeros (T{}) in fresh storage that no fill touches: the first routine
    // that writes an element touches its page (platform/large_arrays.h).
    matrix(std::int64_t rows, std::int64_t cols)
        : rows_(rows), cols_(cols), values_(static_cast<std::size_t>(rows * cols)) {}
    matrix(std::int64_t rows, std::int64_t cols, T value)
        : rows_(rows), cols_(cols), values_(static_cast<std::size_t>(rows * cols), value) {}
    // Builds a matrix from its rows written out, {{a11, a12}, {a21, a22}};
    // every row must have the length of the first.
    static matrix from_rows(std::initializer_list<std::initializer_list<T>> rows) {
        const auto r = static_cast<std::int64_t>(rows.size());
        const auto c = r == 0 ? 0 : static_cast<std::int64_t>(rows.begin()->size());
        matrix m(r, c);
        std::int64_t i = 0;
        for (const auto& row : rows) {
            std::int64_t j = 0;
            for (const T& v : row) {
                if (j < c) m(i, j) = v;
                ++j;
            }
            ++i;
        }
        return m;
    }

    std::int64_t rows() const { return rows_; }
    std::int64_t cols() const { return cols_; }
    std::int64_t ld() const { return std::max<std::int64_t>(1, rows_); }
    bool empty() const { return values_.empty(); }
    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }
    // All elements, column by column.
    std::span<T> values() { return values_; }
    std::span<const T> values() const { return values_; }

    T& operator()(std::int64_t i, std::int64_t j) { return values_[static_cast<std::size_t>(i + j * rows_)]; }
    const T& operator()(std::int64_t i, std::int64_t j) const {
        return values_[static_cast<std::size_t>(i + j * rows_)];
    }

    matrix_ref<T> ref() { return {data(), rows_, cols_, ld()}; }
    matrix_ref<const T> ref() const { return {data(), rows_, cols_, ld()}; }
    operator matrix_ref<T>() { return ref(); }
    operator matrix_ref<const T>() const { return ref(); }

    bool operator==(const matrix& other) const = default;

private:
    std::int64_t rows_ = 0;
    std::int64_t cols_ = 0;
    large_vector<T> values_;
};

// A new contiguous matrix holding a copy of the view's elements.
template <class T>
matrix<std::remove_const_t<T>> copy_of(matrix_ref<T> a) {
    matrix<std::remove_const_t<T>> c(a.rows(), a.cols());
    for (std::int64_t j = 0; j < a.cols(); ++j) std::copy_n(a.column(j).data(), a.rows(), &c(0, j));
    return c;
}

// Fills the strict upper triangle of the n x n matrix from the lower one,
// in tiles so that both sides stay in cache.
template <class T>
void mirror_lower_to_upper(matrix_ref<T> a) {
    constexpr std::int64_t tile = 64;
    const std::int64_t n = a.rows();
    for (std::int64_t jb = 0; jb < n; jb += tile)
        for (std::int64_t ib = 0; ib <= jb; ib += tile)
            for (std::int64_t j = jb; j < std::min(jb + tile, n); ++j)
                for (std::int64_t i = ib; i < std::min(ib + tile, j); ++i) a(i, j) = a(j, i);
}

}  // namespace tallix::dense
