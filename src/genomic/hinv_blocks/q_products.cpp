// The APY G-inverse and the A22-inverse from components times a matrix,
// the blocks (G-inverse - A22-inverse) Q2 and Q2' (G-inverse - A22-inverse)
// Q2 of the groups, and single elements of the A22-inverse.
#include "genomic/hinv_blocks/q_products.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dense/blas_wrappers.h"
#include "dense/symmetric_products.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/random_group.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "relationship/a22i_components.h"
#include "hinverse/genomic_a22i.h"

namespace tallix::genomic {

using hinv_detail::check_same_size;

// Every size is checked against nCore and nYoung of `a`, but the Gpp, Gpy and Gyy blocks come from
// the genomic library's kept APY state, so a record whose sizes differ from the kept blocks stops
// here before any product.
void ApyGi_times_Q(dense::matrix_ref<double> R, double alpha, const apysub::apy& a,
                   dense::matrix_ref<const double> Q, bool permute, bool use_Gpy) {
    constexpr std::string_view routine = "ApyGi_times_Q";
    const apysub::apy& blocks = genomic_apy();
    if (use_Gpy && !blocks.Gpy.allocated()) stop("ERROR: ApyGi_times_Q() Gpy is not associated.");
    const std::int64_t nc = a.nCore, ny = a.nYoung, n = nc + ny;
    check_same_size(routine, "rows of Q and nCore + nYoung", Q.rows(), n);
    check_same_size(routine, "rows of R and of Q", R.rows(), Q.rows());
    check_same_size(routine, "columns of R and of Q", R.cols(), Q.cols());
    check_same_size(routine, "length of iperm and nCore + nYoung", a.iperm.extent(0), n);
    check_same_size(routine, "elements of Gpp and nCore squared", blocks.Gpp.size(), nc * nc);
    check_same_size(routine, "length of Gyy and nYoung", blocks.Gyy.size(), ny);
    // The Gpy block is checked only when it is used and both APY parts are non-empty, so an empty
    // or unused Gpy may have any size.
    if (use_Gpy && nc * ny > 0)
        check_same_size(routine, "elements of Gpy and nCore nYoung", blocks.Gpy.size(), nc * ny);
    const dense::matrix_ref<const double> Gpp(blocks.Gpp.data().data(), nc, nc);
    // Without use_Gpy an empty view is passed in place of Gpy.
    const dense::matrix_ref<const double> Gpy =
        use_Gpy ? dense::matrix_ref<const double>(blocks.Gpy.data().data(), nc, ny) : dense::matrix_ref<const double>();
    // Beta is 0, so R is overwritten rather than added to, unlike A22i_comp_times_Q.
    apysub::apy_blocks_times_matrix(alpha, a.nCore, a.nYoung, a.iperm.data(), Gpp, Gpy, blocks.Gyy.data(), Q, 0.0, R,
                                    permute);
}

void A22i_comp_times_Q(dense::matrix_ref<double> R, double alpha, const sparsem::sparse_ija& Ai11f,
                       const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                       std::span<const std::int32_t> iperm, dense::matrix_ref<const double> Q) {
    constexpr std::string_view routine = "A22i_comp_times_Q";
    // With no columns there is nothing to add, and the shapes are not checked at all.
    if (Q.cols() == 0) return;
    check_same_size(routine, "rows of Q and order of Ai22", Q.rows(), Ai22.n);
    check_same_size(routine, "rows of R and of Q", R.rows(), Q.rows());
    check_same_size(routine, "columns of R and of Q", R.cols(), Q.cols());
    check_same_size(routine, "length of iperm and order of Ai11f", std::ssize(iperm), Ai11f.n);
    // The rows of Ai21 are compared with the order of Ai22 only when Ai11f has an order.
    if (Ai11f.n > 0) check_same_size(routine, "rows of Ai21 and order of Ai22", Ai21.n, Ai22.n);
    a22matrix::ADD_A22I_TIMES_MATRIX(R, alpha, Ai11f, Ai21, Ai22, iperm, Q);
}

namespace {

// The title on a line of its own, then each row of M in one write.
void print_rows(std::string_view title, dense::matrix_ref<const double> M, std::string_view format) {
    print(title);
    // M is read by columns, so each row is first gathered into a contiguous buffer and then
    // printed with one formatted write.
    std::vector<double> row(static_cast<std::size_t>(M.cols()));
    for (std::int64_t i = 0; i < M.rows(); ++i) {
        for (std::int64_t c = 0; c < M.cols(); ++c) row[static_cast<std::size_t>(c)] = M(i, c);
        print_formatted(format, {std::span<const double>(row)});
    }
}

// A view of the whole n x n storage of the dense matrix, both triangles included.
dense::matrix_ref<const double> dense_of(const sparsem::densem& A) { return {A.a.data(), A.n, A.n}; }

// GQ = alpha M Q2 + beta GQ, M a dense symmetric matrix of its lower triangle.
void symmetric_times_q2(std::string_view what, double alpha, const sparsem::densem& M,
                        dense::matrix_ref<const double> Q2, double beta, dense::matrix_ref<double> GQ) {
    const auto n = static_cast<std::int32_t>(Q2.rows());
    check_same_size("GimA22i_times_Q2", what, M.n, n);
    // DSYMM with side 'L' and uplo 'L' forms alpha M Q2 + beta GQ and reads only M's lower
    // triangle, with M's leading dimension taken as n. The max(1, n) keeps the leading dimension
    // at least 1, as BLAS requires even when n is 0.
    dense::INTERFACE_BLAS_DSYMM('L', 'L', n, static_cast<std::int32_t>(Q2.cols()), alpha, M.a.data(), std::max(1, n),
                                Q2.data(), static_cast<std::int32_t>(Q2.ld()), beta, GQ.data(),
                                static_cast<std::int32_t>(GQ.ld()));
}

void clear(dense::matrix_ref<double> M) {
    // The matrix is cleared column by column, so storage beyond the rows of a leading dimension is
    // left untouched.
    for (std::int64_t c = 0; c < M.cols(); ++c) std::ranges::fill(M.column(c), 0.0);
}

}  // namespace

void GimA22i_times_Q2(dense::matrix_ref<const double> Q2, dense::matrix_ref<double> GQ,
                      dense::matrix_ref<double> QGQ, double alphaG, double alphaA, const gima22i_inverses& inverses,
                      bool zero, std::int32_t verbose) {
    constexpr std::string_view routine = "GimA22i_times_Q2";
    const auto ngen = static_cast<std::int32_t>(Q2.rows()), ngroups = static_cast<std::int32_t>(Q2.cols());
    check_same_size(routine, "rows of GQ and of Q2", GQ.rows(), ngen);
    check_same_size(routine, "columns of GQ and of Q2", GQ.cols(), ngroups);
    check_same_size(routine, "rows of QGQ and columns of Q2", QGQ.rows(), ngroups);
    check_same_size(routine, "columns of QGQ and of Q2", QGQ.cols(), ngroups);
    clear(QGQ);
    if (zero) clear(GQ);
    if (ngroups == 0) return;
    const bool printing = verbose > 0 && ngen < 10;

    // The G-inverse term is written over GQ: beta 0 for the dense form, and an overwrite by
    // ApyGi_times_Q, which permutes and uses Gpy. The zero flag therefore matters for GQ only when
    // neither form is given.
    if (inverses.Gi) {
        symmetric_times_q2("order of Gi and rows of Q2", alphaG, *inverses.Gi, Q2, 0.0, GQ);
    } else if (inverses.apy) {
        ApyGi_times_Q(GQ, alphaG, *inverses.apy, Q2);
    }
    if (printing) {
        if (inverses.Gi) print_rows("denseGi", dense_of(*inverses.Gi), "(100G12.4)");
        else if (inverses.apy) apysub::print_apy(*inverses.apy, "ApyGi");
        print_rows("temporary Gi*Q", GQ, "(100G12.4)");
    }

    // The A22-inverse term is added onto GQ (beta 1 here, and an addition in the component path).
    // For example, alphaG 1 and alphaA -1 give (G-inverse - A22-inverse) Q2.
    if (inverses.A22i) {
        symmetric_times_q2("order of A22i and rows of Q2", alphaA, *inverses.A22i, Q2, 1.0, GQ);
    } else if (inverses.Ai11f && inverses.Ai21 && inverses.Ai22 && inverses.iperm) {
        A22i_comp_times_Q(GQ, alphaA, *inverses.Ai11f, *inverses.Ai21, *inverses.Ai22, *inverses.iperm, Q2);
    }
    // QGQ = Q2' GQ, overwritten because beta is 0; with 5 animals and 2 groups this is a 2 x 5
    // matrix times a 5 x 2 matrix, giving 2 x 2.
    dense::INTERFACE_BLAS_DGEMM('T', 'N', ngroups, ngroups, ngen, 1.0, Q2.data(), static_cast<std::int32_t>(Q2.ld()),
                                GQ.data(), static_cast<std::int32_t>(GQ.ld()), 0.0, QGQ.data(),
                                static_cast<std::int32_t>(QGQ.ld()));
    if (printing) {
        print_rows("Q2", Q2, "(100F9.5)");
        print_rows("GimA22i*Q2", GQ, "(100F9.5)");
        print_rows("Q2*GimA22i*Q2", QGQ, "(100F9.5)");
    }
}

double A22i_element_comp(std::int32_t i, std::int32_t j, const sparsem::sparse_ija& Ai11f,
                         const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                         std::span<const std::int32_t> iperm) {
    const std::int32_t n = Ai22.n;
    // Both indices must lie in 1..n, the order of Ai22.
    if (i < 1 || i > n || j < 1 || j > n)
        stop("A22i_element: element (" + std::to_string(i) + ", " + std::to_string(j) + ") outside 1.." +
             std::to_string(n));
    std::vector<double> e(static_cast<std::size_t>(n), 0.0), v(static_cast<std::size_t>(n));
    // e is the unit vector of animal i, so v = A22-inverse e is column i. Entry j of v is element
    // (j, i), which equals (i, j) by symmetry. Each call costs one full product.
    e[static_cast<std::size_t>(i - 1)] = 1.0;
    a22matrix::A22I_TIMES_VECTOR(1.0, Ai11f, Ai21, Ai22, iperm, e, 0.0, v);
    return v[static_cast<std::size_t>(j - 1)];
}

double A22i_element(std::int32_t i, std::int32_t j) {
    const genomic_a22i_components& kept = genomic_a22i();
    return A22i_element_comp(i, j, kept.Ai11f, kept.Ai21, kept.Ai22, kept.iperm);
}

}  // namespace tallix::genomic
