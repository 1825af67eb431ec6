// Half solves with an exported LDL' factor read as B = L L', L = U' D^(1/2):
// the forward half y = L^-1 x over a range of rows (x' B^-1 x = y'y) and the
// backward half x = L'^-1 y. A zero pivot makes column k of L zero: that
// equation's value is 0 and it passes nothing on. No state.
#include <algorithm>
#include <cmath>

#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

template <class Ptr>
void forward_rows(std::int32_t last, std::span<const Ptr> ia, std::span<const std::int32_t> ja,
                  std::span<const double> a, std::span<double> x, std::int32_t first) {
    for (std::int32_t k = first; k <= last; ++k) {
        const double t = x[k - 1];
        if (t == 0.0) continue;
        const double d = a[ia[k - 1] - 1];
        if (d == 0.0) {
            x[k - 1] = 0.0;
            continue;
        }
        x[k - 1] = t / std::sqrt(d);
        for (Ptr p = ia[k - 1] + 1; p < ia[k]; ++p) x[ja[p - 1] - 1] -= a[p - 1] * t;
    }
}

template <class Ptr>
void forward_rows_multi(std::int32_t last, std::span<const Ptr> ia, std::span<const std::int32_t> ja,
                        std::span<const double> a, std::span<double> X, std::int32_t ldx, std::int32_t nrhs,
                        std::int32_t first) {
    const auto m = static_cast<std::size_t>(std::max(nrhs, 0));
    auto column = [&](std::int64_t k) { return X.data() + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(ldx); };
    std::vector<double> t(m);
    for (std::int32_t k = first; k <= last; ++k) {
        double* xk = column(k);
        // A row that is zero in every right-hand side stays as it is and
        // passes nothing on, as in the one-vector form.
        if (std::all_of(xk, xk + m, [](double v) { return v == 0.0; })) continue;
        std::copy_n(xk, m, t.begin());
        const double d = a[ia[k - 1] - 1];
        if (d == 0.0) {
            std::fill_n(xk, m, 0.0);
            continue;
        }
        const double s = 1.0 / std::sqrt(d);
        for (std::size_t i = 0; i < m; ++i) xk[i] *= s;
        for (Ptr p = ia[k - 1] + 1; p < ia[k]; ++p) {
            double* xj = column(ja[p - 1]);
            const double u = a[p - 1];
            for (std::size_t i = 0; i < m; ++i) xj[i] -= t[i] * u;
        }
    }
}

template <class Ptr>
void backward_all(std::int32_t n, std::span<const Ptr> ia, std::span<const std::int32_t> ja,
                  std::span<const double> a, std::span<double> x) {
    for (std::int32_t k = n; k >= 1; --k) {
        const double d = a[ia[k - 1] - 1];
        if (d == 0.0) {
            x[k - 1] = 0.0;
            continue;
        }
        const double s = std::sqrt(d);
        double v = x[k - 1];
        for (Ptr p = ia[k - 1] + 1; p < ia[k]; ++p) v -= (a[p - 1] * s) * x[ja[p - 1] - 1];
        x[k - 1] = v / s;
    }
}

}  // namespace

void inv_fact_rows(std::int32_t last, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                   std::span<const double> a, std::span<double> x, std::int32_t first) {
    forward_rows(last, ia, ja, a, x, first);
}

void inv_fact_rows8(std::int32_t last, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                    std::span<const double> a, std::span<double> x, std::int32_t first) {
    forward_rows(last, ia, ja, a, x, first);
}

void inv_fact_rows_multi(std::int32_t last, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const double> a, std::span<double> X, std::int32_t ldx, std::int32_t nrhs,
                         std::int32_t first) {
    forward_rows_multi(last, ia, ja, a, X, ldx, nrhs, first);
}

void inv_fact_rows_multi8(std::int32_t last, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                          std::span<const double> a, std::span<double> X, std::int32_t ldx, std::int32_t nrhs,
                          std::int32_t first) {
    forward_rows_multi(last, ia, ja, a, X, ldx, nrhs, first);
}

void inv_fact_t(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                std::span<const double> a, std::span<double> x) {
    backward_all(n, ia, ja, a, x);
}

void inv_fact_t8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                 std::span<const double> a, std::span<double> x) {
    backward_all(n, ia, ja, a, x);
}

}  // namespace tallix::sparsem
