// Products, quadratic and bilinear forms and traces with a symmetric
// matrix in compressed rows.
#include "supernodal/utils/csr_products.h"

#include <algorithm>
#include <string>

#include "platform/stop.h"

namespace tallix::kivrapak {
namespace {

[[noreturn]] void size_mismatch(std::string_view routine) {
    // stop is called with the routine's name and never returns.
    stop("ERROR: " + std::string(routine) + "() size mismatch");
}

// An absent step, or a step of 1 or less, counts as 1.
std::int64_t effective_step(std::optional<std::int32_t> step) { return step && *step > 1 ? *step : 1; }

// Rows i1, i1 + s, ... of a block: (i2 - i1 + s) div s of them.
std::int64_t block_count(std::int64_t first, std::int64_t last, std::int64_t s) { return (last - first + s) / s; }

// True when the span's length is a multiple of s: 1..6 with s = 2 gives 6 % 2 = 0 and passes,
// while s = 4 leaves 2 and fails.
bool divides(std::int64_t first, std::int64_t last, std::int64_t s) { return (last - first + 1) % s <= 0; }

// C(p, q) by a scan of row p: the first entry in column q, 0 when none.
template <class IaInt>
double row_lookup(std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::span<const double> c,
                  std::int64_t p, std::int64_t q) {
    for (IaInt k = ia[p - 1]; k < ia[p]; ++k)
        if (ja[k - 1] == q) return c[k - 1];
    return 0.0;
}

template <class IaInt>
std::vector<double> matmul(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                           std::span<const double> a, std::span<const double> x) {
    // x must hold exactly n values; y is a new zeroed vector of length n.
    if (n != static_cast<std::int64_t>(x.size())) size_mismatch("kivra_matmul");
    std::vector<double> y(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t i = 1; i <= n; ++i)
        for (IaInt k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int64_t j = ja[k - 1];
            // Only the upper triangle is stored, so each off-diagonal entry a(i,j) also stands in
            // for a(j,i) and updates both y_i and y_j; a diagonal entry is used once.
            if (j != i) {
                y[i - 1] += a[k - 1] * x[j - 1];
                y[j - 1] += x[i - 1] * a[k - 1];
            } else {
                y[i - 1] += x[i - 1] * a[k - 1];
            }
        }
    return y;
}

template <class IaInt>
double quadform(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                std::span<const double> a, std::span<const double> x) {
    if (n != static_cast<std::int64_t>(x.size())) size_mismatch("kivra_quadform");
    double q = 0.0;
    for (std::int64_t i = 1; i <= n; ++i)
        for (IaInt k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int64_t j = ja[k - 1];
            // Off-diagonal entries count twice: x = (1,2), a11 = 3 and a12 = 4 give 3·1·1 +
            // 4·2·1·2 = 19.
            q += j == i ? x[i - 1] * x[i - 1] * a[k - 1] : a[k - 1] * (2 * x[i - 1]) * x[j - 1];
        }
    return q;
}

template <class IaInt>
double bilinear(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                std::span<const double> a, std::span<const double> x, std::span<const double> y) {
    if (n != static_cast<std::int64_t>(x.size()) || n != static_cast<std::int64_t>(y.size()))
        size_mismatch("kivra_bilinear");
    double s = 0.0;
    for (std::int64_t i = 1; i <= n; ++i)
        for (IaInt k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int64_t j = ja[k - 1];
            // Each off-diagonal entry adds both x_i·y_j and x_j·y_i, the two halves of the
            // symmetric pair.
            s += j == i ? a[k - 1] * (x[i - 1] * y[i - 1]) : (x[i - 1] * y[j - 1] + x[j - 1] * y[i - 1]) * a[k - 1];
        }
    return s;
}

// Calls fn(i, j, value) for the entries of the block's rows whose columns
// belong to the block's columns, rows in order, entries in storage order.
template <class IaInt, class Fn>
void for_each_block_entry(std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                          std::int64_t i1, std::int64_t j1, std::int64_t i2, std::int64_t j2, std::int64_t s,
                          Fn&& fn) {
    const std::int64_t rows = block_count(i1, i2, s);
    for (std::int64_t t = 0; t < rows; ++t) {
        const std::int64_t i = i1 + t * s;
        for (IaInt k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int64_t j = ja[k - 1];
            // The column must lie in j1..j2 and on the step's grid from j1; for example, j1 = 2
            // and s = 3 accept columns 2, 5 and 8.
            if (j >= j1 && j <= j2 && (j - j1) % s == 0) fn(i, j, a[k - 1]);
        }
    }
}

template <class IaInt>
double quadform_subset(std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                       std::span<const double> x, std::int32_t i1, std::int32_t j1, std::int32_t i2,
                       std::int32_t j2, std::optional<std::int32_t> step) {
    const std::int64_t s = effective_step(step);
    // Only the row span is checked against the step, and x is indexed by matrix numbers without a
    // size check.
    if (!divides(i1, i2, s)) size_mismatch("kivra_quadform_subset");
    double q = 0.0;
    for_each_block_entry(ia, ja, a, i1, j1, i2, j2, s, [&](std::int64_t i, std::int64_t j, double v) {
        // A stored entry with j == i is a diagonal term; any other term is doubled for its
        // unstored mirror.
        q += j == i ? x[i - 1] * x[i - 1] * v : x[i - 1] * 2 * v * x[j - 1];
    });
    return q;
}

template <class IaInt>
double bilinear_subset(std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                       std::span<const double> x, std::span<const double> y, std::int32_t i1, std::int32_t j1,
                       std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step) {
    const std::int64_t s = effective_step(step);
    // x and y are indexed by the matrix's numbers, rows and columns alike.
    const auto reach = static_cast<std::size_t>(std::max({i2, j2, 0}));
    // Both spans must be multiples of the step, and x and y must reach the larger of i2 and j2.
    if (!divides(i1, i2, s) || !divides(j1, j2, s) || x.size() < reach || y.size() < reach)
        size_mismatch("kivra_bilinear_subset");
    double sum = 0.0;
    for_each_block_entry(ia, ja, a, i1, j1, i2, j2, s, [&](std::int64_t i, std::int64_t j, double v) {
        sum += j == i ? x[i - 1] * y[i - 1] * v : (x[i - 1] * y[j - 1] + y[i - 1] * x[j - 1]) * v;
    });
    return sum;
}

template <class IaInt>
double trace_ac(std::int32_t n, std::span<const IaInt> ia_A, std::span<const std::int32_t> ja_A,
                std::span<const double> a_A, std::span<const IaInt> ia_C, std::span<const std::int32_t> ja_C,
                std::span<const double> c, std::int32_t i1, std::int32_t j1, std::int32_t i2, std::int32_t j2,
                std::optional<std::int32_t> step) {
    const std::int64_t s = effective_step(step);
    // A is n×n; row i of A maps to row i1 + (i-1)s of C and column i to column j1 + (i-1)s, so
    // both spans must be exactly n·s long. For example, n = 2, s = 2, i1 = 1 and j1 = 2 require i2
    // = 4 and j2 = 5.
    if (std::int64_t{i2} - i1 + 1 != n * s || std::int64_t{j2} - j1 + 1 != n * s) size_mismatch("kivra_trace_ac");
    const auto row_of = [&](std::int64_t i) { return i1 + (i - 1) * s; };
    const auto col_of = [&](std::int64_t i) { return j1 + (i - 1) * s; };
    double t = 0.0;
    for (std::int64_t i = 1; i <= n; ++i)
        for (IaInt k = ia_A[i - 1]; k < ia_A[i]; ++k) {
            const std::int64_t w = ja_A[k - 1];
            const double v = a_A[k - 1];
            // C is looked up only where the mapped position lies on or above the diagonal; below
            // it this term is 0.
            const double x = col_of(w) >= row_of(i) ? row_lookup(ia_C, ja_C, c, row_of(i), col_of(w)) : 0.0;
            t += x * v;
            if (w != i) {
                // For the mirrored entry a(w,i), the row and column are ordered so that the
                // look-up hits C's stored upper triangle.
                const std::int64_t p = std::min(row_of(w), col_of(i)), q = std::max(row_of(w), col_of(i));
                t += v * row_lookup(ia_C, ja_C, c, p, q);
            }
        }
    return t;
}

template <class IaInt>
double trace_diagonal(std::span<const IaInt> ia_C, std::span<const std::int32_t> ja_C, std::span<const double> c,
                      std::int32_t i1, std::int32_t i2, std::optional<std::int32_t> step) {
    const std::int64_t s = effective_step(step);
    // Failures report the kivra_trace_ac name, which the public overload of this routine also
    // carries.
    if (!divides(i1, i2, s)) size_mismatch("kivra_trace_ac");
    double t = 0.0;
    const std::int64_t count = block_count(i1, i2, s);
    // Sums C's diagonal at i1, i1 + s, and so on; for example, i1 = 2, i2 = 7 and s = 2 give
    // (7-2+2)/2 = 3 terms at rows 2, 4 and 6.
    for (std::int64_t k = 0; k < count; ++k) t += row_lookup(ia_C, ja_C, c, i1 + k * s, i1 + k * s);
    return t;
}

}  // namespace

std::vector<double> kivra_matmul(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                                 std::span<const double> a, std::span<const double> x) {
    return matmul(n, ia, ja, a, x);
}
std::vector<double> kivra_matmul(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                                 std::span<const double> a, std::span<const double> x) {
    return matmul(n, ia, ja, a, x);
}

double kivra_quadform(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x) {
    return quadform(n, ia, ja, a, x);
}
double kivra_quadform(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x) {
    return quadform(n, ia, ja, a, x);
}

double kivra_bilinear(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x, std::span<const double> y) {
    return bilinear(n, ia, ja, a, x, y);
}
double kivra_bilinear(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> x, std::span<const double> y) {
    return bilinear(n, ia, ja, a, x, y);
}

double kivra_quadform_subset(std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::int32_t i1, std::int32_t j1,
                             std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step) {
    return quadform_subset(ia, ja, a, x, i1, j1, i2, j2, step);
}
double kivra_quadform_subset(std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::int32_t i1, std::int32_t j1,
                             std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step) {
    return quadform_subset(ia, ja, a, x, i1, j1, i2, j2, step);
}

double kivra_bilinear_subset(std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::span<const double> y,
                             std::int32_t i1, std::int32_t j1, std::int32_t i2, std::int32_t j2,
                             std::optional<std::int32_t> step) {
    return bilinear_subset(ia, ja, a, x, y, i1, j1, i2, j2, step);
}
double kivra_bilinear_subset(std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> x, std::span<const double> y,
                             std::int32_t i1, std::int32_t j1, std::int32_t i2, std::int32_t j2,
                             std::optional<std::int32_t> step) {
    return bilinear_subset(ia, ja, a, x, y, i1, j1, i2, j2, step);
}

double kivra_trace_ac(std::int32_t n, std::span<const std::int32_t> ia_A, std::span<const std::int32_t> ja_A,
                      std::span<const double> a_A, std::span<const std::int32_t> ia_C,
                      std::span<const std::int32_t> ja_C, std::span<const double> c, std::int32_t i1,
                      std::int32_t j1, std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step) {
    return trace_ac(n, ia_A, ja_A, a_A, ia_C, ja_C, c, i1, j1, i2, j2, step);
}
double kivra_trace_ac(std::int32_t n, std::span<const std::int64_t> ia_A, std::span<const std::int32_t> ja_A,
                      std::span<const double> a_A, std::span<const std::int64_t> ia_C,
                      std::span<const std::int32_t> ja_C, std::span<const double> c, std::int32_t i1,
                      std::int32_t j1, std::int32_t i2, std::int32_t j2, std::optional<std::int32_t> step) {
    return trace_ac(n, ia_A, ja_A, a_A, ia_C, ja_C, c, i1, j1, i2, j2, step);
}

// This overload takes no A: it returns the sum of C's diagonal over the strided rows from i1 to
// i2.
double kivra_trace_ac(std::span<const std::int32_t> ia_C, std::span<const std::int32_t> ja_C,
                      std::span<const double> c, std::int32_t i1, std::int32_t i2, std::optional<std::int32_t> step) {
    return trace_diagonal(ia_C, ja_C, c, i1, i2, step);
}
double kivra_trace_ac(std::span<const std::int64_t> ia_C, std::span<const std::int32_t> ja_C,
                      std::span<const double> c, std::int32_t i1, std::int32_t i2, std::optional<std::int32_t> step) {
    return trace_diagonal(ia_C, ja_C, c, i1, i2, step);
}

}  // namespace tallix::kivrapak
