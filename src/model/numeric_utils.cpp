// Small numeric routines: clock differences, a count ratio, the inverse
// Mendelian-sampling coefficients and the regrouping of pair-indexed
// matrices.
#include <cmath>
#include <vector>

#include "model/file_utils.h"
#include "platform/clocks.h"

namespace tallix::model {

namespace {

// 1-based position of the pair (i, j) with i running fastest (order A) or
// j running fastest (order B).
constexpr std::int64_t pair_pos_i_fastest(std::int64_t i, std::int64_t j, std::int64_t n_p) { return (j - 1) * n_p + i; }
constexpr std::int64_t pair_pos_j_fastest(std::int64_t i, std::int64_t j, std::int64_t n_q) { return (i - 1) * n_q + j; }
static_assert(pair_pos_i_fastest(2, 1, 2) == 2 && pair_pos_j_fastest(1, 2, 3) == 2);

template <class T>
void reorder_pair_index(std::int32_t n_p, std::int32_t n_q, dense::matrix_ref<T> matrix, std::int32_t flag) {
    const std::int64_t rows = matrix.rows();
    const std::int64_t cols = matrix.cols();
    std::vector<double> work(static_cast<std::size_t>(rows * cols), 0.0);
    // old_pos / new_pos: the position of a pair in the order the matrix is
    // in and in the order it is put into.
    const auto old_pos = [&](std::int64_t i, std::int64_t j) {
        return flag == 0 ? pair_pos_i_fastest(i, j, n_p) : pair_pos_j_fastest(i, j, n_q);
    };
    const auto new_pos = [&](std::int64_t i, std::int64_t j) {
        return flag == 0 ? pair_pos_j_fastest(i, j, n_q) : pair_pos_i_fastest(i, j, n_p);
    };
    for (std::int64_t l = 1; l <= n_q; ++l)
        for (std::int64_t k = 1; k <= n_p; ++k) {
            const std::int64_t old_col = old_pos(k, l) - 1;
            const std::int64_t new_col = new_pos(k, l) - 1;
            for (std::int64_t j = 1; j <= n_q; ++j)
                for (std::int64_t i = 1; i <= n_p; ++i)
                    work[static_cast<std::size_t>(new_col * rows + new_pos(i, j) - 1)] =
                        static_cast<double>(matrix(old_pos(i, j) - 1, old_col));
        }
    for (std::int64_t c = 0; c < cols; ++c)
        for (std::int64_t r = 0; r < rows; ++r) matrix(r, c) = static_cast<T>(work[static_cast<std::size_t>(c * rows + r)]);
}

}  // namespace

double clock_seconds(std::int32_t start, std::int32_t finish, std::optional<std::int32_t> rate,
                     std::optional<std::int32_t> max) {
    const std::int32_t counts_per_second = rate.value_or(count_clock_rate);
    const std::int32_t largest = max.value_or(count_clock_max);
    // The count difference as 32-bit arithmetic gives it (taken in 64 bits
    // so that no intermediate overflows).
    const std::int64_t wide = finish >= start ? std::int64_t{finish} - start : std::int64_t{largest} - start + finish;
    const auto counts = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
    return static_cast<double>(counts) / static_cast<double>(counts_per_second);
}

double sqrt_count_ratio(std::int32_t a, std::int32_t b) {
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    const float numerator = (2.0F * fa + 9.0F) * fb + 6.0F * fa - 5.0F;
    const float denominator = 2.0F * (static_cast<float>(a + b) - 1.0F + 3.0F * fa * fb);
    return 0.5 * std::sqrt(static_cast<double>(numerator) / static_cast<double>(denominator));
}

void dinv_coefficients(double b, double F1, double F2, double s, std::span<double, 4> d) {
    const double c = 1.0 - (1.0 + F1) * b * b;
    const double e = (1.0 + F2) / 4.0;
    d[0] = c - e + (1.0 - 2.0 * b) * s;  // both parents known
    d[1] = c;                            // only the first parent known
    d[2] = 1.0 - e;                      // only the second parent known
    d[3] = 1.0;                          // no parent known
    for (double& x : d) x = 1.0 / x;
}

void reorder_pair_index_r4(std::int32_t n_p, std::int32_t n_q, dense::matrix_ref<float> matrix, std::int32_t flag) {
    reorder_pair_index(n_p, n_q, matrix, flag);
}

void reorder_pair_index_r8(std::int32_t n_p, std::int32_t n_q, dense::matrix_ref<double> matrix, std::int32_t flag) {
    reorder_pair_index(n_p, n_q, matrix, flag);
}

}  // namespace tallix::model
