// Right-hand-side adjustment by one block A (x) v of a system swept equation
// by equation: rhs block of i -= sum over the entries (a, j) of line i - roff
// of A of a (v x block of j), in four variants of the product order.
#include <algorithm>

#include "dense/blas_calls.h"
#include "sparse/detail.h"
#include "sparse/sparsem_blocks.h"

namespace tallix::sparsem_blocks {

namespace {

// Bounds of one adjustment, counted in values (m per equation): the x blocks
// of every column and row equation of A, the rhs block of i, and i - roff
// within A's rows.
void check_offsets(std::int32_t i, std::int32_t roff, std::int32_t coff, std::int32_t rows, std::int32_t cols,
                   std::int32_t m, std::size_t x_len, std::size_t rhs_len) {
    const std::int64_t width = std::max(m, 0);
    const auto x_size = static_cast<std::int64_t>(x_len), rhs_size = static_cast<std::int64_t>(rhs_len);
    const std::int64_t r = std::int64_t{i} - roff;
    if (x_size < (std::int64_t{roff} + rows) * width || x_size < (std::int64_t{coff} + cols) * width ||
        rhs_size < std::int64_t{i} * width || r < 1 || r > rows || coff < 0)
        sparsem::detail::refuse("ADJUST_RHS_BLOCK: matrix with offsets too large");
}

// v(l, e), 1-based.
double v_at(const densem& v, std::int32_t l, std::int32_t e) { return sparsem::get_densem(l, e, v); }

// The per-entry forms: w = v x block of j, rhs block of i -= w a.
template <class Ptr>
void adjust_per_entry(std::int32_t i, const sparsem::basic_ija<Ptr>& A, const densem& v, std::span<double> rhs,
                      std::span<const double> x, densem* diag, std::int32_t roff, std::int32_t coff,
                      bool skip_zeros) {
    if (roff >= i) return;
    const std::int32_t m = v.n;
    check_offsets(i, roff, coff, A.n, sparsem::detail::column_count(A), m, x.size(), rhs.size());
    if (diag != nullptr && diag->n != v.n)
        sparsem::detail::refuse("ADJUST_RHS_BLOCK: v and diag have different dimensions");
    const std::int32_t r = i - roff;
    const std::size_t rhs_base = static_cast<std::size_t>(i - 1) * m;
    std::vector<double> w(static_cast<std::size_t>(std::max(m, 0)));
    for (Ptr k = A.ia[r - 1]; k < A.ia[r]; ++k) {
        const double a = A.a[k - 1];
        if (skip_zeros && (a == 0.0 || m <= 0)) continue;
        const std::int64_t j = std::int64_t{coff} + A.ja[k - 1];
        const std::size_t x_base = static_cast<std::size_t>(j - 1) * m;
        std::fill(w.begin(), w.end(), 0.0);
        for (std::int32_t e = 1; e <= m; ++e)
            for (std::int32_t l = 1; l <= m; ++l) w[l - 1] += v_at(v, l, e) * x[x_base + e - 1];
        for (std::int32_t l = 1; l <= m; ++l) rhs[rhs_base + l - 1] -= w[l - 1] * a;
        if (diag != nullptr && j == i)
            for (std::size_t t = 0; t < diag->a.size(); ++t) diag->a[t] += v.a[t] * a;
    }
}

template <class Ptr>
void adjust_rowsum(std::int32_t i, const sparsem::basic_ija<Ptr>& A, const densem& v, std::span<double> rhs,
                   std::span<const double> x, std::int32_t roff, std::int32_t coff) {
    if (roff >= i) return;
    const std::int32_t m = v.n;
    check_offsets(i, roff, coff, A.n, sparsem::detail::column_count(A), m, x.size(), rhs.size());
    const std::int32_t r = i - roff;
    std::vector<double> w(static_cast<std::size_t>(std::max(m, 0)), 0.0);
    for (std::int32_t l = 1; l <= m; ++l) {
        double s = 0.0;
        for (Ptr k = A.ia[r - 1]; k < A.ia[r]; ++k)
            s += A.a[k - 1] * x[static_cast<std::size_t>(coff + A.ja[k - 1] - 1) * m + l - 1];
        for (std::int32_t p = 1; p <= m; ++p) w[p - 1] += s * v_at(v, p, l);
    }
    for (std::int32_t p = 1; p <= m; ++p) rhs[static_cast<std::size_t>(i - 1) * m + p - 1] -= w[p - 1];
}

}  // namespace

void ADJUST_RHS_BLOCK(std::int32_t i, const sparse_ija& A, const densem& v, std::span<double> rhs,
                      std::span<const double> x, densem& diag, std::int32_t roff, std::int32_t coff) {
    adjust_per_entry(i, A, v, rhs, x, &diag, roff, coff, false);
}

void ADJUST_RHS_BLOCK_IJA(std::int32_t i, const sparse_ija& A, const densem& v, std::span<double> rhs,
                          std::span<const double> x, std::int32_t roff, std::int32_t coff) {
    adjust_per_entry(i, A, v, rhs, x, nullptr, roff, coff, true);
}

void ADJUST_RHS_BLOCK_IJA8(std::int32_t i, const sparse_ija8& A, const densem& v, std::span<double> rhs,
                           std::span<const double> x, std::int32_t roff, std::int32_t coff) {
    adjust_per_entry(i, A, v, rhs, x, nullptr, roff, coff, true);
}

void ADJUST_RHS_BLOCK_ROWSUM(std::int32_t i, const sparse_ija& A, const densem& v, std::span<double> rhs,
                             std::span<const double> x, std::int32_t roff, std::int32_t coff) {
    adjust_rowsum(i, A, v, rhs, x, roff, coff);
}

void ADJUST_RHS_BLOCK_ROWSUM8(std::int32_t i, const sparse_ija8& A, const densem& v, std::span<double> rhs,
                              std::span<const double> x, std::int32_t roff, std::int32_t coff) {
    adjust_rowsum(i, A, v, rhs, x, roff, coff);
}

void ADJUST_RHS_BLOCK_DENSEM(std::int32_t i, const densem& A, const densem& v, std::span<double> rhs,
                             std::span<const double> x, std::int32_t roff, std::int32_t coff) {
    const std::int32_t m = std::max(v.n, 0), n = A.n;
    check_offsets(i, roff, coff, n, n, m, x.size(), rhs.size());
    const std::int32_t col = i - roff;
    if (m == 1) {
        double s = 0.0;
        for (std::int32_t c = 1; c <= n; ++c) s += sparsem::get_densem(c, col, A) * x[coff + c - 1];
        rhs[i - 1] -= v.a[0] * s;
        return;
    }
    // W = v X, X the m x n matrix of the x blocks of equations coff+1 .. coff+n.
    std::vector<double> W(static_cast<std::size_t>(m) * static_cast<std::size_t>(std::max(n, 0)));
    if (m > 0 && n > 0)
        dense::blas::gemm('N', 'N', m, n, m, 1.0, v.a.data(), m, x.data() + static_cast<std::size_t>(coff) * m, m,
                          0.0, W.data(), m);
    std::vector<double> w(static_cast<std::size_t>(m), 0.0);
    for (std::int32_t c = 1; c <= n; ++c) {
        const double a = sparsem::get_densem(c, col, A);
        for (std::int32_t p = 0; p < m; ++p) w[p] += a * W[static_cast<std::size_t>(c - 1) * m + p];
    }
    for (std::int32_t p = 0; p < m; ++p) rhs[static_cast<std::size_t>(i - 1) * m + p] -= w[p];
}

}  // namespace tallix::sparsem_blocks
