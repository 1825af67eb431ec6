// LU solves and inverses through LA_GESV, in double precision.
#include "dense/lu.h"

#include <algorithm>

#include "dense/detail.h"
#include "dense/diagonals.h"
#include "dense/lapack90.h"

namespace tallix::dense {

namespace {

// The solution of A x = b as an m x 1 matrix, m the length of b.
template <class T>
matrix<double> solve(matrix_ref<const T> a, std::span<const T> b) {
    // c is a double copy of A's leading n x n block (n = rows of A), so LA_GESV can overwrite it
    // with the LU factors and leave A unchanged.
    matrix<double> c = detail::widened_leading_square("lu", a);
    // The right-hand side takes the length m of b, not n; when m differs from n, LA_GESV stops
    // with -2 instead of solving.
    matrix<double> rhs(static_cast<std::int64_t>(b.size()), 1);
    std::copy(b.begin(), b.end(), rhs.values().begin());
    // LA_GESV overwrites rhs with the solution x, column 1 of an m x 1 matrix; an exactly singular
    // c stops here with its pivot row.
    LA_GESV(c, rhs);
    return rhs;
}

template <class T>
std::vector<T> solution_of(matrix_ref<const T> a, std::span<const T> b) {
    const matrix<double> x = solve(a, b);
    // out has n = rows of A elements, and the first n values of x are rounded into it; for double
    // the cast changes nothing.
    std::vector<T> out(static_cast<std::size_t>(a.rows()), T{0});
    std::transform(x.values().begin(), x.values().begin() + a.rows(), out.begin(),
                   [](double v) { return static_cast<T>(v); });
    return out;
}

template <class T>
void solve_into(matrix_ref<const T> a, std::span<const T> b, std::span<T> x) {
    const matrix<double> s = solve(a, b);
    // The length of x is checked against the m rows of the solution before any element is written;
    // the transform then writes all m of them.
    detail::require_length("lu_solve", "x", static_cast<std::int64_t>(x.size()), s.rows());
    std::transform(s.values().begin(), s.values().end(), x.begin(), [](double v) { return static_cast<T>(v); });
}

// The inverse of the double matrix c (destroyed) as the solution of C X = I.
matrix<double> inverse_of(matrix<double>& c) {
    matrix<double> e = identity_r8(c);
    LA_GESV(c, e);
    return e;
}

template <class T>
void assign_rounded(matrix_ref<T> a, const matrix<double>& e) {
    // Copies e's rows x cols elements column by column into a, casting each one; for float this is
    // the single rounding step.
    for (std::int64_t j = 0; j < e.cols(); ++j)
        for (std::int64_t i = 0; i < e.rows(); ++i) a(i, j) = static_cast<T>(e(i, j));
}

}  // namespace

std::vector<double> lu_solve_fn_r8(matrix_ref<const double> a, std::span<const double> b) { return solution_of(a, b); }
std::vector<float> lu_solve_fn_r4(matrix_ref<const float> a, std::span<const float> b) { return solution_of(a, b); }
void lu_solve_r8(matrix_ref<const double> a, std::span<const double> b, std::span<double> x) { solve_into(a, b, x); }
void lu_solve_r4(matrix_ref<const float> a, std::span<const float> b, std::span<float> x) { solve_into(a, b, x); }

matrix<double> lu_inverse_fn_r8(matrix_ref<const double> a) {
    matrix<double> c = detail::widened_leading_square("lu", a);
    return inverse_of(c);
}

matrix<float> lu_inverse_fn_r4(matrix_ref<const float> a) {
    matrix<double> c = detail::widened_leading_square("lu", a);
    const matrix<double> e = inverse_of(c);
    matrix<float> r(e.rows(), e.cols());
    assign_rounded<float>(r, e);
    return r;
}

void lu_inverse_r8(matrix_ref<double> a) {
    // A itself is factorized; LA_GESV refuses a non-square A (-1).
    matrix<double> e = identity_r8(a);
    // A itself receives the LU factors, so its inverse can be copied back from e only after the
    // solve.
    LA_GESV(a, e);
    assign_rounded(a, e);
}

void lu_inverse_r4(matrix_ref<float> a) {
    // The whole of A is widened, not just its leading square, so a non-square A reaches LA_GESV,
    // which stops with -1.
    matrix<double> c = detail::widened<float>(a);
    matrix<double> e = identity_r8(c);
    LA_GESV(c, e);
    assign_rounded(a, e);
}

}  // namespace tallix::dense
