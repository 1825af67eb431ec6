// Gathers of right-hand sides into the factor's order (perm(i) is the
// caller's equation at position i) and the plain row and column
// permutations of matrices of right-hand sides.
#include <algorithm>

#include "platform/freefmt.h"
#include "supernodal/solve/solve.h"

namespace tallix::kivrapak {

// With trans the right-hand sides are equation-major: each equation owns rows consecutive values,
// and block i of T is a copy of block perm(i) of X. Otherwise each of the cols columns holds rows
// values, and entry i of every column takes entry perm(i). For example, with perm = {3, 1, 2} the
// first entry of each column of T comes from X's third.
void gather_sx2_rhs(bool trans, std::int32_t neq, std::int32_t rows, std::int32_t cols,
                    std::span<const std::int32_t> perm, std::span<const double> X, std::span<double> T) {
    if (trans) {
        print(rows, cols, neq);
        for (std::int64_t i = 1; i <= neq; ++i)
            std::copy_n(X.begin() + (perm[i - 1] - 1) * std::int64_t{rows}, rows, T.begin() + (i - 1) * rows);
        return;
    }
    for (std::int64_t k = 0; k < cols; ++k)
        for (std::int64_t i = 1; i <= neq; ++i) T[k * rows + i - 1] = X[k * rows + perm[i - 1] - 1];
}

// The flags are read by position i in the factor's order, not by the caller's equation. A flagged
// position gets 0 in every right-hand side instead of X's value. Both layouts index as in
// gather_sx2_rhs.
void gather_sx2_rhs_iszero(bool trans, std::int32_t neq, std::int32_t rows, std::int32_t cols,
                           std::span<const std::int32_t> perm, std::span<const double> X, std::span<double> T,
                           std::span<const logical4> iszero) {
    // An empty flag span marks nothing, so the plain gather does the work, including its printed
    // line in the equation-major case.
    if (iszero.empty()) {
        gather_sx2_rhs(trans, neq, rows, cols, perm, X, T);
        return;
    }
    for (std::int64_t i = 1; i <= neq; ++i) {
        const bool zero = is_set(iszero[i - 1]);
        const std::int64_t from = perm[i - 1] - 1;
        if (trans) {
            for (std::int64_t k = 0; k < rows; ++k) T[(i - 1) * rows + k] = zero ? 0.0 : X[from * rows + k];
        } else {
            for (std::int64_t k = 0; k < cols; ++k) T[k * rows + i - 1] = zero ? 0.0 : X[k * rows + from];
        }
    }
}

// Does the same block copy as the equation-major gather, with nrhs values per equation, but prints
// nothing.
void gather_sx2_matrix_rhs(std::int32_t neq, std::int32_t nrhs, std::span<const std::int32_t> perm,
                           std::span<const double> X, std::span<double> W) {
    for (std::int64_t j = 1; j <= neq; ++j)
        std::copy_n(X.begin() + (perm[j - 1] - 1) * std::int64_t{nrhs}, nrhs, W.begin() + (j - 1) * nrhs);
}

// matrix_view indexes from 1, so perm values are used as they stand, and trans puts the equations
// in the columns. An empty mask zeroes nothing.
void gather_sx2_rhs_2d(bool trans, std::int32_t neq, std::int32_t nrhs, std::span<const std::int32_t> perm,
                       matrix_view<const double> B, matrix_view<double> W, std::span<const logical4> mask) {
    for (std::int64_t i = 1; i <= neq; ++i) {
        const bool zero = !mask.empty() && is_set(mask[i - 1]);
        const std::int64_t from = perm[i - 1];
        for (std::int64_t k = 1; k <= nrhs; ++k) {
            if (trans)
                W(k, i) = zero ? 0.0 : B(k, from);
            else
                W(i, k) = zero ? 0.0 : B(from, k);
        }
    }
}

// Column i of A starts at i * lda, and row j of B takes row idx(j) of that column. B is therefore
// m by ncol, packed with leading dimension m.
void gather_rows_r8(std::int32_t lda, std::int32_t m, std::span<const std::int32_t> idx, std::int32_t ncol,
                    std::span<const double> A, std::span<double> B) {
    if (m < 1 || ncol < 1) return;
    for (std::int64_t i = 0; i < ncol; ++i)
        for (std::int64_t j = 0; j < m; ++j) B[i * m + j] = A[i * lda + idx[j] - 1];
}

// Reverses gather_rows_r8. A row repeated in idx keeps the value written last, which is the one
// from the highest j.
void scatter_rows_r8(std::int32_t lda, std::int32_t m, std::span<const std::int32_t> idx, std::int32_t ncol,
                     std::span<double> A, std::span<const double> B) {
    if (m < 1 || ncol < 1) return;
    for (std::int64_t i = 0; i < ncol; ++i)
        for (std::int64_t j = 0; j < m; ++j) A[i * lda + idx[j] - 1] = B[i * m + j];
}

// The leading dimension is ignored: A's columns are taken as m values apart, and column idx(i)
// goes to column i of B.
void gather_columns_r8(std::int32_t /*ld*/, std::int32_t ncol, std::span<const std::int32_t> idx, std::int32_t m,
                       std::span<const double> A, std::span<double> B) {
    if (m < 1 || ncol < 1) return;
    for (std::int64_t i = 0; i < ncol; ++i)
        std::copy_n(A.begin() + (idx[i] - 1) * std::int64_t{m}, m, B.begin() + i * m);
}

void scatter_columns_r8(std::int32_t /*ld*/, std::int32_t ncol, std::span<const std::int32_t> idx, std::int32_t m,
                        std::span<double> A, std::span<const double> B) {
    if (m < 1 || ncol < 1) return;
    for (std::int64_t i = 0; i < ncol; ++i)
        std::copy_n(B.begin() + i * m, m, A.begin() + (idx[i] - 1) * std::int64_t{m});
}

}  // namespace tallix::kivrapak
