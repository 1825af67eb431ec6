// Identity and diagonal matrices, and diagonals of matrices.
#include "dense/diagonals.h"

#include "dense/detail.h"

namespace tallix::dense {

namespace {

// Only the diagonal is written, one element per entry of v, so a v of length 3 gives a 3 x 3
// result.
template <class T>
matrix<T> diag_matrix(std::span<const T> v) {
    const auto n = static_cast<std::int64_t>(v.size());
    matrix<T> d(n, n);
    for (std::int64_t i = 0; i < n; ++i) d(i, i) = v[i];
    return d;
}

// The size comes from the caller; each diagonal element is set to T{1}.
template <class T>
matrix<T> identity(std::int64_t n) {
    matrix<T> e(n, n);
    for (std::int64_t i = 0; i < n; ++i) e(i, i) = T{1};
    return e;
}

// require_columns stops first when a has fewer columns than rows, so a(i,i) stays inside a for
// every i below rows. A 3 x 5 view gives three values; a 5 x 3 view stops.
template <class T>
std::vector<T> diag(matrix_ref<const T> a) {
    detail::require_columns("diag", a);
    std::vector<T> d(static_cast<std::size_t>(a.rows()));
    for (std::int64_t i = 0; i < a.rows(); ++i) d[i] = a(i, i);
    return d;
}

}  // namespace

// a is used only for its row count, so a 2 x 7 view gives the 2 x 2 identity.
matrix<double> identity_r8(matrix_ref<const double> a) { return identity<double>(a.rows()); }
matrix<float> identity_r4(matrix_ref<const float> a) { return identity<float>(a.rows()); }
std::vector<double> diag_r8(matrix_ref<const double> a) { return diag(a); }
std::vector<float> diag_r4(matrix_ref<const float> a) { return diag(a); }
matrix<double> diag_matrix_r8(std::span<const double> v) { return diag_matrix(v); }
matrix<float> diag_matrix_r4(std::span<const float> v) { return diag_matrix(v); }

}  // namespace tallix::dense
