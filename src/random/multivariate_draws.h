// Multivariate normal vectors and Wishart, inverse-Wishart and partitioned
// inverse-Wishart matrices, from the deviates of the random-number module
// (deviates.h) and the dense module's generalized Cholesky factor and
// generalized inverse (pivots below 1e-10 dropped, a negative pivot stops).
// Matrices are column-major with both triangles stored; positions are
// 1-based. The routines check the shapes, degrees of freedom and positions
// they are given and stop when they do not fit; they print nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"

namespace tallix::random {

// A draw from N(mean, cov): n normal deviates in order, then the lower
// generalized Cholesky factor L of cov; x = mean + L z.
std::vector<double> GEN_MV_NORMAL(std::span<const double> mean, dense::matrix_ref<const double> cov);

// A draw from Wishart(S, df), df >= n, by the Bartlett decomposition: per
// column i one gamma deviate of shape (df - i + 1)/2, then i - 1 normal
// deviates.
dense::matrix<double> GEN_WISHART(dense::matrix_ref<const double> s, std::int32_t df);

// The generalized inverse of a GEN_WISHART draw: an inverse-Wishart draw
// whose scale matrix is the inverse of S.
dense::matrix<double> GEN_INV_WISHART(dense::matrix_ref<const double> s, std::int32_t df);

// The GEN_INV_WISHART draw with the listed variables rescaled to unit
// variance: w(i,j) / sd(i) / sd(j), sd(k) = sqrt(w(k,k)) for each listed k
// and 1 for the others (indexed by row of S).
void GEN_INV_WISHART_UNITVAR(std::span<const std::int32_t> positions, dense::matrix_ref<const double> s,
                             std::int32_t df, dense::matrix<double>& w, std::vector<double>& sd);

// A (co)variance matrix over the positions p (free variances) and q (a
// correlation block), built block by block from the partition of S:
// W_pp = X + B R B', W_pq = -B R, W_qq = R, with X an inverse-Wishart draw on
// S_pp with nu degrees of freedom, B a matrix-normal draw of the coupling and
// R the correlation matrix of an inverse-Wishart draw on the Schur complement
// with nu - np degrees of freedom; nu >= np + nq. Only the rows and columns
// p and q of w (n x n, n the order of S) and sd(1..nq) (indexed by entry of
// q) are written. A position in both lists takes the last write: the q block
// over the coupling over the p block.
void GEN_INV_WISHART_BLOCK_UNITVAR(std::span<const std::int32_t> p, std::span<const std::int32_t> q,
                                   dense::matrix_ref<const double> s, std::int32_t nu, dense::matrix_ref<double> w,
                                   std::span<double> sd);

}  // namespace tallix::random
