// Matrices and oracles shared by the dense tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dense/matrix.h"

namespace tallix::dense::testing {

// Every element within tol of the expected one (shapes equal).
template <class T>
::testing::AssertionResult matrices_near(matrix_ref<const T> actual, matrix_ref<const T> expected, double tol) {
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols())
        return ::testing::AssertionFailure() << "shape " << actual.rows() << "x" << actual.cols() << " instead of "
                                             << expected.rows() << "x" << expected.cols();
    for (std::int64_t j = 0; j < actual.cols(); ++j)
        for (std::int64_t i = 0; i < actual.rows(); ++i) {
            const double a = actual(i, j), e = expected(i, j);
            if (!(std::abs(a - e) <= tol))
                return ::testing::AssertionFailure()
                       << "element (" << i + 1 << "," << j + 1 << ") is " << a << ", expected " << e;
        }
    return ::testing::AssertionSuccess();
}
template <class T>
::testing::AssertionResult matrices_near(const matrix<T>& actual, const matrix<T>& expected, double tol) {
    return matrices_near<T>(actual.ref(), expected.ref(), tol);
}

// Every element within tol of the expected one (lengths equal).
void expect_near(const std::vector<double>& actual, const std::vector<double>& expected, double tol);

// A symmetric positive definite matrix X·X' + n·I with X n x n from a fixed
// seed, entries of order 1.
matrix<double> spd_matrix(std::int64_t n, unsigned seed);

// A symmetric positive semidefinite matrix of order n: an SPD matrix of
// lower order, with the rows and columns listed in
// `copies` (0-based, increasing, each above 0) repeating the row and column
// before them. The repeated rows are the pivots a Cholesky factorization in
// natural order drops.
matrix<double> semidefinite_matrix(std::int64_t n, const std::vector<std::int64_t>& copies, unsigned seed);

// The lines of a captured output, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// A report line of a timed wrapper: the label, the maths-kernel count 1 and
// the team size in 5 columns each, " Elapsed omp_get_time: " and F10.4.
bool is_timing_line(const std::string& line, const std::string& label);

// The factorization rule written out row by row, the way the loop order of
// the definition reads: oracle for the blocked factorization. Returns the rank.
std::int32_t reference_gen_cholesky(matrix<double>& w);

}  // namespace tallix::dense::testing
