// What the dense module's own files share: argument checks, the generalized
// Cholesky kernel and LAPACK workspace.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dense/cholesky.h"
#include "dense/matrix.h"

namespace tallix::dense::detail {

// Leading dimension of a column-major array of `rows` rows: BLAS and LAPACK
// want at least 1, also for an empty array.
template <class I>
constexpr I ld_of(I rows) {
    return std::max<I>(1, rows);
}

// Stops with a message naming the routine and the argument when an array
// holds fewer than `need` elements.
void require_length(std::string_view routine, std::string_view arg, std::int64_t have, std::int64_t need);

// Stops when a matrix taken as n x n (n = its rows) has fewer than n columns.
void require_columns(std::string_view routine, std::int64_t rows, std::int64_t cols);
template <class T>
void require_columns(std::string_view routine, matrix_ref<T> a) {
    require_columns(routine, a.rows(), a.cols());
}

// Generalized Cholesky factorization in place of the leading n x n block of
// w, n = rows of w: on return the lower triangle holds L with A = L·L' on the
// accepted pivots, every row and column of a dropped pivot (|d| below the
// options' pivot_tol) is zero (its row kept when the options say so), and
// the strict upper triangle is zero. Only the
// lower triangle of the input is read. Returns the rank; a negative pivot
// prints " Matrix not semipositive-definite, row <i>" and stops.
template <class T>
std::int32_t gen_cholesky(matrix_ref<T> w, const chol_options& options = {});

// Unpacking and packing of upper-packed storage (the named _r8/_r4 members
// of packed.h are these).
template <class T>
void unpack_symm(std::span<const T> p, matrix_ref<T> a);
template <class T>
void pack_symm(matrix_ref<const T> a, std::span<T> p);

// A new n x n matrix unpacked from P, n taken from P's length.
template <class T>
matrix<T> unpacked(std::span<const T> p);

// A new n x n matrix holding the leading n x n block of a (n = rows of a).
template <class T>
matrix<std::remove_const_t<T>> leading_square(matrix_ref<T> a) {
    return copy_of(a.block(0, 0, a.rows(), a.rows()));
}

// A new double-precision matrix holding the view's elements.
template <class T>
matrix<double> widened(matrix_ref<const T> a) {
    matrix<double> c(a.rows(), a.cols());
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i) c(i, j) = static_cast<double>(a(i, j));
    return c;
}

// The leading n x n block of a (n = rows of a) in double precision; stops
// naming `routine` when a has fewer than n columns.
template <class T>
matrix<double> widened_leading_square(std::string_view routine, matrix_ref<const T> a) {
    require_columns(routine, a);
    return widened(a.block(0, 0, a.rows(), a.rows()));
}

// LAPACK workspace of the optimal size when memory allows, else of the
// minimal size (whose failure is the process's out-of-memory stop).
template <class T>
class workspace {
public:
    // Returns true when the optimal size was obtained.
    bool reserve(std::int64_t optimal, std::int64_t minimal) {
        optimal = std::max(optimal, minimal);
        const bool representable = static_cast<std::uint64_t>(optimal) <= PTRDIFF_MAX / sizeof(T);
        large_.reset(representable ? static_cast<T*>(std::malloc(static_cast<std::size_t>(optimal) * sizeof(T)))
                                   : nullptr);
        if (large_) {
            size_ = optimal;
            return true;
        }
        small_.assign(static_cast<std::size_t>(minimal), T{});
        size_ = minimal;
        return false;
    }
    T* data() { return large_ ? large_.get() : small_.data(); }
    std::int64_t size() const { return size_; }

private:
    struct free_deleter {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, free_deleter> large_;
    std::vector<T> small_;
    std::int64_t size_ = 0;
};

}  // namespace tallix::dense::detail
