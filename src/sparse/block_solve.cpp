// One step of a block Gauss-Seidel sweep over compressed rows, and the
// in-place generalized inverse of a small dense symmetric matrix through a
// Cholesky factor with dropped pivots.
#include <algorithm>
#include <cmath>

#include "dense/chol_solve.h"
#include "platform/text.h"
#include "sparse/detail.h"
#include "sparse/sparsem_blocks.h"

namespace tallix::sparsem_blocks {

namespace {

// Every row of the block and every column its entries reach must lie in A
// and in rhs and x.
void check_block(const sparse_ija& A, std::span<double> rhs, std::span<double> x, std::int32_t ifst,
                 std::int32_t ilst) {
    const auto n = static_cast<std::size_t>(std::max(A.n, 0));
    bool fits = ifst >= 1 && ilst <= A.n && rhs.size() >= n && x.size() >= n;
    for (std::int32_t w = ifst; fits && w <= ilst; ++w)
        for (std::int32_t p = A.ia[w - 1]; p < A.ia[w]; ++p) fits = fits && A.ja[p - 1] >= 1 && A.ja[p - 1] <= A.n;
    if (!fits) sparsem::detail::refuse("SOLVE_BLOCK_IJA: block or vectors do not fit the matrix");
}

void solve_block(const sparse_ija& A, std::span<double> rhs, std::span<double> x, std::int32_t ifst,
                 std::int32_t ilst, densem& D) {
    const std::int32_t b = ilst - ifst + 1;
    if (ilst >= ifst && D.n != b) sparsem::detail::refuse("SOLVE_BLOCK_IJA: work matrix D is not of the block's order");
    std::fill(D.a.begin(), D.a.end(), 0.0);
    if (ilst < ifst) return;
    for (std::int32_t w = ifst; w <= ilst; ++w)
        for (std::int32_t p = A.ia[w - 1]; p < A.ia[w]; ++p) {
            const std::int32_t c = A.ja[p - 1];
            if (c >= ifst && c <= ilst) {
                sparsem::set_densem(A.a[p - 1], w - ifst + 1, c - ifst + 1, D);
                sparsem::set_densem(A.a[p - 1], c - ifst + 1, w - ifst + 1, D);
            } else {
                rhs[w - 1] -= A.a[p - 1] * x[c - 1];
            }
        }
    const std::vector<double> y = dense::chol_solve_fn_r8(dense::matrix_ref<const double>(D.a.data(), b, b),
                                                          rhs.subspan(static_cast<std::size_t>(ifst - 1), b));
    std::copy(y.begin(), y.end(), x.begin() + (ifst - 1));
}

void update_later(const sparse_ija& A, std::span<double> rhs, std::span<double> x, std::int32_t ifst,
                  std::int32_t ilst) {
    for (std::int32_t w = ifst; w <= ilst; ++w)
        for (std::int32_t p = A.ia[w - 1]; p < A.ia[w]; ++p) {
            const std::int32_t c = A.ja[p - 1];
            if (c > ilst) rhs[c - 1] -= x[w - 1] * A.a[p - 1];
        }
}

}  // namespace

void SOLVE_BLOCK_IJA(const sparse_ija& A, std::span<double> rhs, std::span<double> x, std::int32_t ifst,
                     std::int32_t ilst, densem& D, std::string_view action) {
    const bool solve = equal_padded(action, "solve"), update = equal_padded(action, "update");
    if (!solve && !update) return;
    if (ilst >= ifst) check_block(A, rhs, x, ifst, ilst);
    if (solve) solve_block(A, rhs, x, ifst, ilst, D);
    else update_later(A, rhs, x, ifst, ilst);
}

void GINV_CHOL(std::span<double> A, std::int32_t n, std::int32_t lda, double tol, std::int32_t& rank) {
    if (n < 1) {
        rank = n;
        return;
    }
    const auto ld = static_cast<std::size_t>(lda);
    auto at = [&](std::int32_t r, std::int32_t c) -> double& { return A[static_cast<std::size_t>(c - 1) * ld + (r - 1)]; };

    // Factor A = L L' into the lower triangle, column by column; a pivot below
    // tol, or not positive, is dropped with its column.
    std::int32_t kept = n;
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t k = 1; k < i; ++k) {
            const double lik = at(i, k);
            for (std::int32_t r = i; r <= n; ++r) at(r, i) -= lik * at(r, k);
        }
        const double p = at(i, i);
        if (tol > p || !(p > 0.0)) {
            for (std::int32_t r = i; r <= n; ++r) at(r, i) = 0.0;
            --kept;
        } else {
            at(i, i) = std::sqrt(p);
            for (std::int32_t r = i + 1; r <= n; ++r) at(r, i) /= at(i, i);
        }
    }
    rank = kept;

    // L^-1 in place by forward substitution, column by column; a dropped
    // pivot leaves a zero row and column.
    std::vector<double> w(ld, 0.0);
    for (std::int32_t i = 1; i <= n; ++i) {
        if (at(i, i) == 0.0) {
            for (std::int32_t r = i + 1; r <= n; ++r) at(r, i) = 0.0;
            continue;
        }
        at(i, i) = 1.0 / at(i, i);
        std::fill(w.begin() + i, w.begin() + n, 0.0);
        for (std::int32_t j = i; j <= n - 1; ++j) {
            const double xji = at(j, i);
            for (std::int32_t r = j + 1; r <= n; ++r) w[r - 1] -= xji * at(r, j);
            at(j + 1, i) = at(j + 1, j + 1) == 0.0 ? 0.0 : w[j] / at(j + 1, j + 1);
        }
    }

    // Lower triangle of L^-T L^-1, each element overwritten after its last use.
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i; j <= n; ++j) {
            double s = 0.0;
            for (std::int32_t k = j; k <= n; ++k) s += at(k, i) * at(k, j);
            at(j, i) = s;
        }
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i + 1; j <= n; ++j) at(i, j) = at(j, i);
}

}  // namespace tallix::sparsem_blocks
