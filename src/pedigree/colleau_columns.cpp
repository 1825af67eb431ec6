// Columns of A by Colleau's method for the block builders of A22, with the
// Mendelian sampling variances given, and the backward pass in pieces.
#include <algorithm>

#include "pedigree/colleau.h"
#include "pedigree/colleau_passes.h"

namespace tallix::pedigreesub {

namespace {

// Forms single columns of A, and pieces of the backward pass, for one vector in lane {0} of width
// 1, so entry c of w or y sits at index c. column_of_a clears w, runs the backward pass from the
// unit at code j, applies the metafounder block, then runs the forward pass into y.
constexpr std::int64_t column_vector[] = {0};
constexpr colleau::lanes column_lanes{column_vector, 1};

// Column j: w = T' e_j from j down (animals after j are no ancestors of j),
// the metafounder block unscaled, then the forward pass over all animals.
template <class Rows>
void column_of_a(const Rows& rows, std::int32_t n, std::span<const double> D, std::int32_t j, std::span<double> y,
                 std::span<double> w, std::int32_t nmf, gamma_ref Gamma) {
    const std::int32_t extra = std::max(nmf, 0);
    // Clears codes 0..n+nmf, so the metafounder entries start at zero and an earlier column leaves
    // nothing behind in w.
    std::fill(w.begin(), w.begin() + n + extra + 1, 0.0);
    if (j > n) {
        w[j] = 1.0;
        colleau::backward_spread(rows, 1, n, column_lanes, w.data());
    } else {
        // Animal column: w(j) gets 1, half of it goes to each parent of j, then rows j-1 down to 1
        // pass it on; e.g. j = 5 with parents 2 and 3 gives w(2) = w(3) = 0.5 before row 4 is
        // visited.
        colleau::backward_add(rows, j, j, column_lanes, w.data(), [](std::int64_t) { return 1.0; });
        colleau::backward_spread(rows, 1, j - 1, column_lanes, w.data());
    }
    // y(n+q) = (Gamma w)(q), unscaled, and the forward pass then reads these as the parents'
    // values.
    if (nmf > 0) colleau::gamma_step(Gamma, n, column_lanes, w.data(), y.data(), 1.0);
    colleau::forward(rows, n, column_lanes, w.data(), y.data(), [&](std::int32_t r) { return D[r]; });
}

}  // namespace

void nrm_column_mf(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t j, std::span<double> y,
                   std::span<double> w, std::int32_t nmf, gamma_ref Gamma) {
    column_of_a(colleau::every_code_rows{ped.data(), n}, n, D, j, y, w, nmf, Gamma);
}

void nrm_column_mf2(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t j, std::span<double> y,
                    std::span<double> w, std::int32_t nmf, gamma_ref Gamma) {
    // Forms the same column as nrm_column_mf.
    nrm_column_mf(n, ped, D, j, y, w, nmf, Gamma);
}

void nrm_column_standard(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t j,
                         std::span<double> y, std::span<double> w, std::int32_t nmf, gamma_ref Gamma) {
    column_of_a(colleau::animal_rows{ped.data(), n}, n, D, j, y, w, nmf, Gamma);
}

// Adds c to each entry of rows last..first and spreads half of each nonzero total to that row's
// parents.
void nrm_backward_add_mf(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last, double c,
                         std::span<double> w) {
    colleau::backward_add(colleau::every_code_rows{ped.data(), n}, first, last, column_lanes, w.data(),
                          [c](std::int64_t) { return c; });
}

void nrm_backward_spread_mf(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last,
                            std::span<double> w) {
    colleau::backward_spread(colleau::every_code_rows{ped.data(), n}, first, last, column_lanes, w.data());
}

void nrm_backward_add_standard(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last, double c,
                               std::span<double> w) {
    colleau::backward_add(colleau::animal_rows{ped.data(), n}, first, last, column_lanes, w.data(),
                          [c](std::int64_t) { return c; });
}

void nrm_backward_spread_standard(std::int32_t n, pedigree_ref ped, std::int32_t first, std::int32_t last,
                                  std::span<double> w) {
    colleau::backward_spread(colleau::animal_rows{ped.data(), n}, first, last, column_lanes, w.data());
}

}  // namespace tallix::pedigreesub
