// Products of A with one vector by Colleau's method: the standard pedigree
// (groups as unknown parents) and A with metafounders.
#include <algorithm>

#include "pedigree/colleau.h"
#include "pedigree/colleau_passes.h"

namespace tallix::pedigreesub {

namespace {

// Computes y = A x for one vector in lane {0}: w is cleared, the backward pass seeds each animal
// with x, and the forward pass scales by Mendelian sampling variances formed from F at the parent
// codes, with unknown parents counted by the row type.
constexpr std::int64_t plain_vector[] = {0};  // one lane: entry c at index c
constexpr colleau::lanes plain_lanes{plain_vector, 1};

}  // namespace

void nrm_times_vector(std::int32_t n, pedigree_ref ped, std::span<const double> F, std::span<double> y,
                      std::span<const double> x, std::span<double> w) {
    // With no animals, y and w are left untouched.
    if (n <= 0) return;
    const colleau::animal_rows rows{ped.data(), n};
    std::fill(w.begin(), w.begin() + n + 1, 0.0);
    colleau::backward_add(rows, 1, n, plain_lanes, w.data(), [&](std::int64_t i) { return x[i]; });
    colleau::forward(rows, n, plain_lanes, w.data(), y.data(),
                     colleau::variance_from_F<colleau::animal_rows>{rows, ped.data(), F.data()});
}

void nrm_times_vector_mf(std::int32_t n, pedigree_ref ped, std::span<const double> F, std::span<double> y,
                         std::span<const double> x, std::span<double> w, gamma_ref Gamma) {
    const auto nmf = static_cast<std::int32_t>(std::max<std::int64_t>(0, Gamma.rows()));
    const colleau::every_code_rows rows{ped.data(), n};
    std::fill(w.begin(), w.begin() + n + nmf + 1, 0.0);
    // The metafounder entries of w start from x before the backward pass adds the animals' shares
    // to them.
    for (std::int32_t k = 1; k <= nmf; ++k) w[n + k] = x[n + k];
    colleau::backward_add(rows, 1, n, plain_lanes, w.data(), [&](std::int64_t i) { return x[i]; });
    // The scale is 1 - F[0]/2, e.g. 1.0 when F[0] = 0, so y(n+q) holds (Gamma w)(q) times it.
    colleau::gamma_step(Gamma, n, plain_lanes, w.data(), y.data(), 0.25 * (4.0 - F[0] - F[0]));
    colleau::forward(rows, n, plain_lanes, w.data(), y.data(),
                     colleau::variance_from_F<colleau::every_code_rows>{rows, ped.data(), F.data()});
}

}  // namespace tallix::pedigreesub
