// The APY inverse kernels: the blocks of G turned in place into those of
// the APY G-inverse (Misztal et al. 2014); and the Cholesky kernel, which
// is not provided and ends the run. With P = inv(Gpp) Gpy and the
// Mendelian sampling terms m(j) = Gyy(j) - Gpy(:,j)' P(:,j), M = diag(m):
//   core x core    inv(Gpp) + P M^-1 P'
//   core x young   -P M^-1
//   young x young  M^-1
// The plain kernel holds P whole; the blocked kernel holds one block of its
// columns and keeps the finished columns sqrt(M^-1) P in Gpy until the
// rank-k update.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/lapack_inverses.h"
#include "dense/symmetric_products.h"
#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::apysub {

namespace detail {

void print_step_time(std::string_view text) {
    double seconds = 0.0;
    apy_stopwatch("stop", &seconds);
    print_formatted("(A,F8.1)", {text, seconds});
}

// Ends the run with the message, the 1-based index of the young animal and its Mendelian sampling
// term, followed by a fixed second message line.
void stop_on_term(std::string_view text, std::int32_t young, double m) {
    stop({fmt("(A,I10,ES12.4)", text, young, m),
          "This is most likely caused by the MKL library 11.3 used with compiler release 15.0.3"});
}

// Returns the inverse of one Mendelian sampling term and keeps the tallies of terms. A positive m
// is added to sum_pos. For a zero or negative m the case is counted and added to sum_neg. Unless
// method is 1 the run stops; with method 1, m is replaced by value, which must be zero or more
// (the negated test also stops on NaN). A replacement of 0 returns 0 instead of dividing by zero.
// Example: m = -0.2, method 1, value 0.5 gives count +1, sum_neg -0.2, result 2.
double inverse_term(double m, std::int32_t young, std::int32_t method, double value, mendelian_terms& terms) {
    if (m <= 0.0) {
        ++terms.count;
        terms.sum_neg += m;
        if (method != 1) stop_on_term("zero or negative Mendelian sampling=", young, m);
        if (!(value >= 0.0))
            stop(fmt("(A,ES12.4)", "ERROR: invalid replacement value for zero or negative Mendelian sampling:",
                     value));
        m = value;
    } else {
        terms.sum_pos += m;
    }
    return m == 0.0 ? 0.0 : 1.0 / m;
}

// Handles one block of width young columns starting at young index first. columns points into Gpy
// and products to P = inv(Gpp) Gpy for the same columns, each nCore long. For each column, m = Gyy
// - Gpy(:,j)' P(:,j) and Gyy is overwritten with the inverse term. The Gpy column is then
// overwritten with sqrt(inverse term) times the P column, the form the later rank-k update needs.
void scale_block_columns(std::int32_t nCore, std::int32_t first, std::int32_t width, double* columns,
                         const double* products, std::span<double> Gyy, std::int32_t method, double value,
                         mendelian_terms& terms) {
    for (std::int32_t k = 0; k < width; ++k) {
        double* column = columns + std::int64_t{k} * nCore;
        const double* p = products + std::int64_t{k} * nCore;
        // The dot product must read the Gpy column before the loop below overwrites it.
        const double m = Gyy[first + k] - dense::blas::dot(nCore, column, 1, p, 1);
        Gyy[first + k] = inverse_term(m, first + k + 1, method, value, terms);
        // The root is real because inverse_term never returns a negative value: it returns 1/m for
        // m > 0, and otherwise 1/value or 0 with value >= 0.
        const double root = std::sqrt(Gyy[first + k]);
        for (std::int32_t i = 0; i < nCore; ++i) column[i] = root * p[i];
    }
}

// Multiplies each scaled column sqrt(M^-1) P by -sqrt(Gyy[j]), with Gyy already holding the
// inverse terms, which gives the core x young block -P M^-1. Example: inverse term 4 and column 2p
// give -2 * 2p = -4p. This must run after the rank-k update that reads the scaled columns.
void unscale_columns(std::int32_t nCore, std::int32_t count, double* columns, std::span<const double> Gyy) {
    for (std::int32_t j = 0; j < count; ++j) {
        const double f = -std::sqrt(Gyy[j]);
        double* column = columns + std::int64_t{j} * nCore;
        for (std::int32_t i = 0; i < nCore; ++i) column[i] *= f;
    }
}

void print_term_summary(const mendelian_terms& terms, std::int32_t nYoung, double value) {
    // Nothing is printed unless some term was replaced.
    if (terms.count <= 0) return;
    print_formatted("(A,I10)", {"zero or negative Mendelian samplig; number of such young animals =", terms.count});
    print_formatted("(A,ES12.4)", {"gyy replaced with ", value});
    // The positive average is taken over the nYoung - count animals that kept their term, and is
    // skipped when every term was replaced, so it never divides by zero.
    if (terms.count < nYoung)
        print_formatted("(A,ES12.4)", {"average of positive gyy (Mi) ", terms.sum_pos / (nYoung - terms.count)});
    print_formatted("(A,ES12.4)", {"average of negative gyy (Mi) ", terms.sum_neg / terms.count});
}

}  // namespace detail

namespace {

// Matrices are printed only for verbose > 0 with both blocks under 20 rows.
bool print_flag(std::int32_t verbose, std::int32_t nCore, std::int32_t nYoung) {
    return verbose > 0 && nCore < 20 && nYoung < 20;
}

dense::matrix_ref<const double> block(std::span<const double> v, std::int32_t rows, std::int32_t cols) {
    return {v.data(), rows, cols};
}

// The whole APY inverse of order nCore + nYoung in core-first order: Gpp as
// stored (both triangles), Gpy and its transpose, Gyy on the young diagonal.
void print_whole_inverse(std::int32_t nCore, std::int32_t nYoung, std::span<const double> Gpp,
                         std::span<const double> Gpy, std::span<const double> Gyy) {
    const std::int32_t n = nCore + nYoung;
    dense::matrix<double> whole(n, n, 0.0);
    for (std::int32_t j = 0; j < nCore; ++j)
        for (std::int32_t i = 0; i < nCore; ++i) whole(i, j) = Gpp[i + std::int64_t{j} * nCore];
    for (std::int32_t j = 0; j < nYoung; ++j) {
        for (std::int32_t i = 0; i < nCore; ++i)
            whole(i, nCore + j) = whole(nCore + j, i) = Gpy[i + std::int64_t{j} * nCore];
        whole(nCore + j, nCore + j) = Gyy[j];
    }
    apy_print_matrix(n, n, whole, " - Whole Gi_apy");
}

// Gpp replaced by its inverse (both triangles), copied into Gppi when given.
void invert_core_block(std::int32_t nCore, std::span<double> Gpp, std::span<double> Gppi, bool print) {
    apy_stopwatch_start("start");
    std::int32_t rank = 0;
    double log_det = 0.0;
    // The inverse is written over Gpp with a tolerance of 1e-10.
    dense::GETINVERSE(Gpp, nCore, 1e-10, rank, &log_det);
    detail::print_step_time(" ... Inversion of Gpp elapsed time");
    // Copies Gpp.size() values, so a nonempty Gppi must be at least as long as Gpp.
    if (!Gppi.empty()) std::copy(Gpp.begin(), Gpp.end(), Gppi.begin());
    if (print) apy_print_matrix(nCore, nCore, block(Gpp, nCore, nCore), " - inv(Gpp)");
}

}  // namespace

// The plain kernel. Gpp is inverted first. P = inv(Gpp) Gpy is then formed whole. For each young
// column, m is computed and the run stops if m <= 0; this kernel makes no replacement. The column
// then sets Gyy to 1/m, Gpy to -P/m and P to sqrt(1/m) P. Last, the symmetric rank-k update adds P
// P' to the inverted Gpp, which gives inv(Gpp) + P M^-1 P'.
void apy_inverse_kernel(std::int32_t nCore, std::int32_t nYoung, std::span<double> Gpp, std::span<double> Gpy,
                        std::span<double> Gyy, std::int32_t verbose, std::span<double> Gppi) {
    const bool print = print_flag(verbose, nCore, nYoung);
    // Clamping nYoung at zero keeps the size from going negative.
    std::vector<double> P(static_cast<std::size_t>(nCore) * std::max(nYoung, 0));
    invert_core_block(nCore, Gpp, Gppi, print);

    apy_stopwatch_start("start");
    // This must follow the inversion, since Gpp is read here as inv(Gpp).
    dense::MYDSYMMLL(Gpp, Gpy, P, nCore, nYoung);
    detail::print_step_time(" ... DSYMM elapsed time");
    if (print) apy_print_matrix(nCore, nYoung, block(P, nCore, nYoung), " - P = inv(Gpp)*Gpy");

    apy_stopwatch_start("start");
    for (std::int32_t j = 0; j < nYoung; ++j) {
        double* gpy = Gpy.data() + std::int64_t{j} * nCore;
        double* p = P.data() + std::int64_t{j} * nCore;
        double s = 0.0;
        // s = Gpy(:,j)' inv(Gpp) Gpy(:,j), the part of Gyy(j) explained by the core animals.
        for (std::int32_t i = 0; i < nCore; ++i) s += gpy[i] * p[i];
        const double m = Gyy[j] - s;
        if (m <= 0.0) detail::stop_on_term("zero or negative Mendelian samplig=", j + 1, m);
        const double r = 1.0 / m, root = std::sqrt(r);
        Gyy[j] = r;
        for (std::int32_t i = 0; i < nCore; ++i) {
            // The Gpy update must read p[i] before the next line scales it. Example: m = 0.5 gives
            // r = 2 and root ≈ 1.414, so gpy becomes -2p and p becomes 1.414p.
            gpy[i] = -r * p[i];
            p[i] = root * p[i];
        }
    }
    detail::print_step_time(" ... M/P/Gpy Update elapsed time");
    if (print) {
        apy_print_vector(nYoung, Gyy, " - Mendelian sampling variances M", std::nullopt, true);
        apy_print_matrix(nCore, nYoung, block(Gpy, nCore, nYoung), " - Updated Gpy = -M*P");
        apy_print_matrix(nCore, nYoung, block(P, nCore, nYoung), " - Updated P = sqrt(M)*P = sqrt(M)*inv(Gpp)*Gpy");
    }

    apy_stopwatch_start("start");
    dense::MYDSYRKLN(P, Gpp, nCore, nYoung);
    detail::print_step_time(" ... DSYRK elapsed time");
    if (print) apy_print_matrix(nCore, nCore, block(Gpp, nCore, nCore), " - Updated Gpp = Gpp + P*P'");
    // Assigning an empty vector releases P's storage before the optional whole printout.
    P = std::vector<double>();
    if (print && nCore + nYoung < 20) print_whole_inverse(nCore, nYoung, Gpp, Gpy, Gyy);
}

// The blocked kernel. W holds inv(Gpp) times one block of at most bs Gpy columns at a time. Each
// block's Gpy columns are replaced by sqrt(M^-1) P, and its Gyy entries by M^-1. Non-positive
// terms are handled according to method and value. After all blocks, one rank-k update over all
// nYoung columns adds them to Gpp, and unscale_columns then turns Gpy into -P M^-1.
void apy_inverse_kernel_v1(std::int32_t nCore, std::int32_t nYoung, std::span<double> Gpp, std::span<double> Gpy,
                           std::span<double> Gyy, std::int32_t blksize, std::int32_t verbose, std::int32_t method,
                           double value, std::span<double> Gppi) {
    detail::require_block_size(blksize);
    const bool print = print_flag(verbose, nCore, nYoung);
    // The block size is capped at nYoung, so W is never larger than needed. With nYoung <= 0, bs
    // is 0 and the block loop does not run.
    const std::int32_t bs = std::min(blksize, std::max(nYoung, 0));
    // BLAS requires a leading dimension of at least 1, even when nCore is 0.
    const std::int32_t ld = std::max(nCore, 1);
    std::vector<double> W(static_cast<std::size_t>(nCore) * bs);
    print_formatted("(A,I0)", {" Kernel of APY-inverse [v1] block size = ", bs});
    invert_core_block(nCore, Gpp, Gppi, print);

    apy_stopwatch_start("start");
    detail::mendelian_terms terms;
    // b numbers the blocks from 1 for the printout. Example: nYoung 10 and bs 4 give blocks at
    // first = 0, 4 and 8 with widths 4, 4 and 2.
    for (std::int32_t first = 0, b = 1; first < nYoung; first += bs, ++b) {
        const std::int32_t width = std::min(bs, nYoung - first);
        double* columns = Gpy.data() + std::int64_t{first} * nCore;
        if (print)
            print_formatted("(3(A,I0),A)",
                            {" * block=", b, "; width=", width, "; abspos=", first + 1, "---------------"});
        // DSYMM with side L and lower storage computes W = Gpp * columns, reading only the lower
        // triangle of the inverted Gpp. beta 0 overwrites W.
        dense::INTERFACE_BLAS_DSYMM('L', 'L', nCore, width, 1.0, Gpp.data(), ld, columns, ld, 0.0, W.data(), ld);
        if (print) apy_print_matrix(nCore, width, block(W, nCore, width), " - P = inv(Gpp)*Gpy");
        detail::scale_block_columns(nCore, first, width, columns, W.data(), Gyy, method, value, terms);
        if (print) {
            apy_print_vector(nYoung, Gyy, " - Mendelian sampling variances inv(M)", std::nullopt, true);
            apy_print_matrix(nCore, nYoung, block(Gpy, nCore, nYoung),
                             " - Updated Gpy = sqrt(M)*P = sqrt(M)*inv(Gpp)*Gpy");
        }
    }
    detail::print_term_summary(terms, nYoung, value);
    detail::print_step_time(" ... Built Gpp, Gpy, Gyy elapsed time");

    apy_stopwatch_start("start");
    // DSYRK with lower storage and no transpose adds Gpy Gpy' (beta 1) into the lower triangle of
    // Gpp only; the upper triangle keeps inv(Gpp).
    dense::INTERFACE_BLAS_DSYRK('L', 'N', nCore, nYoung, 1.0, Gpy.data(), ld, 1.0, Gpp.data(), ld);
    detail::print_step_time(" ... DSYRK elapsed time");
    if (print) apy_print_matrix(nCore, nCore, block(Gpp, nCore, nCore), " - Updated Gpp = Gpp + P*P'");

    apy_stopwatch_start("start");
    // Must come after the DSYRK, which reads the scaled columns this step overwrites.
    detail::unscale_columns(nCore, nYoung, Gpy.data(), Gyy);
    detail::print_step_time(" ... Updated Gpy elapsed time");
    if (print) apy_print_matrix(nCore, nYoung, block(Gpy, nCore, nYoung), " - Updated Gpy");
    W = std::vector<double>();
    if (print && nCore + nYoung < 20) print_whole_inverse(nCore, nYoung, Gpp, Gpy, Gyy);
}

// Stops the run whenever it is called, with a fixed message; none of its arguments is used.
void apy_cholesky_kernel([[maybe_unused]] std::int32_t nCore, [[maybe_unused]] std::int32_t nYoung,
                         [[maybe_unused]] std::span<double> Gpp, [[maybe_unused]] std::span<double> Gpy,
                         [[maybe_unused]] std::span<double> Gyy, [[maybe_unused]] std::int32_t verbosity) {
    stop({" Kernel of APY-Cholesky ",
          " This subroutine experimental. DPOTRF and DTRSM are temporality commented out.",
          " If you want to activate this subroutine, retrieve these 2 BLAS/LAPACK subroutiones",
          " and put a general interfece for the subroutines for non-MKL programs."});
}

}  // namespace tallix::apysub
