// The products that run on several threads give the same bits on one and on
// several threads, and agree with a sum in extended precision.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sparseop/sparseop.h"
#include "support/testing.h"

namespace tallix::sparseop {
namespace {

using tallix::testing::on_threads;

// Values of mixed sign and magnitudes from 1e-8 to 1e8: sums whose rounding
// shows any change of order.
double mixed_value(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0), e(-8.0, 8.0);
    return u(rng) * std::pow(10.0, e(rng));
}

TEST(ProductThreads, GeneralRowsSameBitsOnAnyThreadCount) {
    // 30,000 rows of 10 elements: above the size from which rows run in parallel.
    constexpr std::int32_t n = 30000, per_row = 10;
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::int32_t> column(1, n);
    sparse_ija8 A;
    A.n = n;
    A.nnz = std::int64_t{n} * per_row;
    for (std::int32_t i = 0; i <= n; ++i) A.ia.push_back(1 + std::int64_t{i} * per_row);
    for (std::int64_t k = 0; k < A.nnz; ++k) {
        A.ja.push_back(column(rng));
        A.a.push_back(mixed_value(rng));
    }
    std::vector<double> x(n), start(n);
    for (std::int32_t i = 0; i < n; ++i) {
        x[i] = mixed_value(rng);
        start[i] = mixed_value(rng);
    }
    const auto product = [&] {
        std::vector<double> y = start;
        gemv_ija8(false, 0.5, A, x, y);
        return y;
    };
    const std::vector<double> one = on_threads(1, product);
    EXPECT_EQ(on_threads(4, product), one);
    for (std::int32_t i = 0; i < n; ++i) {
        long double exact = start[i], size = std::abs(start[i]);
        for (std::int64_t k = A.ia[i]; k < A.ia[i + 1]; ++k) {
            const long double term = 0.5L * A.a[k - 1] * x[A.ja[k - 1] - 1];
            exact += term;
            size += std::abs(term);
        }
        EXPECT_NEAR(one[i], static_cast<double>(exact), 1e-14 * static_cast<double>(size)) << i;
    }
}

TEST(ProductThreads, DenseProductSameBitsOnAnyThreadCount) {
    for (const std::int32_t n : {1, 7, 600}) {
        std::mt19937_64 rng(static_cast<unsigned>(n));
        sparsem::densem A;
        sparsem::init_densem(A, n);
        for (double& v : A.a) v = mixed_value(rng);
        std::vector<double> x(n);
        for (double& v : x) v = mixed_value(rng);
        const auto product = [&] { return mult_densem_vector(A, x); };
        const std::vector<double> one = on_threads(1, product);
        EXPECT_EQ(on_threads(4, product), one) << n;
        for (std::int32_t i = 0; i < n; ++i) {
            long double exact = 0.0L, size = 0.0L;
            for (std::int32_t j = 0; j < n; ++j) {
                const long double term = static_cast<long double>(A.a[std::size_t(j) * n + i]) * x[j];
                exact += term;
                size += std::abs(term);
            }
            EXPECT_NEAR(one[i], static_cast<double>(exact), 1e-14 * static_cast<double>(size)) << n << " " << i;
        }
    }
}

}  // namespace
}  // namespace tallix::sparseop
