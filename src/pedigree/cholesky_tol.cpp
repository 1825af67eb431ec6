// The generalized Cholesky factor with a pivot tolerance given by the caller,
// used for the metafounders' Gamma by the inbreeding walks: the dense
// module's factor, row by row over the whole matrix.
#include "dense/cholesky.h"
#include "pedigree/detail.h"

namespace tallix::pedigreesub {

namespace {

// L has A's shape: the lower triangle of A's first n columns (n = rows of A)
// factored in its leading square, every other entry 0. |e| < tol drops a
// pivot: column i of L is zero, and so is row i unless keep_dropped_rows.
dense::matrix<double> factor_with_pivot_tolerance(dense::matrix_ref<const double> A, double tol,
                                                  bool keep_dropped_rows, std::int32_t* rank) {
    const std::int64_t n = A.rows();
    if (A.cols() < n) detail::require_entries("chol_tol_fn_r8", "the matrix's columns", A.cols(), n);
    dense::matrix<double> L(n, A.cols());
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t r = i; r < n; ++r) L(r, i) = A(r, i);
    dense::chol_r8(L.ref().block(0, 0, n, n), rank,
                   {.pivot_tol = tol, .keep_dropped_rows = keep_dropped_rows, .row_by_row = true});
    return L;
}

}  // namespace

dense::matrix<double> chol_tol_fn_r8(dense::matrix_ref<const double> A, double tol, std::int32_t* rank) {
    return factor_with_pivot_tolerance(A, tol, false, rank);
}

// The metafounder walks add x'·Gamma·x as |L'x|^2, so their factor must
// reproduce a singular Gamma whole: a metafounder whose pivot drops keeps
// its relationships to the metafounders before it.
dense::matrix<double> chol_lower_tol_r8(dense::matrix_ref<const double> A, double tol) {
    return factor_with_pivot_tolerance(A, tol, true, nullptr);
}

}  // namespace tallix::pedigreesub
