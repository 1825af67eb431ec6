// Regressions of the elements of G on those of A22.
#include "genomic/grm/regression.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

// Intercept b0, slope b1 and correlation r of G on A.
struct regression_line {
    double b0, b1, r;
};

// The fit over N pairs (y from G, x from A) taken at positions 0, stride,
// 2 stride ... of the two arrays: stride 1 over all elements, n + 1 over the
// diagonal.
regression_line least_squares_line(const sparsem::densem& G, const sparsem::densem& A, std::int64_t count,
                                   std::int64_t stride) {
    // All five sums are taken in one pass, and the variances come from these raw sums rather than
    // from a second pass about the means.
    double sx = 0.0, sxx = 0.0, sy = 0.0, syy = 0.0, sxy = 0.0;
    for (std::int64_t k = 0; k < count; ++k) {
        const double x = A.a[static_cast<std::size_t>(k * stride)], y = G.a[static_cast<std::size_t>(k * stride)];
        sx += x;
        sxx += x * x;
        sy += y;
        syy += y * y;
        sxy += x * y;
    }
    const double N = static_cast<double>(count);
    const double cov = (sxy - sx * sy / N) / (N - 1.0);
    const double var_a = (sxx - sx * sx / N) / (N - 1.0);
    const double var_g = (syy - sy * sy / N) / (N - 1.0);
    const double b1 = cov / var_a;
    // The intercept is mean(G) - b1 * mean(A), written as (sy - b1 * sx) / N.
    return {(sy - sx * b1) / N, b1, cov / std::sqrt(var_g * var_a)};
}

regression_line regression_report(std::string_view routine, std::string_view sample, std::string_view correlation,
                                  const sparsem::densem& G, const sparsem::densem& A, bool diagonal) {
    if (A.n != G.n) {
        print(std::string(routine) + ": error matrix dimension not match", A.n, G.n);
        stop();
    }
    const std::int64_t n = G.n;
    // The diagonal case reads n values with stride n + 1, at positions 0, 4 and 8 for n = 3.
    // Otherwise all n * n elements are used, the diagonal included.
    const regression_line line = diagonal ? least_squares_line(G, A, n, n + 1) : least_squares_line(G, A, n * n, 1);
    print();
    print_formatted("(A)", {sample});
    print_formatted("(A)", {"    Estimating Regression Coefficients G = b0 11' + b1 A + e"});
    print_formatted("(A,2F10.3)", {"    Regression coefficients b0 b1 = ", line.b0, line.b1});
    print_formatted("(/,A,2F10.3)", {correlation, line.r});
    return line;
}

}  // namespace

// With rescale, every element of G becomes (g - b0) / b1. For example, with b0 0.1 and b1 0.9, g =
// 1.0 becomes 1.0. G is left as it is when it is empty or the slope is not finite or is zero.
void RegGonA(sparsem::densem& G, const sparsem::densem& A, bool rescale) {
    const regression_line line = regression_report("RegGonA", " All elements - Diagonal / Off-Diagonal",
                                                   "    Correlation all elements G & A", G, A, false);
    if (!rescale || G.n < 1) return;
    if (!std::isfinite(line.b1) || line.b1 == 0.0) {
        print("RegGonA: slope not finite or zero; G not adjusted");
        return;
    }
    for (double& g : G.a) g = (g - line.b0) / line.b1;
}

// Reports only the diagonal fit and changes nothing, which is why G is taken as const here.
void RegGonADiag(const sparsem::densem& G, const sparsem::densem& A) {
    regression_report("RegGonADiag", " Diagonal elements", "    Correlation diagonal elements G & A", G, A, true);
}

}  // namespace tallix::genomic
