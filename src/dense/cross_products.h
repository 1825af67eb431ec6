// Blocked cross-product kernels of genotype matrices, without BLAS, on the
// calling thread. Z holds centred genotypes, animal-major (n x m, one row per
// animal) or marker-major (m x n, one column per animal: the _mp members);
// G is the full n x n square. w has one weight per marker, p one allele
// frequency per marker, d one divisor per animal.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::dense {

// G(i,j) = Σ_l Z(i,l)·Z(j,l)·w(l), each element the sum of its products
// (Z(i,l)·Z(j,l))·w(l) in increasing marker order: exactly the plain triple
// loop with the marker loop outermost.
void g_cross_product(std::span<double> g, std::span<const double> z, std::span<const double> w, std::int32_t n,
                     std::int32_t m);

// The same for marker-major Z; each element is the sum of its sums over
// panels of 128 markers, in increasing panel order.
void g_cross_product_mp(std::span<double> g, std::span<const double> z, std::span<const double> w, std::int32_t n,
                        std::int32_t m);

// G(i,i) := 1 + S/d(i), S the sum over the markers with a stored genotype c
// that is not exactly 0 of ((x - (1 + 2p))·x + p·2·p)/w, x = c + 2p (the UAR
// diagonal of Yang et al. 2010). Prints "UAR".
void uar_diagonal(std::span<double> g, std::span<const double> z, std::int32_t n, std::int32_t m,
                  std::span<const double> w, std::span<const double> p, std::span<const double> d);
void uar_diagonal_mp(std::span<double> g, std::span<const double> z, std::int32_t n, std::int32_t m,
                     std::span<const double> w, std::span<const double> p, std::span<const double> d);

// G(k,i) := G(k,i) / sqrt(d(k)·d(i)).
void scale_by_diagonal(std::span<double> g, std::int32_t n, std::span<const double> d);

// C (n x n) = A·A' for A (n x k), by the loop nest of g_cross_product without
// weights; print "MMP - OPTML" and "MMP - OPTMLP" respectively.
void mmp_optml(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k);
void mmp_optmlp(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k);

}  // namespace tallix::dense
