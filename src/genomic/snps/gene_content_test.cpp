// The test of the heritability of gene content: the genotype code of each
// marker in use, taken as a trait of the genotyped animals, is fitted by the
// animal model y = 1 mu + a + e with var(a) = A22 sa2 and var(e) = I se2 at
// the heritabilities 0.97, 0.98 and 0.99; a parabola through the three
// log-likelihoods gives the most likely heritability, and a marker whose
// maximum lies below 0.98 while the log-likelihood at 0.97 beats the one at
// 0.98 by more than the 1 % chi-square value (6.634897) fails (code 10).
//
// For each heritability the inverse of the coefficient matrix C is formed
// once; the solutions of many markers come from one matrix product
// C^-1 [y_1 ... y_p] per panel of markers. matvec_dgemm, the product of one
// matrix and one vector by the same general product, is here for the
// library's other callers.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dense/blas_wrappers.h"
#include "dense/ginv.h"
#include "dense/lapack_inverses.h"
#include "dense/thread_rule.h"
#include "genomic/grm/inverse.h"
#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

constexpr std::int64_t panel_markers = 256;
constexpr std::array<float, 3> heritabilities = {0.97f, 0.98f, 0.99f};

// C of the animal model with one record per animal and ratio lambda:
// [n 1'; 1 I + lambda A22i], order n + 1, column-major.
void fill_coefficients(const sparsem::densem& A22i, double lambda, std::vector<double>& C) {
    const std::int64_t n = A22i.n, m = n + 1;
    C[0] = static_cast<double>(n);
    for (std::int64_t i = 1; i < m; ++i) C[static_cast<std::size_t>(i)] = C[static_cast<std::size_t>(i * m)] = 1.0;
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i)
            C[static_cast<std::size_t>((i + 1) + (j + 1) * m)] = lambda * A22i.a[static_cast<std::size_t>(i + j * n)];
    for (std::int64_t i = 1; i < m; ++i) C[static_cast<std::size_t>(i + i * m)] += 1.0;
}

// Right-hand side of marker j: its genotypes with the missing ones replaced
// by the mean of the others (0 when all are missing), their sum first.
void marker_rhs(genotypes_ref<const double> Z, std::int64_t j, std::span<double> y) {
    const std::int64_t n = Z.ngen();
    double sum = 0.0;
    std::int64_t called = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double z = Z(i, j);
        if (z == snps_detail::missing_value) continue;
        sum += z;
        ++called;
    }
    const double mean = called > 0 ? sum / static_cast<double>(called) : 0.0;
    double total = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double z = Z(i, j);
        y[static_cast<std::size_t>(i + 1)] = z == snps_detail::missing_value ? mean : z;
        total += y[static_cast<std::size_t>(i + 1)];
    }
    y[0] = total;
}

}  // namespace

void H2GC(std::span<std::int8_t> snp_exclusion, const sparsem::densem& A22, sparsem::densem& A22i) {
    print_formatted("(/,a)", {" Test of heritability of gene content"});
    mask_sex_chr_snps(snp_exclusion, 's');
    utilities::stopwatch_start("start");

    std::array<double, 3> lambda{};
    for (std::size_t k = 0; k < 3; ++k)
        lambda[k] = (1.0 - static_cast<double>(heritabilities[k])) / static_cast<double>(heritabilities[k]);
    create_inverse(A22i, A22, genomic_opts().A22i.which);

    const genotypes_ref<const double> Z = Z_view();
    const std::int64_t n = Z.ngen(), m = n + 1;
    std::vector<std::int64_t> tested;
    for (std::int64_t j = 0; j < Z.nsnp(); ++j)
        if (snp_exclusion[static_cast<std::size_t>(j)] <= 0) tested.push_back(j);
    const auto ntested = static_cast<std::int64_t>(tested.size());
    std::vector<std::array<double, 3>> logL(tested.size());

    std::vector<double> C(static_cast<std::size_t>(m * m), 0.0);
    const std::int64_t panel = std::min(panel_markers, std::max<std::int64_t>(ntested, 1));
    std::vector<double> Y(static_cast<std::size_t>(m * panel)), S(Y.size());
    for (std::size_t k = 0; k < 3; ++k) {
        fill_coefficients(A22i, lambda[k], C);
        double log_det = 0.0;
        std::int32_t rank = 0;
        dense::GETINVERSE(C, static_cast<std::int32_t>(m), genomic_opts().tol_ginv, rank, &log_det);
        for (std::int64_t first = 0; first < ntested; first += panel) {
            const std::int64_t p = std::min(panel, ntested - first);
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(p) * Z.ngen()))
            for (std::int64_t c = 0; c < p; ++c)
                marker_rhs(Z, tested[static_cast<std::size_t>(first + c)],
                           std::span<double>(Y).subspan(static_cast<std::size_t>(c * m), static_cast<std::size_t>(m)));
            dense::mult_ab_dgemm(static_cast<std::int32_t>(m), static_cast<std::int32_t>(p),
                                 static_cast<std::int32_t>(m), C, Y, S);
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(p) * m))
            for (std::int64_t c = 0; c < p; ++c) {
                const double* y = &Y[static_cast<std::size_t>(c * m)];
                const double* s = &S[static_cast<std::size_t>(c * m)];
                double sse = 0.0;
                for (std::int64_t i = 1; i < m; ++i) sse += y[i] * (y[i] - s[0] - s[i]);
                const double var_e = sse / static_cast<double>(n - 1), var_a = var_e / lambda[k];
                logL[static_cast<std::size_t>(first + c)][k] =
                    -0.5 * (log_det - 1.0 - std::log(var_e) + static_cast<double>(n) * std::log(var_a) +
                            static_cast<double>(n));
            }
        }
    }
    C = {};

    // The quadratic fit through the three points: b = (X'X)^- X' logL.
    dense::matrix<double> XtX(3, 3);
    std::array<std::array<double, 3>, 3> X{};
    for (std::size_t k = 0; k < 3; ++k) {
        const double h = heritabilities[k];
        X[k] = {1.0, h, h * h};
    }
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t k = 0; k < 3; ++k) XtX(r, c) += X[k][r] * X[k][c];
    const dense::matrix<double> G = dense::ginv_fn_r8(XtX.ref());

    open_report(h2_gc_test_unit, "h2_gc_test");
    write_line(h2_gc_test_unit, "snp logL_h2_0.97 logL_h2_0.98 logL_h2_0.99 logL_h2_0.97-logL_h2_0.98 h2_max status");
    const format file_line("(i10,1x,5(f10.5,1x),a)"), screen_line("(a,i10,1x,5(f10.5,1x),a)");
    const double h2_limit = static_cast<double>(0.98f), diff_limit = static_cast<double>(6.634897f);
    std::int32_t failed = 0;
    for (std::size_t t = 0; t < tested.size(); ++t) {
        const std::array<double, 3>& L = logL[t];
        std::array<double, 3> xtl{}, b{};
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t k = 0; k < 3; ++k) xtl[r] += X[k][r] * L[k];
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c) b[r] += G(static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)) * xtl[c];
        const double h2_max = -b[1] / (2.0 * b[2]), diff = L[0] - L[1];
        const bool fails = h2_max < h2_limit && diff > diff_limit;
        const auto marker = static_cast<std::int32_t>(tested[t] + 1);
        if (fails) {
            snp_exclusion[static_cast<std::size_t>(tested[t])] = 10;
            ++failed;
            write_formatted(stdout_unit, screen_line, {"   H2_Test", marker, L[0], L[1], L[2], diff, h2_max, "***"});
        }
        write_formatted(h2_gc_test_unit, file_line, {marker, L[0], L[1], L[2], diff, h2_max, fails ? "***" : "ok"});
    }
    close_report(h2_gc_test_unit);
    double seconds = 0.0;
    utilities::stopwatch("stop", &seconds);
    print_formatted("(a,1x,i0,1x,a,f10.3)",
                    {"   Number of SNP with low heritability of gene content(<0.98)", failed, "elapsed time:", seconds});
    mask_sex_chr_snps(snp_exclusion, 'u');
}

std::vector<double> matvec_dgemm(dense::matrix_ref<const double> A, std::span<const double> x) {
    if (std::ssize(x) != A.cols())
        stop(free_line_of("matvec_dgemm: length of x", static_cast<std::int64_t>(x.size()), "and columns of A",
                          A.cols()));
    const auto m = static_cast<std::int32_t>(A.rows()), k = static_cast<std::int32_t>(A.cols());
    std::vector<double> y(static_cast<std::size_t>(m));
    if (A.ld() == std::max<std::int64_t>(1, A.rows())) {
        dense::mult_ab_dgemm(m, 1, k, {A.data(), static_cast<std::size_t>(A.rows() * A.cols())}, x, y);
    } else {
        const dense::matrix<double> contiguous = dense::copy_of(A);
        dense::mult_ab_dgemm(m, 1, k, contiguous.values(), x, y);
    }
    return y;
}

}  // namespace tallix::genomic
