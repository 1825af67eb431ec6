// Multivariate normal deviates in single precision: the set-up of the mean
// and Cholesky factor, the draw, and LINPACK's column Cholesky factor.
#include <cmath>
#include <vector>

#include "dense/blas_calls.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "random/deviates.h"

namespace tallix::random {

void cholesky_upper_r4(std::span<float> a, std::int32_t lda, std::int32_t n, std::int32_t& info) {
    // Column j of R from the columns before it: R(k,j) for k < j, then R(j,j).
    for (std::int32_t j = 1; j <= n; ++j) {
        info = j;
        float* col_j = a.data() + static_cast<std::ptrdiff_t>(j - 1) * lda;
        float s = 0.0f;
        for (std::int32_t k = 1; k < j; ++k) {
            const float* col_k = a.data() + static_cast<std::ptrdiff_t>(k - 1) * lda;
            float t = col_j[k - 1] - dense::blas::dot(k - 1, col_k, 1, col_j, 1);
            t = t / col_k[k - 1];
            col_j[k - 1] = t;
            s = s + t * t;
        }
        s = col_j[j - 1] - s;
        if (s <= 0.0f) return;
        col_j[j - 1] = std::sqrt(s);
    }
    info = 0;
}

void SETGMN(std::span<const float> meanv, std::span<float> covm, std::int32_t p, std::span<float> parm) {
    if (p <= 0) {
        stop({free_line_of("P nonpositive in SETGMN"), free_line_of("Value of P: ", p), "P nonpositive in SETGMN"});
    }
    parm[0] = static_cast<float>(p);
    for (std::int32_t i = 0; i < p; ++i) parm[static_cast<std::size_t>(i + 1)] = meanv[static_cast<std::size_t>(i)];
    std::int32_t info = 0;
    cholesky_upper_r4(covm, p, p, info);
    if (info != 0) {
        stop({free_line_of(" COVM not positive definite in SETGMN"), " COVM not positive definite in SETGMN"});
    }
    // R(i,j), i <= j, row by row after the mean.
    std::size_t pos = static_cast<std::size_t>(p) + 1;
    for (std::int32_t i = 0; i < p; ++i)
        for (std::int32_t j = i; j < p; ++j) parm[pos++] = covm[static_cast<std::size_t>(i + j * p)];
}

void multivariate_normal_deviate(std::span<const float> parm, std::span<float> x, std::span<float> work) {
    const auto p = static_cast<std::int32_t>(parm[0]);
    for (std::int32_t i = 0; i < p; ++i) work[static_cast<std::size_t>(i)] = normal_deviate();
    // x(i) = mean(i) + sum over j <= i of R(j,i) work(j), with R(j,i) at
    // parm(i + (j-1)p - j(j-1)/2 + p + 1) (1-based i, j).
    for (std::int32_t i = 1; i <= p; ++i) {
        float sum = 0.0f;
        for (std::int32_t j = 1; j <= i; ++j) {
            const std::int32_t at = i + (j - 1) * p - j * (j - 1) / 2 + p + 1;
            sum = sum + parm[static_cast<std::size_t>(at - 1)] * work[static_cast<std::size_t>(j - 1)];
        }
        x[static_cast<std::size_t>(i - 1)] = sum + parm[static_cast<std::size_t>(i)];
    }
}

void draw_multivariate_normal(std::span<const float> meanv, std::span<float> covm, std::int32_t p, std::span<float> x) {
    const std::size_t np = p > 0 ? static_cast<std::size_t>(p) : 0;
    std::vector<float> parm(np * (np + 3) / 2 + 1, 0.0f);
    std::vector<float> work(np, 0.0f);
    SETGMN(meanv, covm, p, parm);
    multivariate_normal_deviate(parm, x, work);
}

}  // namespace tallix::random
