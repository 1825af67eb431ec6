// Products and columns of A with metafounders for blocks of vectors: the
// nvec entries of one code lie side by side, so one visit of an animal in a
// pass serves every vector.
#include <algorithm>
#include <numeric>
#include <vector>

#include "pedigree/colleau.h"
#include "pedigree/colleau_passes.h"

namespace tallix::pedigreesub {

namespace {

// The passes over a block of nvec vectors: lanes 0..nvec-1 of width nvec.
// run(L, rows, W) does the backward passes into W, cleared first; the
// metafounder block of every vector (unscaled) and one forward pass for all
// vectors follow.
template <class Backward>
void block_passes(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t nvec, std::span<double> Y,
                  std::span<double> W, gamma_ref Gamma, Backward&& run) {
    if (nvec <= 0) return;
    const auto nmf = static_cast<std::int32_t>(std::max<std::int64_t>(0, Gamma.rows()));
    std::vector<std::int64_t> offsets(static_cast<std::size_t>(nvec));
    std::iota(offsets.begin(), offsets.end(), std::int64_t{0});
    const colleau::lanes L{offsets, nvec};
    const colleau::every_code_rows rows{ped.data(), n};
    std::fill(W.begin(), W.begin() + L.at(0, n + nmf + 1), 0.0);
    run(L, rows);
    colleau::gamma_step(Gamma, n, L, W.data(), Y.data(), 1.0);
    colleau::forward(rows, n, L, W.data(), Y.data(), [&](std::int32_t r) { return D[r]; });
}

}  // namespace

void nrm_times_block_mf(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t nvec,
                        std::span<double> Y, std::span<const double> X, std::span<double> W, gamma_ref Gamma) {
    block_passes(n, ped, D, nvec, Y, W, Gamma, [&](const colleau::lanes& L, const colleau::every_code_rows& rows) {
        for (std::int32_t r = 1; r <= Gamma.rows(); ++r)
            for (const std::int64_t o : L.offsets) W[L.at(o, n + r)] += X[L.at(o, n + r)];
        colleau::backward_add(rows, 1, n, L, W.data(), [&](std::int64_t i) { return X[i]; });
    });
}

void nrm_columns_block_mf(std::int32_t n, pedigree_ref ped, std::span<const double> D, std::int32_t nvec,
                          std::span<const std::int32_t> cols, std::span<double> Y, std::span<double> W,
                          gamma_ref Gamma) {
    block_passes(n, ped, D, nvec, Y, W, Gamma, [&](const colleau::lanes& L, const colleau::every_code_rows& rows) {
        for (std::int32_t k = 0; k < nvec; ++k) {  // each vector's backward pass from its own column
            const colleau::lanes one{L.offsets.subspan(static_cast<std::size_t>(k), 1), nvec};
            const std::int32_t j = cols[k];
            if (j > n) {
                W[one.at(k, j)] = 1.0;
                colleau::backward_spread(rows, 1, n, one, W.data());
            } else {
                colleau::backward_add(rows, j, j, one, W.data(), [](std::int64_t) { return 1.0; });
                colleau::backward_spread(rows, 1, j - 1, one, W.data());
            }
        }
    });
}

}  // namespace tallix::pedigreesub
