// The partitioned inverse-Wishart draw with a unit-variance block: the p
// block, the coupling of q to p and the Schur complement of the q block
// drawn in turn, the q block then standardized to a correlation matrix.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dense/ginv.h"
#include "dense/matrix_ops.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "random/detail.h"
#include "random/multivariate_draws.h"

namespace tallix::random {

// Fills W in place, but only at the rows and columns listed in p and q; every other entry of W
// keeps what the caller left there. sd gets the nq standard deviations of the drawn q block, taken
// before that block is scaled to unit variance.
void GEN_INV_WISHART_BLOCK_UNITVAR(std::span<const std::int32_t> p, std::span<const std::int32_t> q,
                                   dense::matrix_ref<const double> s, std::int32_t nu, dense::matrix_ref<double> w,
                                   std::span<double> sd) {
    using dense::matrix;
    const auto np = static_cast<std::int64_t>(p.size());
    const auto nq = static_cast<std::int64_t>(q.size());
    const std::int64_t n = s.rows();
    // ---- Arguments ----------------------------------------------------------
    if (s.cols() != n || w.rows() != n || w.cols() != n)
        stop(free_line_of("GEN_INV_WISHART_BLOCK_UNITVAR: S and W must both be n x n: ", s.rows(), s.cols(), w.rows(),
                          w.cols()));
    // Positions in p and q are 1-based; the at lambda subtracts one before any entry of S or W is
    // indexed.
    for (const std::span<const std::int32_t> list : {p, q})
        for (const std::int32_t k : list)
            if (k < 1 || k > n) stop(free_line_of("GEN_INV_WISHART_BLOCK_UNITVAR: position outside 1..n: ", k));
    // This bound also keeps the degrees of freedom of the second draw, nu - np, at nq or more.
    if (nu < np + nq)
        stop(free_line_of("GEN_INV_WISHART_BLOCK_UNITVAR: nu < np + nq: ", nu, static_cast<std::int32_t>(np),
                          static_cast<std::int32_t>(nq)));
    // sd may be longer than q; only its first nq entries are written.
    if (static_cast<std::int64_t>(sd.size()) < nq)
        stop(free_line_of("GEN_INV_WISHART_BLOCK_UNITVAR: sd shorter than q: ", static_cast<std::int64_t>(sd.size()),
                          nq));

    // ---- Blocks of S --------------------------------------------------------
    const auto at = [](std::span<const std::int32_t> list, std::int64_t i) {
        return static_cast<std::int64_t>(list[static_cast<std::size_t>(i)]) - 1;
    };
    // Each block copies S with its rows and columns reordered as p and q list them.
    matrix<double> spp(np, np), spq(np, nq), sqq(nq, nq);
    for (std::int64_t l = 0; l < np; ++l)
        for (std::int64_t k = 0; k < np; ++k) spp(k, l) = s(at(p, k), at(p, l));
    for (std::int64_t j = 0; j < nq; ++j)
        for (std::int64_t k = 0; k < np; ++k) spq(k, j) = s(at(p, k), at(q, j));
    for (std::int64_t m = 0; m < nq; ++m)
        for (std::int64_t j = 0; j < nq; ++j) sqq(j, m) = s(at(q, j), at(q, m));

    // ---- The p block, the coupling, the Schur complement -----------------------
    matrix<double> x = GEN_INV_WISHART(spp, nu);
    const matrix<double> pinv = dense::ginv_fn_r8(spp);
    // c is S_qp times the generalized inverse of S_pp, and d = c S_pq. Subtracting d turns sqq
    // into the Schur complement S_qq.p that the later draws use.
    const matrix<double> c = detail::product('T', 'N', spq, pinv);
    const matrix<double> d = detail::product('N', 'N', c, spq);
    for (std::int64_t m = 0; m < nq; ++m)
        for (std::int64_t j = 0; j < nq; ++j) sqq(j, m) -= d(j, m);
    // mu = M = P S_pq stacked column by column; V = S_qq.p (x) X.
    const matrix<double> mmat = detail::product('N', 'N', pinv, spq);
    // mu is read from the np x nq matrix in its storage order. bvec is copied back into b in that
    // same order, so each entry of b lines up with its mean.
    const std::span<const double> mu = mmat.values();
    // The Kronecker product has order np nq, the length of mu.
    const matrix<double> v = dense::kronecker_r8(x, sqq);
    const std::vector<double> bvec = GEN_MV_NORMAL(mu, v);
    matrix<double> b(np, nq);
    std::copy(bvec.begin(), bvec.end(), b.values().begin());
    // By the check on nu, nu - np is at least nq.
    matrix<double> y = GEN_INV_WISHART(sqq, nu - static_cast<std::int32_t>(np));

    // ---- Standardize the q block ------------------------------------------------
    for (std::int64_t j = 0; j < nq; ++j) {
        // A dropped pivot of the drawn matrix would leave a zero variance.
        if (!(y(j, j) > 0.0))
            stop(free_line_of("GEN_INV_WISHART_BLOCK_UNITVAR: zero variance drawn at position ",
                              q[static_cast<std::size_t>(j)]));
        // Row j and then column j are divided by root, so y(j,j) is divided twice and ends at
        // exactly 1. For example, y(j,j) = 4 gives root 2 and then 4/2/2 = 1. No other diagonal
        // entry changes before its own turn, so each check above sees the undivided variance.
        const double root = std::sqrt(y(j, j));
        sd[static_cast<std::size_t>(j)] = root;
        for (std::int64_t m = 0; m < nq; ++m) y(j, m) /= root;
        for (std::int64_t i = 0; i < nq; ++i) y(i, j) /= root;
    }
    // e and f give x += b y b^T, using the standardized y.
    const matrix<double> e = detail::product('N', 'N', b, y);
    const matrix<double> f = detail::product('N', 'T', e, b);
    for (std::int64_t l = 0; l < np; ++l)
        for (std::int64_t k = 0; k < np; ++k) x(k, l) += f(k, l);
    // g is the same product as e. b becomes -b y, the coupling that goes into W.
    const matrix<double> g = detail::product('N', 'N', b, y);
    for (std::int64_t j = 0; j < nq; ++j)
        for (std::int64_t k = 0; k < np; ++k) b(k, j) = -g(k, j);

    // ---- W in the order p block, coupling, q block ----------------------------------
    for (std::int64_t l = 0; l < np; ++l)
        for (std::int64_t k = 0; k < np; ++k) w(at(p, k), at(p, l)) = x(k, l);
    // Both off-diagonal blocks are written from the same b, so W is symmetric across p and q.
    for (std::int64_t j = 0; j < nq; ++j)
        for (std::int64_t k = 0; k < np; ++k) w(at(p, k), at(q, j)) = b(k, j);
    for (std::int64_t j = 0; j < nq; ++j)
        for (std::int64_t k = 0; k < np; ++k) w(at(q, j), at(p, k)) = b(k, j);
    for (std::int64_t m = 0; m < nq; ++m)
        for (std::int64_t j = 0; j < nq; ++j) w(at(q, j), at(q, m)) = y(j, m);
}

}  // namespace tallix::random
