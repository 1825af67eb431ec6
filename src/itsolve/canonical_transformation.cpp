// Canonical transformation of a multiple-trait model by multiple
// diagonalization: R is whitened by its eigen-decomposition (V, D), the
// random-effect matrices become Y_k = D^-1/2 V' G_k V D^-1/2, one common
// rotation B diagonalises the Y_k as nearly as it can, and
// T = B' D^-1/2 V', T^-1 = V D^1/2 B, ratio(i, k) = 1 / (B' Y_k B)(i, i).
#include <array>
#include <cmath>

#include "dense/matrix.h"
#include "itsolve/multidiag.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::multidiag {

namespace {

constexpr std::int64_t scratch_size = static_cast<std::int64_t>(scratch_ld) * scratch_ld;
using scratch_matrix = std::array<double, scratch_size>;
using scratch_stack = std::array<double, max_random_effects * scratch_size>;
using effect_values = std::array<double, max_random_effects>;

// Small term added under the square root of the relative off-diagonal
// measure: the weight search uses 1e-20, the single run its single-precision value.
constexpr double search_epsilon = 1e-20;
constexpr double single_run_epsilon = static_cast<double>(1e-20f);
// Initial best total and measures of the weight search.
constexpr double no_trial_yet = 100.0;
constexpr int max_search_weight = 1000;

dense::matrix_ref<double> scratch_view(double* a, int n) { return {a, n, n, scratch_ld}; }

dense::matrix_ref<const double> caller_view(std::span<const double> a, int ld, int n, int m = 0) {
    return {a.data() + static_cast<std::int64_t>(m) * ld * ld, n, n, ld};
}

// Eigen-decomposition of the n x n matrix in `a` (leading dimension 20) with
// the repair of its negative eigenvalues; a is changed as the repair says.
// Returns whether an eigenvalue was negative.
bool eigen_check(std::span<double> a, int n, std::span<double> d, std::span<double> v) {
    std::int32_t nrot = 0, nneg = 0;
    jacobi_eigen(a, n, scratch_ld, d, v, nrot);
    repair_negative_eigenvalues(a, n, scratch_ld, d, v, nneg);
    return nneg > 0;
}

// The whitened, repaired random-effect matrices and the eigen-decomposition
// of R (negative eigenvalues replaced), from the caller's matrices.
struct whitened_model {
    int n = 0;
    int nrand = 0;
    std::array<double, max_traits> d{};  // eigenvalues of R
    scratch_matrix v{};                  // eigenvectors of R
    scratch_stack y{};                   // Y_1..Y_nrand
};

void whiten(int ld, int n, int nrand, std::span<const double> g, std::span<const double> r, whitened_model& w) {
    w.n = n;
    w.nrand = nrand;
    scratch_matrix copy{}, vectors{};
    std::array<double, max_traits> values{};

    for (int k = 0; k < nrand; ++k) {
        const dense::matrix_ref<const double> G = caller_view(g, ld, n, k);
        const dense::matrix_ref<double> C = scratch_view(copy.data(), n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) C(i, j) = G(i, j);
        if (eigen_check(copy, n, values, vectors)) print("g(", k + 1, ") not positive definite");
    }

    const dense::matrix_ref<const double> R = caller_view(r, ld, n);
    const dense::matrix_ref<double> C = scratch_view(copy.data(), n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) C(i, j) = R(i, j);
    if (eigen_check(copy, n, w.d, w.v)) print("r not positive definite");

    const dense::matrix_ref<const double> V = scratch_view(w.v.data(), n);
    for (int k = 0; k < nrand; ++k) {
        const dense::matrix_ref<const double> G = caller_view(g, ld, n, k);
        const dense::matrix_ref<double> Y = scratch_view(w.y.data() + k * scratch_size, n);
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                double s = 0.0;
                for (int m = 0; m < n; ++m)
                    for (int l = 0; l < n; ++l) s += V(l, i) * G(l, m) * V(m, j);
                Y(i, j) = Y(j, i) = s / std::sqrt(w.d[i]) / std::sqrt(w.d[j]);
            }
    }
    for (int k = 0; k < nrand; ++k) {
        const std::span<double> yk(w.y.data() + k * scratch_size, scratch_size);
        if (eigen_check(yk, n, values, vectors)) print("y(", k + 1, ") not positive definite");
    }
}

// rel(k) = sqrt(sum_{i<j} |Y(i,j)^2 / Y(i,i) / Y(j,j)| + eps) / (n(n-1)/2)
// for every rotated Y_k; rel(k) beyond nrand stays 0.
effect_values relative_offdiagonals(const scratch_stack& y, int n, int nrand, double eps) {
    effect_values rel{};
    const double pairs = static_cast<double>(n * (n - 1) / 2);
    for (int k = 0; k < nrand; ++k) {
        const dense::matrix_ref<const double> Y(y.data() + k * scratch_size, n, n, scratch_ld);
        double s = 0.0;
        for (int j = 1; j < n; ++j)
            for (int i = 0; i < j; ++i) s += std::abs(Y(i, j) * Y(i, j) / Y(i, i) / Y(j, j));
        rel[k] = std::sqrt(s + eps) / pairs;
    }
    return rel;
}

// One run of the rotation on a fresh copy of the whitened matrices.
struct rotation_run {
    scratch_stack y{};
    scratch_matrix b{};
    std::int32_t flag = 0;
};

rotation_run rotate_whitened(const whitened_model& w, const effect_values& weights) {
    rotation_run run;
    run.y = w.y;
    std::int32_t nsweep = 0;
    simultaneous_diagonalization(run.y, weights, run.b, w.n, w.nrand, run.flag, nsweep);
    return run;
}

// T = B' D^-1/2 V', T^-1 = V D^1/2 B and the ratios from the rotated diagonals.
void write_outputs(int ld, const whitened_model& w, const rotation_run& run, std::span<double> trans,
                   std::span<double> trans_inv, std::span<double> ratio) {
    const int n = w.n;
    const dense::matrix_ref<const double> V(w.v.data(), n, n, scratch_ld), B(run.b.data(), n, n, scratch_ld);
    const dense::matrix_ref<double> T(trans.data(), n, n, ld), Ti(trans_inv.data(), n, n, ld);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int m = 0; m < n; ++m) {
                T(i, j) += B(m, i) * V(j, m) / std::sqrt(w.d[m]);
                Ti(i, j) += V(i, m) * std::sqrt(w.d[m]) * B(m, j);
            }
    for (int k = 0; k < w.nrand; ++k)
        for (int i = 0; i < n; ++i)
            ratio[static_cast<std::size_t>(k) * ld + i] =
                1.0 / run.y[static_cast<std::size_t>(k) * scratch_size + static_cast<std::size_t>(i) * scratch_ld + i];
}

// One trait: closed forms, nothing tested. Returns whether it applied.
bool one_trait(std::int32_t ld, std::int32_t ntrait, std::int32_t nrand, std::span<const double> g,
               std::span<const double> r, std::span<double> trans, std::span<double> trans_inv,
               std::span<double> ratio) {
    if (ntrait != 1) return false;
    trans[0] = 1.0 / std::sqrt(r[0]);
    trans_inv[0] = std::sqrt(r[0]);
    for (int k = 0; k < nrand; ++k)
        ratio[static_cast<std::size_t>(k) * ld] = r[0] / g[static_cast<std::size_t>(k) * ld * ld];
    return true;
}

// The limits of the scratch, then trans and trans_inv cleared and the model
// whitened.
void prepare(std::int32_t ld, std::int32_t n, std::int32_t nrand, std::span<const double> g,
             std::span<const double> r, std::span<double> trans, std::span<double> trans_inv, whitened_model& w) {
    if (n > max_traits || nrand > max_random_effects) {
        print("nscr too low or too many random effects");
        stop();
    }
    const dense::matrix_ref<double> T(trans.data(), n, n, ld), Ti(trans_inv.data(), n, n, ld);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) T(i, j) = Ti(i, j) = 0.0;
    whiten(ld, n, nrand, g, r, w);
}

}  // namespace

void multiple_diagonalization_best_weights(std::int32_t ld, std::int32_t ntrait, std::int32_t nrand,
                                           std::span<const double> g, std::span<const double> r,
                                           std::span<double> trans, std::span<double> trans_inv,
                                           std::span<double> ratio, std::optional<std::span<double>> weights,
                                           std::optional<std::span<double>> rel_offdiag) {
    if (one_trait(ld, ntrait, nrand, g, r, trans, trans_inv, ratio)) return;
    whitened_model model;
    prepare(ld, ntrait, nrand, g, r, trans, trans_inv, model);

    // Weight search: for every reference effect s the weights of the other
    // effects rise together from 1 to 1000, one effect at a time; the
    // weights leaving the smallest total measure win (the first of equal
    // totals). A single random effect has nothing to vary: one trial at
    // weight 1.
    double best = no_trial_yet;
    effect_values best_weights{}, best_rel{};
    best_rel.fill(no_trial_yet);
    const auto trial = [&](const effect_values& w) {
        const rotation_run run = rotate_whitened(model, w);
        if (run.flag != 0) return;
        const effect_values rel = relative_offdiagonals(run.y, ntrait, nrand, search_epsilon);
        double total = 0.0;
        for (int k = 0; k < nrand; ++k) total += rel[k];
        if (total < best) {
            best = total;
            best_weights = w;
            best_rel = rel;
        }
    };
    if (nrand == 1) {
        trial(effect_values{1.0, 1.0, 1.0, 1.0, 1.0});
    } else {
        for (int s = 0; s < nrand; ++s) {
            effect_values w{1.0, 1.0, 1.0, 1.0, 1.0};
            for (int p = 1; p <= max_search_weight; ++p)
                for (int t = 0; t < nrand; ++t) {
                    if (t == s) continue;
                    w[t] = p;
                    trial(w);
                }
        }
    }
    if (best == no_trial_yet) {
        print("multiple diagonalization was fault");
        stop();
    }

    const rotation_run run = rotate_whitened(model, best_weights);
    if (weights)
        for (int k = 0; k < nrand; ++k) (*weights)[k] = best_weights[k];
    if (rel_offdiag)
        for (int k = 0; k < nrand; ++k) (*rel_offdiag)[k] = best_rel[k];
    write_outputs(ld, model, run, trans, trans_inv, ratio);
}

void multiple_diagonalization(std::int32_t ld, std::int32_t ntrait, std::int32_t nrand,
                              std::span<const double> g, std::span<const double> r, std::span<double> trans,
                              std::span<double> trans_inv, std::span<double> ratio) {
    if (one_trait(ld, ntrait, nrand, g, r, trans, trans_inv, ratio)) return;
    whitened_model model;
    prepare(ld, ntrait, nrand, g, r, trans, trans_inv, model);

    const rotation_run run = rotate_whitened(model, effect_values{1.0, 1.0, 1.0, 1.0, 1.0});
    if (run.flag != 0) {
        print("flag=", run.flag, " in multiple diagonalization");
        if (run.flag <= 3) stop();
    }
    const effect_values rel = relative_offdiagonals(run.y, ntrait, nrand, single_run_epsilon);
    print("relative off-diagonals in G after diagonalization:");
    print_formatted("(20G10.2)", {std::span<const double>(rel.data(), static_cast<std::size_t>(std::max(nrand, 0)))});
    write_outputs(ld, model, run, trans, trans_inv, ratio);
}

}  // namespace tallix::multidiag
