// Euclidean distance matrices between animals and Gaussian kernels on them.
// X is animal-major (n x m, one row per animal) or marker-major (m x n, the
// _MP members); D is the full n x n square and must hold zeros on entry to
// the product routines, which add their product to it.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::dense {

// D := the kernel selected by `which` on the squared distances
// sq(i) + sq(j) - 2·(x_i·x_j), the product by one DGEMM:
//   which 1: exp(-s²), s = ((sqrt(D)·0.5)/sqrt(m))/theta;
//   which 2: exp(-((D/mean)/theta)), mean of all n² squared distances;
//   other:   the line "Error. EDM which not valid" with the value; D keeps the
//            squared distances.
// A squared distance that rounding makes negative counts as 0 in the kernels.
// EDM reports its DGEMM as MMP does.
void EDM(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m, double theta,
         std::int32_t which);
void EDM_MP(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m, double theta,
            std::int32_t which);

// D := the squared distances, as they come from the product (not clamped).
void OPTDIST(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m);
void OPTDIST_MP(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m);

// D := the distances (not squared) by direct differences; exactly symmetric
// with a zero diagonal.
void edm_direct(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m);

// Distance between rows i and j (1-based) of X (leading dimension ld) over
// its first m columns; 0 when m < 1.
double row_distance(std::span<const double> x, std::int32_t ld, std::int32_t m, std::int32_t i, std::int32_t j);

}  // namespace tallix::dense
