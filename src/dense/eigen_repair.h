// Eigen-decomposition of symmetric matrices and the eigenvalue-based repairs
// that rebuild a matrix from changed eigenvalues.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"

namespace tallix::dense {

// 1.0e-5 rounded to single precision: the floor when none is given.
inline constexpr double default_eigenvalue_floor = 9.999999747378752e-6;

// W receives the eigenvalues (ascending) and V the orthonormal eigenvectors
// (column j for W(j)) of the symmetric matrix in the upper triangle of A
// (n = rows of A); A is unchanged. V must hold at least A's rows and columns.
// Failures (W not of length n, A not square, no convergence) stop through
// LA_SYEV.
void eigen_r8(matrix_ref<const double> a, std::span<double> w, matrix_ref<double> v);

// The same for a single-precision matrix, computed in double precision and
// rounded to single.
void eigen_r4(matrix_ref<const float> a, std::span<float> w, matrix_ref<float> v);

// Checks that the symmetric A (decomposed from its upper triangle) has no
// eigenvalue below `floor` and, when it has, repairs it in place: every
// eigenvalue whose ratio to the largest is below `floor` is raised to
// floor times the largest, and A is rebuilt from its eigenvectors.
// A row and column whose squares sum to zero (entirely zero, or so small that
// the squares underflow) are set aside and left as they are.
// `status`, when given, becomes true when a repair was made; `message`, when
// given, is printed as a free-format line on a repair. `verbose` acts by its
// presence alone (its value is not read): it lists the eigenvalues, on a
// repair before ("  eigenvalues") and after ("  eigenvalues after").
// Nothing here stops: the caller decides what a repair means.
void fix_positive_definite_r8(matrix_ref<double> a, std::optional<std::string_view> message = std::nullopt,
                              double floor = default_eigenvalue_floor, bool* status = nullptr,
                              std::optional<bool> verbose = std::nullopt);

// Pulls every eigenvalue of the symmetric A 1 % of the way towards their mean
// and rebuilds A; a spectrum entirely at or below dense_pivot_tol is first
// replaced by 0.01 everywhere (with the line "all eigenvalues were close to
// zero, set to small value 1d-2"). `verbose` acts by its presence alone: the
// eigenvalues are listed before and after.
void shrink_eigenvalues_r8(matrix_ref<double> a, std::optional<bool> verbose = std::nullopt);

}  // namespace tallix::dense
