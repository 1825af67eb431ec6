// The generalized Cholesky factor with a pivot tolerance given by the caller,
// used for the metafounders' Gamma by the inbreeding walks.
#include <cmath>

#include "pedigree/detail.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::pedigreesub {

namespace {

// Column by column: e = A(i,i) - sum of L(i,k)^2 over k < i. |e| < tol drops
// the pivot: column i of L is zero, and so is row i unless keep_dropped_rows
// (then L(i,k), k < i, stay: row i of a semidefinite A is a combination of
// the rows before it, and L L' still reproduces it). e <= -tol is not a
// semipositive matrix and stops, as the dense module's factor does;
// otherwise L(i,i) = sqrt(e) and the column below is divided by it.
dense::matrix<double> factor_with_pivot_tolerance(dense::matrix_ref<const double> A, double tol,
                                                  bool keep_dropped_rows, std::int32_t* rank) {
    const std::int64_t n = A.rows();
    if (A.cols() < n) detail::require_entries("chol_tol_fn_r8", "the matrix's columns", A.cols(), n);
    dense::matrix<double> L(n, A.cols());
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t r = i; r < n; ++r) L(r, i) = A(r, i);
    std::int32_t kept = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        double e = L(i, i);
        for (std::int64_t k = 0; k < i; ++k) e -= L(i, k) * L(i, k);
        if (std::abs(e) < tol) {
            if (!keep_dropped_rows)
                for (std::int64_t k = 0; k < i; ++k) L(i, k) = 0.0;
            for (std::int64_t r = i; r < n; ++r) L(r, i) = 0.0;
            continue;
        }
        if (e < 0.0) stop(free_line_of(" Matrix not semipositive-definite, row ", static_cast<std::int32_t>(i + 1)));
        const double root = std::sqrt(e);
        L(i, i) = root;
        ++kept;
        for (std::int64_t r = i + 1; r < n; ++r) {
            double v = L(r, i);
            for (std::int64_t k = 0; k < i; ++k) v -= L(r, k) * L(i, k);
            L(r, i) = v / root;
        }
    }
    if (rank) *rank = kept;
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
