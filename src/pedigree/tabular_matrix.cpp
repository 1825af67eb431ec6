// The dense numerator relationship matrix by the tabular method (with
// metafounders when Gamma is given), and the reciprocal Mendelian sampling
// factors as rounded codes.
#include <algorithm>
#include <cmath>

#include "pedigree/detail.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::pedigreesub {

void tabular_relationship_matrix(pedigree_ref ped, dense::matrix_ref<double> A, gamma_ref Gamma) {
    const auto n = detail::animals_in(ped);
    const auto nmf = static_cast<std::int32_t>(Gamma.rows());
    const std::int64_t order = std::int64_t{n} + nmf;
    if (A.rows() < order || A.cols() < order)
        stop("ERROR: tabular_relationship_matrix: A is " + i0(A.rows()) + " x " + i0(A.cols()) + ", needs " +
             i0(order) + " x " + i0(order));
    for (std::int64_t j = 0; j < A.cols(); ++j) std::fill_n(A.column(j).data(), A.rows(), 0.0);
    // a(i, j) with 1-based codes; a code outside 1..order reads 0.
    auto a = [&](std::int32_t i, std::int32_t j) {
        return i >= 1 && i <= order && j >= 1 && j <= order ? A(i - 1, j - 1) : 0.0;
    };
    auto set = [&](std::int32_t i, std::int32_t j, double v) { A(i - 1, j - 1) = A(j - 1, i - 1) = v; };

    if (nmf == 0) {
        for (std::int32_t i = 1; i <= n; ++i) {
            const parents p{detail::animal_or_zero(ped[i].sire, n), detail::animal_or_zero(ped[i].dam, n)};
            set(i, i, p.sire == 0 || p.dam == 0 ? 1.0 : 1.0 + 0.5 * a(p.sire, p.dam));
            for (std::int32_t j = i + 1; j <= n; ++j)
                set(i, j,
                    0.5 * (a(i, detail::animal_or_zero(ped[j].sire, n)) + a(i, detail::animal_or_zero(ped[j].dam, n))));
        }
        return;
    }
    // Every unknown parent is a metafounder here: codes must lie in 1..n+nmf.
    for (std::int32_t i = 1; i <= n; ++i)
        for (const std::int32_t c : {ped[i].sire, ped[i].dam})
            if (c < 1 || c > n + nmf)
                stop("ERROR: tabular_relationship_matrix: parent code " + i0(c) + " of animal " + i0(i) +
                     " is neither an animal nor a metafounder");
    for (std::int32_t j = 1; j <= nmf; ++j)
        for (std::int32_t k = 1; k <= nmf; ++k) A(n + j - 1, n + k - 1) = Gamma(j - 1, k - 1);
    for (std::int32_t c = n + 1; c <= n + nmf; ++c)
        for (std::int32_t j = 1; j <= n; ++j) set(j, c, 0.5 * (a(ped[j].sire, c) + a(ped[j].dam, c)));
    for (std::int32_t i = 1; i <= n; ++i) {
        set(i, i, 1.0 + 0.5 * a(ped[i].sire, ped[i].dam));
        for (std::int32_t j = i + 1; j <= n; ++j) set(i, j, 0.5 * (a(ped[j].sire, i) + a(ped[j].dam, i)));
    }
}

namespace {

// 4 D(a) = (1 + m_s)(1 - F_s) + (1 + m_d)(1 - F_d), m = 1 and F = 0 for an
// unknown parent (code 0 or below).
double four_times_sampling_factor(std::int32_t a, pedigree_ref ped, std::span<const double> F) {
    auto term = [&](std::int32_t c) { return c <= 0 ? 2.0 : 1.0 - F[c]; };
    return term(ped[a].sire) + term(ped[a].dam);
}

}  // namespace

std::int32_t inverse_sampling_code(std::int32_t a, std::int32_t n, pedigree_ref ped, std::span<const double> F) {
    if (a <= 0 || a > n) return 1000;
    return static_cast<std::int32_t>(std::lround(4000.0 / four_times_sampling_factor(a, ped, F)));
}

double inverse_sampling_factor(std::int32_t a, std::int32_t n, pedigree_ref ped, std::span<const double> F) {
    if (a <= 0 || a > n) return 1.0;
    return std::round(4.0 / four_times_sampling_factor(a, ped, F));
}

}  // namespace tallix::pedigreesub
