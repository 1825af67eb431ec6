// Symmetric products and rank-k updates: BLAS wrappers and local loops.
#include "dense/symmetric_products.h"

#include <algorithm>

#include "dense/blas_calls.h"
#include "dense/blas_timing.h"
#include "dense/detail.h"
#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "platform/clocks.h"
#include "platform/stop.h"

namespace tallix::dense {

namespace {

// Checks the lengths of A (m·m) and of B and C (m·n), then times one blas::symm call with side
// 'L', uplo 'L', alpha 1 and beta 0, so C is overwritten with A·B. All three arrays share the
// leading dimension detail::ld_of(m). The printed line carries the MKL thread count and the
// default OpenMP team size.
void symm_lower_left(std::span<const double> a, std::span<const double> b, std::span<double> c, std::int32_t m,
                     std::int32_t n) {
    // The checks report under the name MYDSYMMLL even when the call comes through MULTDSYMMATBLAS.
    detail::require_length("MYDSYMMLL", "A", static_cast<std::int64_t>(a.size()), std::int64_t{m} * m);
    detail::require_length("MYDSYMMLL", "B", static_cast<std::int64_t>(b.size()), std::int64_t{m} * n);
    detail::require_length("MYDSYMMLL", "C", static_cast<std::int64_t>(c.size()), std::int64_t{m} * n);
    const std::int32_t omp_threads = default_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    // The clock brackets only the BLAS call, so the length checks are not in the reported time.
    const double t0 = wall_seconds();
    const std::int64_t ld = detail::ld_of(m);
    blas::symm('L', 'L', m, n, 1.0, a.data(), ld, b.data(), ld, 0.0, c.data(), ld);
    print_timing_line(" Multiplication DSYMM LAPACK MKL #threads=", mkl_threads, omp_threads, wall_seconds() - t0);
}

// Same pattern for DSYRK. Trans 'N' makes A n x k with leading dimension ld_of(n), and beta 1 adds
// A·A' to the lower triangle C already holds.
void syrk_lower(std::span<const double> a, std::span<double> c, std::int32_t n, std::int32_t k) {
    detail::require_length("MYDSYRKLN", "A", static_cast<std::int64_t>(a.size()), std::int64_t{n} * k);
    detail::require_length("MYDSYRKLN", "C", static_cast<std::int64_t>(c.size()), std::int64_t{n} * n);
    const std::int32_t omp_threads = default_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double t0 = wall_seconds();
    const std::int64_t ld = detail::ld_of(n);
    blas::syrk('L', 'N', n, k, 1.0, a.data(), ld, 1.0, c.data(), ld);
    print_timing_line(" Rank-k Update DSYRK LAPACK MKL #threads=", mkl_threads, omp_threads, wall_seconds() - t0);
}

// Case-blind test against an uppercase letter: for letter 'U', both 'U' and 'u' match. Every
// caller here passes an uppercase letter.
bool is(char selector, char letter) { return selector == letter || selector == letter + ('a' - 'A'); }

// Element (i, j), 0-based, of a column-major array with leading dimension ld.
template <class T>
T& at(T* x, std::int32_t ld, std::int64_t i, std::int64_t j) {
    // The offset is formed in 64 bits because j·ld can pass the int32 range. For example, ld 50000
    // and j 50000 give 2.5·10^9.
    return x[i + j * std::int64_t{ld}];
}

// C := beta·C over the rows first_row(j) .. m-1 of every column j, or 0 when
// beta is 0.
template <class FirstRow>
void scale(double beta, double* c, std::int32_t ldc, std::int32_t m, std::int32_t n, FirstRow first_row) {
    // first_row(j) picks the part scaled. The identity gives the lower triangle, rows j..m-1. A
    // constant 0 gives the whole column. With beta 0 the old value is never read, so a NaN already
    // in C does not survive.
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = first_row(j); i < m; ++i) at(c, ldc, i, j) = beta == 0.0 ? 0.0 : beta * at(c, ldc, i, j);
}

}  // namespace

// Both fixed wrappers take the same timed path.
void MYDSYMMLL(std::span<const double> a, std::span<const double> b, std::span<double> c, std::int32_t m,
               std::int32_t n) {
    symm_lower_left(a, b, c, m, n);
}
void MULTDSYMMATBLAS(std::span<const double> a, std::span<const double> b, std::span<double> c, std::int32_t m,
                     std::int32_t n) {
    symm_lower_left(a, b, c, m, n);
}

// Loop form of C = A·B with only the lower triangle of A read. Rows run bottom-up. Row i first
// adds B(i,j)·A(r,i) to each row r below it, whose C(r,j) was already assigned at its own step. It
// then assigns C(i,j), which no earlier step touched. For m = 2: C(1) = A11·B1; then C(1) +=
// B0·A10 and C(0) = A00·B0 + B1·A10.
void MULTDSYMMAT_LOOPS(std::span<const double> a, std::span<const double> b, std::span<double> c, std::int32_t m,
                       std::int32_t n) {
    detail::require_length("MULTDSYMMAT_LOOPS", "A", static_cast<std::int64_t>(a.size()), std::int64_t{m} * m);
    detail::require_length("MULTDSYMMAT_LOOPS", "B", static_cast<std::int64_t>(b.size()), std::int64_t{m} * n);
    detail::require_length("MULTDSYMMAT_LOOPS", "C", static_cast<std::int64_t>(c.size()), std::int64_t{m} * n);
    const double* pa = a.data();
    const double* pb = b.data();
    double* pc = c.data();
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = m - 1; i >= 0; --i) {
            // t spreads B(i,j) through column i below the diagonal, standing for the mirrored
            // A(i,r). s gathers row i's share from the same column.
            const double t = at(pb, m, i, j);
            double s = 0.0;
            for (std::int64_t r = i + 1; r < m; ++r) {
                at(pc, m, r, j) += t * at(pa, m, r, i);
                s += at(pb, m, r, j) * at(pa, m, r, i);
            }
            // Plain assignment, so C needs no initial contents. Running rows top-down would wipe
            // out additions already made.
            at(pc, m, i, j) = at(pa, m, i, i) * t + s;
        }
}

void MYDSYRKLN(std::span<const double> a, std::span<double> c, std::int32_t n, std::int32_t k) {
    syrk_lower(a, c, n, k);
}
void MULTDSYRKBLAS(std::span<const double> a, std::span<double> c, std::int32_t n, std::int32_t k) {
    syrk_lower(a, c, n, k);
}

// Loop form of the lower-triangle rank-k update: C(r,j) += A(j,l)·A(r,l) for r ≥ j. C keeps its
// old values, and a zero A(j,l) skips its whole inner loop.
void MULTDSYRK_LOOPS(std::span<const double> a, std::span<double> c, std::int32_t n, std::int32_t k) {
    detail::require_length("MULTDSYRK_LOOPS", "A", static_cast<std::int64_t>(a.size()), std::int64_t{n} * k);
    detail::require_length("MULTDSYRK_LOOPS", "C", static_cast<std::int64_t>(c.size()), std::int64_t{n} * n);
    const double* pa = a.data();
    double* pc = c.data();
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t l = 0; l < k; ++l) {
            const double ajl = at(pa, n, j, l);
            if (ajl == 0.0) continue;
            for (std::int64_t r = j; r < n; ++r) at(pc, n, r, j) += ajl * at(pa, n, r, l);
        }
}

// Pass-throughs with no checks of their own.
void INTERFACE_BLAS_DSYRK(char uplo, char trans, std::int32_t n, std::int32_t k, double alpha, const double* a,
                          std::int32_t lda, double beta, double* c, std::int32_t ldc) {
    blas::syrk(uplo, trans, n, k, alpha, a, lda, beta, c, ldc);
}

void INTERFACE_BLAS_DSYMM(char side, char uplo, std::int32_t m, std::int32_t n, double alpha, const double* a,
                          std::int32_t lda, const double* b, std::int32_t ldb, double beta, double* c,
                          std::int32_t ldc) {
    blas::symm(side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc);
}

// Reference DSYRK for the lower triangle only. Trans 'N' computes A·A' with A n x k. Any other
// letter computes A'·A with A k x n.
void LOCAL_DSYRK(char uplo, char trans, std::int32_t n, std::int32_t k, double alpha, const double* a,
                 std::int32_t lda, double beta, double* c, std::int32_t ldc) {
    if (is(uplo, 'U')) stop("This routine does not support \"U\" operations.");
    // With nothing to add and beta 1, C stays as it is.
    if (n == 0 || ((alpha == 0.0 || k == 0) && beta == 1.0)) return;
    const auto diagonal_down = [](std::int64_t j) { return j; };
    if (alpha == 0.0) {
        // With alpha 0, only the lower triangle is scaled by beta.
        scale(beta, c, ldc, n, n, diagonal_down);
        return;
    }
    if (is(trans, 'N')) {
        // C := alpha·A·A' + beta·C, column by column of the lower triangle.
        for (std::int64_t j = 0; j < n; ++j) {
            // Each column is scaled once before its updates, and beta 0 writes exact zeros.
            if (beta != 1.0)
                for (std::int64_t i = j; i < n; ++i) at(c, ldc, i, j) = beta == 0.0 ? 0.0 : beta * at(c, ldc, i, j);
            for (std::int64_t l = 0; l < k; ++l) {
                if (at(a, lda, j, l) == 0.0) continue;
                const double temp = alpha * at(a, lda, j, l);
                for (std::int64_t i = j; i < n; ++i) at(c, ldc, i, j) += temp * at(a, lda, i, l);
            }
        }
    } else {
        // C := alpha·A'·A + beta·C.
        for (std::int64_t j = 0; j < n; ++j)
            for (std::int64_t i = j; i < n; ++i) {
                double temp = 0.0;
                // Dot product of columns i and j of the k x n array A.
                for (std::int64_t l = 0; l < k; ++l) temp += at(a, lda, l, i) * at(a, lda, l, j);
                // With beta 0 the old C(i,j) is not read.
                at(c, ldc, i, j) = beta == 0.0 ? alpha * temp : alpha * temp + beta * at(c, ldc, i, j);
            }
    }
}

// Reference DGEMM. Only 'N' is tested, so any other transa or transb letter means the transpose.
void LOCAL_DGEMM(char transa, char transb, std::int32_t m, std::int32_t n, std::int32_t k, double alpha,
                 const double* a, std::int32_t lda, const double* b, std::int32_t ldb, double beta, double* c,
                 std::int32_t ldc) {
    const bool nota = is(transa, 'N'), notb = is(transb, 'N');
    if (m == 0 || n == 0 || ((alpha == 0.0 || k == 0) && beta == 1.0)) return;
    if (alpha == 0.0) {
        // With alpha 0 the whole m x n block is scaled, since first_row is always 0.
        scale(beta, c, ldc, m, n, [](std::int64_t) { return std::int64_t{0}; });
        return;
    }
    for (std::int64_t j = 0; j < n; ++j) {
        if (nota) {
            // C(:,j) := beta·C(:,j) + alpha·Σ A(:,l)·op(B)(l,j), skipping zero multipliers.
            if (beta == 0.0)
                for (std::int64_t i = 0; i < m; ++i) at(c, ldc, i, j) = 0.0;
            else if (beta != 1.0)
                for (std::int64_t i = 0; i < m; ++i) at(c, ldc, i, j) *= beta;
            for (std::int64_t l = 0; l < k; ++l) {
                // op(B)(l,j) reads B(l,j) untransposed and B(j,l) transposed.
                const double blj = notb ? at(b, ldb, l, j) : at(b, ldb, j, l);
                if (blj == 0.0) continue;
                const double temp = alpha * blj;
                for (std::int64_t i = 0; i < m; ++i) at(c, ldc, i, j) += temp * at(a, lda, i, l);
            }
        } else {
            // C(i,j) := alpha·(A(:,i)·op(B)(:,j)) + beta·C(i,j).
            for (std::int64_t i = 0; i < m; ++i) {
                double temp = 0.0;
                // Column i of A serves as row i of A'.
                for (std::int64_t l = 0; l < k; ++l) temp += at(a, lda, l, i) * (notb ? at(b, ldb, l, j) : at(b, ldb, j, l));
                at(c, ldc, i, j) = beta == 0.0 ? alpha * temp : alpha * temp + beta * at(c, ldc, i, j);
            }
        }
    }
}

// Reference DSYMM. Side 'L' reads A as m x m, and any other side letter reads it as n x n. Only
// the triangle chosen by uplo is read.
void LOCAL_DSYMM(char side, char uplo, std::int32_t m, std::int32_t n, double alpha, const double* a,
                 std::int32_t lda, const double* b, std::int32_t ldb, double beta, double* c, std::int32_t ldc) {
    const bool upper = is(uplo, 'U');
    if (m == 0 || n == 0 || (alpha == 0.0 && beta == 1.0)) return;
    if (alpha == 0.0) {
        scale(beta, c, ldc, m, n, [](std::int64_t) { return std::int64_t{0}; });
        return;
    }
    if (is(side, 'L')) {
        // C := alpha·A·B + beta·C with A (m x m) symmetric.
        for (std::int64_t j = 0; j < n; ++j) {
            // For row i, temp1 spreads alpha·B(i,j) onto rows kk of column i of the stored
            // triangle. temp2 gathers B(kk,j)·A(kk,i), the mirrored part of row i.
            const auto row_step = [&](std::int64_t i, std::int64_t k_begin, std::int64_t k_end) {
                const double temp1 = alpha * at(b, ldb, i, j);
                double temp2 = 0.0;
                for (std::int64_t kk = k_begin; kk < k_end; ++kk) {
                    at(c, ldc, kk, j) += temp1 * at(a, lda, kk, i);
                    temp2 += at(b, ldb, kk, j) * at(a, lda, kk, i);
                }
                // Beta scales the original C(i,j) here, because no earlier step has added to row
                // i. The additions from other rows come only in later steps.
                at(c, ldc, i, j) = beta == 0.0 ? temp1 * at(a, lda, i, i) + alpha * temp2
                                               : beta * at(c, ldc, i, j) + temp1 * at(a, lda, i, i) + alpha * temp2;
            };
            // The upper triangle runs top-down and the lower one bottom-up. This way each C(kk,j)
            // is assigned before any row adds into it.
            if (upper)
                for (std::int64_t i = 0; i < m; ++i) row_step(i, 0, i);
            else
                for (std::int64_t i = m - 1; i >= 0; --i) row_step(i, i + 1, m);
        }
    } else {
        // C := alpha·B·A + beta·C with A (n x n) symmetric.
        for (std::int64_t j = 0; j < n; ++j) {
            // Side R builds column j of C: first beta·C(:,j) plus the diagonal term, then
            // alpha·A(kk,j)·B(:,kk) for each kk ≠ j.
            double temp1 = alpha * at(a, lda, j, j);
            for (std::int64_t i = 0; i < m; ++i)
                at(c, ldc, i, j) = beta == 0.0 ? temp1 * at(b, ldb, i, j) : beta * at(c, ldc, i, j) + temp1 * at(b, ldb, i, j);
            for (std::int64_t kk = 0; kk < n; ++kk) {
                if (kk == j) continue;
                // A(kk, j) from the stored triangle.
                const bool stored_above = kk < j;
                // A(kk,j) is read in place when it lies in the stored triangle, otherwise as its
                // mirror A(j,kk). For example, upper with kk = 3 and j = 1 reads A(1,3).
                temp1 = alpha * ((upper == stored_above) ? at(a, lda, kk, j) : at(a, lda, j, kk));
                for (std::int64_t i = 0; i < m; ++i) at(c, ldc, i, j) += temp1 * at(b, ldb, i, kk);
            }
        }
    }
}

}  // namespace tallix::dense
