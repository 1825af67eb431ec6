// Cholesky-based solves: one in-place solve, and the copy, function and
// packed forms around it.
#include "dense/chol_solve.h"

#include <algorithm>

#include "dense/blas_calls.h"
#include "dense/detail.h"

namespace tallix::dense {

namespace {

// Factor A, then L y = b and L' x = y. At a dropped pivot L has a zero row and
// column; with b(i) set to 0 and a unit diagonal standing in for the zero one
// during the two triangular solves, y(i) and x(i) come out 0 and no other
// element is touched by them. The zero diagonal is put back afterwards.
template <class T>
void solve_inplace(matrix_ref<T> a, std::span<T> x, std::int32_t* rank) {
    detail::require_columns("chol_solve", a);
    const std::int64_t n = a.rows();
    detail::require_length("chol_solve", "x", static_cast<std::int64_t>(x.size()), n);
    const std::int32_t r = detail::gen_cholesky(a);

    std::vector<std::int64_t> dropped;
    for (std::int64_t i = 0; i < n; ++i) {
        if (a(i, i) > T{0}) continue;
        dropped.push_back(i);
        a(i, i) = T{1};
        x[i] = T{0};
    }
    if (n > 0) {
        blas::trsv('L', 'N', 'N', n, a.data(), a.ld(), x.data());
        blas::trsv('L', 'T', 'N', n, a.data(), a.ld(), x.data());
    }
    for (const std::int64_t i : dropped) a(i, i) = T{0};
    std::fill(x.begin() + n, x.end(), T{0});
    if (rank) *rank = r;
}

template <class T>
void solve_copy(matrix_ref<const T> a, std::span<const T> b, std::span<T> x, std::int32_t* rank) {
    detail::require_columns("chol_solve", a);
    detail::require_length("chol_solve", "b", static_cast<std::int64_t>(b.size()),
                           static_cast<std::int64_t>(x.size()));
    std::copy_n(b.begin(), x.size(), x.begin());
    matrix<T> c = detail::leading_square(a);
    solve_inplace<T>(c, x, rank);
}

template <class T>
std::vector<T> solve_fn(matrix_ref<const T> a, std::span<const T> b) {
    detail::require_columns("chol_solve_fn", a);
    const std::int64_t n = a.rows();
    detail::require_length("chol_solve_fn", "b", static_cast<std::int64_t>(b.size()), n);
    std::vector<T> x(b.begin(), b.begin() + n);
    matrix<T> c = detail::leading_square(a);
    solve_inplace<T>(c, x, nullptr);
    return x;
}

template <class T>
void solve_packed(std::span<const T> p, std::span<const T> b, std::span<T> x, std::int32_t* rank) {
    detail::require_length("chol_solve_packed", "b", static_cast<std::int64_t>(b.size()),
                           static_cast<std::int64_t>(x.size()));
    std::copy_n(b.begin(), x.size(), x.begin());
    matrix<T> w = detail::unpacked<T>(p);
    solve_inplace<T>(w, x, rank);
}

template <class T>
std::vector<T> solve_packed_fn(std::span<const T> p, std::span<const T> b) {
    std::vector<T> x(b.size());
    solve_packed<T>(p, b, x, nullptr);
    return x;
}

}  // namespace

void chol_solve_inplace_r8(matrix_ref<double> a, std::span<double> x, std::int32_t* rank) {
    solve_inplace(a, x, rank);
}
void chol_solve_inplace_r4(matrix_ref<float> a, std::span<float> x, std::int32_t* rank) {
    solve_inplace(a, x, rank);
}
void chol_solve_r8(matrix_ref<const double> a, std::span<const double> b, std::span<double> x, std::int32_t* rank) {
    solve_copy(a, b, x, rank);
}
void chol_solve_r4(matrix_ref<const float> a, std::span<const float> b, std::span<float> x, std::int32_t* rank) {
    solve_copy(a, b, x, rank);
}
std::vector<double> chol_solve_fn_r8(matrix_ref<const double> a, std::span<const double> b) {
    return solve_fn(a, b);
}
std::vector<float> chol_solve_fn_r4(matrix_ref<const float> a, std::span<const float> b) { return solve_fn(a, b); }
void chol_solve_packed_r8(std::span<const double> p, std::span<const double> b, std::span<double> x,
                          std::int32_t* rank) {
    solve_packed(p, b, x, rank);
}
void chol_solve_packed_r4(std::span<const float> p, std::span<const float> b, std::span<float> x,
                          std::int32_t* rank) {
    solve_packed(p, b, x, rank);
}
std::vector<double> chol_solve_packed_fn_r8(std::span<const double> p, std::span<const double> b) {
    return solve_packed_fn(p, b);
}
std::vector<float> chol_solve_packed_fn_r4(std::span<const float> p, std::span<const float> b) {
    return solve_packed_fn(p, b);
}

}  // namespace tallix::dense
