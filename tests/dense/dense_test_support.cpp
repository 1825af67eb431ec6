// Matrices and oracles shared by the dense tests.
#include "dense_test_support.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "dense/cholesky.h"

namespace tallix::dense::testing {

// The ASSERT only leaves this helper on a length mismatch; the caller carries on.
void expect_near(const std::vector<double>& actual, const std::vector<double>& expected, double tol) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], tol) << k;
}

matrix<double> spd_matrix(std::int64_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    matrix<double> x(n, n);
    for (double& v : x.values()) v = u(gen);
    matrix<double> a(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (std::int64_t k = 0; k < n; ++k) s += x(i, k) * x(j, k);
            a(i, j) = s / static_cast<double>(n) + (i == j ? 1.0 : 0.0);
        }
    return a;
}

matrix<double> semidefinite_matrix(std::int64_t n, const std::vector<std::int64_t>& copies, unsigned seed) {
    const auto m = n - static_cast<std::int64_t>(copies.size());
    const matrix<double> base = spd_matrix(m, seed);
    // source[i]: the row of `base` that row i of the result repeats.
    std::vector<std::int64_t> source(static_cast<std::size_t>(n));
    // `next` starts at −1 and steps up at each index not in `copies`, so a copy reuses the row
    // before it. For n = 4 with copies {1}, source is 0, 0, 1, 2. The binary search needs `copies`
    // sorted, and an index of 0 would leave source at −1.
    std::int64_t next = -1;
    for (std::int64_t i = 0; i < n; ++i) {
        if (!std::binary_search(copies.begin(), copies.end(), i)) ++next;
        source[i] = next;
    }
    matrix<double> a(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) a(i, j) = base(source[i], source[j]);
    return a;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line end adds no empty last line; a last piece without one is kept, since a length
    // of npos − start takes the rest of the text.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool is_timing_line(const std::string& line, const std::string& label) {
    const std::string elapsed = " Elapsed omp_get_time: ";
    // The label, two 5-column fields, the elapsed text and a 10-column number: any other length is
    // rejected at once.
    if (line.size() != label.size() + 10 + elapsed.size() + 10) return false;
    if (line.compare(0, label.size(), label) != 0) return false;
    if (line.compare(label.size(), 5, "    1") != 0) return false;
    const std::string team = line.substr(label.size() + 5, 5);
    // The team-size field must not be blank and must be right-aligned, so its last column is a
    // digit.
    if (team.find_first_not_of(' ') == std::string::npos || team.back() == ' ') return false;
    if (line.compare(label.size() + 10, elapsed.size(), elapsed) != 0) return false;
    const std::string seconds = line.substr(line.size() - 10);
    // In a 10-column field with the point at position 5, four digits follow it.
    return seconds[5] == '.';
}

std::int32_t reference_gen_cholesky(matrix<double>& w) {
    const std::int64_t n = w.rows();
    std::int32_t rank = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        double d = w(i, i);
        for (std::int64_t k = 0; k < i; ++k) d -= w(i, k) * w(i, k);
        // A pivot is dropped only when its magnitude is strictly below the tolerance, so one equal
        // to it is kept. Dropping zeroes the whole row and column i, which later rows then read as
        // zeros.
        if (dense_pivot_tol > std::abs(d)) {
            for (std::int64_t k = 0; k < n; ++k) w(i, k) = w(k, i) = 0.0;
            continue;
        }
        // A negative pivot at or above the tolerance is reported as a test failure.
        if (d < 0.0) ADD_FAILURE() << "negative pivot in the reference at row " << i + 1;
        w(i, i) = std::sqrt(d);
        ++rank;
        // Fills column i below the diagonal using only the finished columns to its left; the upper
        // triangle is never read.
        for (std::int64_t r = i + 1; r < n; ++r) {
            double s = w(r, i);
            for (std::int64_t k = 0; k < i; ++k) s -= w(r, k) * w(i, k);
            w(r, i) = s / w(i, i);
        }
    }
    // Clears the strict upper triangle, so w holds only the lower factor.
    for (std::int64_t j = 1; j < n; ++j)
        for (std::int64_t i = 0; i < j; ++i) w(i, j) = 0.0;
    return rank;
}

}  // namespace tallix::dense::testing
