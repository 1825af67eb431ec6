// Generalized inverse through the generalized Cholesky factor.
//
// After the factorization the accepted rows and columns of L form the
// nonsingular Cholesky factor of A on those rows and columns. They are moved
// together into the leading block of the same array, inverted there by
// LAPACK's xPOTRI (the inverse of L·L' from L, blocked), and moved back; the
// rows and columns of dropped pivots are set to zero. With no dropped pivot
// nothing moves.
#include "dense/ginv.h"

#include <algorithm>
#include <cmath>

#include "dense/blas_calls.h"
#include "dense/cholesky.h"
#include "dense/detail.h"

namespace tallix::dense {

namespace {

// Moves the lower triangle of the kept rows and columns (increasing indices)
// into the leading m x m block, or back. Going forward in column-major order
// every source lies at or after its destination and after every earlier
// source; going back the reverse holds, so neither pass overwrites an element
// it has still to read.
template <class T>
void gather_lower(matrix_ref<T> a, const std::vector<std::int64_t>& kept) {
    const auto m = static_cast<std::int64_t>(kept.size());
    for (std::int64_t c = 0; c < m; ++c)
        for (std::int64_t r = c; r < m; ++r) a(r, c) = a(kept[r], kept[c]);
}

template <class T>
void scatter_lower(matrix_ref<T> a, const std::vector<std::int64_t>& kept) {
    const auto m = static_cast<std::int64_t>(kept.size());
    for (std::int64_t c = m - 1; c >= 0; --c)
        for (std::int64_t r = m - 1; r >= c; --r) a(kept[r], kept[c]) = a(r, c);
}

template <class T>
void ginv_inplace(matrix_ref<T> a, std::int32_t* rank) {
    detail::require_columns("ginv", a);
    const std::int64_t n = a.rows();
    const std::int32_t r = detail::gen_cholesky(a);

    // An accepted pivot has L(i,i) >= sqrt(dense_pivot_tol), a dropped one 0.
    std::vector<std::int64_t> kept;
    kept.reserve(static_cast<std::size_t>(r));
    for (std::int64_t i = 0; i < n; ++i)
        if (static_cast<double>(std::abs(a(i, i))) > dense_pivot_tol) kept.push_back(i);
    const auto m = static_cast<std::int64_t>(kept.size());

    if (m < n) gather_lower(a, kept);
    // Cannot fail: the factor on the kept rows has a positive diagonal.
    if (m > 0) blas::potri('L', m, a.data(), a.ld());
    if (m < n) {
        scatter_lower(a, kept);
        // Clear the lower triangle of every dropped row and column.
        std::size_t next = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            if (next < kept.size() && kept[next] == i) {
                ++next;
                continue;
            }
            for (std::int64_t c = 0; c <= i; ++c) a(i, c) = T{0};
            for (std::int64_t q = i; q < n; ++q) a(q, i) = T{0};
        }
    }
    mirror_lower_to_upper(a);
    if (rank) *rank = r;
}

template <class T>
matrix<T> ginv_fn(matrix_ref<const T> a) {
    detail::require_columns("ginv_fn", a);
    matrix<T> g = detail::leading_square(a);
    ginv_inplace<T>(g, nullptr);
    return g;
}

template <class T>
void ginv_packed(std::span<T> p, std::int32_t* rank) {
    matrix<T> w = detail::unpacked<T>(p);
    ginv_inplace<T>(w, rank);
    detail::pack_symm<T>(w, p);
}

template <class T>
std::vector<T> ginv_packed_fn(std::span<const T> p) {
    std::vector<T> g(p.begin(), p.end());
    ginv_packed<T>(g, nullptr);
    return g;
}

}  // namespace

void ginv_r8(matrix_ref<double> a, std::int32_t* rank) { ginv_inplace(a, rank); }
void ginv_r4(matrix_ref<float> a, std::int32_t* rank) { ginv_inplace(a, rank); }
void ginv_packed_r8(std::span<double> p, std::int32_t* rank) { ginv_packed(p, rank); }
void ginv_packed_r4(std::span<float> p, std::int32_t* rank) { ginv_packed(p, rank); }
matrix<double> ginv_fn_r8(matrix_ref<const double> a) { return ginv_fn(a); }
matrix<float> ginv_fn_r4(matrix_ref<const float> a) { return ginv_fn(a); }
std::vector<double> ginv_packed_fn_r8(std::span<const double> p) { return ginv_packed_fn(p); }
std::vector<float> ginv_packed_fn_r4(std::span<const float> p) { return ginv_packed_fn(p); }

}  // namespace tallix::dense
