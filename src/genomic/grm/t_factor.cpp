// The T factor of single-step evaluations with T: the inverse of the weighted
// genomic relationship matrix as a scaled identity or A22-inverse minus T'T,
// by the Woodbury formula, so that only a markers x markers matrix is
// factorised.
#include <cmath>

#include "dense/blas_calls.h"
#include "dense/blas_wrappers.h"
#include "dense/lapack_interfaces.h"
#include "dense/symmetric_products.h"
#include "genomic/grm/diagnostics.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "hinverse/genomic_a22i.h"

namespace tallix::genomic {

namespace {

using dense::matrix;

// W (markers x markers) holds I plus the weighted cross-product in its lower
// triangle. With W = L L', T := scale L^-1 T by a triangular solve; the
// strict upper triangle of W is never read.
void apply_t_inverse_factor(matrix<double>& W, double scale, matrix<double>& T) {
    const auto m = static_cast<std::int32_t>(W.rows());
    std::int32_t info = 0;
    dense::INTERFACE_BLAS_DPOTRF('L', m, W.data(), m, info);
    if (info != 0) {
        print("Cholesky factorization in T-factor for ssGTBLUP was unsuccessful");
        stop();
    }
    dense::blas::trsm('L', 'L', 'N', 'N', m, T.cols(), scale, W.data(), m, T.data(), T.ld());
}

matrix<double> t_factor_transposed(const matrix<double>& A) {
    matrix<double> B(A.cols(), A.rows());
    for (std::int64_t j = 0; j < A.cols(); ++j)
        for (std::int64_t i = 0; i < A.rows(); ++i) B(j, i) = A(i, j);
    return B;
}

// Z A22-inverse (markers x animals) from the module's dense A22i or, with
// noA22directinv, from the sparse components built here.
matrix<double> z_times_a22_inverse(const matrix<double>& Z) {
    const genomic_options& opts = genomic_opts();
    const auto nsnp = static_cast<std::int32_t>(Z.rows());
    const auto ngen = static_cast<std::int32_t>(Z.cols());
    if (opts.noA22directinv == 0) {
        matrix<double> Y(nsnp, ngen);
        dense::INTERFACE_BLAS_DSYMM('R', 'L', nsnp, ngen, 1.0, genomic_mats().A22i.a.data(), ngen, Z.data(), nsnp,
                                    0.0, Y.data(), nsnp);
        return Y;
    }
    genomic_a22i_components& c = genomic_a22i();
    sparsem::sparse_ija Ai11;
    make_a22i_components(opts.A22.which, Ai11, c.Ai22, c.Ai21,
                         c.A22iD.empty() ? std::nullopt : std::optional<std::span<double>>(c.A22iD));
    if (opts.SaveA22InverseComponents) {
        write_line(stdout_unit, "");
        print_formatted("(3A)", {" Saving components of A22-inverse in file: ", "\"",
                                 std::string(trim_right(opts.a22i_components_file)) + "\""});
        save_a22icomponents(c.Ai11f, c.Ai21, c.Ai22, c.A22iD, opts.a22i_components_file, opts.binaries_files,
                            opts.omega);
    }
    matrix<double> X(ngen, nsnp);
    a22matrix::A22I_TIMES_MATRIX(1.0, c.Ai11f, c.Ai21, c.Ai22, c.iperm, t_factor_transposed(Z), 0.0, X);
    return t_factor_transposed(X);
}

}  // namespace

void CREATET(matrix<double>& T) {
    T = matrix<double>();
    const genomic_options& opts = genomic_opts();
    if (opts.alpha < 0.0) stop("Alpha must be non-negative for the T factor");
    if (opts.gamma == 0.0 && opts.beta == 0.0) return;
    const matrix<double>& Z = genomic_geno().Z;
    const auto nsnp = static_cast<std::int32_t>(Z.rows());
    const auto ngen = static_cast<std::int32_t>(Z.cols());
    matrix<double> W(nsnp, nsnp);
    for (std::int32_t i = 0; i < nsnp; ++i) W(i, i) = 1.0;
    if (opts.gamma != 0.0) {
        print("Calculating T assuming G = alpha * G + gamma * I");
        dense::INTERFACE_BLAS_DSYRK('L', 'N', nsnp, ngen, opts.alpha / opts.gamma, Z.data(), nsnp, 1.0, W.data(),
                                    nsnp);
        T = Z;
        apply_t_inverse_factor(W, std::sqrt(opts.alpha) / opts.gamma, T);
        return;
    }
    print("Calculating T assuming G = alpha * G + beta * A22");
    T = z_times_a22_inverse(Z);
    dense::INTERFACE_BLAS_DGEMM('N', 'T', nsnp, nsnp, ngen, opts.alpha / opts.beta, T.data(), nsnp, Z.data(), nsnp,
                                1.0, W.data(), nsnp);
    apply_t_inverse_factor(W, std::sqrt(opts.alpha) / opts.beta, T);
}

}  // namespace tallix::genomic
