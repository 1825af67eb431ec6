// Opposing homozygotes by indicator matrices and one product per panel of
// markers; correlations from a cross-product matrix; a vector times a matrix.
#include "genomic/hinv_blocks/ohm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dense/blas_wrappers.h"
#include "dense/thread_rule.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

// Markers whose indicators are held at a time: the product keeps its rate,
// the work arrays stay two panels instead of three copies of the genotypes.
constexpr std::int64_t ohm_panel_markers = 2048;

// Truncation to a 32-bit integer; NaN and values out of range give -2^31.
double ohm_int32(double x) {
    if (!(x >= -2147483648.0 && x < 2147483648.0)) return -2147483648.0;
    return static_cast<double>(static_cast<std::int32_t>(x));
}

// The indicators of one genotype code: with W = code - 4 floor(code / 5),
// X = floor(W / 2) and Y = ceiling((W - 2) / 2).
void code_indicators(double code, double& x, double& y) {
    const double w = code - 4.0 * ohm_int32(std::floor(code / 5.0));
    x = ohm_int32(std::floor(w * 0.5));
    y = ohm_int32(std::ceil((w - 2.0) * 0.5));
}

// X and Y of markers first .. first + width - 1 (columns 0 .. width - 1),
// animal a of marker k at P(a, k), or at P(k, a) between columns.
template <bool between_columns>
void indicator_panel(dense::matrix_ref<const double> P, std::int64_t first, std::int64_t width,
                     dense::matrix<double>& X, dense::matrix<double>& Y) {
    const std::int64_t animals = X.rows();
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(animals) * width))
    for (std::int64_t kk = 0; kk < width; ++kk) {
        double* x = &X(0, kk);
        double* y = &Y(0, kk);
        for (std::int64_t a = 0; a < animals; ++a)
            code_indicators(between_columns ? P(first + kk, a) : P(a, first + kk), x[a], y[a]);
    }
}

std::int32_t blas_dimension(std::int64_t n) {
    if (n > 2147483647) stop(free_line_of("CALCULATE_OHM: dimension beyond the BLAS range:", n));
    return static_cast<std::int32_t>(n);
}

}  // namespace

void CALCULATE_OHM(dense::matrix_ref<const double> P, dense::matrix_ref<double> OHM, bool columns) {
    if (columns) print("not available yet: calculate_omh_Mp");
    // Animal a and marker k: P(a, k), or P(k, a) between columns.
    const std::int64_t animals = columns ? P.cols() : P.rows(), markers = columns ? P.rows() : P.cols();
    if (OHM.rows() != animals || OHM.cols() != animals)
        stop(free_line_of("CALCULATE_OHM: OHM is not of the order of the animals:", OHM.rows(), OHM.cols(), animals));
    const std::int32_t n = blas_dimension(animals), ldc = blas_dimension(OHM.ld());
    if (n == 0) return;
    for (std::int64_t j = 0; j < animals; ++j) std::fill_n(OHM.column(j).data(), animals, 0.0);

    const std::int64_t panel = std::min(ohm_panel_markers, std::max<std::int64_t>(markers, 1));
    dense::matrix<double> X(animals, panel), Y(animals, panel);
    for (std::int64_t first = 0; first < markers; first += panel) {
        const std::int64_t width = std::min(panel, markers - first);
        if (columns)
            indicator_panel<true>(P, first, width, X, Y);
        else
            indicator_panel<false>(P, first, width, X, Y);
        // OHM -= X Y' over the panel: whole numbers, exact in any order.
        dense::INTERFACE_BLAS_DGEMM('N', 'T', n, n, static_cast<std::int32_t>(width), -1.0, X.values().data(), n,
                                    Y.values().data(), n, 1.0, OHM.data(), ldc);
    }
    // OHM := OHM + OHM'.
    for (std::int64_t j = 0; j < animals; ++j) {
        for (std::int64_t i = 0; i < j; ++i) OHM(i, j) = OHM(j, i) = OHM(i, j) + OHM(j, i);
        OHM(j, j) += OHM(j, j);
    }
}

dense::matrix<double> scale_to_correlation(dense::matrix_ref<const double> M) {
    const std::int64_t n = M.rows();
    dense::matrix<double> R(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) R(i, j) = M(i, j) / std::sqrt(M(i, i) * M(j, j));
    return R;
}

std::vector<double> vector_times_matrix(std::span<const double> v, dense::matrix_ref<const double> M) {
    const std::int64_t k = M.rows(), m = M.cols();
    if (std::ssize(v) != k)
        stop(free_line_of("vector_times_matrix: length of the vector differs from the rows:", std::ssize(v), k));
    std::vector<double> r(static_cast<std::size_t>(m));
    const auto product = [&](std::span<const double> columns) {
        dense::mult_ab_dgemm(1, blas_dimension(m), blas_dimension(k), v, columns, r);
    };
    if (M.ld() == std::max<std::int64_t>(1, k))
        product({M.data(), static_cast<std::size_t>(k * m)});
    else
        product(dense::copy_of(M).values());
    return r;
}

}  // namespace tallix::genomic
