// Squared Euclidean distances through |a-b|² = |a|² + |b|² - 2·a·b, and the
// Gaussian kernels on them.
#include "dense/distance_matrices.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/blas_timing.h"
#include "dense/detail.h"
#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"

namespace tallix::dense {

namespace {

// Selects the indexing of element (animal i, marker l): animal-major at i + l·n, marker-major at l
// + i·m.
enum class layout { animal_major, marker_major };

// D := D + X·X' (inner products of the animals' genotype vectors), then the
// squared distances. The animal-major form reports its DGEMM.
void squared_distances(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m,
                       layout form) {
    // A negative n or m counts as 0, and the lengths are checked in 64 bits, so n² cannot overflow
    // the 32-bit count.
    const std::int64_t nn = std::max(n, 0), mm = std::max(m, 0);
    detail::require_length("EDM", "D", static_cast<std::int64_t>(d.size()), nn * nn);
    detail::require_length("EDM", "X", static_cast<std::int64_t>(x.size()), nn * mm);
    std::vector<double> sq(static_cast<std::size_t>(nn), 0.0);

    const std::int32_t omp_threads = default_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double t0 = wall_seconds();
    // X is stored column-major as n x m or m x n, so its leading dimension is n or m. It is
    // floored at 1 for an empty X.
    const std::int64_t ldx = std::max<std::int64_t>(1, form == layout::animal_major ? nn : mm);
    // 'n','t' on the n x m array and 't','n' on the m x n array both give X·X'. With beta 1 the
    // product is added to D, which is why D must be zero on entry.
    if (form == layout::animal_major)
        blas::gemm('n', 't', nn, nn, mm, 1.0, x.data(), ldx, x.data(), ldx, 1.0, d.data(), std::max<std::int64_t>(1, nn));
    else
        blas::gemm('t', 'n', nn, nn, mm, 1.0, x.data(), ldx, x.data(), ldx, 1.0, d.data(), std::max<std::int64_t>(1, nn));
    if (form == layout::animal_major)
        print_timing_line("    Dgemm MKL #threads= ", mkl_threads, omp_threads, wall_seconds() - t0);

    // Squared norms; in the animal-major form in increasing marker order.
    for (std::int64_t l = 0; l < mm; ++l)
        for (std::int64_t i = 0; i < nn; ++i) {
            const double v = form == layout::animal_major ? x[i + l * nn] : x[l + i * mm];
            sq[i] += v * v;
        }
    // This builds D(i,j) = sq(i) + sq(j) - 2·x_i·x_j. For x_i = (1,2) and x_j = (3,0): -2·3 + 5 +
    // 9 = 8 = 2² + 2².
    for (double& v : d.first(static_cast<std::size_t>(nn * nn))) v *= -2.0;
    for (std::int64_t j = 0; j < nn; ++j)
        for (std::int64_t i = 0; i < nn; ++i) d[i + j * nn] += sq[j];
    for (std::int64_t j = 0; j < nn; ++j)
        for (std::int64_t i = 0; i < nn; ++i) d[i + j * nn] += sq[i];
}

void gaussian_kernel(std::span<double> d, std::int32_t n, std::int32_t m, double theta, std::int32_t which) {
    const std::int64_t count = std::int64_t{std::max(n, 0)} * std::max(n, 0);
    const std::span<double> all = d.first(static_cast<std::size_t>(count));
    // The check comes after the squared distances are built, so an invalid selector leaves them in
    // D unclamped.
    if (which != 1 && which != 2) {
        print("Error. EDM which not valid", which);
        return;
    }
    // A squared distance is never negative; rounding in the product can make
    // it so, which would give NaN or values above 1.
    for (double& v : all) v = std::max(v, 0.0);
    if (which == 1) {
        // For D = 16, m = 4, theta = 1: sqrt 4, halved 2, over sqrt(m) 1, over theta 1, giving
        // exp(-1).
        const double root_m = std::sqrt(static_cast<double>(m));
        for (double& v : all) {
            const double s = ((std::sqrt(v) * 0.5) / root_m) / theta;
            v = std::exp(-(s * s));
        }
    } else {
        double sum = 0.0;
        for (const double v : all) sum += v;
        // The mean runs over all n² entries, the zero diagonal included.
        const double mean = sum / static_cast<double>(count);
        for (double& v : all) v = std::exp(-((v / mean) / theta));
    }
}

}  // namespace

void EDM(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m, double theta,
         std::int32_t which) {
    squared_distances(d, x, n, m, layout::animal_major);
    gaussian_kernel(d, n, m, theta, which);
}

void EDM_MP(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m, double theta,
            std::int32_t which) {
    squared_distances(d, x, n, m, layout::marker_major);
    gaussian_kernel(d, n, m, theta, which);
}

// Without the kernel step, values that rounding makes slightly negative stay as they are.
void OPTDIST(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m) {
    squared_distances(d, x, n, m, layout::animal_major);
}

void OPTDIST_MP(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m) {
    squared_distances(d, x, n, m, layout::marker_major);
}

// D is overwritten, not added to, so it need not be zero. Only the upper triangle (j ≥ i) is
// summed and then mirrored, and the diagonal gets sqrt(0) = 0.
void edm_direct(std::span<double> d, std::span<const double> x, std::int32_t n, std::int32_t m) {
    const std::int64_t nn = std::max(n, 0), mm = std::max(m, 0);
    detail::require_length("edm_direct", "D", static_cast<std::int64_t>(d.size()), nn * nn);
    detail::require_length("edm_direct", "X", static_cast<std::int64_t>(x.size()), nn * mm);
    for (std::int64_t i = 0; i < nn; ++i)
        for (std::int64_t j = i; j < nn; ++j) {
            double s = 0.0;
            for (std::int64_t l = 0; l < mm; ++l) {
                const double diff = x[i + l * nn] - x[j + l * nn];
                s += diff * diff;
            }
            d[i + j * nn] = std::sqrt(s);
            d[j + i * nn] = d[i + j * nn];
        }
}

double row_distance(std::span<const double> x, std::int32_t ld, std::int32_t m, std::int32_t i, std::int32_t j) {
    // This returns before the length check, so X is not inspected when m < 1.
    if (m < 1) return 0.0;
    // The last element read is (max(i,j) - 1) + (m - 1)·ld, so the length needed is one more. For
    // ld 5, m 3, i 2, j 4 that is 14.
    detail::require_length("row_distance", "X", static_cast<std::int64_t>(x.size()),
                           std::int64_t{ld} * (m - 1) + std::max(i, j));
    double s = 0.0;
    for (std::int64_t l = 0; l < m; ++l) {
        const double diff = x[(i - 1) + l * std::int64_t{ld}] - x[(j - 1) + l * std::int64_t{ld}];
        s += diff * diff;
    }
    return std::sqrt(s);
}

}  // namespace tallix::dense
