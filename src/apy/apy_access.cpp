// Elements of the APY block matrix and products with it, without forming
// it: B = [Gpp Gpy; Gpy' diag(Gyy)] in core-first order (G, or its APY
// inverse once the kernels have run).
#include <algorithm>
#include <vector>

#include "dense/blas_wrappers.h"
#include "dense/symmetric_products.h"
#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/format.h"
#include "platform/stop.h"

namespace tallix::apysub {

namespace detail {

// Stops unless Gpp is nCore×nCore, Gpy is nCore×nYoung and Gyy has nYoung entries.
void check_block_extents(std::int32_t nCore, std::int32_t nYoung, dense::matrix_ref<const double> Gpp,
                         dense::matrix_ref<const double> Gpy, std::span<const double> Gyy) {
    if (Gpp.rows() != nCore || Gpp.cols() != nCore) stop("ERROR: Gpp allocated size mismatch");
    if (Gpy.rows() != nCore || Gpy.cols() != nYoung)
        stop(fmt("(A,2I8)", "ERROR: Gpy allocated size mismatch", Gpy.rows(), Gpy.cols()));
    if (std::ssize(Gyy) != nYoung) stop("ERROR: gyy allocated size mismatch");
}

}  // namespace detail

double apy_g_element(std::int32_t i, std::int32_t j, const apy& a) {
    // nCore and nYoung are set only by the core/young classification, which stops unless both are
    // at least 1.
    if (a.nCore < 1 || a.nYoung < 1) stop("ERROR: APY structure not set-up");
    return apy_g_element_blocks(i, j, a.nCore, a.nYoung, a.is_proven.data(), a.perm.data(), detail::view(a.Gpp),
                                detail::view(a.Gpy), a.Gyy.data());
}

// i and j are 1-based indices in the original order, and perm turns them into core-first
// positions. For example, with nCore 3, core position 2 against young position 5 reads Gpy row 2,
// column 5 − 3 = 2.
double apy_g_element_blocks(std::int32_t i, std::int32_t j, std::int32_t nCore, std::int32_t nYoung,
                            std::span<const std::uint8_t> is_proven, std::span<const std::int32_t> perm,
                            dense::matrix_ref<const double> Gpp, dense::matrix_ref<const double> Gpy,
                            std::span<const double> Gyy) {
    detail::check_block_extents(nCore, nYoung, Gpp, Gpy, Gyy);
    const std::int32_t n = nCore + nYoung;
    if (i < 1 || i > n || j < 1 || j > n) stop(fmt("(A,2I8)", "ERROR: G index out of range:", i, j));
    const std::int32_t pi = perm[i - 1], pj = perm[j - 1];
    const bool i_core = is_proven[i - 1] != 0, j_core = is_proven[j - 1] != 0;
    // Two core animals read Gpp at (larger, smaller) position, so only the lower triangle of Gpp
    // is used.
    if (i_core && j_core) return Gpp(std::max(pi, pj) - 1, std::min(pi, pj) - 1);
    if (i_core) return Gpy(pi - 1, pj - nCore - 1);
    if (j_core) return Gpy(pj - 1, pi - nCore - 1);
    // Young animals are linked only to themselves: off-diagonal young pairs are 0.
    return i == j ? Gyy[pi - nCore - 1] : 0.0;
}

// Computes Y = alpha·B·X + beta·Y. With permute, the rows of X and Y are in index order: row r of
// the copies takes index iperm[r−1], and results are scattered back the same way. Without permute,
// rows are already in position order.
void apy_blocks_times_matrix(double alpha, std::int32_t nCore, std::int32_t nYoung,
                             std::span<const std::int32_t> iperm, dense::matrix_ref<const double> Gpp,
                             dense::matrix_ref<const double> Gpy, std::span<const double> Gyy,
                             dense::matrix_ref<const double> X, double beta, dense::matrix_ref<double> Y,
                             bool permute) {
    const std::int32_t c = nCore, ny = nYoung;
    const auto n = static_cast<std::int32_t>(X.rows()), k = static_cast<std::int32_t>(X.cols());
    // The operands in position order: copies when the rows are in index
    // order. With beta 0 the old Y is never read (BLAS does not read C).
    dense::matrix<double> Xp, Yp;
    dense::matrix_ref<const double> x = X;
    dense::matrix_ref<double> y = Y;
    if (permute) {
        Xp = dense::matrix<double>(n, k);
        Yp = dense::matrix<double>(n, k);
        for (std::int32_t col = 0; col < k; ++col)
            for (std::int32_t r = 1; r <= n; ++r) {
                Xp(r - 1, col) = X(iperm[r - 1] - 1, col);
                // The old Y is gathered only when beta is not 0, because it is never read
                // otherwise.
                if (beta != 0.0) Yp(r - 1, col) = Y(iperm[r - 1] - 1, col);
            }
        x = Xp;
        y = Yp;
    }
    const auto ldx = static_cast<std::int32_t>(x.ld()), ldy = static_cast<std::int32_t>(y.ld());
    // With no Gpy product (no core, no young, or an empty Gpy), the young rows are scaled by beta
    // in the loop below instead.
    const bool core_young = c > 0 && ny > 0 && !Gpy.empty();
    if (c > 0 && k > 0) {
        const auto ldp = static_cast<std::int32_t>(Gpp.ld());
        // DSYMM with lower-triangle Gpp gives y_core = alpha·Gpp·x_core + beta·y_core, reading the
        // same triangle as apy_g_element_blocks.
        dense::INTERFACE_BLAS_DSYMM('L', 'L', c, k, alpha, Gpp.data(), ldp, x.data(), ldx, beta, y.data(), ldy);
        if (core_young) {
            const auto ldc = static_cast<std::int32_t>(Gpy.ld());
            // beta 1 adds alpha·Gpy·x_young to the core rows already formed above.
            dense::INTERFACE_BLAS_DGEMM('N', 'N', c, k, ny, alpha, Gpy.data(), ldc, x.data() + c, ldx, 1.0, y.data(),
                                        ldy);
            // Young rows get alpha·Gpy'·x_core + beta·y_young. beta is applied here, so the
            // diagonal loop only adds to them.
            dense::INTERFACE_BLAS_DGEMM('T', 'N', ny, k, c, alpha, Gpy.data(), ldc, x.data(), ldx, beta,
                                        y.data() + c, ldy);
        }
    }
    for (std::int32_t col = 0; col < k; ++col)
        for (std::int32_t j = 1; j <= ny; ++j) {
            double& yj = y(c + j - 1, col);
            // beta 0 writes 0 rather than 0·y, so an unset value in the copy cannot leak in as
            // NaN.
            if (!core_young) yj = beta == 0.0 ? 0.0 : beta * yj;
            yj += alpha * Gyy[j - 1] * x(c + j - 1, col);
        }
    if (!permute) return;
    for (std::int32_t col = 0; col < k; ++col)
        for (std::int32_t r = 1; r <= n; ++r) Y(iperm[r - 1] - 1, col) = Yp(r - 1, col);
}

void apy_times_matrix(double alpha, const apy& a, dense::matrix_ref<const double> X, double beta,
                      dense::matrix_ref<double> Y, bool permute) {
    apy_blocks_times_matrix(alpha, a.nCore, a.nYoung, a.iperm.data(), detail::view(a.Gpp), detail::view(a.Gpy),
                            a.Gyy.data(), X, beta, Y, permute);
}

// Treats x and y as single-column matrices of n rows.
void apy_times_vector(double alpha, const apy& a, std::span<const double> x, double beta, std::span<double> y,
                      bool permute) {
    const auto n = static_cast<std::int64_t>(x.size());
    apy_times_matrix(alpha, a, {x.data(), n, 1}, beta, {y.data(), n, 1}, permute);
}

}  // namespace tallix::apysub
