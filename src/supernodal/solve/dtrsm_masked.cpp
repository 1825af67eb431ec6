// A triangular solve with several right-hand sides (the reference DTRSM,
// its argument checks and its loop order in each of its eight cases) in
// which the unknowns marked in a mask are set to 0 instead of computed.
// The reference order computes every unknown before any other reads it, so
// a masked unknown contributes nothing to the others.
#include <algorithm>
#include <cctype>

#include "dense/blas_lapack.h"
#include "supernodal/solve/solve.h"

namespace tallix::kivrapak {

// Solves op(A) X = alpha B or X op(A) = alpha B, writing X over B; mask[k-1] marks unknown k,
// which is row k of B for a left-side solve and column k for a right-side one, so mask is read for
// m entries with side L and n with side R.
void dtrsm_masked(char side, char uplo, char transa, char diag, std::int32_t m, std::int32_t n, double alpha,
                  const double* A, std::int32_t lda, double* B, std::int32_t ldb, const logical4* mask) {
    // Upper-casing the four options makes them case-insensitive, so each check below compares
    // against upper-case letters only.
    side = static_cast<char>(std::toupper(static_cast<unsigned char>(side)));
    uplo = static_cast<char>(std::toupper(static_cast<unsigned char>(uplo)));
    transa = static_cast<char>(std::toupper(static_cast<unsigned char>(transa)));
    diag = static_cast<char>(std::toupper(static_cast<unsigned char>(diag)));
    const bool lside = side == 'L', upper = uplo == 'U', nounit = diag == 'N';
    const std::int32_t nrowa = lside ? m : n;
    int info = 0;
    // Only the first failing check counts, and info is that argument's position. For example, side
    // 'X' with m = -1 gives info = 1, not 5.
    if (!lside && side != 'R')
        info = 1;
    else if (!upper && uplo != 'L')
        info = 2;
    else if (transa != 'N' && transa != 'T' && transa != 'C')
        info = 3;
    else if (diag != 'U' && diag != 'N')
        info = 4;
    else if (m < 0)
        info = 5;
    else if (n < 0)
        info = 6;
    else if (lda < std::max(1, nrowa))
        info = 9;
    else if (ldb < std::max(1, m))
        info = 11;
    if (info != 0) {
        // The trailing 6 is the hidden length of the routine name.
        xerbla_("DTRSM ", &info, 6);
        return;
    }
    // An empty B returns before A, alpha or mask is read.
    if (m == 0 || n == 0) return;

    const auto a = [&](std::int64_t i, std::int64_t j) { return A[(i - 1) + (j - 1) * std::int64_t{lda}]; };
    const auto b = [&](std::int64_t i, std::int64_t j) -> double& { return B[(i - 1) + (j - 1) * std::int64_t{ldb}]; };
    const auto masked = [&](std::int64_t k) { return is_set(mask[k - 1]); };
    const auto scale_column = [&](std::int64_t j, double f) {
        for (std::int64_t i = 1; i <= m; ++i) b(i, j) = f * b(i, j);
    };
    const auto zero_column = [&](std::int64_t j) { std::fill_n(&b(1, j), m, 0.0); };

    // With alpha zero, every entry of B becomes 0 without reading A or mask, so masked unknowns
    // end at 0 here too.
    if (alpha == 0.0) {
        for (std::int64_t j = 1; j <= n; ++j) zero_column(j);
        return;
    }
    if (lside) {
        if (transa == 'N') {  // B := alpha inv(A) B
            for (std::int64_t j = 1; j <= n; ++j) {
                if (alpha != 1.0) scale_column(j, alpha);
                const auto unknown = [&](std::int64_t k, std::int64_t i0, std::int64_t i1) {
                    if (masked(k)) {
                        b(k, j) = 0.0;
                        return;
                    }
                    // The mask is tested before this zero shortcut. A masked entry is therefore
                    // cleared even when earlier updates left a nonzero value in it.
                    if (b(k, j) == 0.0) return;
                    if (nounit) b(k, j) = b(k, j) / a(k, k);
                    // Once b(k, j) is final, its multiple is subtracted from the rows still
                    // unsolved. A masked k returns before this, so it changes no other row.
                    for (std::int64_t i = i0; i <= i1; ++i) b(i, j) -= b(k, j) * a(i, k);
                };
                // The upper triangle is solved from the last row up, the lower from the first
                // down. With lower m = 3, unknown 1 updates rows 2 and 3, then unknown 2 updates
                // row 3.
                if (upper)
                    for (std::int64_t k = m; k >= 1; --k) unknown(k, 1, k - 1);
                else
                    for (std::int64_t k = 1; k <= m; ++k) unknown(k, k + 1, m);
            }
        } else {  // B := alpha inv(A') B
            for (std::int64_t j = 1; j <= n; ++j) {
                const auto unknown = [&](std::int64_t i, std::int64_t k0, std::int64_t k1) {
                    if (masked(i)) {
                        b(i, j) = 0.0;
                        return;
                    }
                    // This form gathers each unknown as a dot product with the unknowns already
                    // solved. Alpha is applied here because the column was not scaled beforehand.
                    double temp = alpha * b(i, j);
                    for (std::int64_t k = k0; k <= k1; ++k) temp -= a(k, i) * b(k, j);
                    if (nounit) temp = temp / a(i, i);
                    b(i, j) = temp;
                };
                if (upper)
                    for (std::int64_t i = 1; i <= m; ++i) unknown(i, 1, i - 1);
                else
                    for (std::int64_t i = m; i >= 1; --i) unknown(i, i + 1, m);
            }
        }
        return;
    }
    if (transa == 'N') {  // B := alpha B inv(A)
        const auto unknown = [&](std::int64_t j, std::int64_t k0, std::int64_t k1) {
            if (masked(j)) {
                zero_column(j);
                return;
            }
            // Column j is scaled by alpha and loses the multiples of the columns solved before it.
            // The division by a(j, j) comes last, after every subtraction.
            if (alpha != 1.0) scale_column(j, alpha);
            for (std::int64_t k = k0; k <= k1; ++k)
                if (a(k, j) != 0.0)
                    for (std::int64_t i = 1; i <= m; ++i) b(i, j) -= a(k, j) * b(i, k);
            if (nounit) scale_column(j, 1.0 / a(j, j));
        };
        if (upper)
            for (std::int64_t j = 1; j <= n; ++j) unknown(j, 1, j - 1);
        else
            for (std::int64_t j = n; j >= 1; --j) unknown(j, j + 1, n);
        return;
    }
    // B := alpha B inv(A')
    const auto unknown = [&](std::int64_t k, std::int64_t j0, std::int64_t j1) {
        if (masked(k)) {
            zero_column(k);
            return;
        }
        // Column k is finished before it updates the later columns. Alpha is applied to it only
        // afterwards, because those columns still hold unscaled values, as column k did when it
        // was used.
        if (nounit) scale_column(k, 1.0 / a(k, k));
        for (std::int64_t j = j0; j <= j1; ++j)
            if (a(j, k) != 0.0) {
                const double temp = a(j, k);
                for (std::int64_t i = 1; i <= m; ++i) b(i, j) -= temp * b(i, k);
            }
        if (alpha != 1.0) scale_column(k, alpha);
    };
    // Transposed, the upper triangle runs from the last column down and the lower from the first
    // up.
    if (upper)
        for (std::int64_t k = n; k >= 1; --k) unknown(k, 1, k - 1);
    else
        for (std::int64_t k = 1; k <= n; ++k) unknown(k, k + 1, n);
}

}  // namespace tallix::kivrapak
