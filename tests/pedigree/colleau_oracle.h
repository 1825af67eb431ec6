// A dense relationship oracle for the Colleau kernels and the A22 builders,
// written from the definition of A and independently of the library: the
// tabular method (each animal's relationships with the animals placed
// before it are the mean of its related parents'; its diagonal is a quarter
// of the sum over its parent pairs plus its Mendelian sampling variance),
// with metafounders related by Gamma placed first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigree_fixtures.h"
#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub::fixtures {

// A over codes 0..n+nmf (row and column 0 zero), nmf = rows of Gamma: codes
// n+1..n+nmf are metafounders with Gamma; code 0 and other codes above n are
// parents that add nothing. The diagonal of animal i is a quarter of the sum
// over its parent pairs plus variance(i, A), its Mendelian sampling
// variance once its parents are placed.
inline dense::matrix<double> tabular_a(const std::vector<parents>& ped, const dense::matrix<double>& Gamma,
                                       const std::function<double(std::int32_t, const dense::matrix<double>&)>& variance) {
    return oracle_relationships(ped, Gamma,
                                [&](std::int32_t i, std::int32_t s, std::int32_t d, const dense::matrix<double>& A) {
                                    return 0.25 * (A(s, s) + A(d, d) + 2.0 * A(s, d)) + variance(i, A);
                                });
}

// A with the variances given, D[1..n].
inline dense::matrix<double> tabular_a(const std::vector<parents>& ped, const std::vector<double>& D,
                                       const dense::matrix<double>& Gamma = {}) {
    return tabular_a(ped, Gamma, [&](std::int32_t i, const dense::matrix<double>&) { return D[i]; });
}

// A with the variances of Colleau's products formed from inbreeding,
// 0.25 (2 + u - F(s) - F(d)): u counts the parents that are not related,
// F of an animal is its own diagonal minus 1, and F of code 0 and of every
// code above n comes from base_F (codes 0..n+extra; a metafounder's entry
// should be Gamma(k,k) - 1).
inline dense::matrix<double> tabular_a_from_inbreeding(const std::vector<parents>& ped,
                                                       const std::vector<double>& base_F,
                                                       const dense::matrix<double>& Gamma = {}) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    const auto top = n + static_cast<std::int32_t>(Gamma.rows());
    return tabular_a(ped, Gamma, [&](std::int32_t i, const dense::matrix<double>& A) {
        auto F = [&](std::int32_t c) { return c >= 1 && c <= n ? A(c, c) - 1.0 : base_F[c]; };
        const std::int32_t s = ped[i].sire, d = ped[i].dam;
        const int u = (s == 0 || s > top) + (d == 0 || d > top);
        return 0.25 * (2 + u - F(s) - F(d));
    });
}

// The variances the column and block kernels are given: the same rule with
// F by code (codes 1..top are related).
inline std::vector<double> sampling_variances(const std::vector<parents>& ped, const std::vector<double>& F,
                                              std::int32_t top) {
    std::vector<double> D(ped.size(), 0.0);
    for (std::size_t i = 1; i < ped.size(); ++i) {
        const std::int32_t s = ped[i].sire, d = ped[i].dam;
        const int u = (s < 1 || s > top) + (d < 1 || d > top);
        D[i] = 0.25 * (2 + u - F[s] - F[d]);
    }
    return D;
}

// The inbreeding vector the kernels read: animals from A's diagonal, code 0
// and codes above n from base_F.
inline std::vector<double> inbreeding_by_code(const dense::matrix<double>& A, std::vector<double> base_F,
                                              std::int32_t n) {
    for (std::int32_t i = 1; i <= n; ++i) base_F[i] = A(i, i) - 1.0;
    return base_F;
}

}  // namespace tallix::pedigreesub::fixtures
