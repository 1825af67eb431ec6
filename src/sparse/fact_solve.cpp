// Solves A x = b with an exported LDL' factor of A in its pivot order:
// B = U' D U, B(k, l) = A(perm(k), perm(l)); row k of the factor holds the
// pivot d(k) first, then U(k, j) for j > k. The forward sweep scatters row k
// into the later equations (U' y = b) and divides by the pivot; the backward
// sweep gathers row k from the solved equations (U w = D^-1 y). An equation
// whose pivot is 0 gets 0. No state: safe from many threads over one factor.
#include <algorithm>

#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Core solve of one vector w (n values) in the factor's order.
template <class Ptr>
void solve_core(std::int32_t n, std::span<const Ptr> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                std::span<double> w) {
    for (std::int32_t k = 1; k <= n; ++k) {
        const double t = w[k - 1];
        if (t == 0.0) continue;
        const double d = a[ia[k - 1] - 1];
        for (Ptr p = ia[k - 1] + 1; p < ia[k]; ++p) w[ja[p - 1] - 1] -= a[p - 1] * t;
        w[k - 1] = d != 0.0 ? t / d : 0.0;
    }
    for (std::int32_t k = n; k >= 1; --k) {
        if (a[ia[k - 1] - 1] == 0.0) continue;
        double v = w[k - 1];
        for (Ptr p = ia[k - 1] + 1; p < ia[k]; ++p) v -= a[p - 1] * w[ja[p - 1] - 1];
        w[k - 1] = v;
    }
}

// Core solve of nrhs vectors at once; X(i, k) at X[(k-1) nrhs + i-1]. Every
// row is processed, whatever its values.
template <class Ptr>
void solve_core_multi(std::int32_t n, std::span<const Ptr> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::int32_t nrhs, std::span<double> X) {
    if (n < 1 || nrhs < 1) return;
    const auto m = static_cast<std::size_t>(nrhs);
    auto column = [&](std::int64_t k) { return X.data() + static_cast<std::size_t>(k - 1) * m; };
    std::vector<double> t(m);
    for (std::int32_t k = 1; k <= n; ++k) {
        double* xk = column(k);
        std::copy_n(xk, m, t.begin());
        const double d = a[ia[k - 1] - 1];
        for (Ptr p = ia[k - 1] + 1; p < ia[k]; ++p) {
            double* xj = column(ja[p - 1]);
            const double u = a[p - 1];
            for (std::size_t i = 0; i < m; ++i) xj[i] -= u * t[i];
        }
        if (d != 0.0) {
            for (std::size_t i = 0; i < m; ++i) xk[i] /= d;
        } else {
            std::fill_n(xk, m, 0.0);
        }
    }
    for (std::int32_t k = n; k >= 1; --k) {
        if (a[ia[k - 1] - 1] == 0.0) continue;
        double* xk = column(k);
        std::copy_n(xk, m, t.begin());
        for (Ptr p = ia[k - 1] + 1; p < ia[k]; ++p) {
            const double* xj = column(ja[p - 1]);
            const double u = a[p - 1];
            for (std::size_t i = 0; i < m; ++i) t[i] -= u * xj[i];
        }
        std::copy_n(t.begin(), m, xk);
    }
}

using permutation = std::optional<std::span<const std::int32_t>>;

// Runs solve(w) on the values of x in the factor's order: gathered through
// perm (w(k) = x(perm(k))) or iperm (w(iperm(j)) = x(j)), scattered back
// afterwards; in place when neither is given. Each equation holds `width`
// consecutive values.
template <class Solve>
void in_factor_order(std::int32_t n, std::size_t width, std::span<double> x, const permutation& perm,
                     const permutation& iperm, Solve&& solve) {
    if (!perm && !iperm) {
        solve(x);
        return;
    }
    const auto order = static_cast<std::size_t>(std::max(n, 0));
    std::vector<double> w(order * width);
    // Pair k: equation x_index(k) of x is row w_index(k) of the factor order.
    auto x_index = [&](std::size_t k) { return perm ? static_cast<std::size_t>((*perm)[k] - 1) : k; };
    auto w_index = [&](std::size_t k) { return perm ? k : static_cast<std::size_t>((*iperm)[k] - 1); };
    for (std::size_t k = 0; k < order; ++k)
        std::copy_n(x.begin() + x_index(k) * width, width, w.begin() + w_index(k) * width);
    solve(std::span<double>(w));
    for (std::size_t k = 0; k < order; ++k)
        std::copy_n(w.begin() + w_index(k) * width, width, x.begin() + x_index(k) * width);
}

template <class Ptr>
void solve_single(const basic_ija<Ptr>& F, std::span<double> x, const permutation& perm, const permutation& iperm) {
    if (F.n < 1) return;
    in_factor_order(F.n, 1, x, perm, iperm, [&](std::span<double> w) {
        solve_core<Ptr>(F.n, F.ia, F.ja, F.a, w);
    });
}

template <class Ptr>
void solve_multi(const basic_ija<Ptr>& F, std::int32_t nrhs, std::span<double> X, const permutation& perm,
                 const permutation& iperm) {
    if (F.n < 1 || nrhs < 1) return;
    in_factor_order(F.n, static_cast<std::size_t>(nrhs), X, perm, iperm, [&](std::span<double> W) {
        solve_core_multi<Ptr>(F.n, F.ia, F.ja, F.a, nrhs, W);
    });
}

}  // namespace

void solve_fact_ija(const sparse_ija& F, std::span<double> x, permutation perm, permutation iperm) {
    solve_single(F, x, perm, iperm);
}

void solve_fact_ija8(const sparse_ija8& F, std::span<double> x, permutation perm, permutation iperm) {
    solve_single(F, x, perm, iperm);
}

void solve_fact_ija_multi(const sparse_ija& F, std::int32_t nrhs, std::span<double> X, permutation perm,
                          permutation iperm) {
    solve_multi(F, nrhs, X, perm, iperm);
}

void solve_fact_ija_multi8(const sparse_ija8& F, std::int32_t nrhs, std::span<double> X, permutation perm,
                           permutation iperm) {
    solve_multi(F, nrhs, X, perm, iperm);
}

void solve_fact_multi_kernel(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::int32_t nrhs, std::span<double> X) {
    solve_core_multi<std::int32_t>(n, ia, ja, a, nrhs, X);
}

void solve_fact_multi_kernel8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                              std::span<const double> a, std::int32_t nrhs, std::span<double> X) {
    solve_core_multi<std::int64_t>(n, ia, ja, a, nrhs, X);
}

}  // namespace tallix::sparsem
