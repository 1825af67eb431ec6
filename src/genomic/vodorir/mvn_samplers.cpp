// Standard normal deviates into vectors and matrices, rows drawn from a
// multivariate normal, multiple-trait breeding values drawn down a pedigree
// (parent average plus a Mendelian-sampling term), and the
// Mendelian-sampling variances of a pedigree. The order of the draws is part
// of each routine's contract: a seed of the generator reproduces a sample.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/cholesky.h"
#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_detail.h"
#include "platform/stop.h"
#include "random/deviates.h"

namespace tallix::vodorir {

namespace {

// Every deviate of this file passes through here, one per call, so the order of calls fixes which
// sample a seed gives.
double next_normal_deviate() { return static_cast<double>(random::normal_deviate()); }

// A code of 0, a negative code or one above n counts as an unknown parent.
bool parent_in_pedigree(std::int32_t code, std::int64_t n) { return code >= 1 && code <= n; }

// The generalised Cholesky factor of a copy of the square matrix V.
dense::matrix<double> cholesky_of_copy(dense::matrix_ref<const double> V) {
    dense::matrix<double> L = dense::copy_of(V);
    dense::chol_r8(L);
    return L;
}

}  // namespace

// Asking for more deviates than v holds stops before any draw; entries from n on are left as they
// are.
void fill_normal_vector(std::int32_t n, std::span<double> v) {
    if (n > static_cast<std::int64_t>(v.size()))
        stop("fill_normal_vector: " + std::to_string(n) + " deviates asked for a vector of " +
             std::to_string(v.size()));
    for (std::int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = next_normal_deviate();
}

void fill_normal_matrix(dense::matrix_ref<double> X) {
    if (X.rows() == 0) return;
    for (std::int64_t j = 0; j < X.cols(); ++j)
        for (double& x : X.column(j)) x = next_normal_deviate();
}

// X is filled first and then replaced by X L'. Each row x becomes x L', whose covariance is L V0
// L' = L L' = V for standard normal rows. The trmm call is skipped when X has no rows or k is 0.
void draw_mvn_rows(dense::matrix_ref<const double> V, dense::matrix_ref<double> X) {
    const std::int64_t k = V.rows();
    if (V.cols() != k || X.cols() != k)
        stop("ERROR in draw_mvn_rows: V of " + std::to_string(V.rows()) + " x " + std::to_string(V.cols()) +
             " for X with " + std::to_string(X.cols()) + " columns");
    const dense::matrix<double> L = cholesky_of_copy(V);
    fill_normal_matrix(X);
    if (X.rows() > 0 && k > 0) dense::blas::trmm('R', 'L', 'T', 'N', X.rows(), k, 1.0, L.data(), k, X.data(), X.ld());
}

void draw_mvn_pedigree(const pedigreesub::subp& sp, dense::matrix_ref<const double> Sigma,
                       dense::matrix_ref<double> U) {
    detail::check_whole_pedigree(sp, "draw_mvn_pedigree");
    const std::int64_t n = sp.nsub, k = Sigma.rows();
    if (Sigma.cols() != k || U.rows() != n || U.cols() != k)
        stop("ERROR in draw_mvn_pedigree: size mismatch: Sigma of " + std::to_string(Sigma.rows()) + " x " +
             std::to_string(Sigma.cols()) + ", U of " + std::to_string(U.rows()) + " x " + std::to_string(U.cols()) +
             ", " + std::to_string(n) + " animals");
    // Indexed by new ID; entry 0 is unused.
    std::vector<double> D(static_cast<std::size_t>(n) + 1);
    mendelian_sampling_var(std::span(sp.rped).first(static_cast<std::size_t>(n) + 1), sp.rf, D);
    // The check runs in pedigree order, so the message names pedigree animal r, not its new ID.
    for (std::int32_t r = 1; r <= sp.nped; ++r) {
        if (D[static_cast<std::size_t>(sp.iperm[static_cast<std::size_t>(r)])] < 0.0)
            stop("ERROR in draw_mvn_pedigree: negative Mendelian sampling variance of animal " + std::to_string(r));
    }

    const dense::matrix<double> L = cholesky_of_copy(Sigma);
    dense::matrix<double> W(n, k, 0.0);  // by new ID
    std::vector<double> z(static_cast<std::size_t>(k)), w(static_cast<std::size_t>(k));
    // Animals are drawn in new-ID order, so the rows of both parents in W already hold their
    // values. w = L z has covariance Sigma, and each trait is 0.5 (sire + dam) + sqrt(D_i) w. For
    // example, two known non-inbred parents give D = 0.5 and a scale of about 0.707.
    for (std::int64_t i = 1; i <= n; ++i) {
        for (double& v : z) v = next_normal_deviate();
        std::fill(w.begin(), w.end(), 0.0);
        for (std::int64_t j = 0; j < k; ++j)
            for (std::int64_t t = 0; t < k; ++t)
                w[static_cast<std::size_t>(t)] += L(t, j) * z[static_cast<std::size_t>(j)];
        const pedigreesub::parents p = sp.rped[static_cast<std::size_t>(i)];
        const bool s_known = parent_in_pedigree(p.sire, n), d_known = parent_in_pedigree(p.dam, n);
        const double scale = std::sqrt(D[static_cast<std::size_t>(i)]);
        for (std::int64_t t = 0; t < k; ++t) {
            double mean = 0.0;
            if (s_known) mean += 0.5 * W(p.sire - 1, t);
            if (d_known) mean += 0.5 * W(p.dam - 1, t);
            W(i - 1, t) = mean + scale * w[static_cast<std::size_t>(t)];
        }
    }
    // Rows are moved from new-ID order back to pedigree order through iperm.
    for (std::int64_t r = 1; r <= n; ++r)
        for (std::int64_t t = 0; t < k; ++t) U(r - 1, t) = W(sp.iperm[static_cast<std::size_t>(r)] - 1, t);
}

void mendelian_sampling_var(pedigreesub::pedigree_ref ped, std::span<const double> F, std::span<double> D) {
    const std::int64_t n = static_cast<std::int64_t>(ped.size()) - 1;
    if (n < 0 || static_cast<std::int64_t>(D.size()) < n + 1 || static_cast<std::int64_t>(F.size()) < n + 1)
        stop("mendelian_sampling_var: the inbreeding or variance vector is shorter than the pedigree");
    for (std::int64_t i = 1; i <= n; ++i) {
        const pedigreesub::parents p = ped[static_cast<std::size_t>(i)];
        const bool s_known = parent_in_pedigree(p.sire, n), d_known = parent_in_pedigree(p.dam, n);
        // c starts at 2 and adds 1 per unknown parent, then subtracts each known parent's F. Both
        // parents unknown: c = 4, so D = 1. Both known with F = 0.1 and 0.2: c = 1.7, so D =
        // 0.425.
        double c = 2.0 + !s_known + !d_known;
        if (s_known) c -= F[static_cast<std::size_t>(p.sire)];
        if (d_known) c -= F[static_cast<std::size_t>(p.dam)];
        D[static_cast<std::size_t>(i)] = 0.25 * c;
    }
}

}  // namespace tallix::vodorir
